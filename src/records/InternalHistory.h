#pragma once
// One stored examination result: course, questions asked, pass rate, score, pass or fail, when it was done and
// why it was aborted; users of security level 1 also see every question with the correct and the given answer.

#include "frame/vBase.h"

class QLabel;
class QTabWidget;
class QWidget;
class TAdvGridExt;

// UserInternalHistoryID of the result to show; set by the opener before each showing.
extern qint32 InternalHistoryID;

class TfrmInternalHistory final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmInternalHistory(QWidget* parent = nullptr);

    QTabWidget* pgInternalCourse = nullptr;
    QWidget* TabSheet1 = nullptr;
    QWidget* TabSheet2 = nullptr;
    QLabel* LabelID = nullptr;
    QLabel* LabelCourseCode = nullptr;
    QLabel* LabelCourseTitle = nullptr;
    QLabel* LabelQuestionsForCourse = nullptr;
    QLabel* LabelPercPassRate = nullptr;
    QLabel* LabelPercObtained = nullptr;
    QLabel* LabelPassFail = nullptr;
    QLabel* LabelQADateTime = nullptr;
    QLabel* lAC = nullptr;
    QLabel* lAbortComments = nullptr;
    QWidget* Panel1 = nullptr;
    TAdvGridExt* ResultGrid = nullptr;

    void FormCreate();
    void FormShow() override;

    // Whether the "Details" tab is offered.
    bool DetailsVisible() const;
};

extern TfrmInternalHistory* frmInternalHistory;
