/*
 * Shows a wait cursor and, after a delay, a small progress window while work runs in the program's
 * own thread. All living Busy instances share one static State: the first constructor creates it
 * and starts its clock, later ones only raise its depth, and the last destructor deletes it. The
 * window is built on the first text that is due. A reporter set through setReporter takes the
 * texts in place of the window and the cursor.
 */
#include "platform/ui/Busy.h"

#include "platform/ui/KeepPainted.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace ui {

namespace {

constexpr int DefaultDelay = 1000;
constexpr int Repaint = 100;

struct State
{
    QString title;
    QElapsedTimer clock;
    std::unique_ptr<QWidget> window;
    QLabel* text = nullptr;
    // Starts one repaint interval in the past so the first text is not held back, e.g. at now =
    // 1000, 1000 - (-100) = 1100 >= 100.
    qint64 shownAt = -Repaint;
    int depth = 0;
};

// State of the outermost living Busy, or null when none lives; the last destructor deletes it.
State*& active()
{
    static State* state = nullptr;
    return state;
}

int& delay()
{
    static int ms = DefaultDelay;
    return ms;
}

std::function<void(const QString&)>& reporter()
{
    static std::function<void(const QString&)> report;
    return report;
}

QStringList& shown()
{
    static QStringList texts;
    return texts;
}

// Built once per State; the label is kept in s.text for later texts. The offset of 170, 40 is half
// of 340 x 80, which centres the window on the primary screen's available area.
void openWindow(State& s)
{
    auto window = std::make_unique<QWidget>(
        nullptr, Qt::Tool | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowStaysOnTopHint);
    window->setObjectName(QStringLiteral("frmBusy"));
    window->setWindowTitle(s.title);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* layout = new QVBoxLayout(window.get());
    s.text = new QLabel(window.get());
    s.text->setObjectName(QStringLiteral("BusyText"));
    s.text->setTextFormat(Qt::PlainText);
    layout->addWidget(s.text);
    auto* bar = new QProgressBar(window.get());
    bar->setRange(0, 0); // goes on until the work ends
    bar->setTextVisible(false);
    layout->addWidget(bar);
    window->resize(340, 80);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.center() - QPoint(170, 40));
    }
    s.window = std::move(window);
}

} // namespace

Busy::Busy(const QString& title)
{
    if (!active()) {
        active() = new State;
        active()->title = title;
        active()->clock.start();
        if (!reporter())
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Counts every living instance, nested ones included, so the window and clock last until the
    // outermost one ends.
    ++active()->depth;
}

Busy::~Busy()
{
    State* s = active();
    // Inner instances leave; only the last one clears active() before deleting the state.
    if (--s->depth > 0)
        return;
    active() = nullptr;
    if (!reporter())
        QApplication::restoreOverrideCursor();
    delete s;
}

bool Busy::due() const
{
    const State* s = active();
    const qint64 now = s->clock.elapsed();
    // E.g. with the delay at 1000, no window and now = 1050, shownAt = -100 gives true; after a
    // show at 1050, now = 1120 is only 70 ms later, so false.
    return (s->window || now >= delay()) && now - s->shownAt >= Repaint;
}

void Busy::show(const QString& text)
{
    if (active()->window || active()->clock.elapsed() >= delay())
        showAtOnce(text);
}

void Busy::showAtOnce(const QString& text)
{
    State* s = active();
    // A reporter gets the text and updates shownAt for due(), but no window opens and shown()
    // records nothing.
    if (reporter()) {
        s->shownAt = s->clock.elapsed();
        reporter()(text);
        return;
    }
    if (!s->window)
        openWindow(*s);
    s->text->setText(text);
    s->shownAt = s->clock.elapsed();
    shown() << text;
    if (!s->window->isVisible())
        s->window->show();
    // Paints the window; nothing else starts meanwhile.
    keepPainted();
}

void Busy::setReporter(std::function<void(const QString&)> report)
{
    reporter() = std::move(report);
}

void Busy::setDelay(int milliseconds)
{
    // Zero lets the window open on the first show().
    delay() = milliseconds < 0 ? DefaultDelay : milliseconds;
}

QStringList Busy::shownTexts()
{
    return shown();
}

void Busy::clearShown()
{
    shown().clear();
}

} // namespace ui
