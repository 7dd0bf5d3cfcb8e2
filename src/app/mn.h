#pragma once
// The main window: made first at start-up, shown maximised, closed to end the program. Its create handler
// prepares the temporary and work folders, the settings and the data holder.

#include "frame/vBase.h"
#include "platform/ui/ImageBox.h"

#include <QStringList>

class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QFrame;

class TfrmMain : public TfrmVBase
{
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    QFrame* Panel1 = nullptr;
    QFrame* Panel2 = nullptr;
    QFrame* Panel3 = nullptr;
    QToolButton* ExitButton = nullptr;
    ui::ImageBox* Image1 = nullptr;
    ui::ImageBox* Image2 = nullptr;
    ui::ImageBox *Image3 = nullptr, *Image4 = nullptr, *Image5 = nullptr, *Image6 = nullptr, *Image7 = nullptr,
                 *Image8 = nullptr;
    QPushButton *ViewCalendarButton = nullptr, *ViewHistoryButton = nullptr, *TrainRequestButton = nullptr,
                *TemplateButton = nullptr, *CourseButton = nullptr, *ReportButton = nullptr;
    QPlainTextEdit* Memo1 = nullptr;

    // Create handler: temporary folder, settings, data holder, work folder. False when the program must end.
    bool FormCreate();
    // Destroy handler: frees the data holder and the blob stream.
    void FormDestroy();
    void FormShow() override;
    // First activation: connections, badging, parameters, command line, then the user (from "/USERID=" or the
    // logon dialog). Later activations do nothing.
    virtual void FormActivate();
    void ExitButtonClick();

    void Image3Click();
    void Image4Click();
    void Image5Click();
    void Image6Click();
    void Image7Click();
    void Image8Click();
    void ViewCalendarButtonClick();
    void ViewHistoryButtonClick();
    void TrainRequestButtonClick();
    void TemplateButtonClick();
    void CourseButtonClick();
    void ReportButtonClick();

    // The program's arguments, the program path first; read by the first activation.
    QStringList CommandLine;

    void LoadEnvironment();
    void FindTempFolder();

protected:
    void activated() override { FormActivate(); }
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Asks the message loop to end once the running handler returns.
    virtual void QuitProgram();
    // Shows one of the training windows modally by its global name; a window the program has not made yet is
    // left out.
    virtual void ShowTrainingWindow(const QString& name);

private:
    void buildLayout();
    bool ReadBadging();
    void LogonFromCommandLine();
    void RunCourseFromCommandLine();
    void Greet(bool fromCommandLine);
    void FillStatusPanels();
    void SetStatus(const QString& text);
};

extern TfrmMain* frmMain;
extern bool FirstActivate;
// The command line as the first activation read it.
extern QString ParamUserID;
extern QString ParamCourseCode;
extern bool ParamCourse;
extern bool ParamShowHistory;
extern bool ParamShowCalendar;
extern bool ParamShowTrainRequest;
// The user's temporary folder, ending in "/", or empty when none passed the write test.
extern QString TempFolder;

struct TCommandLineSwitches
{
    QString UserID;
    QString CourseCode;
    bool Course = false;
    bool ShowHistory = false;
    bool ShowCalendar = false;
    bool ShowTrainRequest = false;
};

// Reads the switches from the program's arguments (the first, the program path, is skipped). Each switch is found
// anywhere inside any argument, letter case counting; "/USERID=" and "/COURSECODE=" take at most 20 characters,
// cut before a blank; a later value replaces an earlier one.
TCommandLineSwitches ParseCommandLine(const QStringList& arguments);

// The value of the last "TEMP=" line of an environment block (letter case counting); without one, TMPDIR; without
// that either, "/tmp". An empty TEMP value gives the empty text.
QString TemporaryFolderSetting(const QStringList& environment);
// The folder in its long form: resolved to the path stored on disk when it exists; a relative path gives empty.
QString ExpandLongPath(const QString& path);
// Creates a new file of its own in folder, writes line into it and deletes it; false when writing failed.
bool FolderWriteTest(const QString& folder, const QString& line);
// The temporary folder from an environment block, after its write test ("" when it failed).
QString FindTempFolderIn(const QStringList& environment);
// The work folder for a temporary folder: the folder (or the fall-back folder), "Ruvizized/" and inside it
// "HEPROC_files/", both created private to the user. Shows "Temporary Directory is INVALID" when neither passes
// the write test.
QString PrepareWorkFolder(const QString& tempFolder);
