/*
 * Clamps the geometric lengths in a QTextDocument's formats to bounds derived from the page size,
 * and shrinks pictures that are larger than the page. roomOf turns the page into a Room of limits,
 * and clampFormat applies them to one format through a Clamp. Each Clamp method touches a property
 * only when the format holds it and records whether anything was rewritten. keepToPage first
 * probes the document's shared format list cheaply, and only then walks frames, table cells,
 * blocks, lists and character runs, writing changed formats back through frames, cells, lists and
 * cursors. fitPictures works on its own: it works out each image's shown size from its format and
 * its image resource, and shrinks any that exceed the page less a 12-pixel allowance.
 */
#include "platform/richdoc/PageGeometry.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextImageFormat>
#include <QImage>
#include <QUrl>
#include <QTextLength>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

namespace richdoc {

namespace {

// What one length may be on the page: a quarter of the page's height for a margin or padding above or below a
// block, a quarter of its width for one beside it, a sixteenth of the width for a border or the space between cells.
struct Room
{
    // font is a pixel size; both is the smaller of vertical and horizontal, for lengths applied on
    // every side at once.
    double vertical, horizontal, both, border, font, letter, word, width, height, indentWidth;
    int levels; // indent steps
};

Room roomOf(const PageArea& page, double indentWidth)
{
    Room r;
    // The page is floored at 16 so an empty or zero PageArea still gives positive bounds: a 0×0
    // page yields vertical and horizontal 4 and border 1.
    r.width = std::max(page.width, 16.0);
    r.height = std::max(page.height, 16.0);
    r.vertical = r.height / 4;
    r.horizontal = r.width / 4;
    r.both = std::min(r.vertical, r.horizontal);
    r.border = r.width / 16;
    r.font = r.height / 4; // pixels: a line of text keeps to a quarter of the page
    r.letter = r.width / 16;
    r.word = r.width / 8;
    // indentWidth is floored at 1 so the division below cannot be by zero; levels is how many
    // indent steps fit in a quarter of the width, e.g. width 800 and indentWidth 40 give
    // horizontal 200 and levels 5.
    r.indentWidth = std::max(indentWidth, 1.0);
    r.levels = int(r.horizontal / r.indentWidth);
    return r;
}

class Clamp
{
public:
    explicit Clamp(QTextFormat& format)
        : m_f(format)
    {
    }
    bool changed() const { return m_changed; }

    // A non-numeric value is left alone; NaN or infinity becomes 0 pulled into range. The property
    // is written only when the value actually differs, so changed() reports real modifications
    // only.
    void real(int id, double low, double high)
    {
        if (!m_f.hasProperty(id))
            return;
        bool ok = false;
        const double v = m_f.property(id).toDouble(&ok);
        if (!ok)
            return;
        const double c = std::isfinite(v) ? std::clamp(v, low, high) : std::clamp(0.0, low, high);
        if (c != v) {
            m_f.setProperty(id, c);
            m_changed = true;
        }
    }
    // A non-finite value becomes low. Because the clamped int is compared as a double, an in-range
    // fractional value such as 2.5 is truncated to 2 and counts as a change.
    void integer(int id, int low, int high)
    {
        if (!m_f.hasProperty(id))
            return;
        const double v = m_f.property(id).toDouble();
        const int c = std::isfinite(v) ? int(std::clamp(v, double(low), double(high))) : low;
        if (double(c) != v) {
            m_f.setProperty(id, c);
            m_changed = true;
        }
    }
    // Only fixed lengths are checked; percentage and variable lengths pass untouched. The negated
    // test also catches NaN, since every comparison with NaN is false. Too large or +infinity
    // becomes max; negative, -infinity or NaN becomes 0.
    void length(int id, double max)
    {
        if (!m_f.hasProperty(id))
            return;
        const QTextLength l = m_f.lengthProperty(id);
        if (l.type() == QTextLength::FixedLength && !(l.rawValue() <= max && l.rawValue() >= 0)) {
            m_f.setProperty(id, QTextLength(QTextLength::FixedLength, std::isfinite(l.rawValue()) && l.rawValue() > 0 ? max : 0));
            m_changed = true;
        }
    }
    // Column widths: fixed ones that together pass their share of the page (the page in the share of the columns
    // they are) are shrunk in proportion to fit it, leaving the other columns their room.
    void lengths(int id, double width)
    {
        if (!m_f.hasProperty(id))
            return;
        QList<QTextLength> all = m_f.lengthVectorProperty(id);
        double fixed = 0;
        int fixedColumns = 0;
        bool bad = false;
        for (const QTextLength& l : all)
            if (l.type() == QTextLength::FixedLength) {
                ++fixedColumns;
                if (!std::isfinite(l.rawValue()) || l.rawValue() < 0)
                    bad = true;
                else
                    fixed += l.rawValue();
            }
        // Example: width 800 with 4 columns, 2 of them fixed at 300 each, gives max 400. The fixed
        // total of 600 gives scale 2/3, so each becomes 200. An empty list gives max = width and
        // fixed 0, so it returns unchanged.
        const double max = all.isEmpty() ? width : width * fixedColumns / all.size();
        if (!bad && fixed <= max)
            return;
        // When only invalid entries triggered the rewrite, scale stays 1 and just those entries
        // are zeroed.
        const double scale = fixed > max ? max / fixed : 1;
        for (QTextLength& l : all)
            if (l.type() == QTextLength::FixedLength)
                l = QTextLength(QTextLength::FixedLength,
                                std::isfinite(l.rawValue()) && l.rawValue() > 0 ? l.rawValue() * scale : 0);
        m_f.setProperty(id, all);
        m_changed = true;
    }
    // A picture larger than the page is shrunk to it, keeping its shape.
    void picture(double maxWidth, double maxHeight)
    {
        const bool hasWidth = m_f.hasProperty(QTextFormat::ImageWidth);
        const bool hasHeight = m_f.hasProperty(QTextFormat::ImageHeight);
        if (!hasWidth && !hasHeight)
            return;
        double w = m_f.property(QTextFormat::ImageWidth).toDouble();
        double h = m_f.property(QTextFormat::ImageHeight).toDouble();
        bool bad = false;
        // Negative or non-finite sizes become 0 and force a write. The height is checked against
        // the width-scaled height so both bounds hold: 1600×400 on an 800×600 limit gives scale
        // 0.5, i.e. 800×200. Only sizes the format already had are written back, so a missing one
        // stays missing.
        for (double* v : {&w, &h})
            if (!std::isfinite(*v) || *v < 0) {
                *v = 0;
                bad = true;
            }
        double scale = 1;
        if (w > maxWidth)
            scale = maxWidth / w;
        if (h * scale > maxHeight)
            scale = maxHeight / h;
        if (scale < 1 || bad) {
            if (hasWidth)
                m_f.setProperty(QTextFormat::ImageWidth, w * scale);
            if (hasHeight)
                m_f.setProperty(QTextFormat::ImageHeight, h * scale);
            m_changed = true;
        }
    }

private:
    QTextFormat& m_f;
    bool m_changed = false;
};

// Clamps every length the format holds, whatever its kind; true when it changed one.
bool clampFormat(QTextFormat& f, const Room& r)
{
    Clamp c(f);
    // Blocks.
    c.real(QTextFormat::BlockTopMargin, 0, r.vertical);
    c.real(QTextFormat::BlockBottomMargin, 0, r.vertical);
    c.real(QTextFormat::BlockLeftMargin, 0, r.horizontal);
    c.real(QTextFormat::BlockRightMargin, 0, r.horizontal);
    c.integer(QTextFormat::BlockIndent, 0, r.levels);
    // A first line may start left of the others (a hanging indent), never left of the page.
    const double left = f.doubleProperty(QTextFormat::BlockLeftMargin) + f.intProperty(QTextFormat::BlockIndent) * r.indentWidth;
    c.real(QTextFormat::TextIndent, -std::min(left, r.horizontal), r.horizontal);
    // The line height means different things per type: proportional is a percentage capped at 400,
    // line distance may be negative, and the other types are capped at a quarter of the page
    // height.
    if (f.hasProperty(QTextFormat::LineHeight)) {
        switch (f.intProperty(QTextFormat::LineHeightType)) {
        case QTextBlockFormat::ProportionalHeight:
            c.real(QTextFormat::LineHeight, 0, 400);
            break;
        case QTextBlockFormat::LineDistanceHeight:
            c.real(QTextFormat::LineHeight, -r.vertical, r.vertical);
            break;
        default:
            c.real(QTextFormat::LineHeight, 0, r.vertical);
        }
    }
    // Lists.
    c.integer(QTextFormat::ListIndent, 0, r.levels);
    // Characters.
    c.integer(QTextFormat::FontPixelSize, 0, int(r.font));
    // The point cap is the pixel cap at 96 dpi: a page 1000 high gives 250 px, which is 187.5 pt.
    c.real(QTextFormat::FontPointSize, 0, r.font * 72 / 96);
    // Absolute letter spacing is in pixels, bounded by a sixteenth of the width either way; any
    // other type is a percentage from 0 to 400.
    if (f.intProperty(QTextFormat::FontLetterSpacingType) == QFont::AbsoluteSpacing)
        c.real(QTextFormat::FontLetterSpacing, -r.letter, r.letter);
    else
        c.real(QTextFormat::FontLetterSpacing, 0, 400);
    c.real(QTextFormat::FontWordSpacing, -r.word, r.word);
    c.integer(QTextFormat::FontStretch, 0, 400);
    // Frames and tables.
    c.real(QTextFormat::FrameBorder, 0, r.border);
    c.real(QTextFormat::FrameMargin, 0, r.both);
    c.real(QTextFormat::FramePadding, 0, r.both);
    c.real(QTextFormat::FrameTopMargin, 0, r.vertical);
    c.real(QTextFormat::FrameBottomMargin, 0, r.vertical);
    c.real(QTextFormat::FrameLeftMargin, 0, r.horizontal);
    c.real(QTextFormat::FrameRightMargin, 0, r.horizontal);
    c.length(QTextFormat::FrameWidth, r.width);
    c.length(QTextFormat::FrameHeight, r.height);
    c.real(QTextFormat::TableCellSpacing, 0, r.border);
    c.real(QTextFormat::TableCellPadding, 0, r.both);
    c.lengths(QTextFormat::TableColumnWidthConstraints, r.width);
    // Table cells.
    c.real(QTextFormat::TableCellTopPadding, 0, r.vertical);
    c.real(QTextFormat::TableCellBottomPadding, 0, r.vertical);
    c.real(QTextFormat::TableCellLeftPadding, 0, r.horizontal);
    c.real(QTextFormat::TableCellRightPadding, 0, r.horizontal);
    c.real(QTextFormat::TableCellTopBorder, 0, r.border);
    c.real(QTextFormat::TableCellBottomBorder, 0, r.border);
    c.real(QTextFormat::TableCellLeftBorder, 0, r.border);
    c.real(QTextFormat::TableCellRightBorder, 0, r.border);
    // Pictures.
    c.picture(r.width, r.height);
    return c.changed();
}

// changed counts every format fix rewrote. fix is a template so it takes concrete format types
// such as QTextFrameFormat, which bind to clampFormat's QTextFormat& and can then be set back.
struct Walk
{
    const Room& room;
    int changed = 0;

    template <typename F> bool fix(F& format)
    {
        if (!clampFormat(format, room))
            return false;
        ++changed;
        return true;
    }

    void frames(QTextFrame* frame)
    {
        // The root frame is passed in too, so the document's own frame format gets clamped.
        QTextFrameFormat format = frame->frameFormat();
        if (fix(format))
            frame->setFrameFormat(format);
        if (auto* table = qobject_cast<QTextTable*>(frame)) {
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    QTextTableCell cell = table->cellAt(r, c);
                    // cellAt gives the spanning cell for every position it covers, so this skip
                    // fixes each cell only once.
                    if (cell.row() != r || cell.column() != c)
                        continue; // a place another cell spans
                    // A cell's paddings and borders live in its char format, which clampFormat
                    // bounds with the table-cell rules.
                    QTextCharFormat cellFormat = cell.format();
                    if (fix(cellFormat))
                        cell.setFormat(cellFormat);
                }
        }
        // Recursion follows the frame nesting, one call per level.
        for (QTextFrame* child : frame->childFrames())
            frames(child);
    }

    void blocks(QTextDocument& doc)
    {
        // Many blocks share one list; the set lets each list be fixed once.
        std::set<QTextList*> lists;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            QTextCursor cursor(block);
            // The block format, the block's char format and each fragment's format are separate
            // formats, so each is clamped and written back on its own.
            QTextBlockFormat blockFormat = block.blockFormat();
            if (fix(blockFormat))
                cursor.setBlockFormat(blockFormat);
            QTextCharFormat blockChars = block.charFormat();
            if (fix(blockChars))
                cursor.setBlockCharFormat(blockChars);
            if (QTextList* list = block.textList(); list && lists.insert(list).second) {
                QTextListFormat listFormat = list->format();
                if (fix(listFormat))
                    list->setFormat(listFormat);
            }
            // The runs are changed once they are all known: a change merges and splits them.
            struct Run
            {
                int position, length;
                QTextCharFormat format;
            };
            std::vector<Run> runs;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextCharFormat format = fragment.charFormat();
                if (fix(format))
                    runs.push_back({fragment.position(), fragment.length(), format});
            }
            for (const Run& run : runs) {
                // The cursor selects exactly the recorded run. Applying a char format changes no
                // text, so positions recorded earlier still hold.
                cursor.setPosition(run.position);
                cursor.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
                cursor.setCharFormat(run.format);
            }
        }
    }
};

} // namespace

// Scanning allFormats first returns early when the document has no image format at all.
void fitPictures(QTextDocument& doc, const PageArea& page)
{
    bool any = false;
    for (const QTextFormat& format : doc.allFormats())
        any = any || format.isImageFormat();
    if (!any)
        return;
    // The limits stay 12 pixels inside the page, floored at 16.
    const double maxWidth = std::max(16.0, page.width - 12);
    const double maxHeight = std::max(16.0, page.height - 12);
    struct Picture
    {
        int position, length;
        QTextImageFormat format;
    };
    std::vector<Picture> changed;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextImageFormat image = fragment.charFormat().toImageFormat();
            if (!image.isValid())
                continue;
            // A size the format leaves out is the picture's own, or follows its shape from the size given.
            const QSizeF own = doc.resource(QTextDocument::ImageResource, QUrl(image.name())).value<QImage>().size();
            double w = image.width() > 0 ? image.width() : 0;
            double h = image.height() > 0 ? image.height() : 0;
            if (w <= 0 && h <= 0) {
                w = own.width();
                h = own.height();
            } else if (w <= 0) {
                w = own.height() > 0 ? h * own.width() / own.height() : h;
            } else if (h <= 0) {
                h = own.width() > 0 ? w * own.height() / own.width() : w;
            }
            double scale = 1;
            if (w > maxWidth)
                scale = maxWidth / w;
            if (h * scale > maxHeight)
                scale = maxHeight / h;
            // Only pictures that must shrink are rewritten. Both width and height are set so the
            // scaled size is fully explicit.
            if (scale >= 1)
                continue;
            image.setWidth(w * scale);
            image.setHeight(h * scale);
            changed.push_back({fragment.position(), fragment.length(), image});
        }
    }
    // Writes are deferred until the scan ends, as in Walk::blocks, so the fragment iteration is
    // not disturbed.
    QTextCursor cursor(&doc);
    for (const Picture& p : changed) {
        cursor.setPosition(p.position);
        cursor.setPosition(p.position + p.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(p.format);
    }
}

int keepToPage(QTextDocument& doc, const PageArea& page)
{
    // indentWidth is the document's own, so indent levels are converted to pixels as its layout
    // would.
    const Room room = roomOf(page, doc.indentWidth());
    // The formats a document uses are few, however long it is: the document is gone through only when one of them
    // passes the page.
    bool any = false;
    // Each format is a copy, so this probe changes nothing in the document; it stops at the first
    // format that would change.
    for (QTextFormat format : doc.allFormats())
        if (clampFormat(format, room)) {
            any = true;
            break;
        }
    if (!any)
        return 0;
    // Frames and cells are walked before blocks. The count is per place a format is used, so one
    // shared format fixed in many blocks counts many times.
    Walk walk {room};
    walk.frames(doc.rootFrame());
    walk.blocks(doc);
    return walk.changed;
}

} // namespace richdoc
