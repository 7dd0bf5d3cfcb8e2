#pragma once
// One completed external course of a user, shown read-only: vendor, course, dates, result marks and the picture
// of the certificate, which can also be opened in the desktop's picture program.

#include "frame/vBase.h"
#include "platform/ui/OpenDialog.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
namespace ui {
class ImageBox;
}

// Set by the history window before it shows the record: the record is loaded only in mode "UPDATE".
extern QString TrainHistoryMode;
// UserHistoryID of the record to show.
extern int TrainHistoryID;

class TfrmTrainHistory final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmTrainHistory(QWidget* parent = nullptr);

    QLabel* LabelID = nullptr;
    QComboBox* ComboVendor = nullptr;
    QLabel* LabelVendorID = nullptr;
    QComboBox* ComboCourse = nullptr;
    QLabel* LabelCourseID = nullptr;
    QDateEdit* EditFromDate = nullptr;
    QDateEdit* EditToDate = nullptr;
    QSpinBox* EditPercentage = nullptr;
    QLineEdit* EditSymbol = nullptr;
    QCheckBox* CheckCompulsary = nullptr;
    QCheckBox* CheckDoneOnTime = nullptr;
    QCheckBox* CheckPassed = nullptr;
    QPushButton* Button1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    ui::ImageBox* Image1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    ui::OpenDialog OpenDialog1;

    // The work file that holds the certificate of the record shown.
    static QString CertificateFile();

    void FormShow() override;
    void ComboVendorChange();
    void ComboCourseChange();
    void Button1Click();
    void Button2Click();
    void BitBtn1Click();

private:
    void FillCourseList();
};

// Shows a stored date: a "yyyy/mm/dd" text that names a real day as the picker's date, any other text as stored.
void ShowStoredDate(QDateEdit* edit, const QString& stored);

extern TfrmTrainHistory* frmTrainHistory;
