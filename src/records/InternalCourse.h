#pragma once
// The examination window: runs one internal course as a timed multiple-choice examination (mandatory questions
// first, then optional ones in random order) and stores the attempt with every question asked.

#include "frame/vBase.h"
#include "records/ExamResults.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class TVASKQuery;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QToolButton;

namespace ui {
class ImageBox;
}

struct OptionalQuestion
{
    qint32 OptQuestionID = 0;
    qint32 OptSortKey = 0;
};

// Code of the course to run; set by the opener before each showing.
extern QString InternalCourseCode;
extern qint32 ExamCourseID;
// Questions asked in this run: the course's number, or fewer when its bank holds fewer.
extern qint32 ExamQuestionCount;
extern qint32 CurrentQuestion;
extern bool Navigating;
extern bool ResultsPending;
extern bool ExamAborted;
extern bool ExamOutOfTime;
// The questions of the run in the order they are asked (position q is QuestionSet[q - 1]).
extern std::vector<Ques> QuestionSet;
extern std::vector<OptionalQuestion> OptionalQuestions;

// Answer panels the window has; answers beyond them are not shown.
constexpr int kAnswerSlots = 20;

// Memo height in pixels for a number of display lines; more than 20 lines take the height of 20.
int AnswerMemoHeight(int lines);
// Draws a sort key from low to high inclusive for each optional question.
using KeyGenerator = std::function<int(int low, int high)>;
// A generator seeded with a fixed value: the same seed draws the same keys.
KeyGenerator SeededKeyGenerator(quint32 seed);

class TfrmInternalCourse final : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmInternalCourse(QWidget* parent = nullptr);
    ~TfrmInternalCourse() override;

    // Seconds left of a timed run; -1 without a time limit.
    qint32 SecondsLeft = -1;

    QFrame* Panel2 = nullptr;
    QToolButton* ExitButton = nullptr;
    QLabel *Label1 = nullptr, *LabelCourse = nullptr, *Label3 = nullptr, *LabelCourseCode = nullptr;
    QLabel* LabelDomino = nullptr;
    QLabel *Label40 = nullptr, *LMDLEDLabel1 = nullptr;

    QFrame* CourseDetailsPanel = nullptr;
    QPlainTextEdit* MemoDescription = nullptr;
    QLabel *LabelRating = nullptr, *LabelQualifier = nullptr, *LabelCategory = nullptr, *LabelQuestions = nullptr,
           *LabelPassRate = nullptr, *LabelSeconds = nullptr;
    QPushButton* StartButton = nullptr;

    QFrame* QuestionPanel = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* LabelQuestionNumberStatus = nullptr;
    QPushButton *PrevButton = nullptr, *NextButton = nullptr, *FinishedButton = nullptr;
    QPlainTextEdit* MemoQuestion = nullptr;
    QLabel* LabelAnswer = nullptr;
    QScrollArea* ScrollBox1 = nullptr;
    std::array<QFrame*, kAnswerSlots> PanelAns {};
    std::array<QCheckBox*, kAnswerSlots> CheckAns {};
    std::array<QPlainTextEdit*, kAnswerSlots> MemoAns {};
    std::array<ui::ImageBox*, kAnswerSlots> ImageAns {};
    std::array<QLabel*, kAnswerSlots> LabelAns {};
    std::array<QLabel*, kAnswerSlots> LabelPicName {};

    QTimer* Timer1 = nullptr;

    void FormShow() override;
    void StartButtonClick();
    void NextButtonClick();
    void PrevButtonClick();
    void FinishedButtonClick();
    void ExitButtonClick();
    // The handler of answer check box K (1 to 20).
    void CheckAnsClick(int slot);
    void Timer1Timer();
    // The user closes the window; returns false when the closing must not go on.
    bool FormClose();

    void LoadQuestions();
    void ShowQuestion();
    void UncheckOtherAnswers(int slot);

    // The share of questions answered with their correct answer, in percent; 0 when no question was asked.
    double ScorePercent() const;
    // Scores and stores the run when results are pending, then shows the result message. When storing fails the
    // employee is told why and asked to store again; only a refusal drops the run.
    void WriteResults();

    // Results whose storing was cut off with an unknown outcome and that the employee did not store again at once:
    // the next time one of the program's statements reaches the database, each is looked up (stored once where it
    // is missing) and the employee is told. closing: the program ends; a result that still cannot be settled is
    // told as unknown once more.
    void SettleKeptResults(bool closing = false);
    int KeptResultCount() const { return static_cast<int>(m_keptResults.size()); }

    // True when a course was found that has questions to ask.
    bool CourseReady() const { return m_courseReady; }
    // The key generator of the optional questions; an empty one seeds a generator from the clock at each showing.
    void SetKeyGenerator(KeyGenerator generator) { m_keyGenerator = std::move(generator); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class RunState { Details, Running, Ending, Ended };

    // A run that has ended and is not stored yet.
    struct PendingResult
    {
        ExamAttempt Attempt;
        double Score = 0.0;
        // The tries to store it.
        TNewRecord Record;
        // The questions of a kept result (a pending one stores QuestionSet).
        std::vector<Ques> Questions;
    };
    enum class StoreOutcome { Stored, Dropped, Kept };
    // Stores result on q, offering to try again after a failure. settling: a kept result looked up again, which
    // stays kept without a word while its outcome is still unknown.
    StoreOutcome storeResult(TVASKQuery* q, PendingResult& result, const std::vector<Ques>& questions, bool settling);
    void keepResult(PendingResult result);

    void buildLayout();
    QFrame* buildAnswerPanel(int slot);
    void ClearAnswers();
    void FillAnswers();
    void LayoutAnswers();
    int memoLineCount(const QPlainTextEdit* memo) const;
    // Runs a handler of the running examination; the countdown is held while an error is shown.
    void runGuarded(const std::function<void()>& handler);
    // Back to the course details once a run has ended, stored or not.
    void showDetailsAfterRun();
    // Ends the run through Finished or the time limit.
    void endRun(bool outOfTime);

    KeyGenerator m_keyGenerator;
    RunState m_state = RunState::Details;
    bool m_courseReady = false;
    // The course row's own code and title, stored with the attempt.
    QString m_courseCode;
    qint32 m_passRate = 0;
    std::optional<PendingResult> m_pendingResult;
    std::vector<PendingResult> m_keptResults;
    bool m_settleScheduled = false;
    bool m_settling = false;
};

// The first line of what the employee is told when the connection was lost while the result was being stored.
extern const QString kExamOutcomeUnknownText;

extern TfrmInternalCourse* frmInternalCourse;

// Runs the examination of a course by its code and returns when its window has closed.
void RunInternalCourse(const QString& courseCode);
