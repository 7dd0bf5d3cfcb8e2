#include "platform/richdoc/RichDocument.h"

#include "platform/report/Page.h"
#include "platform/richdoc/Charset.h"
#include "platform/ui/Busy.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QLocale>
#include <QPainter>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextLayout>
#include <algorithm>
#include <cctype>

namespace richdoc {

namespace {

// A text document that never reaches outside for resources: HTML may name files or addresses, and a stored
// document must not make the program read them.
class ClosedTextDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

qsizetype skipLead(const QByteArray& data)
{
    qsizetype i = 0;
    if (data.startsWith("\xEF\xBB\xBF"))
        i = 3;
    while (i < data.size() && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n'))
        ++i;
    return i;
}

bool looksLikeText(const QByteArray& data)
{
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 0x7F)
            return false;
    }
    return true;
}

// Windows code page 1252, the system's single-byte text.
QString fromCp1252(const QByteArray& data)
{
    static const char16_t high[32]
        = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
           0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
           0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString out;
    out.reserve(data.size());
    for (char ch : data) {
        const auto c = static_cast<unsigned char>(ch);
        out += (c >= 0x80 && c < 0xA0) ? QChar(high[c - 0x80]) : QChar(char16_t(c));
    }
    return out;
}

QString decodeText(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError())
        return text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text;
    return fromCp1252(data);
}

// What an HTML page holds, read from its tags: table cells, paragraphs and lines (blocks of any kind), and how deep
// its containers nest. The layout of nested tables, lists and blocks recurses once per level, so a page nested
// deeper than any real one is refused rather than allowed to exhaust the stack.
struct HtmlScan
{
    qint64 cells = 0;
    qint64 blocks = 0;
    qint64 longestBlock = 0; // bytes between two tags that start a block
    qint64 pictures = 0;
    int depth = 0;
};

HtmlScan scanHtml(const QByteArray& html)
{
    static const QByteArray containers[] = {"table", "ul", "ol", "div", "blockquote", "dl", "center", "pre"};
    static const QByteArray blocks[] = {"p", "br", "li", "div", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "dd", "hr"};
    HtmlScan scan;
    int depth = 0;
    qsizetype blockStart = 0;
    const auto startBlock = [&](qsizetype at) {
        scan.longestBlock = std::max<qint64>(scan.longestBlock, at - blockStart);
        blockStart = at;
    };
    for (qsizetype i = html.indexOf('<'); i >= 0 && i + 1 < html.size(); i = html.indexOf('<', i + 1)) {
        qsizetype j = i + 1;
        const bool closing = html[j] == '/';
        if (closing)
            ++j;
        qsizetype k = j;
        while (k < html.size() && k - j < 12 && std::isalnum(static_cast<unsigned char>(html[k])))
            ++k;
        const QByteArray name = html.mid(j, k - j).toLower();
        if (name == "td" || name == "th") {
            scan.cells += closing ? 0 : 1;
            startBlock(i);
        } else if (name == "img" && !closing) {
            ++scan.pictures;
        }
        for (const QByteArray& b : blocks)
            if (name == b) {
                scan.blocks += closing ? 0 : 1;
                startBlock(i);
                break;
            }
        for (const QByteArray& c : containers)
            if (name == c) {
                depth += closing ? -1 : 1;
                scan.depth = std::max(scan.depth, depth);
                break;
            }
        depth = std::max(depth, 0);
    }
    startBlock(html.size());
    return scan;
}

constexpr int MaxHtmlDepth = 32;

// Breaking a line inside a word costs time that grows with the square of the word's length: a run of letters longer
// than any line (a hostile file, a pasted code) gets an invisible break opportunity every so often, so that laying it
// out stays quick. It is broken across lines as before.
QString breakEndlessWords(const QString& text)
{
    constexpr int LongestWord = 500;
    QString out;
    out.reserve(text.size());
    int run = 0;
    for (QChar c : text) {
        if (c.isSpace()) {
            run = 0;
        } else if (++run > LongestWord) {
            out += QChar(0x200B);
            run = 1;
        }
        out += c;
    }
    return out;
}

// The same for the text of an HTML page: the break opportunity never goes into a tag, a character reference, a
// style sheet or a script.
QString breakEndlessHtmlWords(const QString& html)
{
    constexpr int LongestWord = 500;
    static const QString rawElements[] = {QStringLiteral("style"), QStringLiteral("script")};
    QString out;
    out.reserve(html.size());
    int run = 0;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html[i];
        if (c == u'<') {
            qsizetype end = html.indexOf(u'>', i);
            if (end < 0)
                end = n - 1;
            const QStringView tag = QStringView(html).mid(i, end - i + 1);
            out += tag;
            i = end + 1;
            for (const QString& raw : rawElements) {
                const qsizetype after = raw.size() + 1;
                if (tag.mid(1).startsWith(raw, Qt::CaseInsensitive)
                    && (tag.size() <= after || !tag[after].isLetterOrNumber())) {
                    const qsizetype close = html.indexOf(QStringLiteral("</") + raw, i, Qt::CaseInsensitive);
                    const qsizetype stop = close < 0 ? n : close;
                    out += QStringView(html).mid(i, stop - i);
                    i = stop;
                }
            }
            continue;
        }
        if (c.isSpace()) {
            run = 0;
        } else if (++run > LongestWord) {
            out += QChar(0x200B);
            run = 1;
        }
        qsizetype next = i + 1;
        if (c == u'&') // a character reference is one character
            while (next < n && next - i < 40 && (html[next].isLetterOrNumber() || html[next] == u'#'))
                ++next;
        if (c == u'&' && next < n && html[next] == u';')
            ++next;
        out += QStringView(html).mid(i, next - i);
        i = next;
    }
    return out;
}

} // namespace

Format detect(const QByteArray& data)
{
    const qsizetype start = skipLead(data);
    if (start >= data.size())
        return Format::Unknown;
    const QByteArray head = data.mid(start, 4096).toLower();
    if (head.startsWith("{\\rtf"))
        return Format::Rtf;
    if (head.startsWith('<') && (head.contains("<html") || head.contains("<body") || head.startsWith("<!doctype html")))
        return Format::Html;
    if (looksLikeText(data))
        return Format::PlainText;
    return Format::Unknown;
}

Document::Document()
    : m_doc(std::make_unique<ClosedTextDocument>())
{
    m_doc->documentLayout()->setPaintDevice(report::measureDevice());
}

Document::~Document() = default;

namespace {

QString number(qint64 n)
{
    return QLocale(QLocale::English).toString(n);
}

QString tooLong(qint64 size)
{
    return QStringLiteral("The document is %1 MB long; the print form reads documents of up to %2 MB.")
        .arg(number((size + 1024 * 1024 - 1) / (1024 * 1024)), number(MaxFileSize / (1024 * 1024)));
}

} // namespace

// What laying a document out takes, measured on documents of each kind: a paragraph with its layout, a table cell
// with its paragraph, a character as read and as kept, the glyphs of the longest paragraph while it is laid out, a
// picture and its pixels.
qint64 Extent::estimatedBytes() const
{
    return paragraphs * 700 + cells * 1500 + characters * 4 + longestParagraph * 40 + pictures * 2048
        + picturePixels * 4;
}

// The same for the time, in microseconds each: 8 a paragraph, 35 a table cell (150 when the table's borders
// collapse), 0.3 a character, 0.01 a pixel.
qint64 Extent::estimatedMilliseconds() const
{
    const qint64 micro = paragraphs * 8 + cells * 35 + collapsedCells * 115 + characters * 3 / 10 + picturePixels / 100;
    return micro / 1000;
}

bool Extent::fits() const
{
    return estimatedBytes() <= MaxLayoutBytes && estimatedMilliseconds() <= MaxLayoutMilliseconds;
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
    if (characters > 0)
        parts << count(characters, "character", "characters");
    if (longestParagraph * 40 > MaxLayoutBytes / 4)
        parts << QStringLiteral("a paragraph of ") + count(longestParagraph, "character", "characters");
    if (pictures > 0)
        parts << count(pictures, "picture", "pictures") + QStringLiteral(" of ")
                + count(picturePixels, "pixel", "pixels");
    QString list = parts.join(QStringLiteral(", "));
    if (parts.size() > 1) {
        const qsizetype last = list.lastIndexOf(QStringLiteral(", "));
        list.replace(last, 2, QStringLiteral(" and "));
    }
    if (bytes > MaxLayoutBytes)
        return QStringLiteral("The document is too large to print: its %1 would take about %2 MB to lay out, more "
                              "than the %3 MB the print form allows.")
            .arg(list, number((bytes + 1024 * 1024 - 1) / (1024 * 1024)), number(MaxLayoutBytes / (1024 * 1024)));
    return QStringLiteral("The document is too large to print: its %1 would take about %2 seconds to lay out, more "
                          "than the %3 seconds the print form allows.")
        .arg(list, number((estimatedMilliseconds() + 999) / 1000), number(MaxLayoutMilliseconds / 1000));
}

bool Document::fail(const QString& reason)
{
    m_doc->clear();
    m_format = Format::Unknown;
    m_error = reason;
    return false;
}

bool Document::load(const QByteArray& data)
{
    m_doc = std::make_unique<ClosedTextDocument>();
    m_doc->documentLayout()->setPaintDevice(report::measureDevice());
    m_doc->setDocumentMargin(0);
    m_doc->setUndoRedoEnabled(false);
    m_doc->setDefaultFont(report::reportFont(QStringLiteral("Arial"), 10));
    // A word longer than the line (an address, a hostile run of letters) is broken rather than cut off.
    QTextOption option = m_doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_doc->setDefaultTextOption(option);
    // No layout while the document is built: it is laid out once, at the width of its band.
    m_doc->setPageSize(QSizeF(0, 0));
    m_format = Format::Unknown;
    m_error.clear();
    m_extent = Extent {};
    m_lines.clear();
    m_reach.clear();
    m_pageBreaks.clear();
    m_height = 0;
    m_width = 0;
    if (data.size() > MaxFileSize)
        return fail(tooLong(data.size()));

    const Format format = detect(data);
    switch (format) {
    case Format::Rtf: {
        QString error;
        if (!readRtf(data, *m_doc, m_extent, error))
            return fail(error);
        break;
    }
    case Format::Html: {
        const HtmlScan scan = scanHtml(data);
        if (scan.depth > MaxHtmlDepth)
            return fail(QStringLiteral("The document's tables, lists and sections are nested %1 deep; the print "
                                       "form lays out at most %2 levels.")
                            .arg(scan.depth)
                            .arg(MaxHtmlDepth));
        m_extent.paragraphs = scan.blocks + 1;
        m_extent.cells = scan.cells;
        // Collapsed borders, wherever the page asks for them, may be those of any of its tables.
        if (data.contains("collapse"))
            m_extent.collapsedCells = scan.cells;
        m_extent.characters = data.size();
        m_extent.longestParagraph = scan.longestBlock;
        m_extent.pictures = scan.pictures;
        if (const QString refusal = m_extent.refusal(); !refusal.isEmpty())
            return fail(refusal);
        m_doc->setHtml(breakEndlessHtmlWords(decodeHtml(data)));
        break;
    }
    case Format::PlainText: {
        qsizetype start = 0;
        for (qsizetype end = data.indexOf('\n'); start <= data.size(); end = data.indexOf('\n', start)) {
            if (end < 0)
                end = data.size();
            ++m_extent.paragraphs;
            m_extent.longestParagraph = std::max<qint64>(m_extent.longestParagraph, end - start);
            start = end + 1;
        }
        m_extent.characters = data.size();
        if (const QString refusal = m_extent.refusal(); !refusal.isEmpty())
            return fail(refusal);
        m_doc->setPlainText(breakEndlessWords(decodeText(data)));
        break;
    }
    case Format::Unknown:
        return fail(data.trimmed().isEmpty()
                        ? QStringLiteral("The document is empty.")
                        : QStringLiteral("The document is not of a kind the print form reads (RTF, HTML "
                                         "or plain text)."));
    }
    m_format = format;
    return true;
}

double Document::layout(double width)
{
    if (width != m_width || m_lines.empty()) {
        m_width = width;
        // Pictures wider than the text are shrunk to it, keeping their shape.
        for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                QTextImageFormat image = fragment.charFormat().toImageFormat();
                if (!image.isValid())
                    continue;
                const double w = image.width();
                const double limit = std::max(16.0, width - 12);
                if (w > limit) {
                    image.setHeight(image.height() * limit / w);
                    image.setWidth(limit);
                    QTextCursor cursor(m_doc.get());
                    cursor.setPosition(fragment.position());
                    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                    cursor.setCharFormat(image);
                }
            }
        }
        m_doc->setTextWidth(width);
        collectLines();
    }
    return m_height;
}

void Document::collectLines()
{
    m_lines.clear();
    m_reach.clear();
    m_pageBreaks.clear();
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    m_height = layout->documentSize().height();
    m_lines.reserve(size_t(m_doc->blockCount()));
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!text)
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        if ((block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) && box.top() > 0.5)
            m_pageBreaks.push_back(box.top());
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            Line l;
            l.top = box.top() + line.y();
            l.bottom = l.top + line.height();
            l.position = block.position() + line.textStart();
            l.length = line.textLength();
            m_lines.push_back(l);
        }
    }
    // The cells of a table row stand side by side: their lines are sorted in with the others.
    std::stable_sort(m_lines.begin(), m_lines.end(), [](const Line& a, const Line& b) { return a.top < b.top; });
    m_lines.shrink_to_fit();
    m_reach.reserve(m_lines.size());
    double reach = 0;
    for (const Line& l : m_lines)
        m_reach.push_back(reach = std::max(reach, l.bottom));
    std::sort(m_pageBreaks.begin(), m_pageBreaks.end());
}

size_t Document::firstReaching(double y) const
{
    return size_t(std::upper_bound(m_reach.begin(), m_reach.end(), y) - m_reach.begin());
}

double Document::breakBefore(double from, double limit) const
{
    const auto forced = std::upper_bound(m_pageBreaks.begin(), m_pageBreaks.end(), from + 0.01);
    if (forced != m_pageBreaks.end() && *forced <= limit + 0.01)
        return *forced;
    if (limit >= m_height - 0.01)
        return limit;
    // A line crosses y when it starts above y and ends below it. Of the lines reaching below y, the first (in the
    // order of their tops) starts highest: when it starts above y, the break moves up to its top, and again.
    double y = limit;
    while (true) {
        const size_t i = firstReaching(y + 0.01);
        if (i >= m_lines.size() || !(m_lines[i].top < y - 0.01))
            break;
        y = m_lines[i].top;
    }
    return y > from + 0.01 ? y : limit;
}

QString Document::textBetween(double from, double to) const
{
    QStringList out;
    QTextBlock block;
    for (size_t i = firstReaching(from); i < m_lines.size() && m_lines[i].top < to; ++i) {
        const Line& l = m_lines[i];
        const double middle = (l.top + l.bottom) / 2;
        if (middle < from || middle >= to)
            continue;
        if (!block.isValid() || l.position < block.position() || l.position >= block.position() + block.length())
            block = m_doc->findBlock(l.position);
        QString text = block.text().mid(l.position - block.position(), l.length);
        text.replace(QChar::LineSeparator, u' ');
        text.remove(QChar::ObjectReplacementCharacter);
        out << text;
    }
    return out.join(u'\n');
}

void Document::paintSlice(QPainter& painter, double from, double to) const
{
    painter.translate(0, -from);
    QAbstractTextDocumentLayout::PaintContext context;
    // The layout draws every line that touches the area it is given, and the painter's clip only hides what lies
    // outside: the line that starts where the slice ends would be written into the page unseen, and found there
    // by a search or a copy of the printed text. The area therefore stays a little inside the slice's edges.
    const double inset = std::min(0.5, (to - from) / 4);
    context.clip = QRectF(0, from + inset, m_width, to - from - 2 * inset);
    context.palette.setColor(QPalette::Text, Qt::black);
    m_doc->documentLayout()->draw(&painter, context);
}

// ---- report item -----------------------------------------------------------------------------------------------

RichView::RichView(const QString& name, const QRectF& geometry)
    : report::FlowItem(name, geometry)
    , m_document(std::make_shared<Document>())
{
}

bool RichView::loadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_document = std::make_shared<Document>();
        m_error = QStringLiteral("The file %1 cannot be read: %2").arg(fileName, file.errorString());
        return false;
    }
    // A file too large is refused by its size, before it is read.
    if (file.size() > MaxFileSize) {
        m_document = std::make_shared<Document>();
        m_error = tooLong(file.size());
        return false;
    }
    return loadData(file.read(MaxFileSize + 1));
}

bool RichView::loadData(const QByteArray& data)
{
    // A long document takes seconds to read and lay out: the wait cursor, and after a second what goes on.
    ui::Busy busy(QStringLiteral("Loading the document"));
    // A fresh document each time: pages prepared earlier keep painting the one they were made from.
    auto document = std::make_shared<Document>();
    const bool ok = document->load(data);
    m_error = document->error();
    m_document = std::move(document);
    if (ok && geometry.width() > 0) {
        if (busy.due())
            busy.show(QStringLiteral("Laying out the document"));
        m_document->layout(geometry.width());
    }
    return ok;
}

double RichView::layoutHeight()
{
    return m_document->layout(geometry.width());
}

double RichView::breakBefore(double from, double limit) const
{
    return m_document->breakBefore(from, limit);
}

report::Primitive RichView::slice(const QRectF& target, double from, double to) const
{
    report::Primitive p;
    p.kind = report::Primitive::Kind::Slice;
    p.rect = target;
    p.slice = m_document;
    p.sliceFrom = from;
    p.sliceTo = to;
    return p;
}

} // namespace richdoc
