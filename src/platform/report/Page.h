#pragma once
// A laid-out report page: what is drawn where, in 96-dpi pixels from the paper's top-left corner. Preparing a
// report produces these; the preview, the printer and PDF files all paint them through paintPage(), and tests
// read them without any device.

#include <QFont>
#include <QHash>
#include <QImage>
#include <QLineF>
#include <QPen>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace report {

// Content that paints a horizontal slice of itself (the rich document of a detail band).
class SliceSource
{
public:
    virtual ~SliceSource() = default;
    // Paints the content lying between from and to (content pixels) with the painter's origin at the slice top.
    virtual void paintSlice(QPainter& painter, double from, double to) const = 0;
    // The text of the slice, one line of text per line.
    virtual QString sliceText(double, double) const { return QString(); }
};

struct Primitive
{
    enum class Kind { Text, Rect, Line, Image, Slice };
    Kind kind = Kind::Text;
    // Object name of the item that drew it (empty for frames of bands).
    QString name;
    QRectF rect;
    // Text: the caption; Slice: the text of the lines in the slice, one per line (filled when a stored page is
    // read back).
    QString text;
    QFont font;
    int flags = 0; // Qt::AlignmentFlag | Qt::TextWordWrap for texts
    QColor color = Qt::black;
    QPen pen;
    QColor fill; // invalid: no fill
    QLineF line;
    QImage image;
    std::shared_ptr<const SliceSource> slice;
    double sliceFrom = 0;
    double sliceTo = 0;
};

class Page
{
public:
    QSizeF size; // paper size in 96-dpi pixels
    std::vector<Primitive> items;

    // Texts drawn, in drawing order (slices contribute their lines).
    QStringList texts() const;
    // The first text drawn by the named item; empty when it drew none.
    QString textOf(const QString& name) const;
    const Primitive* find(const QString& name) const;
    std::vector<const Primitive*> all(const QString& name) const;
};

// The pages of a prepared report, kept packed: a drawing costs a few dozen bytes and its text, while fonts, pens,
// pictures, item names and documents are kept once for all pages. A long report of thousands of pages thus keeps
// to a small part of the memory its drawings would take. A page is unpacked when it is shown, printed or read.
class PageStore
{
public:
    PageStore();
    ~PageStore();
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    void clear();
    void append(const Page& page);
    int size() const { return int(m_pages.size()); }
    bool empty() const { return m_pages.empty(); }
    Page at(int index) const;
    // Bytes the packed pages take, their tables left out.
    qint64 packedBytes() const;

private:
    quint32 penIndex(const QPen& pen);
    quint32 nameIndex(const QString& name);
    quint32 fontIndex(const QFont& font);
    quint32 imageIndex(const QImage& image);
    quint32 sliceIndex(const std::shared_ptr<const SliceSource>& slice);

    struct Packed
    {
        QSizeF size;
        QByteArray data;
    };
    std::vector<Packed> m_pages;
    std::vector<QString> m_names;
    QHash<QString, quint32> m_nameIndex;
    std::vector<QFont> m_fonts;
    QHash<QFont, quint32> m_fontIndex;
    std::vector<QPen> m_pens;
    quint32 m_lastPen = 0;
    std::vector<QImage> m_images;
    QHash<qint64, quint32> m_imageIndex;
    std::vector<std::shared_ptr<const SliceSource>> m_slices;
    quint32 m_lastSlice = 0;
};

// Paints one page with the painter already scaled so that one unit is one 96-dpi pixel.
void paintPage(QPainter& painter, const Page& page);
// A picture of the page at the given dots per inch (white paper).
QImage renderPage(const Page& page, double dpi = 96);

// A4 in millimetres.
constexpr double A4WidthMm = 210.0;
constexpr double A4HeightMm = 297.0;
inline double mmToPx(double mm)
{
    return mm * 96.0 / 25.4;
}

// Fonts are given in pixels at 96 dpi so that the layout is the same on every device; "Arial" falls back to
// Liberation Sans where Arial itself is not installed.
QFont reportFont(const QString& family, double points, bool bold = false);
// A paint device of 96 dpi for measuring text.
QPaintDevice* measureDevice();

} // namespace report
