/*
 * Runs the reports window, which gathers the training-history selection and previews the report.
 * FormShow resets the controls to today's date, the logged-on user and no course filter, then
 * fills the course list from both history tables. Button1Click copies the controls into the
 * report's Rep* globals, has RepEmployee collect its lines, and opens the preview. The report
 * reads those globals, so they are always written before CollectData is called.
 */
#include "records/reports.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/remployee.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

TfrmReports* frmReports = nullptr;

namespace {

// A date field with a calendar popup in the regional short-date format, parented to the given box
// at a fixed place.
QDateEdit* datePicker(const char* name, QWidget* parent, int x, int y)
{
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setDisplayFormat(dates::Regional::shortDateFormat());
    edit->setCalendarPopup(true);
    edit->setGeometry(x, y, 97, 21);
    return edit;
}

} // namespace

TfrmReports::TfrmReports(QWidget* parent)
    : TfrmVBase(parent)
{
    setWindowTitle(QStringLiteral("Reports"));
    SetClientSize(337, 481);
    QWidget* body = Body();

    Panel2 = new QFrame(body);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameShape(QFrame::StyledPanel);
    Panel2->setGeometry(0, 0, 337, 33);
    ExitButton = new QToolButton(Panel2);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setGeometry(304, 3, 25, 25);
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    ExitButton->setText(QStringLiteral("X"));

    GroupBox1 = new QGroupBox(QStringLiteral("Date Selection"), body);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(48, 40, 201, 81);
    Label1 = new QLabel(QStringLiteral("From Date:"), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 27, 64, 16);
    Label2 = new QLabel(QStringLiteral("To Date:"), GroupBox1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(8, 51, 64, 16);
    EditFromDate = datePicker("EditFromDate", GroupBox1, 72, 24);
    EditToDate = datePicker("EditToDate", GroupBox1, 72, 48);

    GroupBox2 = new QGroupBox(QStringLiteral("Course code"), body);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    GroupBox2->setGeometry(48, 127, 281, 84);
    CheckBox1 = new QCheckBox(QStringLiteral("Filter on course code"), GroupBox2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setGeometry(8, 24, 200, 17);
    cbCourseCode = new QComboBox(GroupBox2);
    cbCourseCode->setObjectName(QStringLiteral("cbCourseCode"));
    cbCourseCode->setEditable(false);
    cbCourseCode->setGeometry(3, 48, 257, 21);

    GroupBox3 = new QGroupBox(QStringLiteral("Employee"), body);
    GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
    GroupBox3->setGeometry(48, 217, 281, 84);
    rUserID = new QRadioButton(GroupBox3);
    rUserID->setObjectName(QStringLiteral("rUserID"));
    rUserID->setGeometry(18, 24, 250, 17);
    rAllEmployees = new QRadioButton(QStringLiteral("All Employees"), GroupBox3);
    rAllEmployees->setObjectName(QStringLiteral("rAllEmployees"));
    rAllEmployees->setGeometry(18, 47, 250, 17);

    Button1 = new QPushButton(QStringLiteral("Training History"), body);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(48, 407, 177, 25);

    // Each handler is wrapped in ui::guard before it is connected.
    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    connect(CheckBox1, &QCheckBox::toggled, this, ui::guard([this] { CheckBox1Click(); }));
    connect(Button1, &QPushButton::clicked, this, ui::guard([this] { Button1Click(); }));
}

void TfrmReports::FormShow()
{
    ui::placeOn800x565(this);
    // Both dates start at today, so the default range is a single day.
    const QDate today = dates::Clock::current().today();
    EditFromDate->setDate(today);
    EditToDate->setDate(today);
    rUserID->setText(QStringLiteral("(") + CurrentUserID + QStringLiteral(") ") + CurrentDisplayName);
    rUserID->setChecked(true);
    // Only security level 1 may choose all employees. Everyone else keeps the own-user choice
    // checked above.
    rAllEmployees->setEnabled(CurrentSecLvl == 1);
    cbCourseCode->clear();
    cbCourseCode->setEditText(QString());
    cbCourseCode->setVisible(false);
    CheckBox1->setChecked(false);
    // Called directly because setChecked(false) emits no toggled signal when the box is already
    // unchecked, and the list must still be hidden.
    CheckBox1Click();

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    // Distinct course IDs of the external results. Their titles are fetched afterwards, as the
    // report compares external courses by title.
    q->SetSQLText(QStringLiteral("SELECT Distinct(VenCourseID) ") + QStringLiteral(" FROM M_TRAIN_USER_HISTORY "));
    q->PrepareSQL();
    q->Execute();
    QList<qint32> courses;
    TNameCache names;
    while (q->Fetch()) {
        courses << q->FieldInteger(1);
        names.AddCourse(courses.last());
    }
    q->CloseSQL();
    // The titles of all courses with one statement.
    names.Fetch();
    // External titles are listed first, in the order the IDs came back. Two IDs with the same
    // title give two equal entries.
    for (const qint32 course : std::as_const(courses))
        cbCourseCode->addItem(names.VendorCourseTitle(course));

    // Internal results are filtered by code, so codes are listed as they stand, after the titles.
    q->SetSQLText(QStringLiteral("SELECT Distinct(CourseCode) ")
                  + QStringLiteral(" FROM M_TRAIN_USER_INTERNAL_HISTORY "));
    q->PrepareSQL();
    q->Execute();
    while (q->Fetch())
        cbCourseCode->addItem(q->FieldString(1));
    q->CloseSQL();
    // Leaves the first entry selected, so the course text is never empty while the list has
    // entries.
    if (cbCourseCode->count() > 0)
        cbCourseCode->setCurrentIndex(0);
}

void TfrmReports::CheckBox1Click()
{
    cbCourseCode->setVisible(CheckBox1->isChecked());
}

void TfrmReports::Button1Click()
{
    // The regional date text with every '-' turned into '/', the form the report's queries and
    // header receive.
    RepFromDate = dates::Regional::formatDate(EditFromDate->date()).replace(u'-', u'/');
    RepToDate = dates::Regional::formatDate(EditToDate->date()).replace(u'-', u'/');
    RepFilterCourse = CheckBox1->isChecked();
    // The course text is copied even when the filter is off; the report ignores it then.
    RepCourse = cbCourseCode->currentText();
    RepAllEmployees = rAllEmployees->isChecked();
    // CollectData has to finish before the preview, which prints from the collected lines.
    RepEmployee->CollectData();
    RepEmployee->QuickRep1->preview();
}

void TfrmReports::ExitButtonClick()
{
    close();
}
