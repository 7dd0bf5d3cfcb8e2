#include "platform/ui/DatabaseWait.h"

#include "platform/ui/KeepPainted.h"
#include "platform/ui/StatusBar.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

namespace ui {

namespace {

// The status bar of the window the user looks at: the modal window in front, the active window, or else any
// window on the screen that has one.
StatusBar* frontStatusBar()
{
    for (QWidget* window : {QApplication::activeModalWidget(), QApplication::activeWindow()}) {
        if (window && window->isVisible())
            if (auto* bar = window->findChild<StatusBar*>())
                return bar;
    }
    StatusBar* found = nullptr;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (!window->isVisible())
            continue;
        if (auto* bar = window->findChild<StatusBar*>()) {
            found = bar;
            if (window->isModal())
                break;
        }
    }
    return found;
}

} // namespace

DatabaseWaitIndicator::DatabaseWaitIndicator() = default;

DatabaseWaitIndicator::~DatabaseWaitIndicator()
{
    if (db::waitObserver() == this)
        db::setWaitObserver(nullptr);
}

void DatabaseWaitIndicator::install()
{
    if (dynamic_cast<DatabaseWaitIndicator*>(db::waitObserver()))
        return;
    auto* indicator = new DatabaseWaitIndicator();
    // It goes with the application object.
    indicator->setParent(QCoreApplication::instance());
    db::setWaitObserver(indicator);
}

void DatabaseWaitIndicator::waitShown(const QString& text)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    Shown shown;
    shown.bar = frontStatusBar();
    if (StatusBar* bar = shown.bar) {
        shown.panel = bar->panelCount() - 1;
        shown.previous = bar->panelText(shown.panel);
        shown.previousWhole = bar->wholeText();
        if (shown.previousWhole.isEmpty() && bar->fits(shown.panel, text)) {
            bar->setPanelText(shown.panel, text);
        } else {
            // A narrow window: the text takes the whole bar, in its short form where the long one does not fit.
            shown.whole = true;
            const QString brief = db::shortWaitText(text);
            bar->setWholeText(bar->fitsWhole(text) || !bar->fitsWhole(brief) ? text : brief);
        }
        bar->repaint();
    }
    m_shown.push_back(shown);
}

void DatabaseWaitIndicator::waitEnded()
{
    if (m_shown.empty())
        return;
    const Shown shown = m_shown.back();
    m_shown.pop_back();
    if (shown.bar) {
        if (shown.whole)
            shown.bar->setWholeText(shown.previousWhole);
        else
            shown.bar->setPanelText(shown.panel, shown.previous);
    }
    QApplication::restoreOverrideCursor();
}

void DatabaseWaitIndicator::pause(int ms)
{
    keepPainted(ms);
}

} // namespace ui
