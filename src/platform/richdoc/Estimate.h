#pragma once
// The print form's bounds on one document and the quick first refusal: what a document holds is counted while it
// is read, and the memory and time its layout would take are estimated from the counts, so that a document that
// clearly passes the bounds is refused at once. The bounds themselves hold in the worker process that reads and
// lays the document out (DocumentWorker.h): the system limits its memory and the program ends it at the time bound.

#include <QString>
#include <QtGlobal>

namespace richdoc {

// Files larger than this are refused.
constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

// The print form's bounds for reading and laying out one document: the memory the work may take, and the time on an
// ordinary office computer.
constexpr qint64 MaxLayoutBytes = 400LL * 1024 * 1024;
constexpr qint64 MaxLayoutMilliseconds = 20000;
// The most pages a document may print: as many as the training-history report has for 200,000 results.
constexpr int MaxPages = 20000;

// HTML's own bounds on the cells a table cell spans.
constexpr int MaxColumnSpan = 1000;
constexpr int MaxRowSpan = 65534;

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

// The bounds in force.
struct Limits
{
    qint64 bytes = MaxLayoutBytes; // memory the worker may take beyond what it holds when it starts
    qint64 milliseconds = MaxLayoutMilliseconds; // from the start of the reading to the end of the layout
    bool estimate = true; // refuse at once by the estimate made from the counts
};
Limits limits();
// Test seam: other bounds (smaller, to try them quickly), or no estimate at all.
void setLimits(const Limits& limits);

// The reasons a document is refused, as the user reads them after "Error Loading document".
QString tooLong(qint64 fileSize);
QString tooSlow(qint64 milliseconds);
QString tooBig(qint64 bytes);
QString tooManyPages(qint64 pages);

// A number as the messages write it (1,234).
QString number(qint64 n);

} // namespace richdoc
