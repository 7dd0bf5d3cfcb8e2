/*
 * Drives one document through a worker process. open keeps the file descriptor and start takes a
 * worker, hands it the file, asks it to lay the document out, and takes back the lines, the extent
 * and the first page already drawn. layout asks the running worker again only when the width or
 * the page height changed, and does a full start when no worker runs. textBetween and paintSlice
 * both go through slice, which answers from a small cache or asks the worker. Every failure passes
 * through fail, which ends the worker, empties the lines and slices, and sets m_failed, after
 * which start and slice refuse all requests.
 */
#include "platform/richdoc/WorkerDocument.h"

#include "platform/report/Page.h"
#include "platform/richdoc/Document.h"

#include <QPainter>
#include <QPicture>
#include <unistd.h>

namespace richdoc {

namespace {

// When a slice is added beyond this count, the oldest one is dropped.
constexpr size_t KeptSlices = 16;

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
    // A height of zero or below falls back to the default, so a worker is never sent a page height
    // it cannot cut by.
    m_pageHeight = height > 0 ? height : DefaultPageHeight;
}

void WorkerDocument::close()
{
    // The worker's stats are copied before it is destroyed, so workerStats still answers
    // afterwards.
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
        WorkerProcess::prepareSpare();
    }
    // With the input closed, a later start fails with "The document was closed", so the document
    // cannot be drawn again.
    if (m_input >= 0) {
        ::close(m_input);
        m_input = -1;
    }
    m_slices.clear();
}

qint64 WorkerDocument::workerPid() const
{
    return m_worker ? m_worker->pid() : 0;
}

WorkerProcess::Stats WorkerDocument::workerStats() const
{
    return m_worker ? m_worker->stats() : m_lastStats;
}

// Const, so the const drawing paths can record a failure through the mutable members. It always
// answers false, so callers can return its result directly.
bool WorkerDocument::fail(const QString& reason) const
{
    m_failed = true;
    m_error = reason;
    m_lines.clear();
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
        WorkerProcess::prepareSpare();
    }
    m_slices.clear();
    return false;
}

bool WorkerDocument::open(int input, double width)
{
    // The descriptor is kept rather than closed after the handover, so a worker started again
    // later can be given the same file.
    m_input = input;
    return start(width, WorkerProcess::Waiting::Shown);
}

bool WorkerDocument::takeLaidOut(const worker::Frame& frame) const
{
    // A refusal carries its reason as text, which becomes error().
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
    // Records the page height these lines were cut for, so layout can tell when a changed page
    // height needs a new layout.
    m_laidOutPageHeight = m_pageHeight;
    m_extent = laidOut.extent;
    m_missingPictures = laidOut.missingPictures;
    m_lines = std::move(laidOut.lines);
    m_slices.clear();
    // The first page comes drawn with the layout and is cached, so showing it asks the worker
    // nothing. An empty first page (to not beyond from) is not kept.
    if (laidOut.first.to > laidOut.first.from)
        m_slices.push_back(std::move(laidOut.first));
    return true;
}

bool WorkerDocument::start(double width, WorkerProcess::Waiting how) const
{
    if (m_failed)
        return false;
    if (m_input < 0)
        return fail(QStringLiteral("The document was closed."));
    worker::OpenRequest request;
    request.limits = limits();
    request.width = width;
    request.pageHeight = m_pageHeight;
    QString error;
    std::optional<worker::Frame> answer;
    // A worker that was gone before it had the document (the waiting one, ended meanwhile) is replaced once.
    for (int attempt = 0; attempt < 2 && !answer; ++attempt) {
        // Each attempt takes a new worker into m_worker, and the previous one is destroyed.
        m_worker = WorkerProcess::take(limits(), error);
        if (!m_worker)
            return fail(error);
        if (m_worker->handOver(m_input, error))
            answer = m_worker->ask(worker::Kind::Open, worker::encode(request), worker::Kind::LaidOut, how, error);
        // A worker that had already answered failed on this document itself, so it is not
        // replaced. Only a silent one gets the second attempt.
        if (!answer && m_worker->heardFrom())
            break;
    }
    if (!answer)
        return fail(error);
    return takeLaidOut(*answer);
}

double WorkerDocument::layout(double width)
{
    if (m_failed)
        return 0;
    // When width and page height are unchanged, nothing is asked. Laying out again at 600 after
    // 600 returns height() at once.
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
    // After a failure m_lines was cleared, so this returns 0.
    return height();
}

void WorkerDocument::setIdle()
{
    // Unlike close, the input stays open, so a later slice can start a worker that reads the
    // document again.
    if (m_worker) {
        m_worker->stop();
        m_lastStats = m_worker->stats();
        m_worker.reset();
        WorkerProcess::prepareSpare();
    }
    m_slices.clear();
}

const worker::Slice* WorkerDocument::slice(double from, double to) const
{
    // A cached slice matches only on the exact same bounds. A slice asked as 0 to 812.4 after 0 to
    // 812.5 goes to the worker.
    for (const worker::Slice& s : m_slices)
        if (s.from == from && s.to == to)
            return &s;
    if (m_failed)
        return nullptr;
    // A worker let go while the document was not shown is started again; it lays the document out as before.
    if ((!m_worker || !m_worker->running()) && !start(m_width, WorkerProcess::Waiting::Quiet))
        return nullptr;
    QString error;
    const std::optional<worker::Frame> frame = m_worker->ask(worker::Kind::Slice, worker::encodePair(from, to),
                                                             worker::Kind::SliceDrawn, WorkerProcess::Waiting::Quiet,
                                                             error);
    if (!frame) {
        fail(error);
        return nullptr;
    }
    if (frame->kind == worker::Kind::Refused) {
        QString reason;
        worker::decodeText(frame->payload, reason);
        fail(reason);
        return nullptr;
    }
    worker::Slice drawn;
    if (!worker::decode(frame->payload, drawn)) {
        fail(QStringLiteral("The document could not be laid out: the process that lays it out answered what "
                            "cannot be read."));
        return nullptr;
    }
    m_slices.push_back(std::move(drawn));
    // The newest slice is at the back, so the front is always the oldest.
    if (m_slices.size() > KeptSlices)
        m_slices.pop_front();
    return &m_slices.back();
}

QString WorkerDocument::textBetween(double from, double to) const
{
    const worker::Slice* s = slice(from, to);
    return s ? s->text : QString();
}

void WorkerDocument::paintSlice(QPainter& painter, double from, double to) const
{
    if (const worker::Slice* s = slice(from, to)) {
        QPicture picture;
        picture.setData(s->picture.constData(), uint(s->picture.size()));
        // A picture replays at the resolution of the device it is drawn on, scaled from its own; the painter is
        // scaled to the device already (a printer's 1,200 dpi), so the picture's own scaling is taken back.
        painter.save();
        // The dpi checks avoid dividing by zero. A 96 dpi picture on a 1,200 dpi device is scaled
        // by 0.08 on each axis.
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
    // Both sides are at least 1, so the frame shows even at zero width. The half-unit inset keeps
    // the 1-wide pen inside the area.
    const QRectF area(0, 0, std::max(m_width, 1.0), std::max(to - from, 1.0));
    painter.drawRect(area.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setPen(Qt::black);
    painter.setFont(report::reportFont(QStringLiteral("Arial"), 10));
    painter.drawText(area.adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     QStringLiteral("This part of the document cannot be shown. ") + m_error);
    painter.restore();
}

} // namespace richdoc
