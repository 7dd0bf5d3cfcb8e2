#pragma once
// The program's side of one document worker (WorkerProtocol.h): starts it under the system's limits, asks it one
// thing at a time and waits for the answer within the time bound, and ends it. Its bounds are the system's and the
// program's own, never the worker's good will:
//   - memory: the worker runs under an address-space limit (RLIMIT_AS) that it narrows to the bound once it is up;
//     an allocation past it ends the worker;
//   - time: the program kills the worker (its whole process group) when an answer has not come within the bound,
//     and the system ends it when its processor time passes a multiple of the bound (RLIMIT_CPU), should the program
//     stop looking; it also dies with the program (PR_SET_DEATHSIG).
// A worker that ends without its answer is a refusal with the reason, "too long" or "too large". While the program
// waits for a long answer (the first layout) the progress window shows what the worker reports, and the windows
// stay painted.
//
// Starting a worker (Qt and its fonts) takes longer than laying out an ordinary document, so one worker is kept
// started and waiting, and handed the next document: each document has a worker of its own all the same, and the
// next one is started when a document's worker ends.

#include "platform/richdoc/Estimate.h"
#include "platform/richdoc/WorkerProtocol.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <memory>
#include <optional>

namespace richdoc {

// The worker program: VASK_DOCWORKER when set, else vask-docworker beside the program, else the one built with it.
QString workerProgram();

class WorkerProcess final
{
public:
    // What the worker cost, as the system told while it ran (for tests and the bench).
    struct Stats
    {
        qint64 pid = 0;
        qint64 peakResident = 0; // bytes (VmHWM), the pages it shares with the program (its libraries) counted
        qint64 peakPrivate = 0; // bytes: the most it held of its own
        qint64 peakAddressSpace = 0; // bytes (VmPeak)
        qint64 cpuMilliseconds = 0; // user and system time
        qint64 addressLimit = 0; // the address-space limit in force (the worker narrows the one it starts under)
        bool killedAtBound = false; // the program killed it when its time was up
        int exitCode = -1; // when it ended by itself
        int signal = 0; // when a signal ended it
    };

    explicit WorkerProcess(const Limits& limits);
    ~WorkerProcess();
    WorkerProcess(const WorkerProcess&) = delete;
    WorkerProcess& operator=(const WorkerProcess&) = delete;

    // A worker for a document: the one started and waiting, when it runs under these limits, else a new one. Null
    // with the reason when none can start.
    static std::unique_ptr<WorkerProcess> take(const Limits& limits, QString& error);
    // Has a worker started and waiting for the next document (does nothing when one is).
    static void prepareSpare();
    // The waiting worker's process (0 when none), for tests.
    static qint64 sparePid();

    // Starts the worker, which then waits for its document. False with the reason when it cannot start.
    bool start(QString& error);
    // Hands the worker the document's file (the descriptor stays the caller's).
    bool handOver(int input, QString& error);
    bool running() const;
    qint64 pid() const;
    const Limits& limits() const { return m_limits; }

    enum class Waiting { Shown, Quiet };
    // Sends the request and waits for the worker's answer, of the kind asked (a Refused answer is one too). Shown:
    // the progress window tells what the worker reports and the windows stay painted; Quiet: nothing is shown (a
    // slice asked for while a page is painted). Without an answer within the bound the worker is ended: nothing is
    // answered and error says why.
    std::optional<worker::Frame> ask(worker::Kind kind, const QByteArray& payload, worker::Kind answer, Waiting how,
                                     QString& error);
    // Ends the worker and its process group.
    void stop();

    const Stats& stats() const { return m_stats; }
    // Whether the worker has said anything since it was started (a worker that ended before is one that was gone
    // before it had its document).
    bool heardFrom() const { return m_heard; }

private:
    void sample();
    QString endingReason();
    bool takeAnswer(worker::Kind answer, std::optional<worker::Frame>& out, QString& error);

    Limits m_limits;
    std::unique_ptr<QProcess> m_process;
    int m_socket = -1; // the program's end of the socket the document's file goes through
    bool m_heard = false;
    bool m_asked = false;
    QElapsedTimer m_sampled; // since the worker's costs were last looked at
    QByteArray m_buffer;
    QByteArray m_errors; // the last of what the worker wrote on its error output
    QString m_progress;
    Stats m_stats;
};

} // namespace richdoc
