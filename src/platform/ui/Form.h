#pragma once
// Base of every window of the program: a top-level widget with a show hook that runs on each explicit showing
// (never on a restore from minimised) and an activation hook. Windows are shown modally through showModal().

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace ui {

class Form : public QWidget
{
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr);
    ~Form() override;

    // Runs the show hook inside the standard error guard: an error skips the rest of the hook and the window is
    // shown as far as it was prepared.
    void runShowHook();

    // Buttons of the standard OK and Cancel kinds: Enter presses the focused button or else the default button,
    // when the focused control leaves the key unused (a memo takes it for a new line); Escape presses the cancel
    // button. Either only while it is visible and enabled.
    void setDefaultButton(QAbstractButton* button) { m_defaultButton = button; }
    void setCancelButton(QAbstractButton* button) { m_cancelButton = button; }

signals:
    // The window was closed or hidden by the program (not minimised).
    void closed();

protected:
    // Show hook: the window's own preparation before it appears.
    virtual void showing() { }
    // Activation hook: runs each time the window becomes the active window.
    virtual void activated() { }

    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<QAbstractButton> m_defaultButton;
    QPointer<QAbstractButton> m_cancelButton;
};

// Shows the window modally and returns when it has closed. In tests a player takes the part of the user.
void showModal(Form* form);
// Shows the window without waiting (its show hook runs first).
void showModeless(Form* form);

// Test seam for modal windows. While test mode is on, showModal() shows the window, hands it to the next queued
// player (by arrival order) and closes it when the player returns; with no player queued it closes it at once.
class ModalRunner final
{
public:
    using Player = std::function<void(Form*)>;
    static void setTestMode(bool on);
    static bool testMode();
    static void queuePlayer(Player player);
    static void clearPlayers();
    // Object names of the windows shown modally since the last clear.
    static QStringList shown();
    static void clearShown();
};

} // namespace ui
