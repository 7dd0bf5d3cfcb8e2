#pragma once
// A stored document shows its own embedded pictures and loads nothing else: no local file, no address on the
// network. The pictures of an RTF document are part of it; an HTML page may carry its own as data addresses
// (data:image/png;base64,...). A picture named by anything else (a file name, an address) is shown as a marked empty
// frame at its place, and background pictures are left out. Qt's text layout loads a picture from a file by its name
// when the document has none of that name: every name is therefore given a picture before the layout.

#include <QImage>

class QTextDocument;

namespace richdoc {

struct Extent;

// The marked empty frame that stands for a picture the document does not hold.
QImage missingPicture();

// Gives every picture the document names one of its own: the embedded picture, or the marked frame. Decoded data
// pictures are counted into extent; answers how many names got the frame.
int keepPicturesOwn(QTextDocument& doc, Extent& extent);

} // namespace richdoc
