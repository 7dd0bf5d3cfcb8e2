#include "platform/richdoc/WorkerProcess.h"

#include "platform/ui/Busy.h"
#include "platform/ui/KeepPainted.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace richdoc {

namespace {

// What a worker holds once Qt, its offscreen platform and the fonts are up, and a good margin: the address-space
// limit it starts under. Once up, the worker narrows the limit to what it holds plus the print form's bound.
constexpr qint64 StartAllowance = 1024LL * 1024 * 1024;
// The system ends a worker whose processor time passes this many times the time bound of what it was asked: the
// program kills it at the bound itself, this holds should the program stop looking.
constexpr int CpuBackstop = 3;

qint64 seconds(qint64 milliseconds)
{
    return (milliseconds + 999) / 1000;
}

// One field of /proc/PID/status, in bytes (its values are in kB); -1 when unknown.
qint64 statusBytes(const QByteArray& status, const char* key)
{
    const qsizetype at = status.indexOf(key);
    if (at < 0)
        return -1;
    const qsizetype from = at + qsizetype(qstrlen(key));
    const qsizetype end = status.indexOf('\n', from);
    return status.mid(from, end < 0 ? -1 : end - from).trimmed().split(' ').value(0).toLongLong() * 1024;
}

// The processor time the process has used, in milliseconds; -1 when unknown.
qint64 cpuMilliseconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // The fields after the command's name (in parentheses, which may hold blanks): state is the third field, user
    // and system time the 14th and 15th.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / ticks;
}

} // namespace

QString workerProgram()
{
    const QString set = qEnvironmentVariable("VASK_DOCWORKER");
    if (!set.isEmpty())
        return set;
    if (QCoreApplication::instance()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/vask-docworker");
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef VASK_DOCWORKER_BUILT
    if (QFileInfo(QStringLiteral(VASK_DOCWORKER_BUILT)).isExecutable())
        return QStringLiteral(VASK_DOCWORKER_BUILT);
#endif
    return QStringLiteral("vask-docworker");
}

WorkerProcess::WorkerProcess(const Limits& limits)
    : m_limits(limits)
{
}

WorkerProcess::~WorkerProcess()
{
    stop();
}

namespace {

std::unique_ptr<WorkerProcess>& spare()
{
    static std::unique_ptr<WorkerProcess> waiting;
    return waiting;
}

bool sameLimits(const Limits& a, const Limits& b)
{
    return a.bytes == b.bytes && a.milliseconds == b.milliseconds && a.estimate == b.estimate;
}

} // namespace

std::unique_ptr<WorkerProcess> WorkerProcess::take(const Limits& limits, QString& error)
{
    std::unique_ptr<WorkerProcess> worker = std::move(spare());
    if (worker
        && (!worker->running() || !sameLimits(worker->limits(), limits)
            || worker->m_process->program() != workerProgram()))
        worker.reset();
    if (!worker) {
        worker = std::make_unique<WorkerProcess>(limits);
        if (!worker->start(error))
            return nullptr;
    }
    return worker;
}

void WorkerProcess::prepareSpare()
{
    if (spare() && spare()->running() && sameLimits(spare()->limits(), richdoc::limits())
        && spare()->m_process->program() == workerProgram())
        return;
    static bool cleanup = false;
    if (!cleanup && QCoreApplication::instance()) {
        // Ended with the program's Qt, before its own objects go.
        qAddPostRoutine([] { spare().reset(); });
        cleanup = true;
    }
    auto worker = std::make_unique<WorkerProcess>(richdoc::limits());
    QString error;
    if (worker->start(error))
        spare() = std::move(worker);
    else
        spare().reset();
}

qint64 WorkerProcess::sparePid()
{
    return spare() ? spare()->pid() : 0;
}

bool WorkerProcess::start(QString& error)
{
    stop();
    m_buffer.clear();
    m_errors.clear();
    m_stats = Stats {};
    m_heard = false;
    m_asked = false;
    int sockets[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
        error = QStringLiteral("The document cannot be laid out: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_socket = sockets[0];
    const int theirs = sockets[1];
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(workerProgram());
    m_process->setArguments({QStringLiteral("--document-socket"), QString::number(theirs)});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // One heap: the address-space limit then counts what the worker allocates, not reserved arenas.
    env.insert(QStringLiteral("MALLOC_ARENA_MAX"), QStringLiteral("1"));
    m_process->setProcessEnvironment(env);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    const rlim_t addressLimit = rlim_t(m_limits.bytes + StartAllowance);
    const rlim_t cpuLimit = rlim_t(seconds(m_limits.milliseconds * CpuBackstop));
    const pid_t parent = ::getpid();
    m_stats.addressLimit = qint64(addressLimit);
    // In the child, between fork and exec: system calls only.
    m_process->setChildProcessModifier([parent, addressLimit, cpuLimit, theirs] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const rlimit memory {addressLimit, addressLimit};
        ::setrlimit(RLIMIT_AS, &memory);
        const rlimit cpu {cpuLimit, RLIM_INFINITY};
        ::setrlimit(RLIMIT_CPU, &cpu);
        const int flags = ::fcntl(theirs, F_GETFD);
        if (flags >= 0)
            ::fcntl(theirs, F_SETFD, flags & ~FD_CLOEXEC);
    });
    m_process->start();
    const bool started = m_process->waitForStarted(10000);
    ::close(theirs);
    if (!started) {
        error = QStringLiteral("The document cannot be laid out: the program that lays documents out (%1) cannot be "
                               "started: %2")
                    .arg(m_process->program(), m_process->errorString());
        m_process.reset();
        ::close(m_socket);
        m_socket = -1;
        return false;
    }
    m_stats.pid = m_process->processId();
    return true;
}

bool WorkerProcess::handOver(int input, QString& error)
{
    char byte = 0;
    iovec part {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &input, sizeof input);
    ssize_t n;
    do
        n = ::sendmsg(m_socket, &message, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    const int sent = errno;
    ::close(m_socket);
    m_socket = -1;
    if (n != 1) {
        // A worker that is gone took its end of the socket with it: why it ended is the reason.
        if (m_process->waitForFinished(2000))
            error = endingReason();
        else
            error = QStringLiteral("The document cannot be handed to the process that lays it out: %1")
                        .arg(QString::fromLocal8Bit(std::strerror(sent)));
        stop();
        return false;
    }
    return true;
}

bool WorkerProcess::running() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 WorkerProcess::pid() const
{
    return running() ? m_process->processId() : 0;
}

void WorkerProcess::sample()
{
    if (!running())
        return;
    m_sampled.start();
    const qint64 pid = m_process->processId();
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray status = file.readAll();
        m_stats.peakResident = std::max(m_stats.peakResident, statusBytes(status, "VmHWM:"));
        m_stats.peakAddressSpace = std::max(m_stats.peakAddressSpace, statusBytes(status, "VmPeak:"));
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        const QByteArray all = rollup.readAll();
        const qint64 clean = statusBytes(all, "Private_Clean:"), dirty = statusBytes(all, "Private_Dirty:");
        if (clean >= 0 && dirty >= 0)
            m_stats.peakPrivate = std::max(m_stats.peakPrivate, clean + dirty);
    }
    m_stats.cpuMilliseconds = std::max(m_stats.cpuMilliseconds, cpuMilliseconds(pid));
}

void WorkerProcess::stop()
{
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
    }
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        sample();
        const qint64 pid = m_process->processId();
        if (pid > 0)
            ::kill(-pid_t(pid), SIGKILL); // the worker leads a process group of its own
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    if (m_stats.exitCode < 0 && m_stats.signal == 0) {
        if (m_process->exitStatus() == QProcess::CrashExit)
            m_stats.signal = m_process->exitCode();
        else
            m_stats.exitCode = m_process->exitCode();
    }
    m_process.reset();
}

QString WorkerProcess::endingReason()
{
    m_errors += m_process->readAllStandardError();
    m_process->waitForFinished(5000);
    const bool crashed = m_process->exitStatus() == QProcess::CrashExit;
    const int code = m_process->exitCode();
    if (crashed)
        m_stats.signal = code;
    else
        m_stats.exitCode = code;
    // A worker killed by a signal near its memory limit ran out of memory where the allocator could not say so.
    const bool nearLimit = m_stats.peakAddressSpace >= m_stats.addressLimit / 10 * 9;
    if ((!crashed && code == worker::ExitOutOfMemory) || (crashed && (code == SIGKILL || nearLimit)))
        return tooBig(m_limits.bytes);
    if (crashed && code == SIGXCPU)
        return tooSlow(m_limits.milliseconds);
    QString said = QString::fromLocal8Bit(m_errors).trimmed().section(u'\n', -1);
    return QStringLiteral("The document could not be laid out: the process that lays it out ended (%1)%2")
        .arg(crashed ? QStringLiteral("signal %1").arg(code) : QStringLiteral("exit code %1").arg(code),
             said.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + said);
}

bool WorkerProcess::takeAnswer(worker::Kind answer, std::optional<worker::Frame>& out, QString& error)
{
    m_buffer += m_process->readAllStandardOutput();
    m_errors += m_process->readAllStandardError();
    if (m_errors.size() > 4096)
        m_errors = m_errors.right(4096);
    worker::Frame frame;
    bool damaged = false;
    while (worker::takeFrame(m_buffer, frame, damaged)) {
        m_heard = true;
        if (frame.kind == worker::Kind::Progress) {
            worker::decodeText(frame.payload, m_progress);
            continue;
        }
        if (frame.kind == worker::Kind::Bounded) {
            double limit = 0, unused = 0;
            if (worker::decodePair(frame.payload, limit, unused) && limit > 0)
                m_stats.addressLimit = qint64(limit);
            continue;
        }
        if (frame.kind == answer || frame.kind == worker::Kind::Refused) {
            out = std::move(frame);
            return true;
        }
        damaged = true;
        break;
    }
    if (damaged) {
        error = QStringLiteral("The document could not be laid out: the process that lays it out answered what "
                               "cannot be read.");
        stop();
        return true;
    }
    return false;
}

std::optional<worker::Frame> WorkerProcess::ask(worker::Kind kind, const QByteArray& payload, worker::Kind answer,
                                                Waiting how, QString& error)
{
    if (!running()) {
        error = QStringLiteral("The document could not be laid out: the process that lays it out is not running.");
        return std::nullopt;
    }
    // The system's backstop counts from what the worker has used so far, as last seen (the time of a slice or two
    // since is within its margin); the first question has the backstop the worker started with. (Looking at what the
    // worker uses takes as long as a small document's layout: it is done while a long answer is awaited.)
    if (m_asked) {
        if (!m_sampled.isValid() || m_sampled.elapsed() > 1000)
            sample();
        const rlimit cpu {rlim_t(seconds(m_stats.cpuMilliseconds + m_limits.milliseconds * CpuBackstop)),
                          RLIM_INFINITY};
        ::prlimit(pid_t(m_process->processId()), RLIMIT_CPU, &cpu, nullptr);
    }
    m_asked = true;

    const QDeadlineTimer deadline(m_limits.milliseconds);
    m_process->write(worker::frame(kind, payload));
    std::optional<ui::Busy> busy;
    if (how == Waiting::Shown)
        busy.emplace(QStringLiteral("Loading the document"));
    QElapsedTimer clock;
    clock.start();
    qint64 sampled = 0;
    m_progress.clear();
    std::optional<worker::Frame> out;
    for (;;) {
        if (takeAnswer(answer, out, error)) {
            // What the worker holds after a long answer; its peak is looked at again when it ends.
            if (clock.elapsed() >= 100)
                sample();
            return out;
        }
        if (m_process->state() != QProcess::Running) {
            error = endingReason();
            stop();
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            sample();
            m_stats.killedAtBound = true;
            stop();
            error = tooSlow(m_limits.milliseconds);
            return std::nullopt;
        }
        if (clock.elapsed() - sampled >= 100) {
            sampled = clock.elapsed();
            sample();
        }
        if (busy) {
            if (busy->due()) {
                const qint64 s = clock.elapsed() / 1000;
                busy->show((m_progress.isEmpty() ? QStringLiteral("Laying out the document") : m_progress)
                           + QStringLiteral(" (%1 s)").arg(s));
            }
            ui::keepPainted(0);
        }
        if (m_process->bytesToWrite() > 0)
            m_process->waitForBytesWritten(int(std::clamp<qint64>(deadline.remainingTime(), 1, 40)));
        else if (m_process->bytesAvailable() == 0)
            // (Painting the windows may have read what the worker wrote meanwhile: then there is nothing to wait for.)
            m_process->waitForReadyRead(int(std::clamp<qint64>(deadline.remainingTime(), 1, 40)));
    }
}

} // namespace richdoc
