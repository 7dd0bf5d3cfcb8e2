#pragma once
// The file-open dialog of a window: a filter and a default extension set once, Execute() asks the user.

#include <QString>
#include <functional>

class QWidget;

namespace ui {

class OpenDialog final
{
public:
    explicit OpenDialog(QWidget* owner = nullptr)
        : m_owner(owner)
    {
    }

    // "Description|*.ext" pairs separated by "|", as the suite writes them.
    QString Filter;
    // Added to a typed name without an extension ("*.JPG" or "JPG").
    QString DefaultExt;
    QString FileName;

    // True when the user picked a file; FileName then holds it.
    bool Execute();

    // Test seam: while set, the hook plays the user: it gets the dialog and answers as Execute() would.
    static void setTestHook(std::function<bool(OpenDialog&)> hook);

private:
    QWidget* m_owner;
};

} // namespace ui
