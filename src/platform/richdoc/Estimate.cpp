#include "platform/richdoc/Estimate.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace richdoc {

QString number(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString tooLong(qint64 size)
{
    return QStringLiteral("The document is %1 MB long; the print form reads documents of up to %2 MB.")
        .arg(number((size + 1024 * 1024 - 1) / (1024 * 1024)), number(MaxFileSize / (1024 * 1024)));
}

QString tooSlow(qint64 milliseconds)
{
    return QStringLiteral("The document is too large to print: reading and laying it out took more than the %1 "
                          "seconds the print form allows.")
        .arg(number((milliseconds + 999) / 1000));
}

QString tooBig(qint64 bytes)
{
    return QStringLiteral("The document is too large to print: laying it out took more than the %1 MB of memory "
                          "the print form allows.")
        .arg(number(bytes / (1024 * 1024)));
}

QString tooManyPages(qint64 pages)
{
    return QStringLiteral("The document is too large to print: it takes at least %1 pages, more than the %2 pages "
                          "the print form prints.")
        .arg(number(pages), number(MaxPages));
}

// What laying a document out takes, measured on documents of each kind: a paragraph with its layout, a table cell
// with its paragraph, a character as read and as kept, the glyphs of the longest paragraph while it is laid out, a
// picture and its pixels.
qint64 Extent::estimatedBytes() const
{
    const qint64 laidOut = paragraphs * 700 + cells * 1500 + gridCells * 150 + characters * 4 + longestParagraph * 40
        + pictures * 2048 + picturePixels * 4;
    // An HTML page is first read whole into a tree of its elements and texts, about 900 bytes each.
    return std::max(laidOut, nodes * 900);
}

// The same for the time, in microseconds each: 8 a paragraph, 35 a table cell (150 when the table's borders
// collapse), 3 a place in a table's grid, 1.5 an element or text of an HTML page, 0.3 a character, 0.01 a pixel.
qint64 Extent::estimatedMilliseconds() const
{
    const qint64 micro = paragraphs * 8 + cells * 35 + collapsedCells * 115 + gridCells * 3 + nodes * 3 / 2
        + characters * 3 / 10 + picturePixels / 100;
    return micro / 1000;
}

namespace {

Limits& limitsInForce()
{
    static Limits l;
    return l;
}

} // namespace

Limits limits()
{
    return limitsInForce();
}

void setLimits(const Limits& l)
{
    limitsInForce() = l;
}

bool Extent::fits() const
{
    // Reading an HTML page (its elements, the grids of its tables) takes a good part of the whole: its estimate must
    // leave half the time for the layout.
    const Limits l = limits();
    const qint64 reading = (gridCells * 3 + nodes * 3 / 2) / 1000;
    return !l.estimate
        || (estimatedBytes() <= l.bytes && estimatedMilliseconds() <= l.milliseconds
            && 2 * reading <= l.milliseconds);
}

QString Extent::refusal() const
{
    if (fits())
        return QString();
    const qint64 bytes = estimatedBytes();
    const auto count = [](qint64 n, const char* one, const char* many) {
        return number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QStringList parts;
    if (paragraphs > 1)
        parts << count(paragraphs, "paragraph", "paragraphs");
    if (cells > 0)
        parts << count(cells, "table cell", "table cells");
    if (nodes * 900 > limits().bytes)
        parts << count(nodes, "element and text", "elements and texts");
    if (gridCells > cells * 4)
        parts << QStringLiteral("tables whose rows and columns make ") + count(gridCells, "place", "places");
    if (characters > 0)
        parts << count(characters, "character", "characters");
    if (longestParagraph * 40 > limits().bytes / 4)
        parts << QStringLiteral("a paragraph of ") + count(longestParagraph, "character", "characters");
    if (pictures > 0)
        parts << count(pictures, "picture", "pictures") + QStringLiteral(" of ")
                + count(picturePixels, "pixel", "pixels");
    QString list = parts.join(QStringLiteral(", "));
    if (parts.size() > 1) {
        const qsizetype last = list.lastIndexOf(QStringLiteral(", "));
        list.replace(last, 2, QStringLiteral(" and "));
    }
    const Limits l = limits();
    if (bytes > l.bytes)
        return QStringLiteral("The document is too large to print: its %1 would take about %2 MB to lay out, more "
                              "than the %3 MB the print form allows.")
            .arg(list, number((bytes + 1024 * 1024 - 1) / (1024 * 1024)), number(l.bytes / (1024 * 1024)));
    return QStringLiteral("The document is too large to print: its %1 would take about %2 seconds to lay out, more "
                          "than the %3 seconds the print form allows.")
        .arg(list, number((estimatedMilliseconds() + 999) / 1000), number((l.milliseconds + 999) / 1000));
}

} // namespace richdoc
