/*
 * Keeps report pages as lists of named drawing primitives, packs them compactly, and paints them.
 * PageStore::append writes each primitive as a fixed PackedHead, its UTF-16 text and, for a slice,
 * its range. Names, fonts, pens, images and slice sources go into shared tables and are referred
 * to by index. at() reverses this and asks each slice source for its text again. The indexes stay
 * valid only until clear() resets the tables. Page units are 1/96 inch; renderPage scales from
 * them, and reportFont and measureDevice work at that same density.
 */
#include "platform/report/Page.h"

#include <QFontDatabase>
#include <QPainter>
#include <cmath>
#include <cstring>

namespace report {

// Text items give their text and slice items give one entry per line. An empty slice text is
// skipped, since splitting it would add one empty entry. Other kinds give nothing.
QStringList Page::texts() const
{
    QStringList out;
    for (const Primitive& p : items) {
        if (p.kind == Primitive::Kind::Text)
            out << p.text;
        else if (p.kind == Primitive::Kind::Slice && !p.text.isEmpty())
            out << p.text.split(u'\n');
    }
    return out;
}

// ---- packed pages ----------------------------------------------------------------------------------------------

namespace {

// One drawing as it is kept: indexes into the store's tables, the geometry, then the text's UTF-16 units (and, for a
// slice, where it starts and ends).
struct PackedHead
{
    // Primitive::Kind as one byte.
    quint8 kind;
    // Kept apart from fill because a stored rgba of 0 cannot tell "no fill" from a transparent
    // fill.
    quint8 fillValid;
    // Zeroed by the {} initialisation in append, so the record's bytes are fully set.
    quint16 reserved;
    // Indexes into m_names, m_fonts and m_pens. ref points into m_images or m_slices, depending on
    // kind; 0 is the empty entry.
    quint32 name, font, pen, ref;
    qint32 flags;
    QRgb color, fill;
    double geometry[4]; // the rectangle, or the line's two ends
    // In UTF-16 units; the record carries twice this many bytes of text straight after the head.
    quint32 textLength;
};

template <typename T> void put(QByteArray& out, const T& value)
{
    // Copies the value's bytes as they lie in memory, padding included; take reads them back in
    // that same layout.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T> T take(const char*& in)
{
    T value;
    // memcpy, because a head or a double may follow text of any length and so start at any
    // alignment; the pointer is then advanced past the value.
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

} // namespace

PageStore::PageStore()
{
    clear();
}

PageStore::~PageStore() = default;

void PageStore::clear()
{
    m_pages.clear();
    // Index 0 of every table is the empty value.
    m_names.assign(1, QString());
    m_nameIndex.clear();
    m_fonts.assign(1, QFont());
    m_fontIndex.clear();
    m_pens.assign(1, QPen());
    m_lastPen = 0;
    m_images.assign(1, QImage());
    m_imageIndex.clear();
    m_slices.assign(1, nullptr);
    m_lastSlice = 0;
}

quint32 PageStore::nameIndex(const QString& name)
{
    // An empty name maps to the reserved entry 0 without entering the hash.
    if (name.isEmpty())
        return 0;
    const auto found = m_nameIndex.constFind(name);
    if (found != m_nameIndex.cend())
        return *found;
    m_names.push_back(name);
    return m_nameIndex[name] = quint32(m_names.size() - 1);
}

quint32 PageStore::fontIndex(const QFont& font)
{
    // Each distinct QFont is stored once, found again through the hash.
    const auto found = m_fontIndex.constFind(font);
    if (found != m_fontIndex.cend())
        return *found;
    m_fonts.push_back(font);
    return m_fontIndex[font] = quint32(m_fonts.size() - 1);
}

quint32 PageStore::penIndex(const QPen& pen)
{
    // A report draws with a handful of pens.
    if (m_pens[m_lastPen] == pen)
        return m_lastPen;
    // Searches from 0, so a default QPen maps to the reserved entry; every hit becomes the first
    // guess for the next call.
    for (size_t i = 0; i < m_pens.size(); ++i)
        if (m_pens[i] == pen)
            return m_lastPen = quint32(i);
    m_pens.push_back(pen);
    return m_lastPen = quint32(m_pens.size() - 1);
}

quint32 PageStore::imageIndex(const QImage& image)
{
    if (image.isNull())
        return 0;
    // Keyed by cacheKey, so copies sharing one image's data share an entry, while separately
    // loaded equal images get their own entries.
    const auto found = m_imageIndex.constFind(image.cacheKey());
    if (found != m_imageIndex.cend())
        return *found;
    m_images.push_back(image);
    return m_imageIndex[image.cacheKey()] = quint32(m_images.size() - 1);
}

quint32 PageStore::sliceIndex(const std::shared_ptr<const SliceSource>& slice)
{
    if (!slice)
        return 0;
    if (m_slices[m_lastSlice] == slice)
        return m_lastSlice;
    // Matched by pointer identity. The search starts at 1 because entry 0 is the null source. The
    // table holds shared ownership, so sources stay alive while packed pages refer to them.
    for (size_t i = 1; i < m_slices.size(); ++i)
        if (m_slices[i] == slice)
            return m_lastSlice = quint32(i);
    m_slices.push_back(slice);
    return m_lastSlice = quint32(m_slices.size() - 1);
}

void PageStore::append(const Page& page)
{
    Packed packed;
    packed.size = page.size;
    for (const Primitive& p : page.items) {
        PackedHead head {};
        head.kind = quint8(p.kind);
        head.fillValid = p.fill.isValid() ? 1 : 0;
        head.name = nameIndex(p.name);
        // Only the table the kind uses is touched, so a Text's pen or a Line's font is neither
        // stored nor restored; at() leaves those fields at their defaults.
        head.font = p.kind == Primitive::Kind::Text ? fontIndex(p.font) : 0;
        head.pen = p.kind == Primitive::Kind::Rect || p.kind == Primitive::Kind::Line ? penIndex(p.pen) : 0;
        head.ref = p.kind == Primitive::Kind::Image ? imageIndex(p.image)
            : p.kind == Primitive::Kind::Slice      ? sliceIndex(p.slice)
                                                    : 0;
        head.flags = p.flags;
        head.color = p.color.rgba();
        head.fill = p.fill.isValid() ? p.fill.rgba() : 0;
        // A line keeps its two end points in geometry; every other kind keeps x, y, width and
        // height.
        if (p.kind == Primitive::Kind::Line) {
            head.geometry[0] = p.line.x1();
            head.geometry[1] = p.line.y1();
            head.geometry[2] = p.line.x2();
            head.geometry[3] = p.line.y2();
        } else {
            head.geometry[0] = p.rect.x();
            head.geometry[1] = p.rect.y();
            head.geometry[2] = p.rect.width();
            head.geometry[3] = p.rect.height();
        }
        // A slice's text is read from its document when the page is unpacked.
        const bool withText = p.kind == Primitive::Kind::Text || (p.kind == Primitive::Kind::Slice && !p.slice);
        head.textLength = withText ? quint32(p.text.size()) : 0;
        put(packed.data, head);
        if (withText)
            packed.data.append(reinterpret_cast<const char*>(p.text.utf16()), p.text.size() * 2);
        // The range comes after the text, and at() must read the parts in this same order: head,
        // text, range.
        if (p.kind == Primitive::Kind::Slice) {
            put(packed.data, p.sliceFrom);
            put(packed.data, p.sliceTo);
        }
    }
    // Gives back the spare capacity left by appending, since the page is kept for the store's
    // whole life.
    packed.data.squeeze();
    m_pages.push_back(std::move(packed));
}

Page PageStore::at(int index) const
{
    Page page;
    // An index out of range gives an empty default Page.
    if (index < 0 || index >= size())
        return page;
    const Packed& packed = m_pages[size_t(index)];
    page.size = packed.size;
    const char* in = packed.data.constData();
    const char* end = in + packed.data.size();
    while (in < end) {
        const auto head = take<PackedHead>(in);
        Primitive p;
        p.kind = Primitive::Kind(head.kind);
        p.name = m_names[head.name];
        p.flags = head.flags;
        p.color = QColor::fromRgba(head.color);
        if (head.fillValid)
            p.fill = QColor::fromRgba(head.fill);
        if (p.kind == Primitive::Kind::Line)
            p.line = QLineF(head.geometry[0], head.geometry[1], head.geometry[2], head.geometry[3]);
        else
            p.rect = QRectF(head.geometry[0], head.geometry[1], head.geometry[2], head.geometry[3]);
        if (p.kind == Primitive::Kind::Text)
            p.font = m_fonts[head.font];
        if (p.kind == Primitive::Kind::Rect || p.kind == Primitive::Kind::Line)
            p.pen = m_pens[head.pen];
        // A length of 0 means no text bytes follow, so nothing is consumed.
        if (head.textLength > 0) {
            p.text = QString(reinterpret_cast<const QChar*>(in), qsizetype(head.textLength));
            in += head.textLength * 2;
        }
        if (p.kind == Primitive::Kind::Image)
            p.image = m_images[head.ref];
        if (p.kind == Primitive::Kind::Slice) {
            p.slice = m_slices[head.ref];
            p.sliceFrom = take<double>(in);
            p.sliceTo = take<double>(in);
            // A slice with a source gets its text for this range from the source; one without a
            // source keeps the text stored with it.
            if (p.slice)
                p.text = p.slice->sliceText(p.sliceFrom, p.sliceTo);
        }
        page.items.push_back(std::move(p));
    }
    return page;
}

qint64 PageStore::packedBytes() const
{
    // Counts only the packed records, not the shared tables of names, fonts, pens, images and
    // slices.
    qint64 bytes = 0;
    for (const Packed& p : m_pages)
        bytes += p.data.size();
    return bytes;
}

// ---- pages -----------------------------------------------------------------------------------------------------

QString Page::textOf(const QString& name) const
{
    const Primitive* p = find(name);
    // Text of the first item with that name, or an empty string when none has it.
    return p ? p->text : QString();
}

const Primitive* Page::find(const QString& name) const
{
    // The first match wins; the returned pointer is valid only while items is unchanged.
    for (const Primitive& p : items)
        if (p.name == name)
            return &p;
    return nullptr;
}

std::vector<const Primitive*> Page::all(const QString& name) const
{
    std::vector<const Primitive*> out;
    for (const Primitive& p : items)
        if (p.name == name)
            out.push_back(&p);
    return out;
}

void paintPage(QPainter& painter, const Page& page)
{
    // Items paint in list order, later ones over earlier. save and restore keep each item's pen,
    // brush, clip and translation from reaching the next.
    for (const Primitive& p : page.items) {
        painter.save();
        switch (p.kind) {
        case Primitive::Kind::Text:
            painter.setFont(p.font);
            painter.setPen(p.color);
            painter.drawText(p.rect, p.flags, p.text);
            break;
        case Primitive::Kind::Rect:
            painter.setPen(p.pen);
            // An invalid fill draws the outline only.
            painter.setBrush(p.fill.isValid() ? QBrush(p.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(p.rect);
            break;
        case Primitive::Kind::Line:
            painter.setPen(p.pen);
            painter.drawLine(p.line);
            break;
        case Primitive::Kind::Image:
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(p.rect, p.image);
            break;
        case Primitive::Kind::Slice:
            if (p.slice) {
                // The clip is intersected with any clip already set, and the origin moves to the
                // rectangle's corner, so the source paints in its own coordinates. A slice with no
                // source draws nothing, even when it has stored text.
                painter.setClipRect(p.rect, Qt::IntersectClip);
                painter.translate(p.rect.topLeft());
                p.slice->paintSlice(painter, p.sliceFrom, p.sliceTo);
            }
            break;
        }
        painter.restore();
    }
}

QImage renderPage(const Page& page, double dpi)
{
    // Page units are 96 per inch. At 300 dpi the scale is 3.125, so a 794 x 1123 page becomes a
    // 2482 x 3510 image after rounding up.
    const double scale = dpi / 96.0;
    QImage image(QSize(int(std::ceil(page.size.width() * scale)), int(std::ceil(page.size.height() * scale))),
                 QImage::Format_RGB32);
    // A new RGB32 image starts with undefined content, so it is filled white first.
    image.fill(Qt::white);
    // dpi per metre: 300 / 0.0254 rounds to 11811.
    image.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    image.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    paintPage(painter, page);
    return image;
}

QFont reportFont(const QString& family, double points, bool bold)
{
    // The static initialiser runs once, even under concurrent calls. A substitution is added only
    // where the named family is missing.
    static const bool substituted = [] {
        // Documents name Arial and Times New Roman; the metric-compatible Liberation fonts stand in for them.
        if (!QFontDatabase::families().contains(QStringLiteral("Arial")))
            QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
        if (!QFontDatabase::families().contains(QStringLiteral("Times New Roman")))
            QFont::insertSubstitution(QStringLiteral("Times New Roman"), QStringLiteral("Liberation Serif"));
        if (!QFontDatabase::families().contains(QStringLiteral("Courier New")))
            QFont::insertSubstitution(QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"));
        return true;
    }();
    (void)substituted;
    QFont font(family);
    // Points become pixels at 96 per inch: 10 pt gives 13.33, rounded to 13 px. The size is never
    // below 1.
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0))));
    font.setBold(bold);
    return font;
}

QPaintDevice* measureDevice()
{
    // A 1 x 1 image at 3780 dots per metre, which is 96 dpi, so text measured on it matches the
    // units paintPage and renderPage draw in. One device is shared by all callers.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

} // namespace report
