#include "platform/richdoc/Document.h"

#include "platform/report/Page.h"
#include "platform/richdoc/OwnPictures.h"
#include "platform/richdoc/PageGeometry.h"
#include "platform/ui/Busy.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace richdoc {

namespace {

// A text document that never reaches outside for resources: HTML may name files or addresses, and a stored
// document must not make the program read them (OwnPictures.h gives every name a picture of the document's own).
class ClosedTextDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return QVariant(); }
};

// The device documents are measured on: 96 dpi, as the report's pages.
QPaintDevice* measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        return image;
    }();
    return &device;
}

std::unique_ptr<QTextDocument> emptyDocument()
{
    auto doc = std::make_unique<ClosedTextDocument>();
    doc->documentLayout()->setPaintDevice(measuringDevice());
    return doc;
}

bool showsText(const QString& text)
{
    for (QChar c : text)
        if (!c.isSpace() && c != QChar::ObjectReplacementCharacter && c != QChar(0x200B))
            return true;
    return false;
}

} // namespace

Document::Document()
    : m_doc(emptyDocument())
{
}

Document::~Document() = default;

bool Document::fail(const QString& reason)
{
    m_doc = emptyDocument();
    m_format = Format::Unknown;
    m_error = reason;
    m_lines.clear();
    m_texts = {};
    return false;
}

bool Document::load(const QByteArray& data)
{
    // What was loaded before goes first, so that it is not held while this one is read.
    m_doc.reset();
    m_lines.clear();
    m_texts = {};
    m_failed = false;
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
    m_error.clear();
    m_extent = Extent {};
    m_width = 0;
    m_missingPictures = 0;
    m_format = readDocument(data, *m_doc, m_extent, m_error);
    if (m_format == Format::Unknown)
        return fail(m_error);
    m_missingPictures = keepPicturesOwn(*m_doc, m_extent);
    return true;
}

double Document::layout(double width)
{
    if (m_failed || m_format == Format::Unknown
        || (width == m_width && m_pageHeight == m_laidOutPageHeight && m_lines.size() > 0))
        return height();
    m_width = width;
    m_laidOutPageHeight = m_pageHeight;
    // Each page break starts a page: more than the print form prints are refused before the layout.
    qint64 breaks = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next())
        breaks += (block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) != 0;
    if (breaks + 1 > MaxPages) {
        m_failed = true;
        fail(tooManyPages(breaks + 1));
        return 0;
    }
    const PageArea page {width, m_pageHeight};
    keepToPage(*m_doc, page);
    fitPictures(*m_doc, page);
    m_doc->setTextWidth(width);
    if (!layOutInSteps())
        return 0;
    if (!collectLines())
        m_failed = true;
    return height();
}

bool Document::layOutInSteps()
{
    // Qt lays a document out as far as it is asked: asked for a block a few thousand characters further each time,
    // it tells between the steps how many pages are made (a table, or one long paragraph, is still one step). A
    // document that has passed the most pages the print form prints is refused there, without the rest.
    ui::Busy busy(QStringLiteral("Laying out the document"));
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const int length = m_doc->characterCount();
    constexpr int Step = 4000;
    for (int at = Step; at < length; at += Step) {
        const double bottom = layout->blockBoundingRect(m_doc->findBlock(at)).bottom();
        const qint64 pages = std::isfinite(bottom) ? qint64(std::ceil(bottom / m_pageHeight)) : 0;
        if (pages > MaxPages) {
            m_failed = true;
            return fail(tooManyPages(pages));
        }
        if (busy.due())
            busy.show(QStringLiteral("Laying out the document: %1 pages made").arg(pages));
    }
    layout->documentSize();
    return true;
}

bool Document::collectLines()
{
    struct Laid
    {
        LineMap::Line line;
        Text text;
    };
    std::vector<Laid> laid;
    std::vector<double> pageBreaks;
    QAbstractTextDocumentLayout* layout = m_doc->documentLayout();
    const double height = layout->documentSize().height();
    // The document's height fills pages: more than the print form prints are refused before the lines are gathered.
    const qint64 pages = std::isfinite(height) ? qint64(std::ceil(height / m_pageHeight)) : 0;
    if (pages > MaxPages)
        return fail(tooManyPages(pages));

    laid.reserve(size_t(m_doc->blockCount()));
    // A table wider than the page shows what lies on the page and is cut at its edge; a document all of whose text
    // lies beside the page would print blank pages.
    qint64 textLines = 0, besidePage = 0;
    for (QTextBlock block = m_doc->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* text = block.layout();
        if (!text)
            continue;
        const QRectF box = layout->blockBoundingRect(block);
        if ((block.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) && box.top() > 0.5)
            pageBreaks.push_back(box.top());
        const QString blockText = block.text();
        for (int i = 0; i < text->lineCount(); ++i) {
            const QTextLine line = text->lineAt(i);
            Laid l;
            l.line.top = box.top() + line.y();
            l.line.bottom = l.line.top + line.height();
            l.text.position = block.position() + line.textStart();
            l.text.length = line.textLength();
            if (showsText(blockText.mid(line.textStart(), line.textLength()))) {
                // Text above or below the document's pages is text the layout lost (lengths past what its numbers
                // hold): refused, never printed as a blank page.
                if (!(std::isfinite(l.line.top) && std::isfinite(l.line.bottom) && l.line.top >= -0.5
                      && l.line.bottom <= height + 0.5))
                    return fail(QStringLiteral("The document's text would not appear on the pages: the layout "
                                               "places part of it outside them."));
                const double left = box.left() + line.x();
                ++textLines;
                besidePage += !(left < m_width && left + line.naturalTextWidth() > 0);
            }
            laid.push_back(l);
        }
    }
    if (textLines > 0 && besidePage == textLines)
        return fail(QStringLiteral("The document's text would not appear on the pages: it lies beside the page, where "
                                   "nothing is printed."));
    std::stable_sort(laid.begin(), laid.end(), [](const Laid& a, const Laid& b) { return a.line.top < b.line.top; });
    std::vector<LineMap::Line> lines;
    lines.reserve(laid.size());
    m_texts.clear();
    m_texts.reserve(laid.size());
    for (const Laid& l : laid) {
        lines.push_back(l.line);
        m_texts.push_back(l.text);
    }
    laid = {};
    m_lines.set(std::move(lines), std::move(pageBreaks), height);
    return true;
}

QString Document::textBetween(double from, double to) const
{
    QStringList out;
    QTextBlock block;
    const std::vector<LineMap::Line>& lines = m_lines.lines();
    for (size_t i = m_lines.firstReaching(from); i < lines.size() && lines[i].top < to; ++i) {
        const LineMap::Line& l = lines[i];
        const double middle = (l.top + l.bottom) / 2;
        if (middle < from || middle >= to)
            continue;
        const Text& t = m_texts[i];
        if (!block.isValid() || t.position < block.position() || t.position >= block.position() + block.length())
            block = m_doc->findBlock(t.position);
        QString text = block.text().mid(t.position - block.position(), t.length);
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

} // namespace richdoc
