#pragma once
// Keeps a document's geometry to its page before it is laid out. Lengths a stored document may give any value
// (margins, padding, indents, borders, line heights, letter and word spacing, font sizes, the sizes of frames,
// columns and pictures) are clamped to what a page can show, so that no block is taller than a page by its
// geometry alone and no text is pushed off the page by a margin: Qt's layout takes minutes over such lengths, or
// places the text where no page shows it.

class QTextDocument;

namespace richdoc {

// The page a document is laid out on: the width of its text and the height one page gives it (96-dpi pixels).
struct PageArea
{
    double width = 0;
    double height = 0;
};

// Clamps the lengths of every block, character run, list, frame, table, table cell and picture of the document to
// the page; answers how many formats it changed.
int keepToPage(QTextDocument& doc, const PageArea& page);
// Shrinks the pictures wider or taller than the page to fit it, keeping their shape; a picture without a size of
// its own takes that of its image. Run once the document's pictures are known (OwnPictures.h).
void fitPictures(QTextDocument& doc, const PageArea& page);

} // namespace richdoc
