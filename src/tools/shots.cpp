// Opens every window of the program on the database of ./VASK.INI, as a user of the demo data would, and saves a
// picture of each into a folder: for looking at all windows after a change. scripts/shots.sh runs it offscreen
// on a fresh demo database.
//
//   vask-shots FOLDER [USERID]
//
// The windows are made and filled by the program's own code; only the user's clicks are played. Message boxes
// are not shown on the way (each is answered with OK), but the greeting and the critical-error box are pictured
// on their own.
#include "app/Program.h"
#include "app/Splash.h"
#include "app/mn.h"
#include "calendar/TrainCalendar.h"
#include "data/GParm.h"
#include "data/vGlobalVariables.h"
#include "frame/ShwPic.h"
#include "frame/VSystemInfo.h"
#include "frame/vLogon.h"
#include "frame/vSendEmail.h"
#include "platform/grid/ListGrid.h"
#include "platform/ui/Messages.h"
#include "records/AdvGridExt.h"
#include "records/FindUser.h"
#include "records/History.h"
#include "records/InternalCourse.h"
#include "records/InternalCourseList.h"
#include "records/InternalHistory.h"
#include "records/RequestDetails.h"
#include "records/TrainRequest.h"
#include "records/reports.h"
#include "records/templ.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <cstdio>

using ui::Form;
using ui::ModalRunner;

namespace {

QString g_folder;
QStringList g_saved;

// The window's picture under a plain caption bar, so that its title shows too.
void shoot(QWidget* window, const QString& name)
{
    // Some views paint what they render in the background (the PDF preview's pages): give them a moment.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 400) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    const QPixmap body = window->grab();
    const int bar = 22;
    QImage image(body.width(), body.height() + bar, QImage::Format_RGB32);
    image.fill(QColor(0x1F, 0x4E, 0x79));
    QPainter p(&image);
    p.drawPixmap(0, bar, body);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(6, 0, image.width() - 12, bar), Qt::AlignLeft | Qt::AlignVCenter, window->windowTitle());
    p.end();
    const QString file = g_folder + u'/' + name + QStringLiteral(".png");
    if (image.save(file))
        g_saved << file;
    else
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
}

// Shows a message box as the program would and pictures it before it is answered.
void shootMessage(ui::MessageKind kind, const QString& text, const QString& name)
{
    ui::Messages::stopRecording();
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                timer.stop();
                shoot(box, name);
                box->accept();
                return;
            }
    });
    timer.start();
    ui::Messages::show(kind, text);
    ui::Messages::startRecording();
}

// The next modal window to open is pictured, then the rest of the play runs in it.
void onNextWindow(const QString& name, std::function<void(Form*)> more = {})
{
    ModalRunner::queuePlayer([name, more](Form* form) {
        shoot(form, name);
        if (more)
            more(form);
    });
}

void selectGridRow(grid::ListGrid* grid, int row)
{
    grid->selectRow(row);
    QCoreApplication::processEvents();
}

int rowWith(grid::ListGrid* grid, int col, const QString& text)
{
    for (int r = 1; r < grid->rowCount(); ++r)
        if (grid->cellText(col, r) == text)
            return r;
    return 0;
}

void mainWindow(const QString& user)
{
    frmMain->CommandLine = {QStringLiteral("training-module"), QStringLiteral("/USERID=") + user};
    ui::showModeless(frmMain);
    frmMain->FormActivate();
    shoot(frmMain, QStringLiteral("main"));
    const auto greeting = ui::Messages::recorded();
    if (!greeting.isEmpty())
        shootMessage(greeting.first().kind, greeting.first().text, QStringLiteral("message-greeting"));
    // How the picture buttons look while they do not work (after a start that stopped early).
    const bool enabled = frmMain->Panel1->isEnabled();
    frmMain->Panel1->setEnabled(false);
    shoot(frmMain, QStringLiteral("main-buttons-off"));
    frmMain->Panel1->setEnabled(enabled);
    shootMessage(ui::MessageKind::Plain, CParm::CriticalMessage(), QStringLiteral("message-critical"));
}

// Last: the dialog sets the user state of whoever it tries.
void logonDialog()
{
    onNextWindow(QStringLiteral("logon"), [](Form* form) {
        auto* logon = static_cast<TfrmVLogon*>(form);
        logon->eUser->setText(QStringLiteral("NOBODY"));
        logon->fnOK->click(); // an unknown code: the dialog stays open with the status of the attempt
        shoot(logon, QStringLiteral("logon-unknown-user"));
    });
    ShowLogon(frmMain, 3);
}

void systemInformation()
{
    const char* const tabs[]
        = {"sysinfo-basic", "sysinfo-ini", "sysinfo-printers", "sysinfo-sending", "sysinfo-exe", "sysinfo-parameters"};
    ModalRunner::queuePlayer([&tabs](Form*) {
        for (int i = 0; i < frmSystemInfo->PageControl2->count(); ++i) {
            frmSystemInfo->PageControl2->setCurrentIndex(i);
            shoot(frmSystemInfo, QString::fromLatin1(tabs[i]));
        }
        frmSystemInfo->PageControl2->setCurrentIndex(2);
        frmSystemInfo->PageControl1->setCurrentIndex(1);
        shoot(frmSystemInfo, QStringLiteral("sysinfo-environment"));
    });
    frmMain->BaseStatusBarDblClick();
}

void calendarWindows()
{
    onNextWindow(QStringLiteral("calendar"), [](Form*) {
        // This month's summary, and the first day of this month that has a course.
        const int now = 2;
        frmTrainCalendar->DescPanelClick(frmTrainCalendar->DescPanel(now));
        for (int row = 1; row <= 6; ++row)
            for (int col = 1; col <= 7; ++col) {
                const calendar::Panel* day = frmTrainCalendar->DayPanel(now, col, row);
                if (day->hint().startsWith(QStringLiteral("CAL="))) {
                    frmTrainCalendar->DayPanelClick(day);
                    return;
                }
            }
    });
    onNextWindow(QStringLiteral("month-summary"));
    onNextWindow(QStringLiteral("course-for-day"));
    frmMain->Image3Click();
}

void requests()
{
    onNextWindow(QStringLiteral("requests"), [](Form*) {
        frmTrainRequest->CheckShowAll->setChecked(true);
        frmTrainRequest->ApplyButtonClick();
        shoot(frmTrainRequest, QStringLiteral("requests-all"));
        // The last request, with its administration tab.
        grid::ListGrid* grid = frmTrainRequest->ProfGrid1;
        selectGridRow(grid, grid->rowCount() - 1);
        RequestGridRow = grid->rowCount() - 1;
        frmTrainRequest->ProfGrid1DblClick(RequestGridRow);
        frmTrainRequest->fnAddClick();
        frmTrainRequest->AddAnotherUserButtonClick();
    });
    onNextWindow(QStringLiteral("request-details"), [](Form*) {
        if (frmRequestDetails->PageControl1->count() > 1) {
            frmRequestDetails->PageControl1->setCurrentIndex(1);
            shoot(frmRequestDetails, QStringLiteral("request-details-admin"));
        }
    });
    onNextWindow(QStringLiteral("request-add"), [](Form*) { frmRequestDetails->GetCourseButton->click(); });
    onNextWindow(QStringLiteral("course-picker"));
    onNextWindow(QStringLiteral("staff-picker"));
    frmMain->Image5Click();
}

void history()
{
    onNextWindow(QStringLiteral("history"), [](Form*) {
        grid::ListGrid* grid = frmHistory->ProfGridHistory;
        selectGridRow(grid, 1);
        HistoryGridRow = 1;
        frmHistory->ProfGridHistoryDblClick();
        const int internal = rowWith(grid, 1, QStringLiteral("INTERNAL"));
        if (internal > 0) {
            // As a user of level 1 sees it: with the questions of the attempt.
            const int level = CurrentSecLvl;
            CurrentSecLvl = 1;
            selectGridRow(grid, internal);
            HistoryGridRow = internal;
            frmHistory->ProfGridHistoryDblClick();
            CurrentSecLvl = level;
        }
    });
    onNextWindow(QStringLiteral("history-external"));
    onNextWindow(QStringLiteral("history-internal"), [](Form*) {
        frmInternalHistory->pgInternalCourse->setCurrentIndex(frmInternalHistory->pgInternalCourse->count() - 1);
        shoot(frmInternalHistory, QStringLiteral("history-internal-questions"));
        // Sorted by the first column, as a click on its header does: the bands and the sort marks show.
        QHeaderView* header = frmInternalHistory->ResultGrid->horizontalHeader();
        header->sectionClicked(0);
        shoot(frmInternalHistory, QStringLiteral("history-internal-sorted"));
    });
    frmMain->Image4Click();
}

void examination()
{
    onNextWindow(QStringLiteral("course-list"), [](Form*) {
        selectGridRow(frmInternalCourseList->CourseProfGrid, 1);
        SelectedCourseRow = 1;
        frmInternalCourseList->CourseProfGridDblClick(1);
    });
    onNextWindow(QStringLiteral("examination"), [](Form*) {
        frmInternalCourse->StartButton->click();
        shoot(frmInternalCourse, QStringLiteral("examination-question"));
    });
    // Closing the window during the run asks for the reason.
    onNextWindow(QStringLiteral("input-text"));
    frmMain->Image7Click();
}

void templates()
{
    onNextWindow(QStringLiteral("templates"), [](Form*) {
        // The preview of each stored document, by its key.
        grid::ListGrid* grid = frmTemplates->TempGrid;
        for (int r = 1; r < grid->rowCount(); ++r) {
            selectGridRow(grid, r);
            TemplateGridRow = r;
            bool shown = false;
            ModalRunner::queuePlayer([&shown](Form* form) {
                shown = true;
                shoot(form, QStringLiteral("templates-preview-") + TemplateFullKey);
            });
            frmTemplates->Button2Click();
            if (!shown)
                ModalRunner::clearPlayers();
        }
    });
    frmMain->Image6Click();
}

void reports()
{
    onNextWindow(QStringLiteral("reports"), [](Form*) {
        frmReports->EditFromDate->setDate(QDate(2000, 1, 1));
        frmReports->Button1->click();
    });
    onNextWindow(QStringLiteral("report-preview"));
    frmMain->Image8Click();
}

void otherWindows()
{
    onNextWindow(QStringLiteral("email-sender"));
    ui::showModal(frmVSendEmail);
    onNextWindow(QStringLiteral("picture-viewer"));
    ui::showModal(frmShowPic);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: vask-shots FOLDER [USERID]\n");
        return 2;
    }
    g_folder = QDir(args.at(1)).absolutePath();
    QDir().mkpath(g_folder);
    const QString user = args.size() > 2 ? args.at(2) : QStringLiteral("JSMITH");

    ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    if (!CreateProgramWindows(app)) {
        std::fprintf(stderr, "the program did not start (is there a VASK.INI here?)\n");
        return 1;
    }
    shoot(frmSplash, QStringLiteral("splash"));

    mainWindow(user);
    // Each part starts with no play left over from the one before, should a window not have opened.
    for (void (*part)() : {systemInformation, calendarWindows, requests, history, examination, templates, reports,
                           otherWindows, logonDialog}) {
        part();
        ModalRunner::clearPlayers();
    }

    // What the program said on the way, for the reader of the pictures.
    for (const ui::RecordedMessage& m : ui::Messages::recorded())
        std::printf("message: %s\n", qPrintable(m.text));
    for (const QString& file : g_saved)
        std::printf("%s\n", qPrintable(file));
    frmMain->FormDestroy();
    return 0;
}
