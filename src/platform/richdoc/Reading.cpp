#include "platform/richdoc/Reading.h"

#include "platform/richdoc/Charset.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextDocument>
#include <algorithm>
#include <cctype>
#include <vector>

namespace richdoc {

namespace {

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
    qint64 gridCells = 0; // the rows of each table times its columns, spans counted as HTML bounds them
    qint64 nodes = 0; // elements and runs of text
    qint64 blocks = 0;
    qint64 longestBlock = 0; // bytes between two tags that start a block
    qint64 pictures = 0;
    int depth = 0;
    int inlineDepth = 0; // text formatting elements open inside each other (bold in italic in a link ...)
};

// The value of a numeric attribute of the tag between from and end (0 when it has none), at most max.
qint64 attributeOf(const QByteArray& html, qsizetype from, qsizetype end, const QByteArray& attribute, qint64 max)
{
    const QByteArray tag = html.mid(from, end - from).toLower();
    const qsizetype at = tag.indexOf(attribute);
    if (at < 0)
        return 0;
    qsizetype i = at + attribute.size();
    while (i < tag.size() && (std::isspace(static_cast<unsigned char>(tag[i])) || tag[i] == '=' || tag[i] == '"'
                              || tag[i] == '\''))
        ++i;
    qint64 value = 0;
    for (; i < tag.size() && std::isdigit(static_cast<unsigned char>(tag[i])); ++i)
        value = std::min(max, value * 10 + (tag[i] - '0'));
    return value;
}

HtmlScan scanHtml(const QByteArray& html)
{
    static const QByteArray containers[] = {"table", "ul", "ol", "div", "blockquote", "dl", "center", "pre"};
    static const QByteArray blocks[] = {"p", "br", "li", "div", "h1", "h2", "h3", "h4", "h5", "h6", "dt", "dd", "hr"};
    static const QByteArray inlines[] = {"b", "i", "u", "s", "em", "strong", "span", "font", "a", "sub", "sup", "small",
                                         "big", "code", "tt", "strike", "del", "ins", "q", "cite", "kbd", "var", "abbr"};
    HtmlScan scan;
    int depth = 0;
    int inlineDepth = 0;
    qsizetype blockStart = 0;
    // The tables open around the tag read: their rows, the columns of the row read, and their widest row.
    struct Table
    {
        qint64 rows = 0, columns = 0, widest = 0;
        std::vector<qint64> own; // the columns the cells of each row take in it
        struct Tall
        {
            qint64 row, rows, columns;
        };
        std::vector<Tall> tall; // the cells that span rows
        // The rows times the columns of the widest row, the columns that cells from the rows above take in it
        // counted, as HTML places them (a cell spans no row past the table's last).
        qint64 grid()
        {
            own.resize(size_t(rows), 0);
            std::vector<qint64> starts(size_t(rows) + 1, 0);
            for (const Tall& c : tall) {
                const qint64 last = std::min(c.row + c.rows, rows);
                if (c.row + 1 < last) {
                    starts[size_t(c.row + 1)] += c.columns;
                    starts[size_t(last)] -= c.columns;
                }
            }
            qint64 above = 0;
            for (qint64 r = 0; r < rows; ++r) {
                above += starts[size_t(r)];
                widest = std::max(widest, own[size_t(r)] + above);
            }
            return rows * widest;
        }
    };
    std::vector<Table> tables;
    const auto startBlock = [&](qsizetype at) {
        scan.longestBlock = std::max<qint64>(scan.longestBlock, at - blockStart);
        blockStart = at;
    };
    qsizetype textFrom = 0;
    qsizetype tagEnd = -1; // the end of the tag read
    for (qsizetype i = html.indexOf('<'); i >= 0 && i + 1 < html.size(); i = html.indexOf('<', i + 1)) {
        for (qsizetype t = textFrom; t < i; ++t)
            if (!std::isspace(static_cast<unsigned char>(html[t]))) {
                ++scan.nodes;
                break;
            }
        if (tagEnd < i) {
            tagEnd = html.indexOf('>', i);
            if (tagEnd < 0)
                tagEnd = html.size();
        }
        textFrom = tagEnd + 1;
        qsizetype j = i + 1;
        const bool closing = html[j] == '/';
        if (std::isalpha(static_cast<unsigned char>(html[j])))
            ++scan.nodes;
        if (closing)
            ++j;
        qsizetype k = j;
        while (k < html.size() && k - j < 12 && std::isalnum(static_cast<unsigned char>(html[k])))
            ++k;
        const QByteArray name = html.mid(j, k - j).toLower();
        if (name == "td" || name == "th") {
            scan.cells += closing ? 0 : 1;
            startBlock(i);
            if (!closing && !tables.empty()) {
                Table& t = tables.back();
                t.rows = std::max<qint64>(t.rows, 1);
                t.columns += std::max<qint64>(1, attributeOf(html, k, tagEnd, "colspan", MaxColumnSpan));
                t.widest = std::max(t.widest, t.columns);
                t.own.resize(size_t(t.rows), 0);
                t.own.back() = t.columns;
                // A cell spanning rows takes its columns in each of them, down to the table's last row at most.
                const qint64 across = std::max<qint64>(1, attributeOf(html, k, tagEnd, "colspan", MaxColumnSpan));
                const qint64 down = std::max<qint64>(1, attributeOf(html, k, tagEnd, "rowspan", MaxRowSpan));
                if (down > 1)
                    t.tall.push_back({t.rows - 1, down, across});
            }
        } else if (name == "tr" && !closing && !tables.empty()) {
            ++tables.back().rows;
            tables.back().columns = 0;
        } else if (name == "table") {
            if (!closing) {
                tables.emplace_back();
            } else if (!tables.empty()) {
                scan.gridCells += tables.back().grid();
                tables.pop_back();
            }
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
        for (const QByteArray& c : inlines)
            if (name == c) {
                inlineDepth = std::max(0, inlineDepth + (closing ? -1 : 1));
                scan.inlineDepth = std::max(scan.inlineDepth, inlineDepth);
                break;
            }
    }
    startBlock(html.size());
    for (Table& t : tables)
        scan.gridCells += t.grid();
    return scan;
}

// A table cell spans at most the columns and rows HTML allows: 1,000 columns, and no row past the last of its
// table. A larger span would make a table of as many columns, or as many rows, every one of them to be laid out.
QString boundSpans(const QString& html)
{
    if (!html.contains(QStringLiteral("span"), Qt::CaseInsensitive))
        return html;
    static const QRegularExpression span(QStringLiteral("\\b(colspan|rowspan)(\\s*=\\s*[\"']?\\s*)(\\d+)"),
                                         QRegularExpression::CaseInsensitiveOption);
    struct Tag
    {
        qsizetype start, end; // end: after the '>'
        QString name;
        bool closing;
    };
    // The tags that make tables, in order.
    std::vector<Tag> tags;
    const qsizetype n = html.size();
    for (qsizetype i = html.indexOf(u'<'); i >= 0 && i + 1 < n; i = html.indexOf(u'<', i + 1)) {
        qsizetype j = i + 1;
        const bool closing = html[j] == u'/';
        if (closing)
            ++j;
        qsizetype k = j;
        while (k < n && k - j < 6 && html[k].isLetter())
            ++k;
        const QString name = html.mid(j, k - j).toLower();
        if (name != QStringLiteral("table") && name != QStringLiteral("tr") && name != QStringLiteral("td")
            && name != QStringLiteral("th"))
            continue;
        qsizetype end = html.indexOf(u'>', k);
        end = end < 0 ? n : end + 1;
        tags.push_back({i, end, name, closing});
        i = end - 1;
    }
    // The rows of each table, in the order the tables open.
    std::vector<qint64> rows;
    std::vector<size_t> open;
    for (const Tag& t : tags) {
        if (t.name == QStringLiteral("table")) {
            if (!t.closing) {
                open.push_back(rows.size());
                rows.push_back(0);
            } else if (!open.empty()) {
                open.pop_back();
            }
        } else if (t.name == QStringLiteral("tr") && !t.closing && !open.empty()) {
            ++rows[open.back()];
        }
    }
    QString out;
    qsizetype copied = 0;
    struct Open
    {
        size_t table;
        qint64 row = -1;
    };
    std::vector<Open> tables;
    size_t next = 0;
    for (const Tag& t : tags) {
        if (t.name == QStringLiteral("table")) {
            if (!t.closing)
                tables.push_back({next++});
            else if (!tables.empty())
                tables.pop_back();
            continue;
        }
        if (t.closing || tables.empty())
            continue;
        Open& table = tables.back();
        if (t.name == QStringLiteral("tr")) {
            ++table.row;
            continue;
        }
        const QString text = html.mid(t.start, t.end - t.start);
        if (!text.contains(QStringLiteral("span"), Qt::CaseInsensitive))
            continue;
        const qint64 rowsLeft = std::max<qint64>(1, rows[table.table] - std::max<qint64>(table.row, 0));
        QString bounded;
        qsizetype done = 0;
        for (auto spans = span.globalMatch(text); spans.hasNext();) {
            const QRegularExpressionMatch m = spans.next();
            const bool columns = m.captured(1).compare(QStringLiteral("colspan"), Qt::CaseInsensitive) == 0;
            const qint64 max = columns ? MaxColumnSpan : std::min<qint64>(MaxRowSpan, rowsLeft);
            const QString digits = m.captured(3);
            bool ok = false;
            const qlonglong value = digits.size() > 9 ? -1 : digits.toLongLong(&ok);
            if (ok && value <= max)
                continue;
            bounded += QStringView(text).mid(done, m.capturedStart(3) - done);
            bounded += QString::number(max);
            done = m.capturedEnd(3);
        }
        if (done == 0)
            continue;
        bounded += QStringView(text).mid(done);
        out += QStringView(html).mid(copied, t.start - copied);
        out += bounded;
        copied = t.end;
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

constexpr int MaxHtmlDepth = 32;
// Qt reads text formatting nested n deep in time that grows with the square of n and more (30,000 levels take
// minutes); written documents nest a handful.
constexpr int MaxInlineDepth = 1000;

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


Format readDocument(const QByteArray& data, QTextDocument& doc, Extent& extent, QString& error)
{
    if (data.size() > MaxFileSize) {
        error = tooLong(data.size());
        return Format::Unknown;
    }
    const Format format = detect(data);
    switch (format) {
    case Format::Rtf:
        if (!readRtf(data, doc, extent, error))
            return Format::Unknown;
        break;
    case Format::Html: {
        const HtmlScan scan = scanHtml(data);
        if (scan.depth > MaxHtmlDepth) {
            error = QStringLiteral("The document's tables, lists and sections are nested %1 deep; the print form "
                                   "lays out at most %2 levels.")
                        .arg(scan.depth)
                        .arg(MaxHtmlDepth);
            return Format::Unknown;
        }
        if (scan.inlineDepth > MaxInlineDepth) {
            error = QStringLiteral("The document's text formatting is nested %1 deep; the print form lays out at most "
                                   "%2 levels.")
                        .arg(number(scan.inlineDepth), number(MaxInlineDepth));
            return Format::Unknown;
        }
        extent.paragraphs = scan.blocks + 1;
        extent.cells = scan.cells;
        // Collapsed borders, wherever the page asks for them, may be those of any of its tables.
        if (data.contains("collapse"))
            extent.collapsedCells = scan.cells;
        extent.characters = data.size();
        extent.longestParagraph = scan.longestBlock;
        extent.pictures = scan.pictures;
        extent.gridCells = scan.gridCells;
        extent.nodes = scan.nodes;
        if (const QString refusal = extent.refusal(); !refusal.isEmpty()) {
            error = refusal;
            return Format::Unknown;
        }
        doc.setHtml(breakEndlessHtmlWords(boundSpans(decodeHtml(data))));
        break;
    }
    case Format::PlainText: {
        qsizetype start = 0;
        for (qsizetype end = data.indexOf('\n'); start <= data.size(); end = data.indexOf('\n', start)) {
            if (end < 0)
                end = data.size();
            ++extent.paragraphs;
            extent.longestParagraph = std::max<qint64>(extent.longestParagraph, end - start);
            start = end + 1;
        }
        extent.characters = data.size();
        if (const QString refusal = extent.refusal(); !refusal.isEmpty()) {
            error = refusal;
            return Format::Unknown;
        }
        doc.setPlainText(breakEndlessWords(decodeText(data)));
        break;
    }
    case Format::Unknown:
        error = data.trimmed().isEmpty() ? QStringLiteral("The document is empty.")
                                         : QStringLiteral("The document is not of a kind the print form reads (RTF, "
                                                          "HTML or plain text).");
        break;
    }
    return format;
}

} // namespace richdoc
