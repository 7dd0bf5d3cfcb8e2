/*
 * Turns a stored word-processor document into a PDF, then previews or prints it. The company
 * template's HTML is read first, and its header and footer blocks are found in a linked file, in
 * the page itself or in its _files folder. The header's placeholders are filled from the
 * document's fields, and the margins are parsed from centimetre texts. layOut drives an Automation
 * in a fixed order, and printDocument wraps this: it removes any old PDF, shows the wait window,
 * and then previews or prints the result. The automation is an OfficeSession unless a factory has
 * been set.
 */
#include "platform/wordproc/WordLayout.h"

#include "platform/Errors.h"
#include "platform/ui/Busy.h"
#include "platform/wordproc/OfficeSession.h"
#include "platform/wordproc/PdfPreview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <cmath>

namespace wordproc {

std::optional<double> parseCentimetres(const QString& text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Accepts a decimal comma: " 2,5 " gives 2.5, while blank, "abc", "inf" or "-1" give no value.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = t.toDouble(&ok);
    // A page distance is never negative; a nonsense value keeps the document's own.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

namespace {

QString decodeHtml(const QByteArray& bytes)
{
    static const QRegularExpression charsetRx(QStringLiteral(R"(charset\s*=\s*["']?([A-Za-z0-9_\-]+))"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The charset named in the first 4096 bytes is tried first; those bytes are read as Latin-1
    // only to find the name. It is used only if the decoder knows it and decodes without error.
    // Strict UTF-8 comes next, then Windows-1252, or Latin-1 when that codec is unavailable.
    const QString head = QString::fromLatin1(bytes.left(4096));
    const auto m = charsetRx.match(head);
    if (m.hasMatch()) {
        QStringDecoder decoder(m.captured(1).toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(bytes);
            if (!decoder.hasError())
                return text;
        }
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Word saves its pages in the Windows code page; Latin-1 keeps every byte when nothing better is known.
    QStringDecoder cp1252("windows-1252");
    return cp1252.isValid() ? cp1252.decode(bytes) : QString::fromLatin1(bytes);
}

QString readHtmlFile(const QString& file)
{
    // Every template file, linked ones included, is read through here, so any unreadable one
    // throws a FileError naming it.
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("The company template %1 cannot be read: %2")
                                  .arg(QDir::toNativeSeparators(file), f.errorString()));
    return decodeHtml(f.readAll());
}

enum class Band { Header, Footer };

// Whether a start tag opens the band's block; id, when given, must match as well.
bool opensBand(const QString& tag, const QString& attributes, Band band, const QString& id)
{
    const QString word = band == Band::Header ? QStringLiteral("header") : QStringLiteral("footer");
    // A requested id is checked before anything else, so a matching tag with another id is
    // refused. Otherwise the band opens on a header or footer element, a style naming
    // mso-element:header or footer, or a title attribute equal to that word. For example, <div
    // style='mso-element:footer' id=f1> opens the footer for id f1.
    if (!id.isEmpty()) {
        const QRegularExpression idRx(
            QStringLiteral(R"(\bid\s*=\s*["']?%1(["'\s>]|$))").arg(QRegularExpression::escape(id)),
            QRegularExpression::CaseInsensitiveOption);
        if (!idRx.match(attributes).hasMatch())
            return false;
    }
    if (tag.compare(word, Qt::CaseInsensitive) == 0)
        return true;
    const QRegularExpression msoRx(QStringLiteral(R"(mso-element\s*:\s*%1\b)").arg(word),
                                   QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression titleRx(QStringLiteral(R"(\btitle\s*=\s*["']?%1(["'\s>]|$))").arg(word),
                                     QRegularExpression::CaseInsensitiveOption);
    return msoRx.match(attributes).hasMatch() || titleRx.match(attributes).hasMatch();
}

// The inner HTML of the first block of the band, or a null string.
QString findBlock(const QString& html, Band band, const QString& id = QString())
{
    // Only div, header and footer start tags are candidates, and the first that opens the band
    // wins.
    static const QRegularExpression startRx(QStringLiteral(R"(<(div|header|footer)\b([^>]*)>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    auto it = startRx.globalMatch(html);
    while (it.hasNext()) {
        const auto start = it.next();
        const QString tag = start.captured(1);
        if (!opensBand(tag, start.captured(2), band, id))
            continue;
        // The block ends at the end tag that closes it, nested blocks of the same kind counted.
        const QRegularExpression tagRx(QStringLiteral(R"(<(/?)%1\b[^>]*>)").arg(tag),
                                       QRegularExpression::CaseInsensitiveOption);
        // Each start tag of the same name adds one to the depth and each end tag takes one away.
        // In <div a><div>x</div>y</div> the block is <div>x</div>y. A block that is never closed
        // runs to the end of the text.
        int depth = 1;
        auto inner = tagRx.globalMatch(html, start.capturedEnd());
        while (inner.hasNext()) {
            const auto m = inner.next();
            depth += m.captured(1).isEmpty() ? 1 : -1;
            if (depth == 0)
                return html.mid(start.capturedEnd(), m.capturedStart() - start.capturedEnd());
        }
        return html.mid(start.capturedEnd());
    }
    return QString();
}

struct Found
{
    QString html;
    QString folder;
};

Found findBand(const QString& page, const QFileInfo& pageFile, Band band)
{
    // Looks in three places, in this order: the file and block id named by Word's mso-header or
    // mso-footer page rule, such as url("page_files/h.htm") h; then the page's own blocks; then
    // each .htm or .html file in the page's <name>_files folder, in name order. It returns the
    // folder of the file where the block was found, against which relative picture paths are
    // resolved. Nothing found gives a null html.
    const QString folder = pageFile.absolutePath() + QLatin1Char('/');
    // A page saved by Word names the file and the block of its header and footer in its page rule.
    const QRegularExpression ruleRx(
        QStringLiteral(R"(mso-%1\s*:\s*url\(\s*["']?([^"')]+)["']?\s*\)\s*([A-Za-z0-9_]+))")
            .arg(band == Band::Header ? QStringLiteral("header") : QStringLiteral("footer")),
        QRegularExpression::CaseInsensitiveOption);
    const auto rule = ruleRx.match(page);
    if (rule.hasMatch()) {
        // The linked name is percent-decoded and taken relative to the page's folder. A linked
        // file that is missing, or lacks the block, falls through to the next place.
        const QFileInfo linked(folder + QUrl::fromPercentEncoding(rule.captured(1).toUtf8()));
        if (linked.isFile()) {
            const QString block = findBlock(readHtmlFile(linked.absoluteFilePath()), band, rule.captured(2));
            if (!block.isNull())
                return {block, linked.absolutePath() + QLatin1Char('/')};
        }
    }
    const QString own = findBlock(page, band);
    if (!own.isNull())
        return {own, folder};
    const QDir files(folder + pageFile.completeBaseName() + QStringLiteral("_files"));
    if (files.exists()) {
        const QStringList names
            = files.entryList({QStringLiteral("*.htm"), QStringLiteral("*.html")}, QDir::Files, QDir::Name);
        for (const QString& name : names) {
            const QString block = findBlock(readHtmlFile(files.filePath(name)), band);
            if (!block.isNull())
                return {block, files.absolutePath() + QLatin1Char('/')};
        }
    }
    return {};
}

} // namespace

TemplateBlocks readTemplate(const QString& file)
{
    const QFileInfo info(file);
    if (!info.isFile())
        throw vask::FileError(
            QStringLiteral("The company template %1 was not found.").arg(QDir::toNativeSeparators(file)));
    const QString page = readHtmlFile(file);
    const Found header = findBand(page, info, Band::Header);
    // The header is required. A missing footer becomes an empty, non-null text with the header's
    // folder, so the footer is still replaced, with nothing.
    if (header.html.isNull())
        throw vask::FileError(
            QStringLiteral("The company template %1 holds no page header.").arg(QDir::toNativeSeparators(file)));
    const Found footer = findBand(page, info, Band::Footer);
    TemplateBlocks blocks;
    blocks.header = header.html;
    blocks.headerFolder = header.folder;
    blocks.footer = footer.html.isNull() ? QString(QLatin1String("")) : footer.html;
    blocks.footerFolder = footer.html.isNull() ? header.folder : footer.folder;
    return blocks;
}

QString chooseTemplate(const QString& folder, const QString& orientation)
{
    QString dir = folder;
    if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Orientation "L" prefers BlankHeadFootLandscape.html when it exists. Every other case gives
    // BlankHeadFoot.html, and readTemplate reports it if it is absent.
    if (orientation == QLatin1String("L")) {
        const QString landscape = dir + QStringLiteral("BlankHeadFootLandscape.html");
        if (QFileInfo(landscape).isFile())
            return landscape;
    }
    return dir + QStringLiteral("BlankHeadFoot.html");
}

QString fillPlaceholders(QString html, const QList<HeaderField>& fields)
{
    static const QRegularExpression tagRx(QStringLiteral("<[^>]*>"));
    // All placeholders in one pass over the template's text: a value is never searched again, so a value that
    // holds a placeholder's text ("R&D ###PREPBY###") prints as stored.
    // A word processor saves a placeholder's text in pieces when marks fall inside it (a spelling mark, a change of
    // language or font), so tags may stand between its characters. The text is replaced; the tags stay, so the
    // markup keeps its balance.
    QStringList alternatives;
    QStringList values;
    // Each placeholder becomes one capturing group whose characters may have tags between them, so
    // ###REVNO### also matches ###RE<span lang=x>VNO###. The joins between characters are
    // non-capturing, and an empty placeholder is left out of both lists, so group n always pairs
    // with values[n-1]. Values are HTML-escaped, so "R&D" prints as text.
    for (const HeaderField& f : fields) {
        if (f.placeholder.isEmpty())
            continue;
        QStringList pieces;
        for (QChar c : f.placeholder)
            pieces << QRegularExpression::escape(QString(c));
        alternatives << QLatin1Char('(') + pieces.join(QStringLiteral("(?:<[^>]*>)*")) + QLatin1Char(')');
        values << f.value.toHtmlEscaped();
    }
    if (alternatives.isEmpty())
        return html;
    const QRegularExpression rx(alternatives.join(QLatin1Char('|')));
    QString out;
    qsizetype done = 0;
    auto it = rx.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // The text before the match is copied, then the value of the one group that matched, then
        // each tag that stood inside the placeholder. ###RE<span>VNO### with revision 3 becomes
        // 3<span>.
        out += QStringView(html).mid(done, m.capturedStart() - done);
        for (int group = 1; group <= m.lastCapturedIndex(); ++group)
            if (m.hasCaptured(group)) {
                out += values.at(group - 1);
                break;
            }
        auto tags = tagRx.globalMatch(m.captured());
        while (tags.hasNext())
            out += tags.next().captured();
        done = m.capturedEnd();
    }
    out += QStringView(html).mid(done);
    return out;
}

QString fileTypeRefusal(const QString& file)
{
    const QString type = QFileInfo(file).suffix().toLower();
    struct Kind
    {
        const char* suffix;
        const char* name;
        enum { Zipped, Compound, Rtf } form;
    };
    static const Kind kinds[] = {
        {"docx", "a Word document (DOCX)", Kind::Zipped},
        {"docm", "a Word document with macros (DOCM)", Kind::Zipped},
        {"dotx", "a Word template (DOTX)", Kind::Zipped},
        {"dotm", "a Word template with macros (DOTM)", Kind::Zipped},
        {"odt", "an OpenDocument text (ODT)", Kind::Zipped},
        {"ott", "an OpenDocument text template (OTT)", Kind::Zipped},
        {"doc", "a Word 97-2003 document (DOC)", Kind::Compound},
        {"dot", "a Word 97-2003 template (DOT)", Kind::Compound},
        {"rtf", "a rich text document (RTF)", Kind::Rtf},
    };
    // Only the listed suffixes are checked against the first eight bytes: the ZIP local-header
    // signature for the zipped kinds, the compound-file bytes or {\rtf for DOC and DOT, and {\rtf
    // for RTF. A report.docx whose content starts with {\rtf is refused.
    const Kind* kind = nullptr;
    for (const Kind& k : kinds)
        if (type == QLatin1String(k.suffix))
            kind = &k;
    if (!kind)
        return QString(); // the office tells the rest by their content
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return QString(); // reported, with its name, by the print itself
    const QByteArray head = f.read(8);
    const bool rtf = head.startsWith("{\\rtf");
    bool matches = false;
    switch (kind->form) {
    case Kind::Zipped:
        matches = head.startsWith("PK\x03\x04");
        break;
    case Kind::Compound:
        // Word itself saves and opens rich text under the name of a Word document.
        matches = head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) || rtf;
        break;
    case Kind::Rtf:
        matches = rtf;
        break;
    }
    if (matches)
        return QString();
    // A refused file of zero bytes gets its own message.
    if (f.size() == 0)
        return QStringLiteral("The document is empty.");
    return QStringLiteral("The document is stored as %1, but its content is not one: it is damaged, or a file of "
                          "another kind was stored under that type.")
        .arg(QLatin1String(kind->name));
}

bool matchesFileType(const QString& file)
{
    return fileTypeRefusal(file).isEmpty();
}

QList<HeaderField> headerFields(const WordDocument& doc, const HeaderFlags& flags)
{
    // Only flagged placeholders go into the list, so a flag left off leaves its placeholder text
    // in the header as it stands. An empty value becomes one space, the revision is always written
    // as a number, and both dates keep only their first ten characters.
    const auto text = [](const QString& value) { return value.isEmpty() ? QStringLiteral(" ") : value; };
    QList<HeaderField> fields;
    const auto add = [&](bool on, const char* placeholder, const QString& value) {
        if (on)
            fields.append({QString::fromLatin1(placeholder), value});
    };
    add(flags.Title, "###DOCTITLE###", text(doc.Title));
    add(flags.RevNo, "###REVNO###", QString::number(doc.RevNo));
    add(flags.Hdr1, "###HDR1###", text(doc.Hdr1));
    add(flags.Hdr2, "###HDR2###", text(doc.Hdr2));
    add(flags.EffDate, "###EFFDATE###", text(doc.EffDate.left(10)));
    add(flags.RevDate, "###REVDATE###", text(doc.RevDate.left(10)));
    add(flags.PrepBy, "###PREPBY###", text(doc.PrepBy));
    add(flags.AppBy, "###APPBY###", text(doc.AppBy));
    add(flags.FullKey, "###FULLKEY###", text(doc.FullKey));
    return fields;
}

PageLayout pageLayout(const WordDocument& doc)
{
    PageLayout layout;
    // Landscape only for orientation "L". Each distance that parseCentimetres refuses stays unset.
    layout.landscape = doc.Orientation == QLatin1String("L");
    layout.right = parseCentimetres(doc.RightMargin);
    layout.left = parseCentimetres(doc.LeftMargin);
    layout.bottom = parseCentimetres(doc.BottomMargin);
    layout.top = parseCentimetres(doc.TopMargin);
    layout.headerDistance = parseCentimetres(doc.HeaderDistance);
    layout.footerDistance = parseCentimetres(doc.FooterDistance);
    return layout;
}

bool leavesRoomForText(const PageLayout& layout)
{
    // The suite prints on A4, in centimetres.
    const double width = layout.landscape ? 29.7 : 21.0;
    const double height = layout.landscape ? 21.0 : 29.7;
    const auto cm = [](const std::optional<double>& value) { return value.value_or(0.0); };
    const double across = cm(layout.left) + cm(layout.right);
    const double down
        = std::max(cm(layout.top), cm(layout.headerDistance)) + std::max(cm(layout.bottom), cm(layout.footerDistance));
    return width - across >= width / 4 && height - down >= height / 4;
}

QString Automation::theDocument() const
{
    // Used in messages; with no name set, this reads "the document".
    return m_name.isEmpty() ? QStringLiteral("the document") : QStringLiteral("the document ") + m_name;
}

QString documentName(const QString& title, const QString& fullKey)
{
    // The title is quoted and the key follows in parentheses: Manual with QM-01 gives "Manual"
    // (QM-01). With no title it gives the bare key, which may be empty; with no key, just the
    // quoted title.
    const QString t = title.trimmed();
    const QString k = fullKey.trimmed();
    if (t.isEmpty())
        return k;
    const QString quoted = QLatin1Char('"') + t + QLatin1Char('"');
    return k.isEmpty() ? quoted : quoted + QStringLiteral(" (") + k + QLatin1Char(')');
}

QString documentName(const WordDocument& doc)
{
    return documentName(doc.Title, doc.FullKey);
}

QString embedPictures(const QString& html, const QString& folder)
{
    // Inlines each <img> whose src is a file: URL or a path with no scheme, as a data: URL holding
    // the file's bytes. Relative paths are percent-decoded and joined to folder; a path starting
    // with / is used as it stands. For example, <img src="logo.png"> with folder /t reads
    // /t/logo.png into data:image/png;base64,...
    static const QRegularExpression imgRx(QStringLiteral(R"((<img\b[^>]*?\bsrc\s*=\s*)(["']?)([^"'\s>]+)\2)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString base = folder;
    if (!base.isEmpty() && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    QString out;
    qsizetype done = 0;
    auto it = imgRx.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString src = m.captured(3);
        QString path;
        const QUrl url(src);
        if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
            path = url.toLocalFile();
        else if (url.scheme().isEmpty())
            path = src.startsWith(QLatin1Char('/')) ? src : base + QUrl::fromPercentEncoding(src.toUtf8());
        static const struct
        {
            const char* suffix;
            const char* type;
        } kinds[] = {{"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
                     {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"wmf", "image/x-wmf"}, {"emf", "image/x-emf"}};
        QString type;
        const QString suffix = QFileInfo(path).suffix().toLower();
        for (const auto& k : kinds)
            if (suffix == QLatin1String(k.suffix))
                type = QLatin1String(k.type);
        QFile picture(path);
        // A src with another scheme, an unknown suffix, a missing file, a file over 10 MB or one
        // that cannot be opened keeps its src unchanged.
        if (path.isEmpty() || type.isEmpty() || !QFileInfo(path).isFile() || QFileInfo(path).size() > 10 * 1024 * 1024
            || !picture.open(QIODevice::ReadOnly))
            continue;
        // Only the src value (group 3) is replaced; its quotes and the rest of the tag are copied
        // as they stand.
        out += QStringView(html).mid(done, m.capturedStart(3) - done);
        out += QStringLiteral("data:") + type + QStringLiteral(";base64,")
            + QString::fromLatin1(picture.readAll().toBase64());
        done = m.capturedEnd(3);
    }
    out += QStringView(html).mid(done);
    return out;
}

void layOut(const WordDocument& doc, const HeaderFlags& flags, const QString& templateFolder, const QString& pdfFile,
            Automation& automation)
{
    const QString name = documentName(doc);
    // The document file must already exist in the work folder. The automation receives the calls
    // below in this order, and only the header gets the document's fields; the footer goes in as
    // the template stores it.
    if (!QFileInfo(doc.FileName).isFile())
        throw vask::FileError(QStringLiteral("The document%1 was not written to the work folder.")
                                  .arg(name.isEmpty() ? QString() : QLatin1Char(' ') + name));
    // The template is read before the word processor starts, so a missing one costs no office start.
    const TemplateBlocks blocks = readTemplate(chooseTemplate(templateFolder, doc.Orientation));
    automation.nameDocument(name);
    automation.open(doc.FileName);
    automation.replaceHeader(fillPlaceholders(blocks.header, headerFields(doc, flags)), blocks.headerFolder);
    automation.replaceFooter(blocks.footer, blocks.footerFolder);
    automation.setPageLayout(pageLayout(doc));
    automation.exportPdf(pdfFile);
    automation.run();
}

namespace {

AutomationFactory& factory()
{
    // A function-local static, built on first use and empty until setAutomationFactory fills it.
    static AutomationFactory f;
    return f;
}

} // namespace

void setAutomationFactory(AutomationFactory f)
{
    factory() = std::move(f);
}

std::unique_ptr<Automation> makeAutomation(const QString& workFolder)
{
    // An empty factory, the default, gives an OfficeSession on the work folder; a factory once set
    // serves every later print.
    if (factory())
        return factory()(workFolder);
    return std::make_unique<OfficeSession>(workFolder);
}

void printDocument(const WordDocument& doc, const HeaderFlags& flags, const QString& templateFolder,
                   const QString& workFolder, bool preview)
{
    QString folder = workFolder;
    // The work folder always gets a trailing slash, so the PDF name and the automation's folder
    // join correctly.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString pdf = folder + QStringLiteral("WordPreview.pdf");
    // An old preview must never pass for this one.
    if (QFileInfo::exists(pdf) && !QFile::remove(pdf))
        throw vask::FileError(QStringLiteral("The file %1 cannot be replaced.").arg(QDir::toNativeSeparators(pdf)));
    {
        // The wait cursor and the progress window, which the office session keeps up to date, for as long as the
        // word processor works; both go on every way out.
        ui::Busy busy(QStringLiteral("Loading the document"));
        // The automation lives only inside this block. It is destroyed, and the Busy window
        // closed, before the PDF is checked and before any preview window opens.
        std::unique_ptr<Automation> automation = makeAutomation(folder);
        layOut(doc, flags, templateFolder, pdf, *automation);
    }
    // A missing PDF after layOut has returned is reported here, with the document's name.
    if (!QFileInfo(pdf).isFile()) {
        const QString name = documentName(doc);
        throw vask::FileError(QStringLiteral("LibreOffice wrote no PDF of the document%1.")
                                  .arg(name.isEmpty() ? QString() : QLatin1Char(' ') + name));
    }
    // The modal preview offers the print dialog through its Print button; without a preview, the
    // PDF goes straight to the default printer.
    if (preview) {
        PdfPreview window;
        window.setObjectName(QStringLiteral("frmWordPreview"));
        window.load(pdf);
        ui::showModal(&window);
    } else {
        printToDefaultPrinter(pdf);
    }
}

} // namespace wordproc
