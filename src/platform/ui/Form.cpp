/*
 * Base window type and modal showing. Show and activation hooks run inside guarded(). showModal()
 * records the window's name, runs its show hook, makes it application-modal and spins a local
 * event loop until it signals closed or is destroyed. In test mode it instead hands the window to
 * the next queued player from the shared RunnerState.
 */
#include "platform/ui/Form.h"

#include "platform/ui/Messages.h"

#include <QAbstractButton>
#include <QEvent>
#include <QEventLoop>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <deque>

namespace ui {

namespace {

// Each window as it is shown, for following a start-up from outside (off unless QT_LOGGING_RULES turns
// "vask.windows.info" on): the offscreen platform has no window system that a script could watch.
Q_LOGGING_CATEGORY(lcWindows, "vask.windows", QtWarningMsg)

struct RunnerState
{
    // testMode replaces the event loop with players; players are taken from the front, oldest
    // first.
    bool testMode = false;
    std::deque<ModalRunner::Player> players;
    QStringList shown;
};

RunnerState& runner()
{
    static RunnerState s;
    return s;
}

} // namespace

Form::Form(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
}

Form::~Form() = default;

void Form::runShowHook()
{
    guarded([this] { showing(); });
}

bool Form::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        guarded([this] { activated(); });
    return QWidget::event(event);
}

void Form::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Spontaneous hides come from the window system, and minimising also hides, so neither ends a
    // modal loop.
    if (!event->spontaneous() && !isMinimized())
        emit closed();
}

void Form::keyPressEvent(QKeyEvent* event)
{
    const auto usable = [](QAbstractButton* button) { return button && button->isVisible() && button->isEnabled(); };
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            // The focused push button takes precedence; the default button is used only when the
            // focused one is missing, hidden or disabled.
            QAbstractButton* button = usable(focused) ? focused : m_defaultButton.data();
            if (usable(button)) {
                button->click();
                return;
            }
        } else if (event->key() == Qt::Key_Escape && usable(m_cancelButton)) {
            m_cancelButton->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void showModal(Form* form)
{
    RunnerState& state = runner();
    state.shown << form->objectName();
    form->runShowHook();
    // Kept so the window's own modality comes back after the modal showing. A window that is
    // already visible is left as it is.
    const Qt::WindowModality previous = form->windowModality();
    if (!form->isVisible())
        form->setWindowModality(Qt::ApplicationModal);
    // The player, the show or the loop may delete the form; every later use goes through this
    // guard.
    QPointer<Form> guard(form);

    if (state.testMode) {
        form->show();
        if (!state.players.empty()) {
            ModalRunner::Player player = std::move(state.players.front());
            state.players.pop_front();
            player(form);
        }
        // A player that returns without closing the window, or no player at all, still ends with
        // the window closed.
        if (guard && guard->isVisible())
            guard->close();
    } else {
        QEventLoop loop;
        QObject::connect(form, &Form::closed, &loop, &QEventLoop::quit);
        // A form deleted while shown never emits closed, so destruction also ends the loop.
        QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
        form->show();
        form->raise();
        form->activateWindow();
        qCInfo(lcWindows, "%s shown modally", qPrintable(form->objectName()));
        // A form already hidden again, for instance by its own hooks, would never quit the loop.
        if (form->isVisible())
            loop.exec(QEventLoop::DialogExec);
    }
    if (guard) {
        guard->hide();
        guard->setWindowModality(previous);
    }
}

void showModeless(Form* form)
{
    form->runShowHook();
    form->show();
    qCInfo(lcWindows, "%s shown", qPrintable(form->objectName()));
}

void ModalRunner::setTestMode(bool on)
{
    runner().testMode = on;
}

bool ModalRunner::testMode()
{
    return runner().testMode;
}

void ModalRunner::queuePlayer(Player player)
{
    runner().players.push_back(std::move(player));
}

void ModalRunner::clearPlayers()
{
    runner().players.clear();
}

QStringList ModalRunner::shown()
{
    return runner().shown;
}

void ModalRunner::clearShown()
{
    runner().shown.clear();
}

} // namespace ui
