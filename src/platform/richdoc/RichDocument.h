#pragma once
// The rich document printed in the detail band of the print forms. It loads RTF (read by our own reader), HTML
// and plain text, recognised by their content, lays the document out at a width and hands the report slices of
// it that break between lines. A document is shown whole or refused with the reason: content of any other kind,
// and a document larger than the print form can lay out within its bounds of memory and time, fail to load, and
// what a document holds is counted before it is laid out, so that such a refusal comes at once.

#include "platform/report/Page.h"
#include "platform/report/Report.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;

namespace richdoc {

enum class Format { Unknown, Rtf, Html, PlainText };

// What the bytes hold, judged by their content alone.
Format detect(const QByteArray& data);

// Files larger than this are refused.
constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

// What a document holds, counted before it is laid out.
struct Extent
{
    qint64 paragraphs = 0; // paragraphs and lines, those of table cells included
    qint64 cells = 0; // table cells
    qint64 collapsedCells = 0; // of those, the cells of tables whose borders collapse, which take longer
    qint64 gridCells = 0; // the rows of each table times its columns: the places of its grid, spanned or not
    qint64 nodes = 0; // HTML: the elements and the runs of text between them, each held while the page is read
    qint64 characters = 0;
    qint64 longestParagraph = 0; // characters; a paragraph is laid out at once
    qint64 pictures = 0;
    qint64 picturePixels = 0;

    // The memory and the time that laying the document out takes, estimated from the counts.
    qint64 estimatedBytes() const;
    qint64 estimatedMilliseconds() const;
    bool fits() const;
    // Empty when the document can be laid out within the print form's bounds; else the reason it cannot.
    QString refusal() const;
};

// The print form's bounds for reading and laying out one document: the memory the program may take for it, and
// the time on an ordinary office computer.
constexpr qint64 MaxLayoutBytes = 400LL * 1024 * 1024;
constexpr qint64 MaxLayoutMilliseconds = 20000;

// The bounds in force. The estimate refuses at once what would clearly pass them; the bounds themselves are watched
// while a document is read and laid out, between the steps of the layout and between the lines it lays out, so that
// a document whose cost the counts do not see is stopped within moments of passing them.
struct Limits
{
    qint64 bytes = MaxLayoutBytes; // memory the program gains from the start of the reading
    qint64 milliseconds = MaxLayoutMilliseconds; // from the start of the reading to the end of the layout
    bool estimate = true; // refuse at once by the estimate made from the counts
};
Limits limits();
// Test seam: other bounds (smaller, to try the watch quickly), or no estimate at all.
void setLimits(const Limits& limits);

// HTML's own bounds on the cells a table cell spans.
constexpr int MaxColumnSpan = 1000;
constexpr int MaxRowSpan = 65534;

class Document final : public report::SliceSource
{
public:
    Document();
    ~Document() override;

    // Reads the bytes; false (and an empty document, with the reason in error()) when they are none of the known
    // formats, cannot be read or hold more than the print form lays out.
    bool load(const QByteArray& data);
    QString error() const { return m_error; }
    Format format() const { return m_format; }
    const Extent& extent() const { return m_extent; }
    QTextDocument* textDocument() const { return m_doc.get(); }

    // Lays the document out at the width (96-dpi pixels) and answers its height. A layout that passes the bounds is
    // stopped: the document is emptied, failed() answers true and error() says why.
    double layout(double width);
    bool failed() const { return m_failed; }
    double height() const { return m_height; }
    // Where the slice starting at from ends: the first page break in (from, limit], else limit when the rest of
    // the document fits, else the lowest line boundary in (from, limit] (limit when a line crosses every one).
    double breakBefore(double from, double limit) const;
    // The text of the lines whose middle lies in [from, to), one line of text per line.
    QString textBetween(double from, double to) const;

    void paintSlice(QPainter& painter, double from, double to) const override;
    QString sliceText(double from, double to) const override { return textBetween(from, to); }

private:
    struct Line
    {
        double top = 0, bottom = 0;
        int position = 0; // in the document
        int length = 0;
    };
    bool fail(const QString& reason);
    // Lays the document out in steps, watching the bounds; false (with the reason) when it passed them.
    bool layOutWatched(double width);
    void collectLines();
    // Index of the first line whose bottom, or that of a line above it, lies beyond y.
    size_t firstReaching(double y) const;

    std::unique_ptr<QTextDocument> m_doc;
    Format m_format = Format::Unknown;
    QString m_error;
    Extent m_extent;
    bool m_failed = false;
    // The time and memory the reading took, counted against the bounds by the first layout.
    qint64 m_loadMilliseconds = 0;
    qint64 m_loadBytes = 0;
    double m_width = 0;
    double m_height = 0;
    std::vector<Line> m_lines; // sorted by top
    std::vector<double> m_reach; // m_reach[i]: the lowest bottom of lines 0 to i
    std::vector<double> m_pageBreaks; // tops of blocks that start a new page, ascending
};

// Builds the document from RTF, counting what it holds into extent; false (with the reason in error) when the
// bytes are not RTF that can be read or hold more than the print form lays out.
bool readRtf(const QByteArray& data, QTextDocument& doc, Extent& extent, QString& error);

// The report item of the detail band that prints a rich document across pages.
class RichView final : public report::FlowItem
{
public:
    RichView(const QString& name, const QRectF& geometry);

    // Loads the file; false when it cannot be read, holds no known format or more than the print form lays out,
    // with the reason in errorText(). The last loaded document stays until the next load.
    bool loadFile(const QString& fileName);
    bool loadData(const QByteArray& data);
    QString errorText() const { return m_error; }
    std::shared_ptr<Document> document() const { return m_document; }

    double layoutHeight() override;
    double breakBefore(double from, double limit) const override;
    report::Primitive slice(const QRectF& target, double from, double to) const override;

private:
    std::shared_ptr<Document> m_document;
    QString m_error;
};

} // namespace richdoc
