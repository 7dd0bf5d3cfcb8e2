#pragma once
// The report item of the print forms' detail band: a stored document (RTF, HTML or plain text), shown whole or not
// at all, flowing over as many pages as it needs and cut between its lines. The document is read and laid out in a
// worker process of its own, bounded by the system (WorkerDocument.h); a document that cannot be read, holds more
// than the print form lays out, or passes the bounds of time, memory or pages is refused with the reason.

#include "platform/report/Report.h"
#include "platform/richdoc/LaidOutDocument.h"

#include <QByteArray>
#include <QString>
#include <memory>

namespace richdoc {

// The folder of the private files that hand a document given as bytes to its worker (nameless files, readable by the
// user alone, gone when closed): the work folder in the program; the system's temporary folder until set.
void setScratchFolder(const QString& folder);
QString scratchFolder();

class RichView final : public report::FlowItem
{
public:
    RichView(const QString& name, const QRectF& geometry);
    ~RichView() override;

    // The room one page of the report gives the document (96-dpi pixels): the pages it takes are counted against
    // the print form's bound and no length of the document passes it. A4 portrait's without margins until set.
    void setPageHeight(double height);
    double pageHeight() const { return m_pageHeight; }

    // Loads the file; false when it cannot be read, holds no known format or more than the print form lays out,
    // with the reason in errorText(). The last loaded document stays until the next load; the one before is let go
    // (and its worker ended) before the next is read.
    bool loadFile(const QString& fileName);
    bool loadData(const QByteArray& data);
    // Why the last load, or a layout since (at another width), failed; empty when the document is shown.
    QString errorText() const;
    std::shared_ptr<LaidOutDocument> document() const { return m_document; }

    double layoutHeight() override;
    double breakBefore(double from, double limit) const override;
    report::Primitive slice(const QRectF& target, double from, double to) const override;
    // The preview closed: the document's worker ends until the document is drawn again.
    void previewClosed() override;

    // Bench and test seam: documents read and laid out in this process, as the worker does it, without the bounds a
    // worker process has (only the estimate refuses): to compare the two and time them side by side.
    static void setInProcess(bool inProcess);
    static bool inProcess();

private:
    bool load(int input, const QByteArray* data);

    std::shared_ptr<LaidOutDocument> m_document;
    QString m_error;
    double m_pageHeight;
};

} // namespace richdoc
