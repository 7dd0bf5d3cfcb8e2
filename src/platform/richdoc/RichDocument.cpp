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
#include <QElapsedTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <unistd.h>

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
    qint64 gridCells = 0; // the rows of each table times its columns, spans counted as HTML bounds them
    qint64 nodes = 0; // elements and runs of text
    qint64 blocks = 0;
    qint64 longestBlock = 0; // bytes between two tags that start a block
    qint64 pictures = 0;
    int depth = 0;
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
    HtmlScan scan;
    int depth = 0;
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
    // Reading an HTML page (its elements, the grids of its tables) is one step that is not watched while it runs:
    // its estimate must leave half the time for the layout.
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

namespace {

// The memory the program holds: its resident pages (-1 where the system does not tell).
qint64 residentBytes()
{
    const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return -1;
    text[n] = 0;
    const char* p = text;
    while (*p && *p != ' ') // the size of the address space first, then the resident pages
        ++p;
    static const long page = ::sysconf(_SC_PAGESIZE);
    return std::strtoll(p, nullptr, 10) * page;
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

// Watches the reading and the layout of one document against the bounds: the time since the reading began and the
// memory the program has gained since. The layout reports to it between its steps and, through the device it
// measures on, before each line it lays out, so that it looks several times a second however the document is
// made; it shows the progress meanwhile, which keeps the windows painted. Once a bound is passed, the step of the
// layout under way is abandoned at the next line, and the document with it.
class Watch
{
public:
    Watch(const Limits& limits, qint64 spentMilliseconds, qint64 baseBytes)
        : m_limits(limits)
        , m_spent(spentMilliseconds)
        , m_base(baseBytes)
        , m_busy(QStringLiteral("Loading the document"))
    {
        m_clock.start();
        m_previous = current();
        current() = this;
    }
    ~Watch() { current() = m_previous; }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    static Watch*& current()
    {
        thread_local Watch* watch = nullptr;
        return watch;
    }

    qint64 elapsed() const { return m_spent + m_clock.elapsed(); }
    const QString& reason() const { return m_reason; }
    void setDone(qint64 done, qint64 total) { m_percent = total > 0 ? int(done * 100 / total) : 0; }

    // Looks at the bounds when it is time to; false once one is passed.
    bool within(bool now = false)
    {
        if (!m_reason.isEmpty())
            return false;
        const qint64 ms = elapsed();
        if (!now && ms < m_nextLook)
            return true;
        m_nextLook = ms + 20;
        if (ms > m_limits.milliseconds) {
            m_reason = tooSlow(m_limits.milliseconds);
            return false;
        }
        const qint64 resident = residentBytes();
        if (m_base >= 0 && resident >= 0 && resident - m_base > m_limits.bytes) {
            m_reason = tooBig(m_limits.bytes);
            return false;
        }
        if (m_busy.due())
            m_busy.show(m_percent > 0 ? QStringLiteral("Laying out the document: %1% (%2 s)").arg(m_percent).arg(ms / 1000)
                                      : QStringLiteral("Laying out the document (%1 s)").arg(ms / 1000));
        return true;
    }

    // From inside the layout, before a line: leaves the step under way once a bound is passed.
    void tick()
    {
        if (m_looking)
            return; // the windows are being painted
        m_looking = true;
        const bool ok = within();
        m_looking = false;
        if (!ok && m_escape)
            std::longjmp(*m_escape, 1);
    }

    // Runs one step of the layout, which the watch may abandon; false when it did. The step must hold nothing
    // that needs to be destroyed: what the layout was making when it was left is thrown away with the document.
    template <typename Step> bool run(Step& step)
    {
        return runEscapable([](void* s) { (*static_cast<Step*>(s))(); }, &step);
    }

private:
    bool runEscapable(void (*step)(void*), void* data);

    Limits m_limits;
    qint64 m_spent;
    qint64 m_base;
    ui::Busy m_busy;
    QElapsedTimer m_clock;
    qint64 m_nextLook = 0;
    int m_percent = 0;
    QString m_reason;
    bool m_looking = false;
    std::jmp_buf* m_escape = nullptr;
    Watch* m_previous = nullptr;
};

bool Watch::runEscapable(void (*step)(void*), void* data)
{
    std::jmp_buf escape;
    if (setjmp(escape) != 0) {
        m_escape = nullptr;
        return false;
    }
    m_escape = &escape;
    step(data);
    m_escape = nullptr;
    return within(true);
}

// The device documents are measured on: 96 dpi, as the report's pages. The layout asks it for its resolution before
// each line it lays out and each run of text it shapes; the watch of the layout under way hears of each.
class WatchedDevice final : public QImage
{
public:
    WatchedDevice()
        : QImage(1, 1, QImage::Format_RGB32)
    {
        setDotsPerMeterX(3780);
        setDotsPerMeterY(3780);
    }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        if (metric == PdmDpiY)
            if (Watch* watch = Watch::current())
                watch->tick();
        return QImage::metric(metric);
    }
};

QPaintDevice* watchedDevice()
{
    static WatchedDevice device;
    return &device;
}

std::unique_ptr<QTextDocument> emptyDocument()
{
    auto doc = std::make_unique<ClosedTextDocument>();
    doc->documentLayout()->setPaintDevice(watchedDevice());
    return doc;
}

} // namespace

Document::Document()
    : m_doc(emptyDocument())
{
}

bool Document::fail(const QString& reason)
{
    // A fresh document: one whose layout was abandoned is not used again.
    m_doc = emptyDocument();
    m_format = Format::Unknown;
    m_error = reason;
    m_lines.clear();
    m_reach.clear();
    m_pageBreaks.clear();
    m_height = 0;
    return false;
}

bool Document::load(const QByteArray& data)
{
    // What was loaded before goes first, so that it is not held while this one is read.
    m_doc.reset();
    m_lines = {};
    m_reach = {};
    m_pageBreaks = {};
    m_failed = false;
#ifdef __GLIBC__
    // What was let go is handed back to the system, so that the memory the program holds is what it uses.
    malloc_trim(0);
#endif
    const qint64 baseBytes = residentBytes();
    QElapsedTimer clock;
    clock.start();
    m_doc = emptyDocument();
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
        m_extent.gridCells = scan.gridCells;
        m_extent.nodes = scan.nodes;
        if (const QString refusal = m_extent.refusal(); !refusal.isEmpty())
            return fail(refusal);
        m_doc->setHtml(breakEndlessHtmlWords(boundSpans(decodeHtml(data))));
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
    // Reading is not watched while it runs: its time and memory grow with the bytes read, which are bounded, and the
    // estimate has refused what would take too much of either. What it took counts against the bounds all the same.
    const Limits bounds = limits();
    m_loadMilliseconds = clock.elapsed();
    m_loadBytes = baseBytes;
    if (m_loadMilliseconds > bounds.milliseconds)
        return fail(tooSlow(bounds.milliseconds));
    if (const qint64 now = residentBytes(); baseBytes >= 0 && now >= 0 && now - baseBytes > bounds.bytes)
        return fail(tooBig(bounds.bytes));
    m_format = format;
    return true;
}

double Document::layout(double width)
{
    if (m_failed || m_format == Format::Unknown)
        return m_height;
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
        if (!layOutWatched(width)) {
            m_failed = true;
            return m_height;
        }
        collectLines();
    }
    return m_height;
}

bool Document::layOutWatched(double width)
{
    // The layout is made in steps of a few thousand characters (a table is one step), the bounds looked at between
    // them and, through the measuring device, between the lines of each.
    Watch watch(limits(), m_loadMilliseconds, m_loadBytes);
    QTextDocument* doc = m_doc.get();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    auto start = [doc, width] { doc->setTextWidth(width); };
    bool ok = watch.run(start);
    const int length = doc->characterCount();
    constexpr int Step = 4000;
    for (int at = Step; ok && at < length; at += Step) {
        watch.setDone(at, length);
        auto step = [doc, layout, at] { layout->blockBoundingRect(doc->findBlock(at)); };
        ok = watch.run(step);
    }
    auto finish = [layout] { layout->documentSize(); };
    ok = ok && watch.run(finish);
    if (!ok) {
        const QString reason = watch.reason();
        fail(reason);
        return false;
    }
    // A later layout at another width has the whole time again.
    m_loadMilliseconds = 0;
    return true;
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
    // A fresh document each time: pages prepared earlier keep painting the one they were made from. The one loaded
    // before is let go first, so that two documents in a row take no more than the larger.
    m_document = std::make_shared<Document>();
    if (busy.due())
        busy.show(QStringLiteral("Reading the document"));
    bool ok = m_document->load(data);
    if (ok && geometry.width() > 0) {
        if (busy.due())
            busy.show(QStringLiteral("Laying out the document"));
        m_document->layout(geometry.width());
        ok = !m_document->failed();
    }
    m_error = m_document->error();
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
