/*
 * Starts the program: names the application, sets its default font, builds the main window through
 * its create handler, then the printing, base and utility windows, then shows the splash and
 * builds the remaining windows while its progress bar climbs from 1 to 21. RunProgram then routes
 * SIGTERM to a close of the main window, shows that window, runs the event loop and calls the main
 * window's destroy handler once the loop returns. Every window lives in a global pointer, is
 * created once here and is not deleted in this file. The termination hookup and the showing need
 * frmMain, so CreateProgramWindows must succeed before them.
 */
#include "app/Program.h"

#include "app/Splash.h"
#include "app/mn.h"
#include "calendar/CourseDay.h"
#include "calendar/MonthSum.h"
#include "calendar/TrainCalendar.h"
#include "frame/Common.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "frame/ShwPic.h"
#include "frame/VCommon.h"
#include "frame/VSuperBase.h"
#include "frame/VSystemInfo.h"
#include "frame/vBase.h"
#include "frame/vSendEmail.h"
#include "platform/ui/DatabaseWait.h"
#include "platform/ui/Jpeg.h"
#include "platform/ui/Messages.h"
#include "records/CourseSelect.h"
#include "records/FindUser.h"
#include "records/History.h"
#include "records/InternalCourse.h"
#include "records/InternalCourseList.h"
#include "records/InternalHistory.h"
#include "records/RequestDetails.h"
#include "records/TrainHistory.h"
#include "records/TrainRequest.h"
#include "records/remployee.h"
#include "records/reports.h"
#include "records/templ.h"

#include <QApplication>
#include <QFont>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The two ends of a local socket pair: the signal handler writes to index 1 and the event loop
// reads index 0. When the pair cannot be made no handler is installed, so index 1 is never
// written.
int terminationSocket[2] = {-1, -1};

void onTerminationSignal(int)
{
    // Only what is safe inside a signal handler: the event loop does the rest.
    const char byte = 1;
    // Only the byte's arrival matters, never its value; the write's result is discarded.
    [[maybe_unused]] const ssize_t written = ::write(terminationSocket[1], &byte, 1);
}

// A termination request (the session ending, an administrator's kill) closes the main window as the user would: the
// event loops end and the program leaves through its normal exit path, not in the middle of whatever it was doing.
void closeOnTerminationRequest(QWidget* mainWindow)
{
    // Non-blocking ends keep both the handler's write and the loop's read from stalling, and
    // close-on-exec keeps them out of child processes. If the pair cannot be made, SIGTERM keeps
    // its default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, terminationSocket) != 0)
        return;
    // Parented to the main window, the notifier lives exactly as long as the window it closes.
    auto* notifier = new QSocketNotifier(terminationSocket[0], QSocketNotifier::Read, mainWindow);
    QObject::connect(notifier, &QSocketNotifier::activated, mainWindow, [mainWindow] {
        char byte = 0;
        // Reading drains the byte, so the notifier does not fire again for the same signal.
        [[maybe_unused]] const ssize_t taken = ::read(terminationSocket[0], &byte, 1);
        mainWindow->close();
    });
    // Value-initialised, so every field not set below starts cleared.
    struct sigaction action
    {
    };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    // Installed last, so the socket and notifier already exist when the handler can first run;
    // only SIGTERM is routed this way.
    sigaction(SIGTERM, &action, nullptr);
}

// Windows made after the splash is shown, each followed by its progress value.
void createRemainingWindows(TfrmSplash* splash)
{
    frmCommon = new TfrmCommon();
    frmCommon->setObjectName(QStringLiteral("frmCommon"));
    // Continues from step 3, set by the caller, and ends at 21, the top of the splash bar's range.
    splash->SetProgress(4);
    frmShowPic = new TfrmShowPic();
    frmShowPic->setObjectName(QStringLiteral("frmShowPic"));
    // Two values in a row: the bar steps through 6 with no window made for it.
    splash->SetProgress(5);
    splash->SetProgress(6);
    frmTrainCalendar = new TfrmTrainCalendar();
    frmTrainCalendar->setObjectName(QStringLiteral("frmTrainCalendar"));
    splash->SetProgress(7);
    frmCourseForDay = new TfrmCourseForDay();
    frmCourseForDay->setObjectName(QStringLiteral("frmCourseForDay"));
    splash->SetProgress(8);
    frmMonthSum = new TfrmMonthSum();
    frmMonthSum->setObjectName(QStringLiteral("frmMonthSum"));
    splash->SetProgress(9);
    frmTrainRequest = new TfrmTrainRequest();
    // No object name is set here, yet the main window finds frmTrainRequest and frmHistory by
    // name: their own constructors have to set it.
    splash->SetProgress(10);
    frmRequestDetails = new TfrmRequestDetails();
    splash->SetProgress(11);
    frmCourseSelect = new TfrmCourseSelect();
    splash->SetProgress(12);
    frmHistory = new TfrmHistory();
    splash->SetProgress(13);
    frmTrainHistory = new TfrmTrainHistory();
    splash->SetProgress(14);
    frmTemplates = new TfrmTemplates();
    frmTemplates->setObjectName(QStringLiteral("frmTemplates"));
    splash->SetProgress(15);
    frmFindUser = new TfrmFindUser();
    splash->SetProgress(16);
    frmInternalCourse = new TfrmInternalCourse();
    frmInternalCourse->setObjectName(QStringLiteral("frmInternalCourse"));
    splash->SetProgress(17);
    frmInternalCourseList = new TfrmInternalCourseList();
    frmInternalCourseList->setObjectName(QStringLiteral("frmInternalCourseList"));
    splash->SetProgress(18);
    frmReports = new TfrmReports();
    frmReports->setObjectName(QStringLiteral("frmReports"));
    splash->SetProgress(19);
    RepEmployee = new TRepEmployee();
    RepEmployee->setObjectName(QStringLiteral("RepEmployee"));
    splash->SetProgress(20);
    frmInternalHistory = new TfrmInternalHistory();
    // The last step fills the bar.
    splash->SetProgress(21);
}

} // namespace

bool CreateProgramWindows(QApplication& app)
{
    app.setApplicationName(QStringLiteral("Training Module"));
    ui::Messages::setApplicationTitle(QStringLiteral("Training Module"));
    // The windows are laid out for an 8-point sans-serif face; Arial resolves to Liberation Sans here.
    app.setFont(QFont(QStringLiteral("Arial"), 8));
    ui::limitPictureReaders();
    // Waits for a busy or lost database show in the window in front.
    ui::DatabaseWaitIndicator::install();

    // The main window comes first: its create handler loads the settings file and finds the
    // temporary and work folders, and a false result stops before any other window exists.
    frmMain = new TfrmMain();
    if (!frmMain->FormCreate())
        return false;

    // These windows are made before the splash exists, so nothing shows progress while they are
    // built.
    frmPrintL3 = new TfrmPrintL3();
    frmPrintL3->setObjectName(QStringLiteral("frmPrintL3"));
    frmPrintL3Landscape = new TfrmPrintL3Landscape();
    frmPrintL3Landscape->setObjectName(QStringLiteral("frmPrintL3Landscape"));
    frmVSuperBase = new TfrmVSuperBase();
    frmVSuperBase->setObjectName(QStringLiteral("frmVSuperBase"));
    frmVBase = new TfrmVBase();
    frmVBase->setObjectName(QStringLiteral("frmVBase"));
    frmVCommon = new TfrmVCommon();
    frmVCommon->setObjectName(QStringLiteral("frmVCommon"));
    frmSystemInfo = new TfrmSystemInfo();
    frmSystemInfo->setObjectName(QStringLiteral("frmSystemInfo"));
    frmVSendEmail = new TfrmVSendEmail();
    frmVSendEmail->setObjectName(QStringLiteral("frmVSendEmail"));

    frmSplash = new TfrmSplash();
    // The event loop is not running yet, so the splash is repainted at once or it would not be
    // drawn before the window creation below.
    ui::showModeless(frmSplash);
    frmSplash->repaint();
    // Steps 1 to 3 follow at once; steps 4 to 21 come as createRemainingWindows builds each
    // window.
    frmSplash->SetProgress(1);
    frmSplash->SetProgress(2);
    frmSplash->SetProgress(3);
    createRemainingWindows(frmSplash);
    return true;
}

int RunProgram(QApplication& app)
{
    // Exit code 1 when the main window's create handler failed; the event loop never starts.
    if (!CreateProgramWindows(app))
        return 1;
    // Hooked up only now, since the notifier needs the main window as its parent and the signal
    // closes it.
    closeOnTerminationRequest(frmMain);
    ui::showModeless(frmMain);
    const int code = app.exec();
    // Runs however the loop ended (exit button, a window close or SIGTERM) and frees the data
    // wrapper and blob buffer; the window objects themselves stay.
    frmMain->FormDestroy();
    return code;
}
