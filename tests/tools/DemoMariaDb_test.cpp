// scripts/demo-mariadb.sh: the demo data loads into a MariaDB server of its own (the server's latin1 columns are
// strict, the pictures and documents are blobs) and the program starts on it, up to its logon dialog.

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

// Runs a program with the given environment and stdout and stderr merged, waiting up to 180
// seconds. Status is the exit code after a normal exit and -1 after a crash. Returns all of the
// output.
QString run(const QString& program, const QStringList& arguments, const QProcessEnvironment& env, int* status)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(180000);
    *status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromLocal8Bit(p.readAll());
}

} // namespace

TEST(DemoMariaDb, TheDemoDataLoadsAndTheProgramStartsOnIt)
{
    // VASK_SOURCE_DIR is a compile-time macro holding the source tree, where the scripts and demo
    // files lie.
    const QString source = QStringLiteral(VASK_SOURCE_DIR);
    // Short paths: the server's socket path may not exceed 107 characters.
    QTemporaryDir server(QStringLiteral("/tmp/vask-demo-test-XXXXXX"));
    QTemporaryDir demo;
    ASSERT_TRUE(server.isValid() && demo.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script reads these variables. The server's directory sits under the short /tmp path so
    // that its socket path stays within the limit.
    env.insert(QStringLiteral("VASK_DEMO_NO_BUILD"), QStringLiteral("1"));
    env.insert(QStringLiteral("VASK_DEMO_NO_PROGRAM"), QStringLiteral("1"));
    env.insert(QStringLiteral("VASK_DEMO_FOLDER"), demo.path());
    env.insert(QStringLiteral("VASK_DEMO_SERVER_DIR"), server.path() + QStringLiteral("/db"));
    int status = 0;
    const QString said = run(source + QStringLiteral("/scripts/demo-mariadb.sh"), {}, env, &status);
    // This guard's destructor stops the server whenever the test leaves scope, including an early
    // return from a failed ASSERT. It is built before the status check, so a failed script still
    // gets its server stopped.
    struct StopServer
    {
        QString source, dir;
        ~StopServer()
        {
            QProcess::execute(source + QStringLiteral("/scripts/test-server.sh"), {QStringLiteral("stop"), dir});
        }
    } stop {source, server.path() + QStringLiteral("/db")};
    // On failure, the script's merged output is printed.
    ASSERT_EQ(status, 0) << said.toStdString();

    // Every table of the embedded demo database arrived whole.
    QFile log(demo.filePath(QStringLiteral("copy.log")));
    // The script writes one "table: N rows" line per copied table to this log.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString copied = QString::fromUtf8(log.readAll());
    {
        // The connection is named so that it can be removed at the end. The block destroys the
        // connection and its queries before removeDatabase, which Qt needs for a clean removal.
        QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
        sqlite.setDatabaseName(demo.filePath(QStringLiteral("data/training.sqlite")));
        ASSERT_TRUE(sqlite.open());
        const QStringList tables = sqlite.tables();
        EXPECT_EQ(tables.size(), 24);
        for (const QString& table : tables) {
            QSqlQuery q(sqlite);
            ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)) && q.next());
            // A table "X" holding 5 rows passes only if the log holds "X: 5 rows" followed by a
            // newline.
            EXPECT_TRUE(copied.contains(QStringLiteral("%1: %2 rows\n").arg(table).arg(q.value(0).toInt())))
                << table.toStdString() << "\n" << copied.toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("demo"));
    // The documents and pictures as the demo files hold them, read back by the program's own user.
    QFile ini(demo.filePath(QStringLiteral("VASK.INI")));
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    const QString settings = QString::fromUtf8(ini.readAll());
    EXPECT_TRUE(settings.contains(QStringLiteral("DBtype=MySQL\n"))) << settings.toStdString();
    // The text after the first "Host=" up to the newline is used as the server's socket path.
    const QString socket = QRegularExpression(QStringLiteral("Host=(.*)\n")).match(settings).captured(1);
    // --no-defaults ignores option files, and -N drops column headers. The result is tab-separated
    // values, one row per line.
    const QString sums = run(QStringLiteral("mariadb"),
                             {QStringLiteral("--no-defaults"), QStringLiteral("--socket=") + socket,
                              QStringLiteral("-uvask"), QStringLiteral("-pQWT2958"), QStringLiteral("-N"),
                              QStringLiteral("training"), QStringLiteral("-e"),
                              QStringLiteral("SELECT FullKey, LENGTH(TheFileData) FROM V_PROC_V4 ORDER BY FullKey; "
                                             "SELECT SUM(LENGTH(ImageCertificate)) FROM M_TRAIN_USER_HISTORY")},
                             env, &status);
    ASSERT_EQ(status, 0) << sums.toStdString();
    // Byte size of a file under the source tree's db/demo folder.
    const auto size = [&](const char* file) { return QFileInfo(source + QStringLiteral("/db/demo/") + QLatin1String(file)).size(); };
    // The four procedures appear in key order, each with the size of its source file. Both TRN
    // rows carry procedure.rtf: if it held 1000 bytes, both lines would end in a tab and 1000. The
    // last line is the certificate sum, which must be twice the picture's size.
    EXPECT_EQ(sums,
              QStringLiteral("HSE-FIR-EVA-2\t%1\nHSE-FLT-CHK-1\t%2\nTRN-IND-CHK-1\t%3\nTRN-REG-ATT-1\t%3\n%4\n")
                  .arg(size("files/fire-evacuation.docx"))
                  .arg(size("files/daily-check.odt"))
                  .arg(size("files/procedure.rtf"))
                  .arg(2 * size("images/certificate.jpg")));

    // The program connects to the server and shows its logon dialog; asked to end, it ends normally.
    QProcess program;
    QProcessEnvironment programEnv = env;
    // The offscreen platform needs no display. The logging rule turns on info messages of
    // vask.windows, which must include the marker line the loop waits for.
    programEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    programEnv.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("vask.windows.info=true"));
    programEnv.insert(QStringLiteral("TEMP"), demo.path());
    program.setProcessEnvironment(programEnv);
    // The program starts in the demo folder, which holds VASK.INI.
    program.setWorkingDirectory(demo.path());
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(VASK_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(10000));
    QByteArray output;
    QElapsedTimer clock;
    clock.start();
    // The loop polls in 200 ms steps until the marker appears, the program exits, or 120 seconds
    // pass. Output builds up across reads, so a marker split over two reads is still found.
    while (!output.contains("frmVLogon shown") && program.state() == QProcess::Running && clock.elapsed() < 120000) {
        program.waitForReadyRead(200);
        output += program.readAll();
    }
    EXPECT_TRUE(output.contains("frmVLogon shown")) << output.toStdString();
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << (output + program.readAll()).toStdString();
}
