#pragma once
// Never-shown window that carries the status values the logon dialog leaves for the status bars.

#include "frame/vBase.h"

class TfrmVCommon : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmVCommon(QWidget* parent = nullptr);

    QString StatusUserCode;
    int StatusSecLvl = 0;
};

extern TfrmVCommon* frmVCommon;
