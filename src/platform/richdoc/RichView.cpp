#include "platform/richdoc/RichView.h"

#include "platform/richdoc/Document.h"
#include "platform/richdoc/WorkerDocument.h"
#include "platform/richdoc/WorkerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

namespace richdoc {

namespace {

QString& scratch()
{
    static QString folder;
    return folder;
}

bool& layOutInProcess()
{
    static bool inProcess = false;
    return inProcess;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// A private file holding the bytes, without a name (O_TMPFILE), or with one removed at once where the folder's file
// system has no nameless files: readable by the user alone and gone when the last descriptor closes. -1 with the
// reason when it cannot be made.
int privateCopy(const QByteArray& data, QString& error)
{
    const QString folder = scratchFolder();
    const QByteArray path = QFile::encodeName(folder);
    int fd = ::open(path.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        QByteArray name = QFile::encodeName(QDir(folder).filePath(QStringLiteral("vask-document-XXXXXX")));
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.constData());
    }
    if (fd < 0) {
        error = QStringLiteral("The document cannot be handed to the process that lays it out: no private file can "
                               "be made in %1: %2")
                    .arg(folder, systemError());
        return -1;
    }
    const char* at = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = QStringLiteral("The document cannot be handed to the process that lays it out: %1").arg(systemError());
            ::close(fd);
            return -1;
        }
        at += n;
        left -= n;
    }
    return fd;
}

} // namespace

void setScratchFolder(const QString& folder)
{
    scratch() = folder;
}

QString scratchFolder()
{
    return scratch().isEmpty() ? QDir::tempPath() : scratch();
}

void RichView::setInProcess(bool inProcess)
{
    layOutInProcess() = inProcess;
}

bool RichView::inProcess()
{
    return layOutInProcess();
}

RichView::RichView(const QString& name, const QRectF& geometry)
    : report::FlowItem(name, geometry)
    , m_document(std::make_shared<Document>())
    , m_pageHeight(DefaultPageHeight)
{
    // The first document is handed to a worker started meanwhile.
    if (!inProcess())
        WorkerProcess::prepareSpare();
}

RichView::~RichView()
{
    if (auto* worker = dynamic_cast<WorkerDocument*>(m_document.get()))
        worker->close();
}

void RichView::setPageHeight(double height)
{
    m_pageHeight = height > 0 ? height : DefaultPageHeight;
}

QString RichView::errorText() const
{
    if (!m_error.isEmpty())
        return m_error;
    return m_document->failed() ? m_document->error() : QString();
}

bool RichView::loadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        load(-1, nullptr);
        m_error = QStringLiteral("The file %1 cannot be read: %2").arg(fileName, file.errorString());
        return false;
    }
    // A file too large is refused by its size, before it is read.
    if (file.size() > MaxFileSize) {
        load(-1, nullptr);
        m_error = tooLong(file.size());
        return false;
    }
    if (inProcess()) {
        const QByteArray data = file.read(MaxFileSize + 1);
        return load(-1, &data);
    }
    const int input = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (input < 0) {
        load(-1, nullptr);
        m_error = QStringLiteral("The file %1 cannot be read: %2").arg(fileName, systemError());
        return false;
    }
    return load(input, nullptr);
}

bool RichView::loadData(const QByteArray& data)
{
    if (data.size() > MaxFileSize) {
        load(-1, nullptr);
        m_error = tooLong(data.size());
        return false;
    }
    if (inProcess())
        return load(-1, &data);
    load(-1, nullptr);
    QString error;
    const int input = privateCopy(data, error);
    if (input < 0) {
        m_error = error;
        return false;
    }
    return load(input, nullptr);
}

bool RichView::load(int input, const QByteArray* data)
{
    // The document shown before goes first, its worker with it, so that it is not held while this one is read. Pages
    // prepared earlier keep the document they were made from, which can no longer draw itself.
    if (auto* worker = dynamic_cast<WorkerDocument*>(m_document.get()))
        worker->close();
    m_document = std::make_shared<Document>();
    m_error.clear();
#ifdef __GLIBC__
    // What was let go is handed back to the system, so that the memory the program holds is what it uses.
    malloc_trim(0);
#endif
    const double width = geometry.width() > 0 ? geometry.width() : 1;
    if (data) {
        auto document = std::make_shared<Document>();
        document->setPageHeight(m_pageHeight);
        bool ok = document->load(*data);
        if (ok) {
            document->layout(width);
            ok = !document->failed();
        }
        m_document = document;
        return ok;
    }
    if (input < 0)
        return false;
    auto document = std::make_shared<WorkerDocument>();
    document->setPageHeight(m_pageHeight);
    const bool ok = document->open(input, width);
    m_document = document;
    return ok;
}

double RichView::layoutHeight()
{
    if (auto* worker = dynamic_cast<WorkerDocument*>(m_document.get()))
        worker->setPageHeight(m_pageHeight);
    else if (auto* local = dynamic_cast<Document*>(m_document.get()))
        local->setPageHeight(m_pageHeight);
    return m_document->layout(geometry.width());
}

double RichView::breakBefore(double from, double limit) const
{
    return m_document->breakBefore(from, limit);
}

report::Primitive RichView::slice(const QRectF& target, double from, double to) const
{
    report::Primitive p;
    p.kind = report::Primitive::Kind::Slice;
    p.rect = target;
    p.slice = m_document;
    p.sliceFrom = from;
    p.sliceTo = to;
    return p;
}

void RichView::previewClosed()
{
    m_document->setIdle();
}

} // namespace richdoc
