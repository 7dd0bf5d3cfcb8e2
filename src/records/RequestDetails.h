#pragma once
// The request details: one stored training request shown read-only ("SHOW"), or a new request taken from the
// user and stored ("ADD").

#include "data/DataMod.h"
#include "frame/vBase.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;
class QWidget;

class TfrmRequestDetails : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmRequestDetails(QWidget* parent = nullptr);

    QToolButton* ExitButton = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* LabelID = nullptr;
    QPushButton* GetCourseButton = nullptr;
    QLabel* LabelVendor = nullptr;
    QLabel* LabelVendorID = nullptr;
    QLabel* LabelCourse = nullptr;
    QLabel* LabelCourseID = nullptr;
    QLineEdit* EditReqCourseDate = nullptr;
    QPlainTextEdit* MemoMotivation = nullptr;
    QPlainTextEdit* MemoVendor = nullptr;
    QPlainTextEdit* MemoComments = nullptr;
    QLabel* LabelDate = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelApproval = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPlainTextEdit* MemoTrainMotivation = nullptr;
    QPlainTextEdit* MemoTrainComments = nullptr;

    void FormShow() override;
    void GetCourseButtonClick();
    void BitBtn1Click();
    void ExitButtonClick();

private:
    // The mode "SHOW": the stored request into the controls; false when no request has the id.
    bool ShowRequest();
    void clearMemos();

    bool m_adminTabShown = false;
    // The new request as the tries of this showing stored it; its date and time stay those of the first try while
    // it is not known whether that try stored it.
    TNewRecord m_request;
    QString m_reqDate, m_reqTime;
};

// One new row of M_TRAIN_REQUEST, as the details window stores it.
struct TTrainRequestRow
{
    QString ReqUser, ReqDate, ReqTime;
    int VendorID = 0, CourseID = 0;
    QString ReqCourseDate, ReqMotivation, OtherVendor, Status, ReqComments, TrainMotivation, TrainComments, Approval,
        InitiateUser;
};

// Stores a new request under a new id, taken and used in one transaction (again with a fresh id when another
// program stored one meanwhile); returns the id. record, where given, follows the request from one try to the next:
// a try whose commit went unanswered may have stored it, and the next try then finds it by what cannot change
// between the tries (the requester, who entered it, its date and time) and writes the row's other values into it
// instead of storing a second request.
qint32 InsertTrainRequest(TVASKQuery* q, const TTrainRequestRow& row, TNewRecord* record = nullptr);

// The first line of what the user is told when the connection was lost while the request was being stored.
extern const QString kRequestOutcomeUnknownText;

extern TfrmRequestDetails* frmRequestDetails;
extern QString RequestMode;
extern int RequestID;
extern QString RequestUserID;
