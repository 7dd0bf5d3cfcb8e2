#pragma once
// A stored document as a worker process laid it out: the program holds where its lines lie (enough to cut it into
// pages) and asks the worker for the drawing and the text of a slice when a page is shown, printed or read. The
// drawing comes back in vector form (a QPicture per slice) that replays on any painter, so the preview, the printer
// and a PDF file show the same pages. The worker lives while the document may be drawn: it ends when a new document
// replaces this one or the preview closes, and starts again (reading and laying out the document anew) should the
// document be drawn once more. The document's bytes stay in the file handed over to it, never in the program.

#include "platform/richdoc/LaidOutDocument.h"
#include "platform/richdoc/Slicing.h"
#include "platform/richdoc/WorkerProcess.h"

#include <QString>
#include <deque>
#include <memory>

namespace richdoc {

class WorkerDocument final : public LaidOutDocument
{
public:
    WorkerDocument();
    ~WorkerDocument() override;
    WorkerDocument(const WorkerDocument&) = delete;
    WorkerDocument& operator=(const WorkerDocument&) = delete;

    void setPageHeight(double height);
    // Takes over the file descriptor of the document's file and has a worker read it and lay it out at the width,
    // showing its progress; false (the worker ended, the reason in error()) when the document is refused.
    bool open(int input, double width);

    double layout(double width) override;
    double height() const override { return m_lines.height(); }
    double breakBefore(double from, double limit) const override { return m_lines.breakBefore(from, limit); }
    QString textBetween(double from, double to) const override;
    void paintSlice(QPainter& painter, double from, double to) const override;
    bool failed() const override { return m_failed; }
    QString error() const override { return m_error; }
    const Extent& extent() const override { return m_extent; }
    void setIdle() override;

    const LineMap& lines() const { return m_lines; }
    int missingPictures() const { return m_missingPictures; }
    // The worker's process while it runs (0 when none), and what the last one cost.
    qint64 workerPid() const;
    WorkerProcess::Stats workerStats() const;
    // Ends the worker; the document cannot be drawn again.
    void close();

private:
    // Starts a worker and has it lay the document out at the width; false (with the reason) when it cannot.
    bool start(double width, WorkerProcess::Waiting how) const;
    bool fail(const QString& reason) const;
    // The slice drawn: kept, or asked of the running worker (started again when it ended quietly); null when the
    // worker cannot draw it.
    const worker::Slice* slice(double from, double to) const;
    bool takeLaidOut(const worker::Frame& frame) const;

    int m_input = -1;
    double m_pageHeight = 0;
    mutable double m_width = 0;
    mutable double m_laidOutPageHeight = 0;
    mutable std::unique_ptr<WorkerProcess> m_worker;
    mutable WorkerProcess::Stats m_lastStats;
    mutable LineMap m_lines;
    mutable Extent m_extent;
    mutable int m_missingPictures = 0;
    mutable bool m_failed = false;
    mutable QString m_error;
    // The last slices drawn and read: a page is read and painted more than once while it is shown.
    mutable std::deque<worker::Slice> m_slices;
};

} // namespace richdoc
