// Our own reader of the RTF that procedure documents use: paragraphs in either direction, character formatting, fonts
// and colours, alignment, indents, tabs, tables as rows of cells and pictures (JPEG, PNG, bitmaps and Windows metafiles
// drawn; a picture of any other kind, or one that cannot be drawn, shown as a marked box of its size). Everything else
// is skipped.
// The text is read in the character set its writer used: the bytes in the code page of the font they are written
// in (its \fcharsetN, or the document's \ansicpgN), the characters of double-byte code pages from two bytes, and
// \uN characters with the stand-ins that follow them for older readers (\ucN) left out. What the document holds is
// counted as it is read; a document larger than the print form lays out is refused whole, never cut, and stops taking
// memory as soon as it is known to be too large.

#include "platform/Errors.h"
#include "platform/report/Page.h"
#include "platform/richdoc/Charset.h"
#include "platform/richdoc/Metafile.h"
#include "platform/richdoc/RichDocument.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Jpeg.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QImageReader>
#include <QLocale>
#include <QLoggingCategory>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <QtEndian>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace richdoc {

namespace {

// Pictures of a document that are not drawn are named here, with the reason.
Q_LOGGING_CATEGORY(lcDocuments, "vask.documents", QtInfoMsg)

constexpr int MaxDepth = 200;
// A row of RTF holds at most 63 cells; what a row holds beyond them goes into its last cell.
constexpr int MaxCellsPerRow = 63;
constexpr qsizetype MaxPictureBytes = 16 * 1024 * 1024;
constexpr int MaxPictureSide = 10000;
// Decoded pictures of one document together stay within the budget of one picture.
constexpr qint64 MaxPicturePixels = ui::MaxPicturePixels;
// Breaking a line inside a word costs time that grows with the square of the word's length: a run of letters longer
// than this (a hostile file, a pasted code) gets an invisible break opportunity, and is broken across lines as before.
constexpr int LongestWord = 500;
constexpr QChar Replacement(0xFFFD);
constexpr int SymbolCharset = 2;

// Lines break between any two of these letters (Chinese characters, kana and Hangul), as between words.
bool breaksAnywhere(QChar c)
{
    switch (c.script()) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Hangul:
        return true;
    default:
        return false;
    }
}

// Twips (1/1440 inch) to 96-dpi pixels.
double twips(int value)
{
    return value / 15.0;
}

struct CharState
{
    int font = -1;
    int halfPoints = 24;
    bool bold = false, italic = false, underline = false, strike = false;
    int color = 0;
    int highlight = 0;
    int vertical = 0; // 1 superscript, -1 subscript
    bool hidden = false; // hidden text (\v): kept in the document, never printed
    // Which of the fonts the bytes are written in: \loch (\fN), \hich or \dbch (the font \fN or \afN given after
    // them). An \afN after \rtlch or \ltrch is the font of right-to-left text.
    enum class Run { Low, High, Double, Direction } run = Run::Low;
    int highFont = -1, doubleFont = -1;

    bool operator==(const CharState&) const = default;
};

struct ParaState
{
    Qt::Alignment align = Qt::AlignLeft;
    // \li is the indent on the side where the paragraph's lines begin (the right in a right-to-left paragraph), \ri
    // the one on the side where they end, as word processors read them.
    int left = 0, right = 0, first = 0, before = 0, after = 0;
    bool rightToLeft = false; // \rtlpar; \ltrpar and \pard make it left to right
    QList<int> tabs;
    bool inTable = false;
};

enum class Dest { Normal, Skip, FontTable, ColorTable, Picture };

// Where a picture stands: on its own, as the picture of a shape (\shppict), or as the picture that stands in for
// the shape's in older readers (\nonshppict), read only where the shape's own could not be drawn.
enum class PictureRole { Plain, Preferred, Fallback };

enum class PictureKind { None, Png, Jpeg, Bitmap, WindowsMetafile, EnhancedMetafile, Other };

struct Group
{
    CharState chars;
    ParaState para;
    Dest dest = Dest::Normal;
    int uc = 1;
    // Skipped only because it was marked optional (\*), not because its parent was skipped.
    bool optional = false;
    // A group of text in two versions (\upr): its ANSI version is skipped, its Unicode version (\ud) read where
    // the group itself would be.
    bool twoVersions = false;
    Dest versionsDest = Dest::Normal;
    // The label of a list item (its number or bullet) as the writer laid it out, for readers without lists.
    bool listLabel = false;
    PictureRole pictureRole = PictureRole::Plain;
};

struct Run
{
    QString text;
    QTextCharFormat format;
    QString image; // resource name of a picture
    QTextImageFormat imageFormat;
};

struct Para
{
    std::vector<Run> runs;
    QTextBlockFormat format;
};

struct Row
{
    std::vector<int> cellx;
    std::vector<std::vector<Para>> cells;
};

class Reader
{
public:
    Reader(const QByteArray& data, QTextDocument& doc, Extent& extent)
        : m_data(data)
        , m_doc(doc)
        , m_extent(extent)
    {
    }

    bool read();
    QString error() const { return m_error; }

private:
    bool parse();

    // ---- tokens
    void controlWord(const QByteArray& word, bool hasParam, int param);
    // A byte of the text (\'hh, a character of the text, or the control symbols \\, \{ and \}), read in the code
    // page of its font.
    void byte(unsigned char value);
    // A character a control word stands for.
    void text(QChar c);
    // A character of the text, however written; characters of fallbacks for \uN are no longer among them.
    void put(QChar c);
    void pictureByte(int value);

    // ---- character sets
    // The code page the bytes of the text are read in, where they are read now.
    CodePage& codePage();
    CodePage& codePageOf(int number);
    // The font the bytes of the text are written in.
    int textFont() const;
    // A font of pictures rather than letters (Symbol, Wingdings).
    bool symbolFont(int font) const;
    int fontCodePage(int font) const;
    // A character of several bytes that was begun and not finished, or the first half of a pair of \uN, ends as
    // U+FFFD.
    void endCharacter();
    void endSurrogate();
    // True when the character is one of the stand-ins of a \uN, which are left out.
    bool skipped();

    // ---- structure
    void endParagraph();
    void endOpen();
    void endCell();
    void endRow();
    Para takeParagraph();
    QTextCharFormat charFormat() const;
    QTextBlockFormat blockFormat() const;
    void addPicture();
    QSizeF shownSize(QSizeF own) const;
    // Counts a picture's pixels; false once the document's pictures hold more than the print form shows.
    bool countPicture(qint64 pixels);
    // Adds a finished paragraph or table row to the document. The rows of a table wait until the table ends, which
    // then goes into the document whole: a table that grows row by row costs time that grows with the square of
    // its rows.
    void emitParagraph(const Para& para);
    void emitRow(Row&& row);
    void emitTable();

    Group& g() { return m_stack.back(); }
    // True once the document is known to be larger than the print form lays out: from then on it is only counted.
    bool tooLarge() const { return !m_extent.fits() || !m_error.isEmpty(); }

    const QByteArray& m_data;
    QTextDocument& m_doc;
    Extent& m_extent;
    QString m_error;
    ui::Busy m_busy {QStringLiteral("Loading the document")};
    std::vector<Group> m_stack;
    std::map<int, QString> m_fonts;
    std::map<int, int> m_fontCodePages; // 0: the document's
    std::set<int> m_symbolFonts;
    int m_fontNumber = -1;
    QString m_fontName;
    bool m_fontPageGiven = false; // the font being read gave its code page (\cpgN), which its character set leaves
    int m_documentCodePage = 1252;
    std::map<int, std::unique_ptr<CodePage>> m_codePages;
    CodePage* m_pendingPage = nullptr; // the code page of a character that waits for its next byte
    QChar m_highSurrogate; // the first half of a character beyond U+FFFF, given by \uN, waiting for the second
    std::vector<QColor> m_colors;
    int m_red = 0, m_green = 0, m_blue = 0;
    bool m_colorSet = false;
    int m_defaultFont = 0;

    Para m_para;
    std::vector<Para> m_cellParas;
    Row m_row;
    // Where the document is built.
    QTextCursor m_cursor;
    bool m_firstBlock = true;
    QTextTable* m_table = nullptr; // the last table, when nothing came after it
    std::vector<Row> m_tableRows; // rows of the table that goes on
    int m_skipChars = 0;
    int m_wordChars = 0; // letters since the last blank of the paragraph
    qint64 m_paraChars = 0; // characters of the paragraph
    bool m_pageBreakPending = false;
    // The format of the last character, kept while the character state stays the same.
    std::optional<CharState> m_formatState;
    QTextCharFormat m_format;

    // picture being read
    QByteArray m_pict;
    int m_pictNibble = -1;
    PictureKind m_pictKind = PictureKind::None;
    QString m_pictKindName; // of a kind that is not drawn
    // The run of the marked box shown for a shape's picture that could not be drawn, while the picture for older
    // readers that may follow can still take its place.
    std::optional<size_t> m_awaitingFallback;
    // The time the document's metafiles may take to be drawn, all of them together; started by the first.
    std::optional<QDeadlineTimer> m_metafileTime;
    int m_picw = 0, m_pich = 0, m_picwGoal = 0, m_pichGoal = 0, m_scaleX = 100, m_scaleY = 100;
    int m_pictures = 0;
};

bool Reader::read()
{
    m_cursor = QTextCursor(&m_doc);
    m_cursor.beginEditBlock();
    bool ok = parse();
    if (ok && !tooLarge())
        emitTable();
    ok = ok && m_error.isEmpty();
    m_cursor.endEditBlock();
    return ok;
}

bool Reader::parse()
{
    qsizetype i = 0;
    const qsizetype n = m_data.size();
    const auto notRtf = [&] {
        m_error = QStringLiteral("The document is not RTF that can be read.");
        return false;
    };
    while (i < n && m_data[i] != '{')
        ++i;
    if (i >= n)
        return notRtf();
    bool started = false;
    while (i < n) {
        const char c = m_data[i];
        if (c == '{') {
            if (int(m_stack.size()) >= MaxDepth) {
                m_error = QStringLiteral("The document's groups are nested more than %1 deep.").arg(MaxDepth);
                return false;
            }
            const bool versions = !m_stack.empty() && g().twoVersions;
            m_stack.push_back(m_stack.empty() ? Group {} : m_stack.back());
            g().optional = false;
            g().twoVersions = false;
            if (g().dest == Dest::Picture || versions)
                g().dest = Dest::Skip;
            ++i;
            continue;
        }
        if (c == '}') {
            if (m_stack.empty())
                break;
            endCharacter();
            // The stand-ins of a \uN end with its group.
            m_skipChars = 0;
            const Dest closing = g().dest;
            if (closing == Dest::Picture && (m_stack.size() < 2 || m_stack[m_stack.size() - 2].dest != Dest::Picture))
                addPicture();
            if (closing == Dest::FontTable && m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty()) {
                m_fonts[m_fontNumber] = m_fontName.trimmed();
                m_formatState.reset();
                m_fontName.clear();
            }
            if (m_stack.size() == 1)
                endOpen(); // the last paragraph ends with the document, in the document's own state
            m_stack.pop_back();
            ++i;
            if (m_stack.empty())
                break; // the document's own group has ended
            continue;
        }
        if (m_stack.empty())
            return notRtf();
        if (c == '\\') {
            ++i;
            if (i >= n)
                break;
            const char d = m_data[i];
            if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
                const qsizetype start = i;
                while (i < n && i - start < 32
                       && ((m_data[i] >= 'a' && m_data[i] <= 'z') || (m_data[i] >= 'A' && m_data[i] <= 'Z')))
                    ++i;
                const QByteArray word = m_data.mid(start, i - start);
                bool hasParam = false;
                bool negative = false;
                long long value = 0;
                if (i < n && m_data[i] == '-') {
                    negative = true;
                    ++i;
                }
                int digits = 0;
                while (i < n && m_data[i] >= '0' && m_data[i] <= '9') {
                    if (digits < 10)
                        value = value * 10 + (m_data[i] - '0');
                    ++digits;
                    hasParam = true;
                    ++i;
                }
                if (i < n && m_data[i] == ' ')
                    ++i;
                value = std::clamp(negative ? -value : value, -2147483647LL, 2147483647LL);
                if (!started) {
                    if (word != "rtf")
                        return notRtf();
                    started = true;
                }
                if (word == "bin") {
                    // Raw bytes follow; they are never text.
                    const qsizetype skip = std::clamp<long long>(value, 0, n - i);
                    if (g().dest == Dest::Picture)
                        for (qsizetype k = 0; k < skip && m_pict.size() < MaxPictureBytes; ++k)
                            m_pict.append(m_data[i + k]);
                    i += skip;
                    continue;
                }
                endCharacter();
                controlWord(word, hasParam, int(value));
            } else if (d == '\'') {
                int value = 0;
                int got = 0;
                ++i;
                while (got < 2 && i < n) {
                    const char h = m_data[i];
                    int nibble = -1;
                    if (h >= '0' && h <= '9')
                        nibble = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        nibble = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        nibble = h - 'A' + 10;
                    if (nibble < 0)
                        break;
                    value = value * 16 + nibble;
                    ++got;
                    ++i;
                }
                if (got == 2)
                    byte(static_cast<unsigned char>(value));
            } else {
                ++i;
                switch (d) {
                case '\\':
                case '{':
                case '}':
                    // Also the second byte of a double-byte character.
                    byte(static_cast<unsigned char>(d));
                    break;
                case '~':
                    text(QChar(0x00A0));
                    break;
                case '_':
                    text(QChar(0x2011));
                    break;
                case '*':
                    // An optional destination: skipped unless it is one we read.
                    if (g().dest == Dest::Normal || g().dest == Dest::FontTable) {
                        g().dest = Dest::Skip;
                        g().optional = true;
                    }
                    break;
                case '\r':
                case '\n':
                    endCharacter();
                    endParagraph();
                    break;
                default:
                    break;
                }
            }
            continue;
        }
        ++i;
        if (c == '\r' || c == '\n')
            continue;
        if (g().dest == Dest::Picture) {
            int nibble = -1;
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'a' && c <= 'f')
                nibble = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                nibble = c - 'A' + 10;
            if (nibble >= 0)
                pictureByte(nibble);
            continue;
        }
        byte(static_cast<unsigned char>(c));
    }
    if (!started)
        return notRtf();
    // A document cut short keeps what was read.
    endOpen();
    if (!m_error.isEmpty())
        return false;
    if (const QString refusal = m_extent.refusal(); !refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    return true;
}

void Reader::controlWord(const QByteArray& w, bool hasParam, int param)
{
    Group& grp = g();
    CharState& ch = grp.chars;
    ParaState& pa = grp.para;
    const auto on = [&] { return !hasParam || param != 0; };

    if (grp.dest == Dest::Skip) {
        // The picture inside is the one to show, even though its group is marked optional.
        if (w == "shppict" && grp.optional) {
            grp.dest = Dest::Normal;
            grp.pictureRole = PictureRole::Preferred;
        }
        // The Unicode version of a text given in two.
        else if (w == "ud" && m_stack.size() >= 2 && m_stack[m_stack.size() - 2].twoVersions)
            grp.dest = m_stack[m_stack.size() - 2].versionsDest;
        return;
    }
    if (w == "listtext" || w == "pntext") {
        grp.listLabel = true;
        return;
    }
    if (w == "nonshppict") {
        if (m_awaitingFallback)
            grp.pictureRole = PictureRole::Fallback;
        else
            grp.dest = Dest::Skip;
        return;
    }
    if (w == "upr") {
        grp.twoVersions = true;
        grp.versionsDest = grp.dest;
        grp.dest = Dest::Skip;
        return;
    }
    // Destinations.
    if (w == "fonttbl") {
        grp.dest = Dest::FontTable;
        return;
    }
    if (w == "colortbl") {
        grp.dest = Dest::ColorTable;
        m_colors.clear();
        return;
    }
    if (w == "pict") {
        grp.dest = Dest::Picture;
        m_pict.clear();
        m_pictNibble = -1;
        m_pictKind = PictureKind::None;
        m_pictKindName.clear();
        m_picw = m_pich = m_picwGoal = m_pichGoal = 0;
        m_scaleX = m_scaleY = 100;
        return;
    }
    static const char* const skipped[] = {"stylesheet",        "info",      "header",    "footer",
                                          "headerl",           "headerr",   "headerf",   "footerl",
                                          "footerr",           "footerf",   "footnote",  "fldinst",
                                          "objdata",           "objclass",  "themedata", "colorschememapping",
                                          "latentstyles",      "datastore", "xmlnstbl",  "listtable",
                                          "listoverridetable", "rsidtbl",   "generator", "mmathPr",
                                          "pgdsctbl",          "pntxta",    "pntxtb",    "bkmkstart",
                                          "bkmkend",           "revtbl",    "template",  "private"};
    for (const char* s : skipped)
        if (w == s) {
            grp.dest = Dest::Skip;
            return;
        }

    // The character set of the document, and characters given by their number.
    if (w == "ansi") {
        m_documentCodePage = 1252;
        return;
    }
    if (w == "mac") {
        m_documentCodePage = 10000;
        return;
    }
    if (w == "pc") {
        m_documentCodePage = 437;
        return;
    }
    if (w == "pca") {
        m_documentCodePage = 850;
        return;
    }
    if (w == "ansicpg") {
        if (param > 0)
            m_documentCodePage = param;
        return;
    }
    if (w == "uc") {
        grp.uc = std::clamp(param, 0, 10);
        return;
    }
    if (w == "u") {
        // Signed 16 bits: the characters from U+8000 are written as negative numbers.
        const int code = param < 0 ? param + 65536 : param;
        const QChar c(char16_t(std::clamp(code, 0, 0xFFFF)));
        if (code < 0 || code > 0xFFFF) {
            if (const auto wide = char32_t(code); code > 0xFFFF && code <= 0x10FFFF) {
                put(QChar::highSurrogate(wide));
                put(QChar::lowSurrogate(wide));
            } else {
                put(Replacement);
            }
        } else if (c.isLowSurrogate() && !m_highSurrogate.isNull()) {
            const QChar high = std::exchange(m_highSurrogate, QChar());
            put(high);
            put(c);
        } else if (c.isHighSurrogate()) {
            endSurrogate();
            m_highSurrogate = c;
        } else if (c.isLowSurrogate()) {
            put(Replacement);
        } else if (param != 0) {
            put(c);
        }
        // The characters that stand in for it in older readers follow.
        m_skipChars = grp.uc;
        return;
    }

    if (grp.dest == Dest::FontTable) {
        if (w == "f" && hasParam) {
            if (m_fontNumber >= 0 && !m_fontName.trimmed().isEmpty()) {
                m_fonts[m_fontNumber] = m_fontName.trimmed();
                m_formatState.reset();
            }
            m_fontNumber = param;
            m_fontName.clear();
            m_fontCodePages.erase(m_fontNumber);
            m_symbolFonts.erase(m_fontNumber);
            m_fontPageGiven = false;
        } else if (w == "fcharset" && m_fontNumber >= 0) {
            if (!m_fontPageGiven)
                m_fontCodePages[m_fontNumber] = codePageOfCharset(param);
            if (param == SymbolCharset)
                m_symbolFonts.insert(m_fontNumber);
        } else if (w == "cpg" && m_fontNumber >= 0 && param > 0) {
            m_fontCodePages[m_fontNumber] = param;
            m_fontPageGiven = true;
        }
        return;
    }
    if (grp.dest == Dest::ColorTable) {
        if (w == "red")
            m_red = std::clamp(param, 0, 255), m_colorSet = true;
        else if (w == "green")
            m_green = std::clamp(param, 0, 255), m_colorSet = true;
        else if (w == "blue")
            m_blue = std::clamp(param, 0, 255), m_colorSet = true;
        return;
    }
    if (grp.dest == Dest::Picture) {
        static const std::pair<const char*, PictureKind> kinds[] = {{"pngblip", PictureKind::Png},
                                                                    {"jpegblip", PictureKind::Jpeg},
                                                                    {"dibitmap", PictureKind::Bitmap},
                                                                    {"wmetafile", PictureKind::WindowsMetafile},
                                                                    {"emfblip", PictureKind::EnhancedMetafile},
                                                                    {"wbitmap", PictureKind::Other},
                                                                    {"macpict", PictureKind::Other},
                                                                    {"pmmetafile", PictureKind::Other}};
        for (const auto& [name, kind] : kinds)
            if (w == name) {
                m_pictKind = kind;
                m_pictKindName = QString::fromLatin1(name);
                return;
            }
        if (w == "picw")
            m_picw = param;
        else if (w == "pich")
            m_pich = param;
        else if (w == "picwgoal")
            m_picwGoal = param;
        else if (w == "pichgoal")
            m_pichGoal = param;
        else if (w == "picscalex")
            m_scaleX = std::clamp(param, 1, 1000);
        else if (w == "picscaley")
            m_scaleY = std::clamp(param, 1, 1000);
        return;
    }

    // Document.
    if (w == "deff") {
        m_defaultFont = param;
        m_formatState.reset();
        return;
    }

    // Characters.
    if (w == "plain") {
        ch = CharState {};
        return;
    }
    if (w == "f") {
        ch.font = param;
        if (ch.run == CharState::Run::High)
            ch.highFont = param;
        else if (ch.run == CharState::Run::Double)
            ch.doubleFont = param;
        return;
    }
    if (w == "rtlch" || w == "ltrch") {
        ch.run = CharState::Run::Direction;
        return;
    }
    if (w == "loch") {
        ch.run = CharState::Run::Low;
        return;
    }
    if (w == "hich") {
        ch.run = CharState::Run::High;
        return;
    }
    if (w == "dbch") {
        ch.run = CharState::Run::Double;
        return;
    }
    if (w == "af") {
        if (ch.run == CharState::Run::High)
            ch.highFont = param;
        else if (ch.run == CharState::Run::Double)
            ch.doubleFont = param;
        return;
    }
    if (w == "fs") {
        ch.halfPoints = hasParam ? std::clamp(param, 2, 400) : 24;
        return;
    }
    if (w == "b") {
        ch.bold = on();
        return;
    }
    if (w == "i") {
        ch.italic = on();
        return;
    }
    if (w == "ul") {
        ch.underline = on();
        return;
    }
    if (w == "ulnone") {
        ch.underline = false;
        return;
    }
    if (w == "strike") {
        ch.strike = on();
        return;
    }
    if (w == "cf") {
        ch.color = param;
        return;
    }
    if (w == "highlight" || w == "cb" || w == "chcbpat") {
        ch.highlight = param;
        return;
    }
    if (w == "v") {
        ch.hidden = on();
        return;
    }
    if (w == "super") {
        ch.vertical = 1;
        return;
    }
    if (w == "sub") {
        ch.vertical = -1;
        return;
    }
    if (w == "nosupersub") {
        ch.vertical = 0;
        return;
    }

    // Paragraphs.
    if (w == "pard") {
        pa = ParaState {};
        return;
    }
    if (w == "ql") {
        pa.align = Qt::AlignLeft;
        return;
    }
    if (w == "qc") {
        pa.align = Qt::AlignHCenter;
        return;
    }
    if (w == "qr") {
        pa.align = Qt::AlignRight;
        return;
    }
    if (w == "qj") {
        pa.align = Qt::AlignJustify;
        return;
    }
    if (w == "rtlpar" || w == "ltrpar") {
        pa.rightToLeft = w == "rtlpar";
        return;
    }
    if (w == "li") {
        pa.left = std::clamp(param, -20000, 20000);
        return;
    }
    if (w == "ri") {
        pa.right = std::clamp(param, -20000, 20000);
        return;
    }
    if (w == "fi") {
        pa.first = std::clamp(param, -20000, 20000);
        return;
    }
    if (w == "sb") {
        pa.before = std::clamp(param, 0, 20000);
        return;
    }
    if (w == "sa") {
        pa.after = std::clamp(param, 0, 20000);
        return;
    }
    if (w == "tx") {
        if (pa.tabs.size() < 64)
            pa.tabs << std::clamp(param, 0, 40000);
        return;
    }
    if (w == "intbl") {
        pa.inTable = true;
        return;
    }
    if (w == "par") {
        endParagraph();
        return;
    }
    if (w == "line") {
        text(QChar::LineSeparator);
        return;
    }
    if (w == "tab") {
        text(u'\t');
        return;
    }
    if (w == "page") {
        // The text after a page break starts a new page.
        if (!m_para.runs.empty())
            endParagraph();
        m_pageBreakPending = true;
        return;
    }
    if (w == "sect") {
        endParagraph();
        return;
    }

    // Tables.
    if (w == "trowd") {
        m_row.cellx.clear();
        return;
    }
    if (w == "cellx") {
        if (int(m_row.cellx.size()) < MaxCellsPerRow)
            m_row.cellx.push_back(std::clamp(param, 0, 40000));
        return;
    }
    if (w == "cell") {
        endCell();
        return;
    }
    if (w == "row") {
        endRow();
        return;
    }

    // Special characters.
    static const std::pair<const char*, char16_t> specials[]
        = {{"emdash", 0x2014},    {"endash", 0x2013},    {"bullet", 0x2022},  {"lquote", 0x2018}, {"rquote", 0x2019},
           {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002}};
    for (const auto& [name, code] : specials)
        if (w == name) {
            text(QChar(code));
            return;
        }
}

void Reader::text(QChar c)
{
    const Dest dest = g().dest;
    if (dest == Dest::Skip || dest == Dest::Picture)
        return;
    endCharacter();
    if (skipped())
        return;
    put(c);
}

void Reader::byte(unsigned char value)
{
    const Dest dest = g().dest;
    if (dest == Dest::Skip || dest == Dest::Picture)
        return;
    // Each byte is one of the stand-ins of a \uN, also those of a double-byte character.
    if (skipped()) {
        endCharacter();
        return;
    }
    // The code pages agree with ASCII.
    if (value < 0x80 && !m_pendingPage) {
        put(QChar(char16_t(value)));
        return;
    }
    CodePage& page = codePage();
    if (m_pendingPage && m_pendingPage != &page)
        endCharacter();
    const QString chars = page.add(value);
    m_pendingPage = page.pending() ? &page : nullptr;
    for (const QChar c : chars)
        put(c);
}

bool Reader::skipped()
{
    if (m_skipChars <= 0)
        return false;
    --m_skipChars;
    return true;
}

void Reader::endCharacter()
{
    if (!m_pendingPage)
        return;
    m_pendingPage->reset();
    m_pendingPage = nullptr;
    put(Replacement);
}

void Reader::endSurrogate()
{
    if (!m_highSurrogate.isNull()) {
        m_highSurrogate = QChar();
        put(Replacement);
    }
}

int Reader::fontCodePage(int font) const
{
    const auto it = m_fontCodePages.find(font);
    const int page = it == m_fontCodePages.end() ? 0 : it->second;
    return page > 0 ? page : m_documentCodePage;
}

bool Reader::symbolFont(int font) const
{
    if (m_symbolFonts.count(font))
        return true;
    // Fonts of pictures, also where their writer gave them the character set of a language.
    const auto named = m_fonts.find(font);
    if (named == m_fonts.end())
        return false;
    static const QStringList symbolFamilies
        = {QStringLiteral("Symbol"),      QStringLiteral("OpenSymbol"), QStringLiteral("StarSymbol"),
           QStringLiteral("Wingdings"),   QStringLiteral("Webdings"),   QStringLiteral("Zapf Dingbats"),
           QStringLiteral("ZapfDingbats")};
    for (const QString& family : symbolFamilies)
        if (named->second.startsWith(family, Qt::CaseInsensitive))
            return true;
    return false;
}

int Reader::textFont() const
{
    const CharState& ch = m_stack.back().chars;
    if (ch.run == CharState::Run::Double && ch.doubleFont >= 0)
        return ch.doubleFont;
    if (ch.run == CharState::Run::High && ch.highFont >= 0)
        return ch.highFont;
    return ch.font >= 0 ? ch.font : m_defaultFont;
}

CodePage& Reader::codePage()
{
    return codePageOf(fontCodePage(g().dest == Dest::FontTable ? m_fontNumber : textFont()));
}

CodePage& Reader::codePageOf(int number)
{
    std::unique_ptr<CodePage>& page = m_codePages[number];
    if (!page)
        page = std::make_unique<CodePage>(number);
    return *page;
}

void Reader::put(QChar c)
{
    endSurrogate();
    Group& grp = g();
    if (grp.dest == Dest::Skip || grp.dest == Dest::Picture)
        return;
    if (grp.dest == Dest::FontTable) {
        if (c == u';') {
            if (m_fontNumber >= 0)
                m_fonts[m_fontNumber] = m_fontName.trimmed();
            m_formatState.reset();
            m_fontName.clear();
            m_formatState.reset();
        } else if (m_fontName.size() < 200) {
            m_fontName += c;
        }
        return;
    }
    if (grp.dest == Dest::ColorTable) {
        if (c == u';') {
            m_colors.push_back(m_colorSet ? QColor(m_red, m_green, m_blue) : QColor());
            m_formatState.reset();
            m_red = m_green = m_blue = 0;
            m_colorSet = false;
        }
        return;
    }
    if (grp.chars.hidden || grp.pictureRole == PictureRole::Fallback)
        return;
    m_awaitingFallback.reset();
    // The bullet of a list item in a symbol font (Symbol, Wingdings) is that font's picture of a letter; the fonts
    // here do not have them.
    if (grp.listLabel && !c.isSpace() && symbolFont(textFont()))
        c = QChar(0x2022);
    ++m_extent.characters;
    m_extent.longestParagraph = std::max(m_extent.longestParagraph, ++m_paraChars);
    if (tooLarge())
        return;
    if (!m_formatState || !(*m_formatState == g().chars)) {
        m_format = charFormat();
        m_formatState = g().chars;
    }
    const QTextCharFormat& format = m_format;
    if (m_para.runs.empty() || !m_para.runs.back().image.isEmpty() || m_para.runs.back().format != format)
        m_para.runs.push_back(Run {QString(), format, QString(), QTextImageFormat()});
    if (c.isSpace() || breaksAnywhere(c)) {
        m_wordChars = 0;
    } else if (++m_wordChars > LongestWord && !c.isLowSurrogate()) {
        m_para.runs.back().text += QChar(0x200B);
        m_wordChars = 1;
    }
    m_para.runs.back().text += c;
}

QTextCharFormat Reader::charFormat() const
{
    const CharState& ch = m_stack.back().chars;
    QTextCharFormat f;
    const int number = ch.font >= 0 ? ch.font : m_defaultFont;
    const auto font = m_fonts.find(number);
    QFont qf
        = report::reportFont(font != m_fonts.end() && !font->second.isEmpty() ? font->second : QStringLiteral("Arial"),
                             ch.halfPoints / 2.0, ch.bold);
    qf.setItalic(ch.italic);
    qf.setUnderline(ch.underline);
    qf.setStrikeOut(ch.strike);
    f.setFont(qf);
    if (ch.color > 0 && ch.color < int(m_colors.size()) && m_colors[size_t(ch.color)].isValid())
        f.setForeground(m_colors[size_t(ch.color)]);
    if (ch.highlight > 0 && ch.highlight < int(m_colors.size()) && m_colors[size_t(ch.highlight)].isValid())
        f.setBackground(m_colors[size_t(ch.highlight)]);
    if (ch.vertical > 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (ch.vertical < 0)
        f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return f;
}

QTextBlockFormat Reader::blockFormat() const
{
    const ParaState& pa = m_stack.back().para;
    QTextBlockFormat f;
    // The paragraph's direction is its own, never guessed from its first letters; \ql and \qr name the side of the
    // page in either direction (Qt would mirror them in a right-to-left paragraph without the absolute flag).
    f.setLayoutDirection(pa.rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    f.setAlignment(pa.align == Qt::AlignLeft || pa.align == Qt::AlignRight ? pa.align | Qt::AlignAbsolute : pa.align);
    // Qt's margins are the page's left and right.
    f.setLeftMargin(std::max(0.0, twips(pa.rightToLeft ? pa.right : pa.left)));
    f.setRightMargin(std::max(0.0, twips(pa.rightToLeft ? pa.left : pa.right)));
    f.setTextIndent(twips(pa.first));
    f.setTopMargin(twips(pa.before));
    f.setBottomMargin(twips(pa.after));
    QList<QTextOption::Tab> tabs;
    for (int t : pa.tabs)
        tabs << QTextOption::Tab(twips(t), QTextOption::LeftTab);
    if (!tabs.isEmpty())
        f.setTabPositions(tabs);
    return f;
}

Para Reader::takeParagraph()
{
    Para p = std::move(m_para);
    p.format = blockFormat();
    if (m_pageBreakPending && !g().para.inTable) {
        p.format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
        m_pageBreakPending = false;
    }
    m_para = Para {};
    m_awaitingFallback.reset();
    m_wordChars = 0;
    m_paraChars = 0;
    return p;
}

void Reader::endParagraph()
{
    if (m_stack.empty())
        return;
    if (++m_extent.paragraphs % 1000 == 0 && m_busy.due())
        m_busy.show(QStringLiteral("Paragraphs read: %1").arg(m_extent.paragraphs));
    if (tooLarge()) {
        m_para = Para {};
        m_paraChars = 0;
        return;
    }
    if (g().para.inTable) {
        m_cellParas.push_back(takeParagraph());
        return;
    }
    emitParagraph(takeParagraph());
}

// Ends the paragraph and the table row that are still open.
void Reader::endOpen()
{
    if (m_stack.empty())
        return;
    if (!m_para.runs.empty())
        endParagraph();
    if (!m_cellParas.empty() || !m_row.cells.empty())
        endRow();
}

void Reader::endCell()
{
    ++m_extent.cells; // with the paragraph the cell holds at the least
    if (tooLarge()) {
        m_para = Para {};
        m_paraChars = 0;
        m_cellParas.clear();
        m_row = Row {};
        return;
    }
    if (!m_para.runs.empty() || m_cellParas.empty())
        m_cellParas.push_back(takeParagraph());
    if (int(m_row.cells.size()) < MaxCellsPerRow)
        m_row.cells.push_back(std::move(m_cellParas));
    else
        for (Para& p : m_cellParas)
            m_row.cells.back().push_back(std::move(p));
    m_cellParas.clear();
}

void Reader::endRow()
{
    if (!m_para.runs.empty() || !m_cellParas.empty())
        endCell();
    if (!m_row.cells.empty() && !tooLarge())
        emitRow(std::move(m_row));
    m_row = Row {};
}

void Reader::pictureByte(int nibble)
{
    if (m_pict.size() >= MaxPictureBytes)
        return;
    if (m_pictNibble < 0) {
        m_pictNibble = nibble;
    } else {
        m_pict.append(char(m_pictNibble * 16 + nibble));
        m_pictNibble = -1;
    }
}

// The size a picture is shown at, in 96-dpi pixels: the size its writer set, else the size the picture itself gives
// (own: in pixels; a metafile's in hundredths of a millimetre), scaled as the writer asked.
QSizeF Reader::shownSize(QSizeF own) const
{
    double w = m_picwGoal > 0 ? twips(m_picwGoal) : own.width();
    double h = m_pichGoal > 0 ? twips(m_pichGoal) : own.height();
    if (w <= 0 || h <= 0)
        w = h = 96;
    return QSizeF(std::clamp(w * m_scaleX / 100.0, 1.0, 4000.0), std::clamp(h * m_scaleY / 100.0, 1.0, 4000.0));
}

// A device-independent bitmap as RTF holds it (the bitmap's header, colours and pixels) made a BMP file, which Qt
// reads; empty when its header is not that of such a bitmap.
QByteArray bmpFile(const QByteArray& dib)
{
    if (dib.size() < 40)
        return QByteArray();
    const auto* d = reinterpret_cast<const uchar*>(dib.constData());
    const quint32 headerSize = qFromLittleEndian<quint32>(d);
    if (headerSize < 40 || headerSize > 124 || qsizetype(headerSize) > dib.size())
        return QByteArray();
    const quint16 bits = qFromLittleEndian<quint16>(d + 14);
    const quint32 compression = qFromLittleEndian<quint32>(d + 16);
    const quint32 used = qFromLittleEndian<quint32>(d + 32);
    quint32 colours = used ? std::min<quint32>(used, 256) : (bits <= 8 ? 1u << bits : 0);
    quint32 masks = headerSize == 40 && (compression == 3 || compression == 6) ? (compression == 3 ? 12 : 16) : 0;
    const quint32 offset = 14 + headerSize + masks + colours * 4;
    QByteArray file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    qToLittleEndian<quint32>(quint32(14 + dib.size()), file.data() + 2);
    qToLittleEndian<quint32>(offset, file.data() + 10);
    return file + dib;
}

void Reader::addPicture()
{
    const PictureRole role = g().pictureRole;
    const bool fallback = role == PictureRole::Fallback;
    if (m_pictKind == PictureKind::None && m_pict.isEmpty())
        return;
    if (g().chars.hidden || (fallback && !m_awaitingFallback))
        return;
    QImage image;
    QString kind; // named where the picture is not drawn
    QString reason;
    QSizeF shown;
    QString readAs;
    switch (m_pictKind) {
    case PictureKind::Png:
    case PictureKind::Jpeg:
    case PictureKind::Bitmap: {
        QByteArray bytes = m_pictKind == PictureKind::Bitmap ? bmpFile(m_pict)
            : m_pictKind == PictureKind::Png                 ? ui::pictureEssentials(m_pict)
                                                             : m_pict;
        kind = m_pictKind == PictureKind::Png ? QStringLiteral("PNG")
            : m_pictKind == PictureKind::Jpeg ? QStringLiteral("JPEG")
                                              : QStringLiteral("bitmap");
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer,
                            m_pictKind == PictureKind::Jpeg      ? "jpeg"
                                : m_pictKind == PictureKind::Png ? "png"
                                                                 : "bmp");
        const QSize size = reader.size();
        if (!size.isValid()) {
            reason = QStringLiteral("its data is damaged");
            shown = shownSize(QSizeF());
            break;
        }
        if (size.width() > MaxPictureSide || size.height() > MaxPictureSide) {
            if (m_error.isEmpty())
                m_error
                    = QStringLiteral("The document holds a picture of %1 x %2 pixels; the print form shows pictures "
                                     "of up to %3 x %3 pixels.")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(MaxPictureSide);
            return;
        }
        if (!countPicture(qint64(size.width()) * size.height()))
            return;
        try {
            image = m_pictKind == PictureKind::Jpeg ? ui::decodeJpeg(bytes) : reader.read();
        } catch (const vask::FileError&) {
        }
        if (image.isNull())
            reason = QStringLiteral("its data is damaged");
        shown = shownSize(image.isNull() ? QSizeF(size) : QSizeF(image.size()));
        break;
    }
    case PictureKind::WindowsMetafile: {
        kind = QStringLiteral("Windows metafile");
        shown = shownSize(QSizeF(m_picw * 96.0 / 2540, m_pich * 96.0 / 2540));
        // Drawn at twice its size on the screen, for the printer, within a budget of pixels for each picture.
        QSize pixels = (shown * 2).toSize();
        const double most = 4.0 * 1024 * 1024;
        if (double(pixels.width()) * pixels.height() > most)
            pixels = (QSizeF(pixels) * std::sqrt(most / (double(pixels.width()) * pixels.height()))).toSize();
        pixels = pixels.expandedTo(QSize(1, 1));
        if (!countPicture(qint64(pixels.width()) * pixels.height()))
            return;
        if (!m_metafileTime)
            m_metafileTime = QDeadlineTimer(MetafileMilliseconds);
        image = drawWindowsMetafile(m_pict, pixels, reason, int(std::max<qint64>(0, m_metafileTime->remainingTime())));
        break;
    }
    case PictureKind::EnhancedMetafile: {
        kind = QStringLiteral("enhanced metafile (EMF)");
        reason = QStringLiteral("enhanced metafiles are not drawn");
        const QSizeF frame = enhancedMetafileFrame(m_pict);
        shown = shownSize(frame.isEmpty() ? QSizeF(m_picw * 96.0 / 2540, m_pich * 96.0 / 2540) : frame * 96.0 / 2540);
        break;
    }
    case PictureKind::Other:
    case PictureKind::None:
        kind = m_pictKindName.isEmpty() ? QStringLiteral("of no kind given") : m_pictKindName;
        reason = QStringLiteral("pictures of this kind are not drawn");
        shown = shownSize(QSizeF(m_picw, m_pich));
        break;
    }
    m_pict.clear();
    if (image.isNull()) {
        const QString instead = fallback ? QStringLiteral("the marked box in its place stays")
            : role == PictureRole::Preferred
            ? QStringLiteral("a marked box is shown in its place, unless a picture for older readers follows")
            : QStringLiteral("a marked box is shown in its place");
        qCWarning(lcDocuments).noquote()
            << QStringLiteral("A picture of the document (%1) is not drawn: %2; %3").arg(kind, reason, instead);
        if (fallback)
            return;
        const QSize box = shown.toSize().expandedTo(QSize(8, 8)).boundedTo(QSize(2000, 2000));
        if (!countPicture(qint64(box.width()) * box.height()))
            return;
        image = picturePlaceholder(box, QStringLiteral("Picture not shown: %1").arg(kind));
    }
    if (tooLarge())
        return;
    QString name;
    if (fallback) {
        // The picture for older readers stands in for the one that could not be drawn, where that one was.
        Run& placeholder = m_para.runs[*m_awaitingFallback];
        name = placeholder.image;
        m_awaitingFallback.reset();
        m_doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
        if (m_picwGoal <= 0 && m_pichGoal <= 0 && m_pictKind != PictureKind::WindowsMetafile)
            return; // the size of the picture it stands in for
        placeholder.imageFormat.setWidth(shown.width());
        placeholder.imageFormat.setHeight(shown.height());
        return;
    }
    ++m_pictures;
    name = QStringLiteral("rtfpicture:%1").arg(m_pictures);
    m_doc.addResource(QTextDocument::ImageResource, QUrl(name), image);
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(shown.width());
    format.setHeight(shown.height());
    // The picture belongs to the text around the group it came from.
    Run run;
    run.image = name;
    run.imageFormat = format;
    m_para.runs.push_back(run);
    // A picture of a shape that could not be drawn may be followed by one for older readers: that one is tried.
    if (role == PictureRole::Preferred && !reason.isEmpty())
        m_awaitingFallback = m_para.runs.size() - 1;
}

bool Reader::countPicture(qint64 pixels)
{
    ++m_extent.pictures;
    m_extent.picturePixels += pixels;
    if (m_extent.picturePixels > MaxPicturePixels && m_error.isEmpty())
        m_error = QStringLiteral("The document's pictures hold more than %1 pixels together; the print form shows "
                                 "at most %1.")
                      .arg(QLocale(QLocale::English).toString(MaxPicturePixels));
    return !tooLarge();
}

void insertRuns(QTextCursor& cursor, const Para& para)
{
    for (const Run& run : para.runs) {
        if (!run.image.isEmpty())
            cursor.insertImage(run.imageFormat);
        else
            cursor.insertText(run.text, run.format);
    }
}

void Reader::emitParagraph(const Para& para)
{
    emitTable();
    QTextCursor& cursor = m_cursor;
    if (m_table) {
        cursor = m_table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
        m_table = nullptr;
    }
    if (m_firstBlock)
        cursor.setBlockFormat(para.format);
    else
        cursor.insertBlock(para.format);
    cursor.setBlockCharFormat(para.runs.empty() ? QTextCharFormat() : para.runs.front().format);
    insertRuns(cursor, para);
    m_firstBlock = false;
}

void Reader::emitRow(Row&& row)
{
    // A row of another number of cells starts a table of its own.
    if (!m_tableRows.empty() && m_tableRows.front().cells.size() != row.cells.size())
        emitTable();
    m_tableRows.push_back(std::move(row));
}

void Reader::emitTable()
{
    if (m_tableRows.empty())
        return;
    QTextCursor& cursor = m_cursor;
    if (m_table) {
        cursor = m_table->lastCursorPosition();
        cursor.movePosition(QTextCursor::NextBlock);
    }
    const Row& first = m_tableRows.front();
    const int columns = int(first.cells.size());
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorderBrush(Qt::black);
    format.setCellPadding(3);
    // Each cell draws its own frame; the cells overlap by the width of a line, so that two cells share the line
    // between them, as in a word processor. (Collapsed borders look the same, but their layout takes time that grows
    // with the square of the rows.)
    format.setCellSpacing(-1);
    format.setAlignment(Qt::AlignLeft);
    QList<QTextLength> widths;
    int previous = 0;
    for (int c = 0; c < columns; ++c) {
        const int x = c < int(first.cellx.size()) ? first.cellx[size_t(c)] : previous + 1440;
        widths << QTextLength(QTextLength::FixedLength, std::max(8.0, twips(x - previous)));
        previous = std::max(previous, x);
    }
    format.setColumnWidthConstraints(widths);
    if (!m_firstBlock)
        cursor.insertBlock();
    m_table = cursor.insertTable(int(m_tableRows.size()), columns, format);
    m_firstBlock = false;
    for (int r = 0; r < int(m_tableRows.size()); ++r) {
        for (int c = 0; c < columns; ++c) {
            QTextCursor cell = m_table->cellAt(r, c).firstCursorPosition();
            bool firstPara = true;
            for (const Para& p : m_tableRows[size_t(r)].cells[size_t(c)]) {
                if (firstPara)
                    cell.setBlockFormat(p.format);
                else
                    cell.insertBlock(p.format);
                insertRuns(cell, p);
                firstPara = false;
            }
        }
        m_tableRows[size_t(r)] = Row {}; // what went into the document is let go at once
    }
    m_tableRows.clear();
}

} // namespace

bool readRtf(const QByteArray& data, QTextDocument& doc, Extent& extent, QString& error)
{
    Reader reader(data, doc, extent);
    const bool ok = reader.read();
    error = reader.error();
    return ok;
}

} // namespace richdoc
