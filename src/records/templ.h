#pragma once
// "Forms Generated": the suite's document templates, and a print preview of the stored document behind the
// selected one.

#include "frame/vBase.h"

class QPushButton;
class QToolButton;
class QFrame;
namespace grid {
class ListGrid;
}

class TfrmTemplates final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmTemplates(QWidget* parent = nullptr);

    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    grid::ListGrid* TempGrid = nullptr;
    QFrame* Panel1 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormShow() override;
    void TempGridSelectCell(int ACol, int ARow);
    void Button2Click();
    void ExitButtonClick();
};

// The document key of a template row: code characters 1-3, 4-6 and 7-9 and the number, joined by "-".
QString TemplateDocumentKey(const QString& code, int number);
// A date as stored, cut after its first blank (kept whole when it has none).
QString CutAfterFirstBlank(const QString& date);
// The work file of a stored document; empty when the file type cannot name a file.
QString TemplateWorkFile(const QString& fileType);

extern int TemplateGridRow;
extern QString TemplateFullKey;
extern TfrmTemplates* frmTemplates;
