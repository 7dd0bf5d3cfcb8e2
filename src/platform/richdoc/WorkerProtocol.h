#pragma once
// What the program and the document worker say to each other. The worker (the program vask-docworker, built beside
// the program) is started before its document is chosen and waits; it then reads one stored document from the file
// the program hands it (its descriptor, sent through the socket named by --document-socket), lays it out and draws the
// slices the program asks for, until the program closes its input. Both sides write frames on the worker's input and
// output: a kind and the length of what follows, then that many bytes (QDataStream).
//
//   program -> worker                        worker -> program
//   Open: bounds, width, page height         Bounded: its address-space limit, Progress (any number), then
//                                            LaidOut (the lines, and the first page's slice) or Refused
//   Layout: width, page height               LaidOut or Refused
//   Slice: from, to                          Slice: the slice's lines of text and its drawing (QPicture data)
//
// A page is shown, printed or read whole: its slice's text and drawing come together, and the first page's come with
// the lines (cut as a page of the height given would cut it), so that the first page is shown without asking again.
//
// A worker that runs out of memory ends with ExitOutOfMemory; one that passes its time is killed by the program.

#include "platform/richdoc/Estimate.h"
#include "platform/richdoc/Slicing.h"

#include <QByteArray>
#include <QString>

namespace richdoc::worker {

enum class Kind : quint32 {
    Open = 1,
    Layout = 2,
    Slice = 3,
    Progress = 101,
    Refused = 102,
    LaidOut = 103,
    SliceDrawn = 104,
    Bounded = 105,
};

struct Frame
{
    Kind kind = Kind::Open;
    QByteArray payload;
};

// The largest frame either side accepts: a damaged length ends the conversation rather than taking memory.
constexpr quint32 MaxFrame = 256u * 1024 * 1024;

QByteArray frame(Kind kind, const QByteArray& payload);
// Takes the first whole frame off the front of the buffer; false while it is not whole. A frame too long to be
// one sets damaged.
bool takeFrame(QByteArray& buffer, Frame& out, bool& damaged);

// The worker's exit codes.
constexpr int ExitDone = 0; // its input was closed
constexpr int ExitOutOfMemory = 3; // the memory the system allows it ran out
constexpr int ExitBadInput = 4; // the program's frames or the document's file could not be read

struct OpenRequest
{
    Limits limits;
    double width = 0;
    double pageHeight = 0;
};

// One slice of the document, drawn.
struct Slice
{
    double from = 0, to = 0;
    QString text;
    QByteArray picture; // QPicture data
};

struct LaidOut
{
    double width = 0;
    Extent extent;
    int missingPictures = 0;
    LineMap lines;
    Slice first; // the first page's slice (empty when the document is)
};

QByteArray encode(const OpenRequest& request);
bool decode(const QByteArray& payload, OpenRequest& request);
QByteArray encode(const LaidOut& laidOut);
bool decode(const QByteArray& payload, LaidOut& laidOut);
QByteArray encode(const Slice& slice);
bool decode(const QByteArray& payload, Slice& slice);
// A layout request (width and page height) and a slice request (from and to) are two numbers.
QByteArray encodePair(double a, double b);
bool decodePair(const QByteArray& payload, double& a, double& b);
QByteArray encodeText(const QString& text);
bool decodeText(const QByteArray& payload, QString& text);

// The worker's own main: serves one document until its input closes.
int runWorker(int argc, char** argv);

} // namespace richdoc::worker
