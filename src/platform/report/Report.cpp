/*
 * Turns bands of items into laid-out pages. prepare() resets the page store and context, runs
 * beforePrint, then places the first Detail band once for every record needData reports, or once
 * when there is no needData. Pages open lazily: startPage emits the page header, and finishPage
 * emits the footer and appends the page to the packed store. Each item writes its Primitives
 * through emitTo at its band's origin, and labels with a room may shrink their font to fit. A
 * flowing item is cut into slices across pages. preview() and print() both call prepare() first.
 */
#include "platform/report/Report.h"

#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/dates/Regional.h"
#include "platform/report/Preview.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Form.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace report {

// ---- items -----------------------------------------------------------------------------------------------------

Item::Item(const QString& name, const QRectF& geometry)
    : name(name)
    , geometry(geometry)
{
}

Item::~Item() = default;

Label::Label(const QString& name, const QRectF& geometry, const QString& caption, const QFont& font)
    : Item(name, geometry)
    , caption(caption)
    , font(font)
{
}

// The base label ignores the context and returns its caption; SystemData overrides this to add
// dates and page numbers.
QString Label::text(const Context&) const
{
    return caption;
}

namespace {

// Number of lines the text takes when broken at width.
int wrappedLines(const QString& text, const QFont& font, double width)
{
    // Each newline-separated paragraph counts as at least one line, so "a\n\nb" counts three.
    // Wrapping here may split inside a word, unlike breakLines.
    int lines = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Caps the loop for one paragraph at 1001 lines, so a tiny width cannot make it run on
            // without end.
            if (++count > 1000)
                break;
        }
        layout.endLayout();
        lines += std::max(1, count);
    }
    return lines;
}

struct LineSpan
{
    // start is an offset into the whole text, including the newlines of earlier paragraphs.
    qsizetype start, length;
};

// Where the text breaks into lines at width, between words only: a word wider than width keeps a line of its own
// and makes widest exceed width.
std::vector<LineSpan> breakLines(const QString& text, const QFont& font, double width, double& widest)
{
    std::vector<LineSpan> lines;
    widest = 0;
    qsizetype offset = 0;
    for (const QString& paragraph : text.split(u'\n')) {
        QTextLayout layout(paragraph, font, measureDevice());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        bool any = false;
        // The 1000-line cap counts lines of the whole text, not of one paragraph.
        for (QTextLine line = layout.createLine(); line.isValid() && lines.size() < 1000; line = layout.createLine()) {
            line.setLineWidth(width);
            lines.push_back({offset + line.textStart(), line.textLength()});
            widest = std::max(widest, line.naturalTextWidth());
            any = true;
        }
        layout.endLayout();
        // An empty paragraph still gets a zero-length line, so blank lines keep their place.
        if (!any)
            lines.push_back({offset, 0});
        // The +1 steps over the newline that split() removed. For "ab\ncd", the second paragraph
        // starts at 3.
        offset += paragraph.size() + 1;
    }
    return lines;
}

struct Fitted
{
    QFont font;
    QString text;
    QSizeF size;
    double drop = 0; // how far a smaller font moves down to keep the first line on its baseline
};

// The largest font size, from the font's own down to minPixelSize, at which the text fits room, broken between
// words; where even the smallest does not do, the lines that fit, the last one cut with an ellipsis.
Fitted fitText(const QString& text, QFont font, const QSizeF& room, int minPixelSize)
{
    // A font given in points is converted at 96 dpi, so 9 points becomes 12 pixels.
    const int full = font.pixelSize() > 0 ? font.pixelSize() : int(std::lround(font.pointSizeF() * 96.0 / 72.0));
    // A minPixelSize of zero or less turns shrinking off, and a minimum above the full size is
    // treated as the full size.
    const int smallest = minPixelSize > 0 ? std::min(full, minPixelSize) : full;
    QFont fullFont = font;
    fullFont.setPixelSize(full);
    const double fullAscent = QFontMetricsF(fullFont, measureDevice()).ascent();
    // n lines take n-1 line spacings plus one full font height.
    const auto linesHeight = [](const QFontMetricsF& m, qsizetype n) { return (n - 1) * m.lineSpacing() + m.height(); };
    const auto fitted = [&](const QFontMetricsF& m, const QString& shown, double width, qsizetype lines) {
        const double height = linesHeight(m, lines);
        // The drop is the ascent lost by the smaller font, but no more than the room left below
        // the text. Example: ascents 11 and 9, room 20, text 15 high gives min(2, 5) = 2.
        const double drop = std::max(0.0, std::min(fullAscent - m.ascent(), room.height() - height));
        // font is captured by reference, so the result carries whatever pixel size was set on it
        // last.
        return Fitted {font, shown, QSizeF(width, height), drop};
    };
    // Counts the lines that fit in room: 1 + floor((room - height) / spacing), and at least 1.
    // Room 40, height 14 and spacing 15 give 1 + floor(1.73) = 2. The 0.001 keeps an exact fit
    // from being lost to rounding.
    const auto maxLines = [&](const QFontMetricsF& m) {
        return std::max<qsizetype>(1,
                                   1 + qsizetype(std::floor((room.height() - m.height()) / m.lineSpacing() + 0.001)));
    };
    // Word-wrapped lines keep the spaces at which they broke, so trailing spaces are removed here.
    const auto joined = [&](const std::vector<LineSpan>& lines) {
        QStringList out;
        for (const LineSpan& l : lines) {
            QString line = text.mid(l.start, l.length);
            while (line.endsWith(u' '))
                line.chop(1);
            out << line;
        }
        return out;
    };
    font.setPixelSize(full);
    // A single line is tried at full size without breaking it; that avoids a QTextLayout for each
    // value.
    if (!text.contains(u'\n')) {
        // Most values fit as they stand; a report of many lines asks this for every one of them.
        const QFontMetricsF m(font, measureDevice());
        const double width = m.horizontalAdvance(text);
        if (width <= room.width())
            return fitted(m, text, width, 1);
    }
    // Tries each pixel size from full down to smallest; the first size whose lines fit both in
    // number and in width wins.
    for (int size = full; size >= smallest; --size) {
        font.setPixelSize(size);
        const QFontMetricsF m(font, measureDevice());
        double widest = 0;
        const std::vector<LineSpan> lines = breakLines(text, font, room.width(), widest);
        // widest above the room width means some single word is still too wide at this size.
        if (qsizetype(lines.size()) > maxLines(m) || widest > room.width())
            continue;
        // A text that fits as it stands is printed as it stands.
        const QString shown = lines.size() == 1 ? text : joined(lines).join(u'\n');
        return fitted(m, shown, widest, qsizetype(lines.size()));
    }
    // No size fits: the text is broken at the smallest size, only the lines that fit are kept, and
    // they are cut with ellipses.
    font.setPixelSize(smallest);
    const QFontMetricsF m(font, measureDevice());
    double widest = 0;
    std::vector<LineSpan> lines = breakLines(text, font, room.width(), widest);
    const qsizetype keep = std::min(qsizetype(lines.size()), maxLines(m));
    QStringList shown = joined(std::vector<LineSpan>(lines.begin(), lines.begin() + keep));
    if (qsizetype(lines.size()) > keep) {
        // The last line that fits takes the rest of the text, to be cut where the room ends.
        QString rest = text.mid(lines[size_t(keep - 1)].start);
        rest.replace(u'\n', u' ');
        shown.last() = rest;
    }
    double width = 0;
    for (QString& line : shown) {
        // Lines that already fit come back unchanged; a word wider than the room is cut here too.
        line = m.elidedText(line, Qt::ElideRight, room.width());
        width = std::max(width, m.horizontalAdvance(line));
    }
    return fitted(m, shown.join(u'\n'), width, keep);
}

} // namespace

// Works in one of three ways: with a room the text is fitted to it; with autoSize the rectangle is
// measured from the text; otherwise the geometry is used as it stands.
void Label::emitTo(Page& page, QPointF origin, double bandWidth, const Context& context) const
{
    if (!drawn())
        return;
    QString shown = text(context);
    // Empty text emits nothing, not even its background.
    if (shown.isEmpty())
        return;
    QFont shownFont = font;
    const QFontMetricsF metrics(font, measureDevice());
    QRectF rect = geometry;
    int flags = int(alignment) | Qt::AlignTop;
    if (!room.isEmpty()) {
        const Fitted fitted = fitText(shown, font, room, minPixelSize);
        shown = fitted.text;
        shownFont = fitted.font;
        // The text is rounded up plus one pixel, but never wider than the room. Right or centre
        // alignment then places it within the room, not within the geometry.
        const double width = std::min(room.width(), std::ceil(fitted.size.width()) + 1);
        rect.setTop(geometry.top() + fitted.drop);
        // The rectangle keeps at least the height of the fitted lines, even after the drop.
        rect.setHeight(std::max(geometry.height() - fitted.drop, fitted.size.height()));
        if (alignment & Qt::AlignRight)
            rect.setLeft(geometry.left() + room.width() - width);
        else if (alignment & Qt::AlignHCenter)
            rect.setLeft(geometry.left() + (room.width() - width) / 2);
        rect.setWidth(width);
        // Measured at 96 dpi; a printer's metrics may differ by a fraction, which must not cut a letter off.
        flags |= Qt::TextDontClip;
    } else if (autoSize) {
        double width = 0;
        for (const QString& line : shown.split(u'\n'))
            width = std::max(width, metrics.horizontalAdvance(line));
        width = std::ceil(width) + 1;
        // The text may reach the band's right edge, and the room is at least 1 pixel.
        const double room = std::max(1.0, bandWidth - geometry.left());
        if (wordWrap && width > room) {
            width = room;
            rect.setHeight(std::max(geometry.height(), wrappedLines(shown, font, width) * metrics.lineSpacing()));
        } else {
            // n newlines take n line spacings plus one font height.
            rect.setHeight(std::max(geometry.height(), shown.count(u'\n') * metrics.lineSpacing() + metrics.height()));
        }
        // Right alignment keeps the geometry's right edge fixed, and centre alignment keeps its
        // centre.
        if (alignment & Qt::AlignRight)
            rect.setLeft(geometry.right() - width);
        else if (alignment & Qt::AlignHCenter)
            rect.setLeft(geometry.center().x() - width / 2);
        rect.setWidth(width);
    }
    // Fitted text is already broken into lines, so Qt's own wrapping is asked for only when there
    // is no room.
    if (wordWrap && room.isEmpty())
        flags |= Qt::TextWordWrap;
    rect.translate(origin);
    // The background is pushed before the text so it lies beneath it, and it carries no item name.
    if (background.isValid()) {
        Primitive back;
        back.kind = Primitive::Kind::Rect;
        back.rect = rect;
        back.pen = QPen(Qt::NoPen);
        back.fill = background;
        page.items.push_back(back);
    }
    Primitive p;
    p.kind = Primitive::Kind::Text;
    p.name = name;
    p.rect = rect;
    p.text = shown;
    p.font = shownFont;
    p.flags = flags;
    p.color = color;
    page.items.push_back(p);
}

SystemData::SystemData(const QString& name, const QRectF& geometry, Data data, const QString& prefix, const QFont& font)
    : Label(name, geometry, prefix, font)
    , data(data)
{
}

// The caption is a prefix. context.printed is taken once in prepare(), so every page shows the
// same date and time.
QString SystemData::text(const Context& context) const
{
    switch (data) {
    case Data::Date:
        return caption + dates::Regional::formatDate(context.printed.date());
    case Data::Time:
        return caption + dates::Regional::formatTime(context.printed.time());
    case Data::DateTime:
        return caption + dates::Regional::formatDate(context.printed.date()) + QLatin1Char(' ')
            + dates::Regional::formatTime(context.printed.time());
    case Data::PageNumber:
        return caption + QString::number(context.pageNumber);
    }
    return caption;
}

Shape::Shape(const QString& name, const QRectF& geometry, Kind kind)
    : Item(name, geometry)
    , kind(kind)
{
}

void Shape::emitTo(Page& page, QPointF origin, double, const Context&) const
{
    // An enabled horizontal line is emitted even when drawn() is false; every other shape needs
    // drawn().
    if (!drawn() && !(enabled && kind == Kind::HorizontalLine))
        return;
    Primitive p;
    p.name = name;
    p.pen = QPen(Qt::black, penWidth);
    const QRectF r = geometry.translated(origin);
    switch (kind) {
    case Kind::Rectangle:
        p.kind = Primitive::Kind::Rect;
        p.rect = r;
        p.fill = fill;
        break;
    case Kind::HorizontalLine:
        p.kind = Primitive::Kind::Line;
        // A line runs through the middle of its geometry, so the geometry's height or width only
        // places it.
        p.line = QLineF(r.left(), r.center().y(), r.right(), r.center().y());
        break;
    case Kind::VerticalLine:
        p.kind = Primitive::Kind::Line;
        p.line = QLineF(r.center().x(), r.top(), r.center().x(), r.bottom());
        break;
    }
    page.items.push_back(p);
}

Picture::Picture(const QString& name, const QRectF& geometry)
    : Item(name, geometry)
{
}

void Picture::emitTo(Page& page, QPointF origin, double, const Context&) const
{
    // An item without an image emits nothing.
    if (!drawn() || image.isNull())
        return;
    Primitive p;
    p.kind = Primitive::Kind::Image;
    p.name = name;
    p.rect = geometry.translated(origin);
    p.image = image;
    page.items.push_back(p);
}

// ---- bands -----------------------------------------------------------------------------------------------------

Band::Band(BandType type, const QString& name, double width, double height)
    : type(type)
    , name(name)
    , size(width, height)
{
}

Band::~Band() = default;

// The band takes ownership; the returned pointer lives as long as the band does.
Item* Band::adopt(std::unique_ptr<Item> item)
{
    Item* raw = item.get();
    m_items.push_back(std::move(item));
    return raw;
}

// Returns the first enabled FlowItem in the order the items were adopted, or null when there is
// none.
FlowItem* Band::flowItem() const
{
    for (const auto& item : m_items)
        if (auto* flow = dynamic_cast<FlowItem*>(item.get()); flow && flow->enabled)
            return flow;
    return nullptr;
}

// ---- report ----------------------------------------------------------------------------------------------------

Report::Report(const QString& title)
    : title(title)
{
}

Report::~Report() = default;

Band* Report::addBand(BandType type, const QString& name, double width, double height)
{
    m_bands.push_back(std::make_unique<Band>(type, name, width, height));
    return m_bands.back().get();
}

// Returns the first band with that name, or null.
Band* Report::band(const QString& name) const
{
    for (const auto& b : m_bands)
        if (b->name == name)
            return b.get();
    return nullptr;
}

QSizeF Report::paperSize() const
{
    const QSizeF a4(mmToPx(A4WidthMm), mmToPx(A4HeightMm));
    // Portrait A4 is about 793.7 x 1122.5 pixels; landscape swaps the two.
    return orientation == QPageLayout::Portrait ? a4 : a4.transposed();
}

namespace {

// Only the first band of a type is ever used, whether it is a header, a footer or a detail band.
Band* firstOf(const std::vector<std::unique_ptr<Band>>& bands, BandType type)
{
    for (const auto& b : bands)
        if (b->type == type)
            return b.get();
    return nullptr;
}

} // namespace

double Report::bodyBottom() const
{
    // The footer's height is taken off even when its beforePrint later skips it, so the body ends
    // at the same place on every page.
    double bottom = paperSize().height() - mmToPx(marginBottomMm);
    if (const Band* footer = firstOf(m_bands, BandType::PageFooter))
        bottom -= footer->size.height();
    return bottom;
}

double Report::bodyHeight() const
{
    double top = mmToPx(marginTopMm);
    if (const Band* header = firstOf(m_bands, BandType::PageHeader))
        top += header->size.height();
    return bodyBottom() - top;
}

const std::vector<Page>& Report::pages() const
{
    // Each page is unpacked once and kept until the next prepare() or releasePages(), which also
    // ends the returned reference.
    if (!m_unpackedValid) {
        m_unpacked.clear();
        for (int i = 0; i < m_pages.size(); ++i)
            m_unpacked.push_back(m_pages.at(i));
        m_unpackedValid = true;
    }
    return m_unpacked;
}

void Report::releasePages()
{
    m_pages.clear();
    m_unpacked = {};
    m_unpackedValid = false;
    m_page = Page {};
}

bool Report::prepare()
{
    m_pages.clear();
    m_unpacked.clear();
    m_unpackedValid = false;
    m_page = Page {};
    m_context = Context {};
    // The time is read once per preparation and shared by all pages.
    m_context.printed = dates::Clock::current().now();
    bool go = true;
    if (beforePrint)
        beforePrint(go);
    if (!go)
        return false;

    ui::Busy busy(title);
    // m_busy points at a local, so it is cleared on every way out, the exception path included.
    m_busy = &busy;
    // The first page opens when its first band prints, so that values set while asking for the first record
    // already show in the first page header.
    m_pageOpen = false;
    try {
        if (Band* detail = firstOf(m_bands, BandType::Detail)) {
            // needData sets more to say whether a record is ready; the detail band is placed once
            // for each true answer.
            if (needData) {
                while (true) {
                    bool more = false;
                    needData(more);
                    if (!more)
                        break;
                    placeBand(*detail);
                }
            } else {
                placeBand(*detail);
            }
        }
        if (m_pages.empty() && !m_pageOpen)
            startPage(); // a report prints its page even when it has no record
        if (m_pageOpen)
            finishPage();
    } catch (...) {
        m_busy = nullptr;
        throw;
    }
    m_busy = nullptr;
    return true;
}

void Report::startPage()
{
    m_page = Page {};
    m_page.size = paperSize();
    m_pageOpen = true;
    // The page joins the store only in finishPage, so its number is the count so far plus one.
    m_context.pageNumber = m_pages.size() + 1;
    m_y = mmToPx(marginTopMm);
    if (Band* header = firstOf(m_bands, BandType::PageHeader)) {
        bool print = true;
        // A skipped header leaves m_y at the top margin, but placeBand's pageTop and bodyHeight
        // still count the header's height.
        if (header->beforePrint)
            header->beforePrint(print);
        if (print) {
            emitBand(*header, m_y, header->size.height(), true);
            m_y += header->size.height();
        }
    }
}

void Report::finishPage()
{
    if (Band* footer = firstOf(m_bands, BandType::PageFooter)) {
        bool print = true;
        if (footer->beforePrint)
            footer->beforePrint(print);
        // The footer sits against the bottom margin, not below the last band.
        if (print)
            emitBand(*footer, paperSize().height() - mmToPx(marginBottomMm) - footer->size.height(),
                     footer->size.height(), true);
    }
    m_pageOpen = false;
    // Appending packs the page into the store.
    m_pages.append(m_page);
    m_page = Page {};
    if (m_busy && m_busy->due())
        m_busy->show(QStringLiteral("Pages made: %1").arg(m_pages.size()));
}

void Report::emitBand(const Band& band, double top, double height, bool withItems)
{
    Page& page = m_page;
    const double left = mmToPx(marginLeftMm);
    // The height may differ from the band's own height when a flowing band is cut into pieces.
    const QRectF rect(left, top, band.size.width(), height);
    if (band.color.isValid()) {
        Primitive back;
        back.kind = Primitive::Kind::Rect;
        back.rect = rect;
        back.pen = QPen(Qt::NoPen);
        back.fill = band.color;
        page.items.push_back(back);
    }
    const auto line = [&](QPointF a, QPointF b) {
        Primitive p;
        p.kind = Primitive::Kind::Line;
        // Frame lines carry the band's name.
        p.name = band.name;
        p.pen = QPen(Qt::black, 1);
        p.line = QLineF(a, b);
        page.items.push_back(p);
    };
    if (band.frame.top)
        line(rect.topLeft(), rect.topRight());
    if (band.frame.bottom)
        line(rect.bottomLeft(), rect.bottomRight());
    if (band.frame.left)
        line(rect.topLeft(), rect.bottomLeft());
    if (band.frame.right)
        line(rect.topRight(), rect.bottomRight());
    // Without items only the background and frame are drawn; placeBand emits a flowing band's
    // items itself, on the first piece only.
    if (!withItems)
        return;
    for (const auto& item : band.items())
        item->emitTo(page, rect.topLeft(), band.size.width(), m_context);
}

void Report::placeBand(Band& band)
{
    bool print = true;
    if (band.beforePrint)
        band.beforePrint(print);
    if (!print)
        return;
    // The page opens only when a band actually prints, after its beforePrint has run.
    if (!m_pageOpen)
        startPage();
    const double pageTop = [&] {
        const Band* header = firstOf(m_bands, BandType::PageHeader);
        return mmToPx(marginTopMm) + (header ? header->size.height() : 0);
    }();
    const auto newPage = [&] {
        finishPage();
        startPage();
    };

    FlowItem* flow = band.flowItem();
    if (!flow) {
        const double h = band.size.height();
        // A band moves to a new page only when it overflows and the page already holds something
        // below the header. Example: body bottom 1000, y 950 and band height 80 start a new page.
        // A band taller than the whole body is still placed on a fresh page.
        if (m_y + h > bodyBottom() + 0.01 && m_y > pageTop + 0.01)
            newPage();
        emitBand(band, m_y, h, true);
        m_y += h;
        return;
    }

    // A flowing item: the band grows by what the content needs beyond the item's own height and is cut into
    // pieces at the content's line breaks, one piece per page.
    const double content = std::max(0.0, flow->layoutHeight());
    // above is the space in the band over the flowing item, below the space under it; both are
    // kept around each piece.
    const double above = flow->geometry.top();
    const double below = std::max(0.0, band.size.height() - flow->geometry.bottom());
    double from = 0;
    bool first = true;
    while (true) {
        double room = bodyBottom() - m_y - above;
        // Under one pixel of room, a page that already holds bands is finished. On a fresh page
        // one pixel is allowed, so the content still advances.
        if (room < 1) {
            if (m_y > pageTop + 0.01) {
                newPage();
                continue;
            }
            room = 1;
        }
        // The content decides where the piece ends: at a page break of its own, at the end when the rest fits, or
        // between two lines.
        const double limit = std::min(content, from + room);
        // A break is used only when it lies after from and no later than limit; otherwise the
        // content is cut at limit.
        double to = flow->breakBefore(from, limit);
        if (!(to > from) || to > limit)
            to = limit; // nothing breaks in between: cut the content itself
        const bool last = to >= content;
        double pieceHeight = bodyBottom() - m_y; // a piece that goes on runs to the foot of the page
        if (last) {
            // The last piece takes above + content + below. If that overflows, it takes at least
            // above + content. Example: 100 left, above 10, content 80, below 20 gives min(110,
            // max(100, 90)) = 100.
            pieceHeight = std::min(above + (to - from) + below, std::max(pieceHeight, above + (to - from)));
            if (first)
                pieceHeight = std::max(pieceHeight, band.size.height());
        }
        emitBand(band, m_y, pieceHeight, false);
        Page& page = m_page;
        const QPointF origin(mmToPx(marginLeftMm), m_y);
        if (first)
            for (const auto& item : band.items())
                item->emitTo(page, origin, band.size.width(), m_context);
        // The slice starts 'above' below the piece's top on every page and is exactly to - from
        // high.
        if (to > from) {
            Primitive p = flow->slice(
                QRectF(origin.x() + flow->geometry.left(), m_y + above, flow->geometry.width(), to - from), from, to);
            p.name = flow->name;
            page.items.push_back(p);
        }
        m_y += pieceHeight;
        first = false;
        if (last)
            break;
        from = to;
        // Every piece but the last fills its page, so the next piece always starts a new page.
        newPage();
    }
}

void Report::preview()
{
    // A report cancelled by beforePrint shows no preview.
    if (!prepare())
        return;
    PreviewForm form(this);
    ui::showModal(&form);
    // After the window closes, each band's flowing item is told so.
    for (const auto& band : m_bands)
        if (FlowItem* flow = band->flowItem())
            flow->previewClosed();
}

bool Report::print(QPrinter& printer)
{
    ui::Busy busy(title);
    // print() prepares the report again, even after a preview has already done so.
    if (!prepare())
        return false;
    // Full-page mode with zero margins puts the painter's origin at the paper's corner, where page
    // coordinates start. The paper is always A4 in the report's orientation.
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), orientation, QMarginsF(0, 0, 0, 0)));
    if (!title.isEmpty())
        printer.setDocName(title);
    QPainter painter;
    // Failing to start the printer throws, and afterPrint is not called.
    if (!painter.begin(&printer))
        throw vask::FileError(QStringLiteral("The printer could not be started."));
    // Page pixels are 96 dpi, so a 1200-dpi printer scales by 12.5.
    const double scale = printer.resolution() / 96.0;
    for (int i = 0; i < m_pages.size(); ++i) {
        if (i > 0)
            printer.newPage();
        // save and restore stop the scale from piling up from one page to the next.
        painter.save();
        painter.scale(scale, scale);
        paintPage(painter, m_pages.at(i));
        painter.restore();
        if (busy.due())
            busy.show(QStringLiteral("Printing page %1 of %2").arg(i + 1).arg(m_pages.size()));
    }
    painter.end();
    // afterPrint runs only after every page has been painted and the painter has ended.
    if (afterPrint)
        afterPrint();
    return true;
}

bool Report::printToPdf(const QString& fileName)
{
    // A high-resolution PDF printer, handed to print(), which prepares the report and may return
    // false when beforePrint cancels.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(fileName);
    return print(printer);
}

} // namespace report
