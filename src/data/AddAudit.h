#pragma once
// The audit-trail writer: appends one row to the suite's shared table V_SYSTEM_AUDIT.

#include <QString>
#include <QStringList>

// Appends one audit row for CurrentUserID, stamped with the current date and time. The details are stored line by
// line, each line ended by CR LF, followed by a description of this machine when the suite's parameter
// SysInfoForUsers is on. Database errors reach the caller; the row is written whole or not at all.
void AddAudit(const QString& Module, const QString& ScreenCode, const QString& WhatWasDone, const QString& MoreDetails);

// The details text AddAudit stores: the caller's lines, then the machine block when withMachineBlock is set.
QString AuditDetailsText(const QString& MoreDetails, bool withMachineBlock);

// The lines of the machine block, from " " / "System Information" to the last environment string. The values of
// environment variables whose names hold PASS, SECRET, TOKEN or KEY are written as "***".
QStringList AuditMachineBlock();

// The printer names as one comma-separated list; a name holding a blank, comma, double quote or control character
// is enclosed in double quotes (a quote inside doubled).
QString AuditPrinterList(const QStringList& printers);
