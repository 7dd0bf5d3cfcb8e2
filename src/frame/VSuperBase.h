#pragma once
// Base of the program's windows: minimising any of them, a modal one included, minimises the whole program.

#include "platform/ui/Form.h"

class TfrmVSuperBase : public ui::Form
{
    Q_OBJECT
public:
    explicit TfrmVSuperBase(QWidget* parent = nullptr);

    // Create hook; a window with a create handler of its own may call this one first.
    void FormCreate() { }

protected:
    void changeEvent(QEvent* event) override;
    // Minimises every window of the program; restoring one brings them all back.
    void HandleSysCommand();
};

extern TfrmVSuperBase* frmVSuperBase;
