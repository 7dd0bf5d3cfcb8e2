/*
 * Declares the reports window, with its controls as public members built in its constructor.
 * FormShow resets the controls and refills the course list, and Button1Click passes the choices to
 * the training-history report through its globals.
 */
#pragma once
// "Reports": the choices of the training-history report (date range, course, whose results) and its preview.

#include "frame/vBase.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QToolButton;

class TfrmReports final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmReports(QWidget* parent = nullptr);

    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QDateEdit* EditFromDate = nullptr;
    QDateEdit* EditToDate = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QComboBox* cbCourseCode = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* rUserID = nullptr;
    QRadioButton* rAllEmployees = nullptr;
    QPushButton* Button1 = nullptr;

    void FormShow() override;
    // Shows the course list only while the filter box is checked.
    void CheckBox1Click();
    void Button1Click();
    void ExitButtonClick();
};

extern TfrmReports* frmReports;
