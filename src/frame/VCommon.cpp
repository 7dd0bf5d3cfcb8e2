/*
 * Defines the status-carrying window and its global pointer, initially null.
 */
#include "frame/VCommon.h"

TfrmVCommon* frmVCommon = nullptr;

TfrmVCommon::TfrmVCommon(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("frmVCommon"));
}
