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
    // The id a failed try to store the new request took, kept for the next OK of the same showing.
    qint32 m_takenId = 0;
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
// program stored one meanwhile); returns the id. takenId, where given, carries the id from one try to the next, so
// that a try whose commit went unanswered is not stored twice.
qint32 InsertTrainRequest(TVASKQuery* q, const TTrainRequestRow& row, qint32* takenId = nullptr);

extern TfrmRequestDetails* frmRequestDetails;
extern QString RequestMode;
extern int RequestID;
extern QString RequestUserID;
