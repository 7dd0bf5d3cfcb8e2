/*
 * Sets up a parameterised gtest fixture that runs once per backend. The constructor points
 * WorkFolder at a temporary directory, creates the common form and the three history forms as
 * globals, clears the queued modal players, the list of shown forms and the recorded messages, and
 * routes desktop file opens into the opened list. The destructor undoes this and resets the global
 * variables. The helper methods insert vendors, vendor courses, external history rows, internal
 * attempts and their question rows through the global database, so each test seeds just the rows
 * the window should read.
 */
#pragma once
// The three history windows on a fresh database, with helpers for the rows they read. Every desktop request to
// open a file is recorded, never carried out.

#include "data/vGlobalVariables.h"
#include "frame/Common.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "platform/ui/OpenDialog.h"
#include "records/History.h"
#include "records/InternalHistory.h"
#include "records/TrainHistory.h"
#include "support/TestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// gtest looks up a PrintTo overload for QString, so failed expectations print the text in quotes
// instead of raw bytes.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

class HistoryWindows : public ::testing::TestWithParam<testsupport::Backend>
{
protected:
    testsupport::GlobalDatabase g {GetParam()};
    QTemporaryDir work;
    QStringList opened;

    HistoryWindows()
    {
        // The trailing slash lets names be appended straight to WorkFolder; the folder lives in
        // the temporary directory and is removed with the fixture.
        WorkFolder = work.path() + QStringLiteral("/");
        frmCommon = new TfrmCommon();
        frmHistory = new TfrmHistory();
        frmTrainHistory = new TfrmTrainHistory();
        frmInternalHistory = new TfrmInternalHistory();
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::clearShown();
        ui::Messages::clearRecorded();
        // The hook reports every open as done and only records the path, so a test can check which
        // files a window asked to open.
        ui::setOpenFileHook([this](const QString& file) {
            opened << file;
            return true;
        });
    }

    // Both hooks are cleared first, since the open hook captures this and must not outlive the
    // fixture. The form globals are deleted and set to null so ResetGlobalVariables and the next
    // fixture start from nothing.
    ~HistoryWindows() override
    {
        ui::setOpenFileHook({});
        ui::OpenDialog::setTestHook({});
        delete frmCommon;
        frmCommon = nullptr;
        delete frmHistory;
        delete frmTrainHistory;
        delete frmInternalHistory;
        frmHistory = nullptr;
        frmTrainHistory = nullptr;
        frmInternalHistory = nullptr;
        ResetGlobalVariables();
    }

    // A failed open is only a non-fatal expectation, so the test goes on and receives whatever
    // readAll returns for the unopened file.
    static QByteArray certificate()
    {
        QFile f(testsupport::sourceDir() + QStringLiteral("/db/demo/images/certificate.jpg"));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    void vendor(int id, const QString& name)
    {
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_VENDOR (VenID, VenName) VALUES (?, ?)"), {id, name});
    }
    void course(int id, int vendorId, const QString& title)
    {
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_VENDOR_COURSE (VenCourseID, VenID, CourseTitle) VALUES (?, ?, ?)"),
            {id, vendorId, title});
    }

    // The defaults describe a passed, compulsory course of JSMITH at vendor 1 and course 1. Tests
    // use designated initialisers to set only the fields they vary; id has no default and each
    // test names it.
    struct External
    {
        int id;
        QString user = QStringLiteral("JSMITH");
        int vendorId = 1;
        int courseId = 1;
        QString from = QStringLiteral("2026/03/19");
        QString to = QStringLiteral("2026/03/20");
        int perc = 86;
        QString symbol = QStringLiteral("A");
        // These are QVariants so a test can bind a null string as well as an empty or lowercase
        // one.
        QVariant compulsory = QStringLiteral("Y");
        QVariant onTime = QStringLiteral("N");
        QVariant passed = QStringLiteral("Y");
        QByteArray certificate = {};
    };
    void external(const External& e)
    {
        // An empty certificate is bound as a null QVariant of byte-array type, so the column holds
        // NULL rather than an empty value.
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_HISTORY (UserHistoryID, TrainUserID, VenID, VenCourseID, "
                                   "FromDate, ToDate, CoursePerc, CourseSymbol, TrainingCompulsary, TrainingOnTime, "
                                   "CoursePassed, ImageCertificate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    {e.id, e.user, e.vendorId, e.courseId, e.from, e.to, e.perc, e.symbol, e.compulsory, e.onTime,
                     e.passed, e.certificate.isEmpty() ? QVariant(QMetaType(QMetaType::QByteArray)) : e.certificate});
    }

    struct Internal
    {
        int id;
        QString user = QStringLiteral("JSMITH");
        QString title = QStringLiteral("Workplace Safety Basics");
        int obtained = 50;
        QString passFail = QStringLiteral("F");
        QString abort = QStringLiteral("N");
        QString comment = QString();
    };
    void internal(const Internal& i)
    {
        // The insert lists no columns, so the values must follow the table's column order.
        // Everything except the bound fields is fixed, so every attempt shares one date.
        g.db().exec(
            QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_HISTORY VALUES (?, ?, 1, 'SAFE01', ?, 4, 75, ?, ?, "
                           "'2026/06/02 10:15:00', '2026/06/02', 'N', ?, ?)"),
            {i.id, i.user, i.title, i.obtained, i.passFail, i.abort, i.comment});
    }
    // The right and given answers are built from the asked text, so each can be traced to its
    // question. Again no column list is given, and the order comes last.
    void question(int id, int attempt, int order, const QString& asked)
    {
        g.db().exec(QStringLiteral("INSERT INTO M_TRAIN_USER_INTERNAL_QA VALUES (?, ?, ?, ?, ?, ?)"),
                    {id, attempt, asked, QStringLiteral("right ") + asked, QStringLiteral("given ") + asked, order});
    }
};
