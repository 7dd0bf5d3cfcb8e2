/*
 * Lets a user add a training request or view a stored one, depending on the shared RequestMode
 * ("ADD" or "SHOW"), RequestID and RequestUserID, which are set before showing. FormShow resets
 * the form to a new, editable request; in SHOW mode, ShowRequest then reads the M_TRAIN_REQUEST
 * row, shows it read-only and adds the admin tab. In ADD mode, OK builds a TTrainRequestRow and
 * InsertTrainRequest stores it through StoreNewRecord. m_request carries the state of a try whose
 * outcome is unknown, so a later OK looks that row up and updates it rather than inserting again.
 * The anonymous-namespace helpers build memos capped at a character count and plain-text value
 * labels.
 */
#include "records/RequestDetails.h"

#include "data/DataMod.h"
#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/ui/Messages.h"
#include "platform/ui/Placement.h"
#include "records/CourseSelect.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The opening sentence of the error BitBtn1Click throws when the store's outcome is unknown; the
// database message and a hint to press OK again follow it.
const QString kRequestOutcomeUnknownText = QStringLiteral(
    "It is not known whether the request was stored: the connection was lost while it was being stored.");

TfrmRequestDetails* frmRequestDetails = nullptr;
// "ADD" or "SHOW"; with any other value OK does nothing.
QString RequestMode;
int RequestID = 0;
// The user the request is stored for, as ReqUser; InitiateUser is always CurrentUserID.
QString RequestUserID;

namespace {

// A memo that holds at most maxLength characters: typing or pasting beyond it is cut off.
QPlainTextEdit* limitedMemo(QWidget* parent, const char* name, int maxLength)
{
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QString::fromLatin1(name));
    // setPlainText inside the handler fires textChanged again; that second call sees text within
    // the limit and returns, so the handler does not loop.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        QTextCursor cursor = memo->textCursor();
        // Example with maxLength 250: pasting 30 characters at position 240 gives 270 characters
        // with the cursor at 270. The text is cut to 250 and the cursor is put at min(270, 250) =
        // 250, the new end.
        const int position = std::min(cursor.position(), maxLength);
        memo->setPlainText(text.left(maxLength));
        cursor = memo->textCursor();
        cursor.setPosition(position);
        memo->setTextCursor(cursor);
    });
    return memo;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so stored values that contain markup characters are shown as typed.
    label->setTextFormat(Qt::PlainText);
    // A value takes the width the window gives it and never widens the window: a long name breaks into lines.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

} // namespace

TfrmRequestDetails::TfrmRequestDetails(QWidget* parent)
    : TfrmVBase(parent)
{
    setObjectName(QStringLiteral("frmRequestDetails"));
    setWindowTitle(QStringLiteral("Training Request Details"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top = new QFrame(Body());
    top->setFrameShape(QFrame::StyledPanel);
    top->setFixedHeight(33);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(4, 2, 4, 2);
    topRow->addStretch(1);
    ExitButton = new QToolButton(top);
    ExitButton->setObjectName(QStringLiteral("ExitButton"));
    ExitButton->setText(QStringLiteral("X"));
    ExitButton->setToolTip(QStringLiteral("Close Me"));
    topRow->addWidget(ExitButton);
    layout->addWidget(top);

    PageControl1 = new QTabWidget(Body());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    layout->addWidget(PageControl1, 1);

    TabSheet1 = new QWidget();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    auto* form = new QFormLayout(TabSheet1);
    LabelID = valueLabel(TabSheet1, "LabelID");
    form->addRow(QStringLiteral("ID:"), LabelID);
    GetCourseButton = new QPushButton(QStringLiteral("Select Vendor / Course"), TabSheet1);
    GetCourseButton->setObjectName(QStringLiteral("GetCourseButton"));
    // An empty caption gives the button a row of its own, aligned with the values.
    form->addRow(QString(), GetCourseButton);
    LabelVendor = valueLabel(TabSheet1, "LabelVendor");
    LabelVendor->setWordWrap(true);
    LabelVendorID = valueLabel(TabSheet1, "LabelVendorID");
    // The hidden id labels hold the vendor and course ids as text; BitBtn1Click reads them back
    // with toInt.
    LabelVendorID->hide();
    form->addRow(QStringLiteral("Vendor:"), LabelVendor);
    LabelCourse = valueLabel(TabSheet1, "LabelCourse");
    LabelCourse->setWordWrap(true);
    LabelCourseID = valueLabel(TabSheet1, "LabelCourseID");
    LabelCourseID->hide();
    form->addRow(QStringLiteral("Course:"), LabelCourse);
    EditReqCourseDate = new QLineEdit(TabSheet1);
    EditReqCourseDate->setObjectName(QStringLiteral("EditReqCourseDate"));
    EditReqCourseDate->setMaxLength(50);
    form->addRow(QStringLiteral("Required Course Date:"), EditReqCourseDate);
    MemoMotivation = limitedMemo(TabSheet1, "MemoMotivation", 250);
    form->addRow(QStringLiteral("Motivation:"), MemoMotivation);
    MemoVendor = limitedMemo(TabSheet1, "MemoVendor", 250);
    form->addRow(QStringLiteral("If Vendor not listed:"), MemoVendor);
    MemoComments = limitedMemo(TabSheet1, "MemoComments", 250);
    form->addRow(QStringLiteral("Comments:"), MemoComments);
    LabelDate = valueLabel(TabSheet1, "LabelDate");
    form->addRow(QStringLiteral("Request Date:"), LabelDate);
    LabelStatus = valueLabel(TabSheet1, "LabelStatus");
    form->addRow(QStringLiteral("Status:"), LabelStatus);
    LabelApproval = valueLabel(TabSheet1, "LabelApproval");
    form->addRow(QStringLiteral("Approval:"), LabelApproval);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), TabSheet1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("Cancel"), TabSheet1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    setDefaultButton(BitBtn1);
    setCancelButton(BitBtn2);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    form->addRow(buttons);
    PageControl1->addTab(TabSheet1, QStringLiteral("Requester"));

    // The admin tab is built here but not added; ShowRequest adds it and FormShow removes it.
    TabSheet2 = new QWidget();
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    auto* admin = new QFormLayout(TabSheet2);
    MemoTrainMotivation = limitedMemo(TabSheet2, "MemoTrainMotivation", 250);
    MemoTrainMotivation->setReadOnly(true);
    admin->addRow(QStringLiteral("Motivation:"), MemoTrainMotivation);
    MemoTrainComments = limitedMemo(TabSheet2, "MemoTrainComments", 250);
    MemoTrainComments->setReadOnly(true);
    admin->addRow(QStringLiteral("Comments:"), MemoTrainComments);

    connect(ExitButton, &QToolButton::clicked, this, ui::guard([this] { ExitButtonClick(); }));
    connect(GetCourseButton, &QPushButton::clicked, this, ui::guard([this] { GetCourseButtonClick(); }));
    connect(BitBtn1, &QPushButton::clicked, this, ui::guard([this] { BitBtn1Click(); }));
    // Cancel closes without storing anything.
    connect(BitBtn2, &QPushButton::clicked, this, [this] { close(); });
    SetClientSize(680, 557);
}

void TfrmRequestDetails::FormShow()
{
    // Each showing starts a new request: an unknown outcome from an earlier showing is not carried
    // over, and the next OK fixes a fresh date and time.
    m_request = TNewRecord();
    m_reqDate.clear();
    m_reqTime.clear();
    ui::placeOn800x565(this);
    PageControl1->setCurrentWidget(TabSheet1);
    for (QLabel* label : {LabelID, LabelVendor, LabelCourse, LabelDate})
        label->clear();
    EditReqCourseDate->clear();
    // "0" stands for no vendor or course chosen, and is what gets stored if the user never selects
    // one.
    LabelVendorID->setText(QStringLiteral("0"));
    LabelCourseID->setText(QStringLiteral("0"));
    for (QPlainTextEdit* memo : {MemoMotivation, MemoVendor, MemoComments})
        memo->setReadOnly(false);
    EditReqCourseDate->setReadOnly(false);
    MemoTrainMotivation->setReadOnly(true);
    MemoTrainComments->setReadOnly(true);
    // The values a new request shows; Status is stored from this label.
    LabelStatus->setText(QStringLiteral("NEW"));
    LabelApproval->setText(QStringLiteral("NO"));
    GetCourseButton->setVisible(true);
    // The admin tab is taken away only when this showing has none, not taken away and put back.
    const bool showing = RequestMode == QStringLiteral("SHOW");
    // m_adminTabShown tracks whether TabSheet2 is currently a page, so removeTab is only called
    // when indexOf can find it.
    if (m_adminTabShown && !showing) {
        PageControl1->removeTab(PageControl1->indexOf(TabSheet2));
        m_adminTabShown = false;
    }

    // The memos are emptied unless the stored request fills them (filling a memo empties it first).
    bool memosFilled = false;
    // If ShowRequest throws, the memos are emptied before the error is passed on, so nothing from
    // an earlier showing stays visible.
    try {
        memosFilled = showing && ShowRequest();
    } catch (...) {
        clearMemos();
        throw;
    }
    if (!memosFilled)
        clearMemos();
}

void TfrmRequestDetails::clearMemos()
{
    for (QPlainTextEdit* memo : {MemoMotivation, MemoVendor, MemoComments, MemoTrainMotivation, MemoTrainComments})
        memo->clear();
}

bool TfrmRequestDetails::ShowRequest()
{
    // The flag makes sure repeated SHOW showings add the admin tab only once.
    if (!m_adminTabShown) {
        PageControl1->addTab(TabSheet2, QStringLiteral("Training Admin"));
        m_adminTabShown = true;
    }
    // A stored request is view-only: its fields are locked and course selection is hidden.
    EditReqCourseDate->setReadOnly(true);
    for (QPlainTextEdit* memo : {MemoMotivation, MemoVendor, MemoComments})
        memo->setReadOnly(true);
    GetCourseButton->setVisible(false);

    TVASKQuery* q = DataWrapper->Query0;
    q->CloseSQL();
    q->SetSQLText(QStringLiteral("SELECT * FROM M_TRAIN_REQUEST WHERE TrainReqID=? "));
    q->PrepareSQL();
    q->SetParamInteger(1, RequestID);
    q->Execute();
    // A request that is no longer there shows the empty form rather than a made-up one.
    if (!q->Fetch()) {
        q->CloseSQL();
        // The NEW and NO set by FormShow would describe a new request, so they are cleared.
        LabelStatus->clear();
        LabelApproval->clear();
        return false;
    }
    // Fields used: 1 id, 3 date, 4 time, 5 vendor, 6 course, 7 course date, 8 motivation, 9 other
    // vendor, 10 status, 11 comments, 12 and 13 admin texts, 14 approval flag.
    const int id = q->FieldInteger(1);
    const int vendor = q->FieldInteger(5);
    const int course = q->FieldInteger(6);
    const QString courseDate = q->FieldString(7);
    const QString motivation = q->FieldString(8), otherVendor = q->FieldString(9), comments = q->FieldString(11);
    const QString trainMotivation = q->FieldString(12), trainComments = q->FieldString(13);
    const QString date = q->FieldString(3) + u' ' + q->FieldString(4);
    const QString status = q->FieldString(10);
    const QString approval = q->FieldString(14);
    // Every field is copied into a local before the query is closed and the widgets are filled.
    q->CloseSQL();

    LabelID->setText(QString::number(id));
    LabelVendor->setText(frmCommon->VendorName(vendor));
    LabelVendorID->setText(QString::number(vendor));
    LabelCourse->setText(frmCommon->VendorCourseTitle(course));
    LabelCourseID->setText(QString::number(course));
    EditReqCourseDate->setText(courseDate);
    MemoMotivation->setPlainText(motivation);
    MemoVendor->setPlainText(otherVendor);
    MemoComments->setPlainText(comments);
    MemoTrainMotivation->setPlainText(trainMotivation);
    MemoTrainComments->setPlainText(trainComments);
    LabelDate->setText(date);
    LabelStatus->setText(status);
    // Only "Y" shows YES; any other value, including an empty one, shows NO.
    LabelApproval->setText(approval == QStringLiteral("Y") ? QStringLiteral("YES") : QStringLiteral("NO"));
    return true;
}

void TfrmRequestDetails::GetCourseButtonClick()
{
    // The title filter is cleared before the modal selector opens; once it returns,
    // SelectedCourseID and SelectedVendorID hold the choice.
    frmCourseSelect->EditTitle->clear();
    ui::showModal(frmCourseSelect);
    // A non-positive course id means nothing was chosen: both ids return to "0" and the names are
    // cleared, which also drops an earlier choice.
    if (SelectedCourseID <= 0) {
        LabelVendorID->setText(QStringLiteral("0"));
        LabelVendor->clear();
        LabelCourseID->setText(QStringLiteral("0"));
        LabelCourse->clear();
        return;
    }
    LabelVendorID->setText(QString::number(SelectedVendorID));
    LabelVendor->setText(frmCommon->VendorName(SelectedVendorID));
    LabelCourseID->setText(QString::number(SelectedCourseID));
    LabelCourse->setText(frmCommon->VendorCourseTitle(SelectedCourseID));
}

void TfrmRequestDetails::BitBtn1Click()
{
    // In SHOW mode, OK only closes the window.
    if (RequestMode == QStringLiteral("SHOW")) {
        close();
        return;
    }
    if (RequestMode != QStringLiteral("ADD"))
        return;

    // A try that may have stored the request fixes its date and time: the next try looks for it by them.
    if (!m_request.OutcomeUnknown) {
        // Example: a first OK at 10:15 that loses its connection leaves OutcomeUnknown set, so a
        // second OK at 10:17 still sends 10:15 and NewRecordID can find the earlier row.
        const QDateTime now = dates::Clock::current().now();
        m_reqDate = dates::Regional::formatDate(now.date());
        m_reqTime = dates::Regional::formatShortTime(now.time());
    }
    const QString reqDate = m_reqDate;
    const QString reqTime = m_reqTime;
    const int vendor = LabelVendorID->text().toInt();
    const int course = LabelCourseID->text().toInt();

    TTrainRequestRow row;
    row.ReqUser = RequestUserID;
    row.ReqDate = reqDate;
    row.ReqTime = reqTime;
    row.VendorID = vendor;
    row.CourseID = course;
    row.ReqCourseDate = EditReqCourseDate->text();
    row.ReqMotivation = MemoMotivation->toPlainText();
    row.OtherVendor = MemoVendor->toPlainText();
    // In ADD mode this is the "NEW" set by FormShow.
    row.Status = LabelStatus->text();
    row.ReqComments = MemoComments->toPlainText();
    row.TrainMotivation = MemoTrainMotivation->toPlainText();
    row.TrainComments = MemoTrainComments->toPlainText();
    // A new request is always stored as not approved.
    row.Approval = QStringLiteral("N");
    row.InitiateUser = CurrentUserID;
    // A failure reaches the error box and leaves the window open with what the user typed.
    try {
        InsertTrainRequest(DataWrapper->Query0, row, &m_request);
    } catch (const vask::DatabaseError& error) {
        // An error whose outcome is known is passed on unchanged. An unknown outcome is thrown
        // again with the same kind but a longer message, and m_request keeps its state for the
        // next OK.
        if (!m_request.OutcomeUnknown)
            throw;
        throw vask::DatabaseError(kRequestOutcomeUnknownText + QStringLiteral("\n\n") + error.message()
                                      + QStringLiteral("\n\nPress OK again when the database answers: the request "
                                                       "is then stored once, as this window shows it."),
                                  error.kind());
    }
    // After a successful store the request state is cleared, so the stored row is not looked up
    // again.
    m_request = TNewRecord();
    ui::Messages::plain(QStringLiteral("Request Added"));
    close();
}

qint32 InsertTrainRequest(TVASKQuery* q, const TTrainRequestRow& row, TNewRecord* record)
{
    // Without a caller's record, a local state serves this one call, so an unknown outcome is not
    // kept across calls.
    TNewRecord once;
    TNewRecord& request = record ? *record : once;
    // The lambda writes the row. The request state given to StoreNewRecord supplies the ID that
    // this function returns.
    StoreNewRecord(*q->DBConnection, request, [&] {
        // A try whose commit went unanswered with its connection may have stored the request. It is looked for by
        // the values the user cannot change between the tries; course, vendor and texts may have been edited since.
        const std::optional<qint32> id
            = NewRecordID(*q, QStringLiteral("M_TRAIN_REQUEST"), QStringLiteral("TrainReqID"), request,
                          {{QStringLiteral("ReqUser"), row.ReqUser},
                           {QStringLiteral("ReqDate"), row.ReqDate},
                           {QStringLiteral("ReqTime"), row.ReqTime},
                           {QStringLiteral("InitiateUser"), row.InitiateUser}});
        q->CloseSQL();
        // Only the vendor, course, course date and the three requester texts are updated; status,
        // approval and admin texts stay as they were first stored.
        if (!id) {
            // Stored by the earlier try: this try's values go into that row.
            q->SetSQLText(QStringLiteral("UPDATE M_TRAIN_REQUEST SET VendorID=?, CourseID=?, ReqCourseDate=?, "
                                         "ReqMotivation=?, OtherVendor=?, ReqComments=? WHERE TrainReqID=? "));
            q->PrepareSQL();
            q->SetParamInteger(1, row.VendorID);
            q->SetParamInteger(2, row.CourseID);
            q->SetParamString(3, row.ReqCourseDate);
            q->SetParamString(4, row.ReqMotivation);
            q->SetParamString(5, row.OtherVendor);
            q->SetParamString(6, row.ReqComments);
            q->SetParamInteger(7, request.ID);
            q->Execute();
            q->CloseSQL();
            return;
        }
        // The id from NewRecordID becomes TrainReqID; fifteen columns match the fifteen parameters
        // bound below.
        q->SetSQLText(QStringLiteral(
            "INSERT INTO M_TRAIN_REQUEST (  TrainReqID,ReqUser,ReqDate,ReqTime,VendorID,CourseID,ReqCourseDate,"));
        q->SetSQLText(q->GetSQLText()
                      + QStringLiteral("ReqMotivation,OtherVendor,Status,ReqComments,TrainMotivation,TrainComments,"
                                       "Approval,InitiateUser) "));
        q->SetSQLText(q->GetSQLText() + QStringLiteral(" VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "));
        q->PrepareSQL();
        q->SetParamInteger(1, *id);
        q->SetParamString(2, row.ReqUser);
        q->SetParamString(3, row.ReqDate);
        q->SetParamString(4, row.ReqTime);
        q->SetParamInteger(5, row.VendorID);
        q->SetParamInteger(6, row.CourseID);
        q->SetParamString(7, row.ReqCourseDate);
        q->SetParamString(8, row.ReqMotivation);
        q->SetParamString(9, row.OtherVendor);
        q->SetParamString(10, row.Status);
        q->SetParamString(11, row.ReqComments);
        q->SetParamString(12, row.TrainMotivation);
        q->SetParamString(13, row.TrainComments);
        q->SetParamString(14, row.Approval);
        q->SetParamString(15, row.InitiateUser);
        q->Execute();
        q->CloseSQL();
    });
    // On the update path this is the ID of the row stored by the earlier try.
    return request.ID;
}

void TfrmRequestDetails::ExitButtonClick()
{
    close();
}
