/*
 * Ties together the minimised state of the program's visible top-level windows. Minimising one
 * window of this class minimises every visible window, and restoring any of them restores the
 * rest. The file-level flags keep the windows' own state-change events from re-entering either
 * step. The guarded list remembers which windows were minimised together.
 */
#include "frame/VSuperBase.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWindowStateChangeEvent>

TfrmVSuperBase* frmVSuperBase = nullptr;

namespace {
bool g_minimising = false;
bool g_restoring = false;
// Entries become null when their window is deleted, so restoring skips windows destroyed in the
// meantime.
QList<QPointer<QWidget>> g_minimised;
} // namespace

TfrmVSuperBase::TfrmVSuperBase(QWidget* parent)
    : ui::Form(parent)
{
    setWindowTitle(QStringLiteral("frmVSuperBase"));
    resize(680, 442);
}

void TfrmVSuperBase::changeEvent(QEvent* event)
{
    ui::Form::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    auto* change = static_cast<QWindowStateChangeEvent*>(event);
    const bool nowMinimised = windowState() & Qt::WindowMinimized;
    const bool wasMinimised = change->oldState() & Qt::WindowMinimized;
    // Only a change into the minimised state starts the group minimise, and not one made by
    // HandleSysCommand itself.
    if (nowMinimised && !wasMinimised && !g_minimising)
        HandleSysCommand();
    else if (!nowMinimised && wasMinimised && !g_restoring && !g_minimised.isEmpty()) {
        // Restoring one window of the program brings back all that were minimised with it.
        g_restoring = true;
        // The list is copied and cleared before restoring. With g_restoring set, the other
        // windows' change events then do nothing.
        const auto windows = g_minimised;
        g_minimised.clear();
        for (const auto& w : windows)
            if (w && w != this && (w->windowState() & Qt::WindowMinimized))
                w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
        g_restoring = false;
        raise();
        activateWindow();
    }
}

void TfrmVSuperBase::HandleSysCommand()
{
    g_minimising = true;
    g_minimised.clear();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible())
            continue;
        // Windows that a modal window has disabled are minimised too.
        g_minimised << w;
        if (!(w->windowState() & Qt::WindowMinimized))
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
    }
    g_minimising = false;
}
