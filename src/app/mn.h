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
    virtual void FormActivate();
    void ExitButtonClick();

    void LoadEnvironment();
    void FindTempFolder();

protected:
    void activated() override { FormActivate(); }
    void closeEvent(QCloseEvent* event) override;

private:
    void buildLayout();
};

extern TfrmMain* frmMain;
extern bool FirstActivate;
// The user's temporary folder, ending in "/", or empty when none passed the write test.
extern QString TempFolder;

// The value of the last "TEMP=" line of an environment block (letter case counting); without one, TMPDIR; without
// that either, "/tmp".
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
