#include "records/TrainHistory.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/ImageBox.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <optional>

QString TrainHistoryMode;
int TrainHistoryID = 0;
TfrmTrainHistory* frmTrainHistory = nullptr;

namespace {

// The earliest day a picker shows as a date; below it the picker shows its special text.
const QDate kFirstDay(100, 1, 1);

// A stored date: year in characters 1 to 4, month in 6 and 7, day in 9 and 10; the separators are not read.
QDate storedDate(const QString& text)
{
    if (text.size() < 10)
        return QDate();
    bool okYear = false, okMonth = false, okDay = false;
    const int year = text.mid(0, 4).toInt(&okYear);
    const int month = text.mid(5, 2).toInt(&okMonth);
    const int day = text.mid(8, 2).toInt(&okDay);
    if (!okYear || !okMonth || !okDay)
        return QDate();
    const QDate date(year, month, day);
    return date.isValid() && date >= kFirstDay ? date : QDate();
}

// Replaces a combo's list and keeps its text: a list change alone never changes what the combo shows.
void fillList(QComboBox* combo, const QStringList& items)
{
    const QSignalBlocker block(combo);
    const QString text = combo->currentText();
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

void setText(QComboBox* combo, const QString& text)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

QStringList column1(TVASKQuery* q)
{
    QStringList values;
    while (q->Fetch())
        values << q->FieldString(1);
    return values;
}

void run(TVASKQuery* q, const QString& sql)
{
    q->CloseSQL();
    q->SetSQLText(sql);
    q->PrepareSQL();
}

QLabel* caption(const QString& text, int x, int y, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 120, 21);
    return label;
}

} // namespace

void ShowStoredDate(QDateEdit* edit, const QString& stored)
{
    const QDate date = storedDate(stored);
    if (date.isValid()) {
        edit->setSpecialValueText(QString());
        edit->setMinimumDate(kFirstDay);
        edit->setDate(date);
        return;
    }
    // The picker shows its special text at its minimum: the stored text, or a blank for an empty one.
    edit->setMinimumDate(kFirstDay);
    edit->setSpecialValueText(stored.isEmpty() ? QStringLiteral(" ") : stored);
    edit->setDate(kFirstDay);
}

TfrmTrainHistory::TfrmTrainHistory(QWidget* parent)
    : TfrmVBase(parent)
    , OpenDialog1(this)
{
    setObjectName(QStringLiteral("frmTrainHistory"));
    setWindowTitle(QStringLiteral("History Maintenance"));
    QWidget* body = Body();
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QLatin1String(name));
        return w;
    };

    caption(QStringLiteral("ID:"), 16, 12, body);
    LabelID = new QLabel(body);
    named(LabelID, "LabelID")->setGeometry(136, 12, 120, 21);

    caption(QStringLiteral("Vendor:"), 16, 42, body);
    ComboVendor = new QComboBox(body);
    ComboVendor->setEditable(true);
    ComboVendor->setInsertPolicy(QComboBox::NoInsert);
    named(ComboVendor, "ComboVendor")->setGeometry(136, 42, 330, 23);
    LabelVendorID = new QLabel(body);
    named(LabelVendorID, "LabelVendorID")->setVisible(false);

    caption(QStringLiteral("Course:"), 16, 72, body);
    ComboCourse = new QComboBox(body);
    ComboCourse->setEditable(true);
    ComboCourse->setInsertPolicy(QComboBox::NoInsert);
    named(ComboCourse, "ComboCourse")->setGeometry(136, 72, 330, 23);
    LabelCourseID = new QLabel(body);
    named(LabelCourseID, "LabelCourseID")->setVisible(false);

    auto datePicker = [&](const char* name, int y) {
        auto* edit = new QDateEdit(body);
        edit->setDisplayFormat(dates::Regional::shortDateFormat());
        edit->setCalendarPopup(true);
        named(edit, name)->setGeometry(136, y, 120, 23);
        return edit;
    };
    caption(QStringLiteral("From Date:"), 16, 102, body);
    EditFromDate = datePicker("EditFromDate", 102);
    caption(QStringLiteral("To Date:"), 16, 132, body);
    EditToDate = datePicker("EditToDate", 132);

    auto* percentageLabel = caption(QStringLiteral("Percentage Achieved:"), 16, 162, body);
    percentageLabel->setFixedWidth(140);
    EditPercentage = new QSpinBox(body);
    EditPercentage->setRange(0, 100);
    named(EditPercentage, "EditPercentage")->setGeometry(160, 162, 60, 23);
    (new QLabel(QStringLiteral("%"), body))->setGeometry(224, 162, 16, 21);

    auto* symbolLabel = caption(QStringLiteral("Symbol Achieved:"), 16, 192, body);
    symbolLabel->setFixedWidth(140);
    EditSymbol = new QLineEdit(body);
    EditSymbol->setMaxLength(3);
    named(EditSymbol, "EditSymbol")->setGeometry(160, 192, 60, 23);

    CheckCompulsary = new QCheckBox(QStringLiteral("Training Compulsary"), body);
    named(CheckCompulsary, "CheckCompulsary")->setGeometry(16, 224, 300, 21);
    CheckDoneOnTime = new QCheckBox(QStringLiteral("Compulsary Training done on time"), body);
    named(CheckDoneOnTime, "CheckDoneOnTime")->setGeometry(16, 248, 300, 21);
    CheckPassed = new QCheckBox(QStringLiteral("Course Passed"), body);
    named(CheckPassed, "CheckPassed")->setGeometry(16, 272, 300, 21);

    caption(QStringLiteral("Certificate"), 16, 306, body);
    Button1 = new QPushButton(QStringLiteral("Locate Certificate"), body);
    named(Button1, "Button1")->setGeometry(136, 302, 150, 27);

    GroupBox1 = new QGroupBox(QStringLiteral("Certificate Preview"), body);
    named(GroupBox1, "GroupBox1")->setGeometry(16, 338, 451, 168);
    auto* boxLayout = new QVBoxLayout(GroupBox1);
    boxLayout->setContentsMargins(6, 6, 6, 6);
    Image1 = new ui::ImageBox(GroupBox1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setProportional(true);
    Image1->setCenter(true);
    boxLayout->addWidget(Image1);

    Button2 = new QPushButton(QStringLiteral("Show File within Associated Application"), body);
    QFont bold = Button2->font();
    bold.setBold(true);
    Button2->setFont(bold);
    named(Button2, "Button2")->setGeometry(16, 512, 300, 29);
    // Reached by Tab only: a click leaves the focus where it was, so that Enter still means OK afterwards.
    Button2->setFocusPolicy(Qt::TabFocus);

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), body);
    named(BitBtn1, "BitBtn1")->setGeometry(392, 512, 75, 29);
    BitBtn1->setDefault(true);
    setDefaultButton(BitBtn1);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("Cancel"), body);
    named(BitBtn2, "BitBtn2")->setGeometry(310, 512, 75, 29);
    BitBtn2->setVisible(false);

    OpenDialog1.Filter = QStringLiteral("JPEG (*.jpg)|*.jpg");
    OpenDialog1.DefaultExt = QStringLiteral("*.JPG");

    // Only the user's own edits and picks count as changes; texts the program sets do not.
    connect(ComboVendor->lineEdit(), &QLineEdit::textEdited, this, ui::guard([this] { ComboVendorChange(); }));
    connect(ComboVendor, &QComboBox::textActivated, this, ui::guard([this] { ComboVendorChange(); }));
    connect(ComboCourse->lineEdit(), &QLineEdit::textEdited, this, ui::guard([this] { ComboCourseChange(); }));
    connect(ComboCourse, &QComboBox::textActivated, this, ui::guard([this] { ComboCourseChange(); }));
    connect(Button1, &QPushButton::clicked, this, ui::guard([this] { Button1Click(); }));
    connect(Button2, &QPushButton::clicked, this, ui::guard([this] { Button2Click(); }));
    connect(BitBtn1, &QPushButton::clicked, this, ui::guard([this] { BitBtn1Click(); }));
    connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });

    SetClientSize(483, 570);
}

QString TfrmTrainHistory::CertificateFile()
{
    return WorkFolder + QStringLiteral("tmp.jpg");
}

void TfrmTrainHistory::FormShow()
{
    ui::placeOn800x565(this);

    // Reset. The certificate file of an earlier record goes too, so that "Show File" can only ever open the
    // certificate of the record on the screen.
    LabelID->clear();
    fillList(ComboVendor, {});
    fillList(ComboCourse, {});
    setText(ComboVendor, QString());
    setText(ComboCourse, QString());
    const QDate today = dates::Clock::current().today();
    for (QDateEdit* edit : {EditFromDate, EditToDate}) {
        edit->setSpecialValueText(QString());
        edit->setMinimumDate(kFirstDay);
        edit->setDate(today);
    }
    LabelVendorID->clear();
    LabelCourseID->clear();
    Image1->clear();
    EditPercentage->setValue(0);
    EditSymbol->clear();
    CheckCompulsary->setChecked(false);
    CheckDoneOnTime->setChecked(false);
    CheckPassed->setChecked(false);
    if (QFile::exists(CertificateFile()) && !QFile::remove(CertificateFile()))
        throw vask::FileError(QStringLiteral("Cannot remove the file %1").arg(CertificateFile()));

    TVASKQuery* q = DataWrapper->Query0;
    run(q, QStringLiteral("SELECT VENNAME FROM M_TRAIN_VENDOR "));
    q->Execute();
    fillList(ComboVendor, column1(q));

    std::optional<vask::FileError> pictureError;
    if (TrainHistoryMode == QLatin1String("UPDATE")) {
        q->CloseSQL();
        q->SetSQLText(QStringLiteral("SELECT UserHistoryID, TrainUserID, VenID, VenCourseID, Period, PeriodType, "
                                     "FromDate, ToDate, "));
        q->SetSQLText(q->GetSQLText()
                      + QStringLiteral(" NULL, FutureID, CoursePerc, CourseSymbol, TrainingCompulsary, "
                                       "TrainingOnTime, CoursePassed, "));
        q->SetSQLText(q->GetSQLText()
                      + QStringLiteral(" CourseCategory, Extra1, Extra2, Extra3, Extra4, Extra5, Extra6, Extra7, "
                                       "Extra8, Extra9, Extra10 "));
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" FROM M_TRAIN_USER_HISTORY WHERE UserHistoryID=? "));
        q->PrepareSQL();
        q->SetParamInteger(1, TrainHistoryID);
        q->Execute();
        // A record deleted since the list was filled leaves the fields as reset.
        if (q->Fetch()) {
            LabelID->setText(QString::number(q->FieldInteger(1)));
            LabelVendorID->setText(QString::number(q->FieldInteger(3)));
            LabelCourseID->setText(QString::number(q->FieldInteger(4)));
            ShowStoredDate(EditFromDate, q->FieldString(7));
            ShowStoredDate(EditToDate, q->FieldString(8));
            EditPercentage->setValue(q->FieldInteger(11));
            EditSymbol->setText(q->FieldString(12));
            CheckCompulsary->setChecked(q->FieldString(13) == QLatin1String("Y"));
            CheckDoneOnTime->setChecked(q->FieldString(14) == QLatin1String("Y"));
            CheckPassed->setChecked(q->FieldString(15) == QLatin1String("Y"));

            // The certificate's size first: its bytes are held twice while the database hands them over, and one
            // too large to be shown is not read at all.
            const bool sqlServer
                = q->DBConnection && q->DBConnection->connection().provider() == db::Provider::SqlServer;
            run(q,
                QStringLiteral("SELECT %1(ImageCertificate) FROM M_TRAIN_USER_HISTORY WHERE UserHistoryID=? ")
                    .arg(sqlServer ? QStringLiteral("DATALENGTH") : QStringLiteral("LENGTH")));
            q->SetParamInteger(1, TrainHistoryID);
            q->Execute();
            const qint64 size = q->Fetch() && !q->FieldIsNull(1) ? q->FieldInteger(1) : 0;
            q->CloseSQL();
            QByteArray certificate;
            if (size > ui::StoredPictureBytes) {
                pictureError
                    = vask::FileError(QStringLiteral("%1 (%2)").arg(ui::pictureTooLargeMessage(), CertificateFile()));
            } else if (size > 0) {
                run(q, QStringLiteral("SELECT ImageCertificate FROM M_TRAIN_USER_HISTORY WHERE UserHistoryID=? "));
                q->SetParamInteger(1, TrainHistoryID);
                q->Execute();
                if (q->Fetch())
                    certificate = q->FieldBlob(1);
                q->CloseSQL();
                // Nothing reads it from the shared blob buffer, which would keep it after the window is closed.
                if (BlobStream)
                    BlobStream->clear();
            }
            if (!certificate.isEmpty()) {
                // A scratch copy for the associated application, written afresh (the reset removed the last one)
                // and never synced to disk; a copy cut short by a failure is not left behind.
                QFile file(CertificateFile());
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
                    || file.write(certificate) != certificate.size() || !file.flush()) {
                    file.close();
                    QFile::remove(CertificateFile());
                    throw vask::FileError(QStringLiteral("Cannot write the file %1").arg(CertificateFile()));
                }
                file.close();
                // A certificate that cannot be shown spoils only its picture box: the record is still shown whole
                // and read-only, and the user is told once the window is ready. The picture is the file's bytes.
                try {
                    // Decoded for the preview box, which takes its size from the group box's layout.
                    GroupBox1->layout()->activate();
                    Image1->showJpeg(certificate, CertificateFile());
                } catch (const vask::FileError& error) {
                    pictureError = error;
                }
            }

            // A vendor or course without a row leaves its combo's text empty.
            const QString vendorName = frmCommon->VendorName(LabelVendorID->text().toInt());
            if (vendorName != QLatin1String("Vendor NOT Listed"))
                setText(ComboVendor, vendorName);
            const QString courseTitle = frmCommon->VendorCourseTitle(LabelCourseID->text().toInt());
            if (courseTitle != QLatin1String("Course NOT Listed"))
                setText(ComboCourse, courseTitle);

            FillCourseList();
        }
    }

    for (QWidget* w :
         std::initializer_list<QWidget*> {ComboVendor, ComboCourse, EditFromDate, EditToDate, Button1, EditPercentage,
                                          EditSymbol, CheckCompulsary, CheckDoneOnTime, CheckPassed})
        w->setEnabled(false);
    // The fields are disabled, so the focus would fall on "Show File within Associated Application", and Enter
    // would start the picture program: it goes to OK, the window's default button.
    BitBtn1->setFocus();
    if (pictureError)
        throw *pictureError;
}

void TfrmTrainHistory::FillCourseList()
{
    QStringList titles;
    if (!LabelVendorID->text().isEmpty()) {
        TVASKQuery* q = DataWrapper->Query0;
        run(q, QStringLiteral("SELECT COURSETITLE FROM M_TRAIN_VENDOR_COURSE WHERE VenID = ? "));
        q->SetParamInteger(1, LabelVendorID->text().toInt());
        q->Execute();
        titles = column1(q);
    }
    fillList(ComboCourse, titles);
}

void TfrmTrainHistory::ComboVendorChange()
{
    TVASKQuery* q = DataWrapper->Query0;
    run(q, QStringLiteral("SELECT VenID FROM M_TRAIN_VENDOR WHERE VenName = ? "));
    q->SetParamString(1, ComboVendor->currentText());
    q->Execute();
    LabelVendorID->setText(q->Fetch() ? QString::number(q->FieldInteger(1)) : QString());
    FillCourseList();
}

void TfrmTrainHistory::ComboCourseChange()
{
    TVASKQuery* q = DataWrapper->Query0;
    run(q, QStringLiteral("SELECT VenCourseID FROM M_TRAIN_VENDOR_COURSE WHERE CourseTitle = ? "));
    q->SetParamString(1, ComboCourse->currentText());
    q->Execute();
    LabelCourseID->setText(q->Fetch() ? QString::number(q->FieldInteger(1)) : QString());
}

void TfrmTrainHistory::Button1Click()
{
    if (OpenDialog1.Execute())
        Image1->loadFromFile(OpenDialog1.FileName);
}

void TfrmTrainHistory::Button2Click()
{
    const QString file = CertificateFile();
    if (!QFile::exists(file)) {
        ui::Messages::information(QStringLiteral("This record has no certificate to show."));
        return;
    }
    if (!ui::openWithAssociatedApplication(file))
        throw vask::FileError(QStringLiteral("No application could be started to show %1").arg(file));
}

void TfrmTrainHistory::BitBtn1Click()
{
    close();
}
