// The document worker: a process of the program's own that reads one stored document, lays it out and draws the
// slices the program asks for (WorkerProtocol.h). The system bounds its memory (the program starts it under an
// address-space limit, which the worker narrows to the print form's bound once it is up) and the program ends it
// when it passes its time. Running out of memory ends the process at once, from the allocator: nothing unwinds
// through Qt's frames and nothing of a failed layout is used again.

#include "platform/richdoc/Document.h"
#include "platform/richdoc/WorkerProtocol.h"
#include "platform/ui/Busy.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QPicture>
#include <QTextDocument>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <algorithm>
#include <unistd.h>

namespace richdoc::worker {

namespace {

[[noreturn]] void outOfMemory()
{
    ::_exit(ExitOutOfMemory);
}

// An exception that reaches no handler ends the process here, where it was thrown: a std::bad_alloc from inside Qt
// (an allocation the address-space limit refused) is the memory bound; anything else a failure.
[[noreturn]] void terminated()
{
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::bad_alloc&) {
            outOfMemory();
        } catch (...) {
        }
    }
    ::_exit(ExitBadInput);
}

// The size of the process' address space in bytes, read with system calls alone (it is read in a signal handler).
long long addressSpaceNow()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[64];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    long long pages = 0;
    for (ssize_t i = 0; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        pages = pages * 10 + (text[i] - '0');
    return pages * ::sysconf(_SC_PAGESIZE);
}

// A library that cannot have the memory it asks for may fail in its own way (a null pointer used, an abort) rather
// than through the allocator: a worker that crashes with its address space near its limit ran out of memory. Any
// other crash ends it as a crash, for the program to report.
void crashed(int signal)
{
    rlimit limit {};
    ::getrlimit(RLIMIT_AS, &limit);
    const long long now = addressSpaceNow();
    const long long bound = static_cast<long long>(limit.rlim_cur);
    if (limit.rlim_cur != RLIM_INFINITY && now > 0 && now + bound / 8 >= bound)
        ::_exit(ExitOutOfMemory);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void onCrash()
{
    static char stack[64 * 1024];
    stack_t alternate {};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = crashed;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    ::sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE})
        ::sigaction(signal, &action, nullptr);
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool readAll(int fd, char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::read(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

void send(Kind kind, const QByteArray& payload)
{
    const QByteArray bytes = frame(kind, payload);
    if (!writeAll(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())))
        ::_exit(ExitBadInput); // the program is gone
}

// The next frame from the program; false when its input has closed.
bool receive(Frame& out)
{
    QByteArray head(8, Qt::Uninitialized);
    if (!readAll(STDIN_FILENO, head.data(), 8))
        return false;
    QByteArray buffer = head;
    quint32 length = 0;
    std::memcpy(&length, head.constData() + 4, 4);
    if (length > MaxFrame)
        ::_exit(ExitBadInput);
    buffer.resize(8 + qsizetype(length));
    if (length > 0 && !readAll(STDIN_FILENO, buffer.data() + 8, length))
        return false;
    bool damaged = false;
    return takeFrame(buffer, out, damaged);
}

// The document's file, handed over by the program through the socket (SCM_RIGHTS) when it has a document for this
// worker: a worker is started before its document is chosen, so that it is ready when it is. -1 when none came.
int receiveDocument(int socket)
{
    char byte = 0;
    iovec part {&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do
        n = ::recvmsg(socket, &message, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0)
        return -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS && c->cmsg_len == CMSG_LEN(sizeof(int))) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
            return fd;
        }
    return -1;
}

// The document's bytes, from the file the program handed over: at most one byte more than the print form reads, so
// that a longer file is known to be too long.
bool readDocumentFile(int fd, QByteArray& data)
{
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return false;
    data.resize(qsizetype(std::min<qint64>(file.st_size, MaxFileSize) + 1));
    qsizetype have = 0;
    while (have < data.size()) {
        const ssize_t n = ::pread(fd, data.data() + have, size_t(data.size() - have), have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        have += n;
    }
    data.resize(have);
    return true;
}

qint64 addressSpace()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = 0;
    static const long page = ::sysconf(_SC_PAGESIZE);
    return std::strtoll(text, nullptr, 10) * page;
}

// From here on the worker may take the bound's bytes beyond what it holds now (Qt and its fonts, started up).
// Answers the limit in force.
qint64 narrowMemory(qint64 bytes)
{
    const qint64 now = addressSpace();
    rlimit current {};
    ::getrlimit(RLIMIT_AS, &current);
    if (now < 0 || bytes <= 0)
        return current.rlim_cur == RLIM_INFINITY ? -1 : qint64(current.rlim_cur);
    const rlim_t wanted = rlim_t(now + bytes);
    if (current.rlim_max == RLIM_INFINITY || wanted < current.rlim_max) {
        const rlimit narrowed {wanted, wanted};
        if (::setrlimit(RLIMIT_AS, &narrowed) == 0)
            return qint64(wanted);
    }
    return current.rlim_cur == RLIM_INFINITY ? -1 : qint64(current.rlim_cur);
}

class Server
{
public:
    explicit Server(int socket)
        : m_socket(socket)
    {
    }

    int run()
    {
        Frame request;
        while (receive(request)) {
            switch (request.kind) {
            case Kind::Open:
                open(request.payload);
                break;
            case Kind::Layout: {
                double width = 0, pageHeight = 0;
                if (!decodePair(request.payload, width, pageHeight) || !m_document)
                    return ExitBadInput;
                m_document->setPageHeight(pageHeight);
                layOut(width);
                break;
            }
            case Kind::Slice: {
                double from = 0, to = 0;
                if (!decodePair(request.payload, from, to) || !m_document)
                    return ExitBadInput;
                send(Kind::SliceDrawn, encode(slice(from, to)));
                break;
            }
            default:
                return ExitBadInput;
            }
        }
        return ExitDone;
    }

private:
    void open(const QByteArray& payload)
    {
        OpenRequest request;
        if (!decode(payload, request))
            ::_exit(ExitBadInput);
        setLimits(request.limits);
        send(Kind::Bounded, encodePair(double(narrowMemory(request.limits.bytes)), 0));
        m_input = receiveDocument(m_socket);
        ::close(m_socket);
        m_socket = -1;
        if (m_input < 0)
            ::_exit(ExitBadInput);
        QByteArray data;
        if (!readDocumentFile(m_input, data)) {
            send(Kind::Refused, encodeText(QStringLiteral("The document cannot be read: %1")
                                               .arg(QString::fromLocal8Bit(std::strerror(errno)))));
            return;
        }
        ::close(m_input);
        m_input = -1;
        m_document = std::make_unique<Document>();
        m_document->setPageHeight(request.pageHeight);
        if (!m_document->load(data)) {
            send(Kind::Refused, encodeText(m_document->error()));
            return;
        }
        data = QByteArray();
        layOut(request.width);
    }

    void layOut(double width)
    {
        // The layout tells the pages it has made between its steps; the program adds how long it has taken.
        send(Kind::Progress, encodeText(QStringLiteral("Laying out the document")));
        m_document->layout(width);
        if (m_document->failed()) {
            send(Kind::Refused, encodeText(m_document->error()));
            return;
        }
        LaidOut laidOut;
        laidOut.width = width;
        laidOut.extent = m_document->extent();
        laidOut.missingPictures = m_document->missingPictures();
        laidOut.lines = m_document->lines();
        // The first page, cut as a page of the height given cuts it: the program shows it without asking.
        const double height = m_document->height();
        if (height > 0) {
            const double limit = std::min(height, m_document->pageHeight());
            double to = m_document->breakBefore(0, limit);
            if (!(to > 0) || to > limit)
                to = limit;
            laidOut.first = slice(0, to);
        }
        send(Kind::LaidOut, encode(laidOut));
    }

    Slice slice(double from, double to)
    {
        Slice out;
        out.from = from;
        out.to = to;
        out.text = m_document->textBetween(from, to);
        QPicture picture;
        QPainter painter(&picture);
        // A picture replays the hints it was drawn with: those of the preview's and the page pictures' painters
        // (a printer's output is vector drawing, which they do not change).
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_document->paintSlice(painter, from, to);
        painter.end();
        out.picture = QByteArray(picture.data(), qsizetype(picture.size()));
        return out;
    }

    int m_socket;
    int m_input = -1;
    std::unique_ptr<Document> m_document;
};

} // namespace

int runWorker(int argc, char** argv)
{
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);
    onCrash();
    int socket = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--document-socket") == 0)
            socket = std::atoi(argv[i + 1]);
    if (socket < 0 || ::fcntl(socket, F_GETFD) < 0)
        return ExitBadInput;
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    // No window: the worker measures and draws on the offscreen platform, with the fonts of the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // Qt's text layout and drawing, and the report's font, are made ready while the worker waits for its document:
    // it is started before one is chosen. (Other fonts and character sets are made ready when a document uses them,
    // as in any process: making them all ready would take more memory than the time it saves.)
    {
        Document warm;
        if (warm.load("<html><body><p>Ready <b>ready</b> <i>ready</i></p></body></html>")) {
            warm.layout(697);
            QPicture picture;
            QPainter painter(&picture);
            warm.paintSlice(painter, 0, warm.height());
        }
    }
    // The reader's and the layout's progress goes to the program, which shows it.
    ui::Busy::setDelay(0);
    ui::Busy::setReporter([](const QString& text) { send(Kind::Progress, encodeText(text)); });
    return Server(socket).run();
}

} // namespace richdoc::worker
