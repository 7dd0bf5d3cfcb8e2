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
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <sys/resource.h>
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
    explicit Server(int input)
        : m_input(input)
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
            case Kind::Picture: {
                double from = 0, to = 0;
                if (!decodePair(request.payload, from, to) || !m_document)
                    return ExitBadInput;
                send(Kind::PictureDrawn, picture(from, to));
                break;
            }
            case Kind::Text: {
                double from = 0, to = 0;
                if (!decodePair(request.payload, from, to) || !m_document)
                    return ExitBadInput;
                send(Kind::TextRead, encodeText(m_document->textBetween(from, to)));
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
        send(Kind::LaidOut, encode(laidOut));
    }

    QByteArray picture(double from, double to)
    {
        QPicture picture;
        QPainter painter(&picture);
        // A picture replays the hints it was drawn with: those of the preview's and the page pictures' painters
        // (a printer's output is vector drawing, which they do not change).
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_document->paintSlice(painter, from, to);
        painter.end();
        return QByteArray(picture.data(), qsizetype(picture.size()));
    }

    int m_input;
    std::unique_ptr<Document> m_document;
};

} // namespace

int runWorker(int argc, char** argv)
{
    std::set_new_handler(outOfMemory);
    std::set_terminate(terminated);
    int input = -1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--input-fd") == 0)
            input = std::atoi(argv[i + 1]);
    if (input < 0 || ::fcntl(input, F_GETFD) < 0)
        return ExitBadInput;
    ::fcntl(input, F_SETFD, FD_CLOEXEC);
    // No window: the worker measures and draws on the offscreen platform, with the fonts of the program.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // The reader's and the layout's progress goes to the program, which shows it.
    ui::Busy::setDelay(0);
    ui::Busy::setReporter([](const QString& text) { send(Kind::Progress, encodeText(text)); });
    Document::setLayoutProgress([](qint64 lines) {
        send(Kind::Progress, encodeText(QStringLiteral("Laying out the document: %1 lines").arg(number(lines))));
    });
    return Server(input).run();
}

} // namespace richdoc::worker
