#pragma once
// A stored document laid out at the width of its band, as the report cuts it into pages: its height, where it
// breaks between lines, and the drawing and text of each slice. The print forms use the one a worker process lays
// out (WorkerDocument.h); the same work done in the program's own process (Document.h) is what the worker runs,
// and what tests and the bench compare it with.

#include "platform/report/Page.h"
#include "platform/richdoc/Estimate.h"

#include <QString>

namespace richdoc {

class LaidOutDocument : public report::SliceSource
{
public:
    // Lays the document out at the width, when it is not laid out at that width already, and answers its height.
    // A layout that passes the bounds leaves an empty document: failed() answers true and error() says why.
    virtual double layout(double width) = 0;
    virtual double height() const = 0;
    // Where the slice starting at from ends: the first page break in (from, limit], else limit when the rest of
    // the document fits, else the lowest line boundary in (from, limit] (limit when a line crosses every one).
    virtual double breakBefore(double from, double limit) const = 0;
    // The text of the lines whose middle lies in [from, to), one line of text per line.
    virtual QString textBetween(double from, double to) const = 0;

    virtual bool failed() const = 0;
    virtual QString error() const = 0;
    // What the document holds, as its reading counted it.
    virtual const Extent& extent() const = 0;
    // The document is not shown for now (its preview was closed): what it holds to draw itself may be let go, to be
    // made again when it is laid out or drawn next.
    virtual void setIdle() { }

    QString sliceText(double from, double to) const override { return textBetween(from, to); }
};

} // namespace richdoc
