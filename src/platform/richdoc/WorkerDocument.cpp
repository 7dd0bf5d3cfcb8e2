#include "platform/richdoc/WorkerDocument.h"

#include "platform/report/Page.h"
#include "platform/richdoc/Document.h"

#include <QPainter>
#include <QPicture>
#include <unistd.h>

namespace richdoc {

namespace {

constexpr size_t KeptPictures = 8;
constexpr size_t KeptTexts = 64;

} // namespace

WorkerDocument::WorkerDocument()
    : m_pageHeight(DefaultPageHeight)
{
}

WorkerDocument::~WorkerDocument()
{
    close();
}

void WorkerDocument::setPageHeight(double height)
{
    m_pageHeight = height > 0 ? height : DefaultPageHeight;
}

void WorkerDocument::close()
{
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
    }
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    m_pictures.clear();
    m_texts.clear();
}

qint64 WorkerDocument::workerPid() const
{
    return m_worker ? m_worker->pid() : 0;
}

WorkerProcess::Stats WorkerDocument::workerStats() const
{
    return m_worker ? m_worker->stats() : m_lastStats;
}

bool WorkerDocument::fail(const QString& reason) const
{
    m_failed = true;
    m_error = reason;
    m_lines.clear();
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
    }
    m_pictures.clear();
    m_texts.clear();
    return false;
}

bool WorkerDocument::open(int input, double width)
{
    m_input = input;
    return start(width, WorkerProcess::Waiting::Shown);
}

bool WorkerDocument::takeLaidOut(const worker::Frame& frame) const
{
    if (frame.kind == worker::Kind::Refused) {
        QString reason;
        worker::decodeText(frame.payload, reason);
        return fail(reason);
    }
    worker::LaidOut laidOut;
    if (!worker::decode(frame.payload, laidOut))
        return fail(QStringLiteral("The document could not be laid out: the process that lays it out answered what "
                                   "cannot be read."));
    m_width = laidOut.width;
    m_laidOutPageHeight = m_pageHeight;
    m_extent = laidOut.extent;
    m_missingPictures = laidOut.missingPictures;
    m_lines = std::move(laidOut.lines);
    m_pictures.clear();
    m_texts.clear();
    return true;
}

bool WorkerDocument::start(double width, WorkerProcess::Waiting how) const
{
    if (m_failed)
        return false;
    if (m_input < 0)
        return fail(QStringLiteral("The document was closed."));
    m_worker = std::make_unique<WorkerProcess>(limits());
    QString error;
    if (!m_worker->start(m_input, error))
        return fail(error);
    worker::OpenRequest request;
    request.limits = limits();
    request.width = width;
    request.pageHeight = m_pageHeight;
    const std::optional<worker::Frame> answer
        = m_worker->ask(worker::Kind::Open, worker::encode(request), worker::Kind::LaidOut, how, error);
    if (!answer)
        return fail(error);
    return takeLaidOut(*answer);
}

double WorkerDocument::layout(double width)
{
    if (m_failed)
        return 0;
    if (!m_worker || !m_worker->running())
        start(width, WorkerProcess::Waiting::Shown);
    else if (width != m_width || m_pageHeight != m_laidOutPageHeight) {
        QString error;
        const std::optional<worker::Frame> answer
            = m_worker->ask(worker::Kind::Layout, worker::encodePair(width, m_pageHeight), worker::Kind::LaidOut,
                            WorkerProcess::Waiting::Shown, error);
        if (!answer)
            fail(error);
        else
            takeLaidOut(*answer);
    }
    return height();
}

void WorkerDocument::setIdle()
{
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
    }
    m_pictures.clear();
    m_texts.clear();
}

std::optional<worker::Frame> WorkerDocument::askSlice(worker::Kind kind, worker::Kind answer, double from,
                                                      double to) const
{
    if (m_failed)
        return std::nullopt;
    // A worker let go while the document was not shown is started again; it lays the document out as before.
    if ((!m_worker || !m_worker->running()) && !start(m_width, WorkerProcess::Waiting::Quiet))
        return std::nullopt;
    QString error;
    std::optional<worker::Frame> frame
        = m_worker->ask(kind, worker::encodePair(from, to), answer, WorkerProcess::Waiting::Quiet, error);
    if (!frame) {
        fail(error);
        return std::nullopt;
    }
    if (frame->kind == worker::Kind::Refused) {
        QString reason;
        worker::decodeText(frame->payload, reason);
        fail(reason);
        return std::nullopt;
    }
    return frame;
}

QString WorkerDocument::textBetween(double from, double to) const
{
    for (const Text& t : m_texts)
        if (t.from == from && t.to == to)
            return t.text;
    const std::optional<worker::Frame> frame = askSlice(worker::Kind::Text, worker::Kind::TextRead, from, to);
    QString text;
    if (!frame || !worker::decodeText(frame->payload, text))
        return QString();
    m_texts.push_back({from, to, text});
    if (m_texts.size() > KeptTexts)
        m_texts.pop_front();
    return text;
}

void WorkerDocument::paintSlice(QPainter& painter, double from, double to) const
{
    const Picture* kept = nullptr;
    for (const Picture& p : m_pictures)
        if (p.from == from && p.to == to)
            kept = &p;
    if (!kept) {
        if (const std::optional<worker::Frame> frame
            = askSlice(worker::Kind::Picture, worker::Kind::PictureDrawn, from, to)) {
            m_pictures.push_back({from, to, frame->payload});
            if (m_pictures.size() > KeptPictures)
                m_pictures.pop_front();
            kept = &m_pictures.back();
        }
    }
    if (kept) {
        QPicture picture;
        picture.setData(kept->data.constData(), uint(kept->data.size()));
        // A picture replays at the resolution of the device it is drawn on, scaled from its own; the painter is
        // scaled to the device already (a printer's 1,200 dpi), so the picture's own scaling is taken back.
        painter.save();
        if (const QPaintDevice* device = painter.device(); device && device->logicalDpiX() > 0 && device->logicalDpiY() > 0)
            painter.scale(double(picture.logicalDpiX()) / device->logicalDpiX(),
                          double(picture.logicalDpiY()) / device->logicalDpiY());
        painter.drawPicture(0, 0, picture);
        painter.restore();
        return;
    }
    // The slice cannot be drawn (its worker passed a bound while drawing it): a marked frame says so in its place.
    painter.save();
    painter.setPen(QPen(QColor(150, 150, 150), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    const QRectF area(0, 0, std::max(m_width, 1.0), std::max(to - from, 1.0));
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::black);
    painter.setFont(report::reportFont(QStringLiteral("Arial"), 10));
    painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("This part of the document cannot be shown. ") + m_error);
    painter.restore();
}

} // namespace richdoc
