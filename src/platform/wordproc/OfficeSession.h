#pragma once
// The word-processor steps carried out by a private LibreOffice: its own profile and pipe in a scratch folder of the
// work folder, started headless for the one print and ended after it. The project's UNO script does the steps. The
// program waits in an event loop that keeps repainting (user input is held back so no second print can start), and
// every way out leaves no office process behind. The progress window says what the office is doing from the first
// moment (the office reports its steps and pages through the script) and how long it has taken; the job is given up
// at its time limit, a second start included. The office's output is kept in "LibreOffice.log" in the work folder; a
// failure quotes its last lines, its routine warnings left out. An office that dies before the document is done is
// started once more.

#include "platform/wordproc/WordLayout.h"

#include <QJsonArray>

class QDeadlineTimer;

namespace wordproc {

class OfficeSession final : public Automation
{
public:
    explicit OfficeSession(const QString& workFolder);
    ~OfficeSession() override;

    void open(const QString& document) override;
    void replaceHeader(const QString& html, const QString& baseFolder) override;
    void replaceFooter(const QString& html, const QString& baseFolder) override;
    void setPageLayout(const PageLayout& layout) override;
    void exportPdf(const QString& pdfFile) override;
    void run() override;

    // The office program and the interpreter of the script; tests point them elsewhere to see the failures.
    static void setOfficeProgram(const QString& program);
    static void setPythonProgram(const QString& program);
    // Longest wait for the whole job, in milliseconds.
    static void setTimeout(int milliseconds);
    // The log of the office's output in a work folder (ending in "/").
    static QString logFile(const QString& workFolder);
    // Whether a line of the office's output is one it prints on every start, telling nothing of a failure.
    static bool isRoutineOutput(const QString& line);

private:
    struct Attempt
    {
        QString failure; // empty: the job is done
        bool officeDied = false;
        bool passwordAsked = false; // the office asked for the document's password
    };
    class Progress;
    Attempt runOnce(const QString& dir, int start, const QDeadlineTimer& deadline, Progress& progress);
    static void appendToLog(const QString& log, const QByteArray& text);
    // The last lines the office wrote from the offset on, and where the whole output is kept.
    static QString officeOutput(const QString& log, qint64 from);
    void addBlock(const char* op, const QString& html, const QString& baseFolder);

    QString m_workFolder;
    QString m_pdfFile;
    QJsonArray m_steps;
    QList<std::pair<QString, QString>> m_fragments; // file name in the scratch folder, content
};

} // namespace wordproc
