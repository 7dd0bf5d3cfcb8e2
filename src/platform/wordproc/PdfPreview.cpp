/*
 * Shows a PDF in a window and prints it. PdfPreview loads a file into its QPdfDocument, which the
 * QPdfView displays; after the print dialog, the Print button passes that document to printPdf.
 * printToDefaultPrinter takes a PDF file to the default printer through the same printPdf, with no
 * window. printPdf renders each page to an image and scales it onto the printer's page.
 */
#include "platform/wordproc/PdfPreview.h"

#include "platform/Errors.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace wordproc {

// The document and each widget are created with the form as parent, so Qt frees them with it.
PdfPreview::PdfPreview(QWidget* parent)
    : ui::Form(parent)
    , m_document(new QPdfDocument(this))
    , m_view(new QPdfView(this))
    , m_pages(new QLabel(this))
    , m_print(new QPushButton(QStringLiteral("Print"), this))
    , m_close(new QPushButton(QStringLiteral("Close"), this))
{
    setWindowTitle(QStringLiteral("Print Preview"));
    resize(900, 700);
    m_view->setObjectName(QStringLiteral("PdfView"));
    m_view->setDocument(m_document);
    // Every page whole in the window, one below the other.
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitInView);
    m_view->setPageSpacing(12);
    m_view->setDocumentMargins(QMargins(6, 6, 6, 6));
    m_view->setBackgroundRole(QPalette::Dark);
    m_print->setObjectName(QStringLiteral("PrintButton"));
    m_close->setObjectName(QStringLiteral("CloseButton"));
    m_pages->setObjectName(QStringLiteral("PageCountLabel"));

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 8, 6);
    bar->addWidget(m_print);
    bar->addWidget(m_close);
    bar->addSpacing(16);
    bar->addWidget(m_pages);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);

    connect(m_print, &QPushButton::clicked, this, ui::guard([this] { PrintButtonClick(); }));
    connect(m_close, &QPushButton::clicked, this, [this] { close(); });
}

PdfPreview::~PdfPreview() = default;

void PdfPreview::load(const QString& pdfFile)
{
    // A file that loads but has no pages is refused like an unreadable one, so the label and the
    // print range always have at least one page. Three pages read "3 pages" and one reads "1
    // page".
    if (m_document->load(pdfFile) != QPdfDocument::Error::None || m_document->pageCount() < 1)
        throw vask::FileError(QStringLiteral("The preview %1 cannot be read.").arg(QDir::toNativeSeparators(pdfFile)));
    const int n = m_document->pageCount();
    m_pages->setText(n == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(n));
}

void PdfPreview::PrintButtonClick()
{
    QPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, this);
    // The dialog offers only the page numbers the document has, counted from 1.
    dialog.setMinMax(1, m_document->pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    printPdf(*m_document, printer);
}

void printPdf(QPdfDocument& document, QPrinter& printer)
{
    const int count = document.pageCount();
    if (count < 1)
        return;
    // By default every page prints. A chosen range is 1-based in the printer and 0-based here, and
    // it is clamped to the document: pages 3 to 10 of a five-page PDF become pages 2 to 4. A
    // to-page below the from-page prints only the from-page.
    int first = 0;
    int last = count - 1;
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        first = qBound(0, printer.fromPage() - 1, count - 1);
        last = qBound(first, printer.toPage() - 1, count - 1);
    }
    const QSizeF firstSize = document.pagePointSize(first);
    // Orientation is set once, from the first printed page: a page wider than it is high turns the
    // whole job to landscape.
    printer.setPageOrientation(firstSize.width() > firstSize.height() ? QPageLayout::Landscape : QPageLayout::Portrait);
    // The PDF carries its own margins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer))
        throw vask::Error(QStringLiteral("The printer %1 cannot be started.").arg(printer.printerName()));
    // Rendering above 300 dpi costs memory and shows nothing more on paper.
    const double dpi = qMin(printer.resolution(), 300);
    // Each page is drawn as a picture: a long document takes a while, and the window says how far it has come.
    ui::Busy busy(QStringLiteral("Printing the document"));
    for (int page = first; page <= last; ++page) {
        if (busy.due())
            busy.show(QStringLiteral("Printing page %1 of %2...").arg(page - first + 1).arg(last - first + 1));
        if (page > first)
            printer.newPage();
        const QSizeF points = document.pagePointSize(page);
        // Points are 1/72 inch, so an A4 page of 595 by 842 points at 300 dpi renders as about
        // 2479 by 3508 pixels.
        const QSize pixels = (points * dpi / 72.0).toSize();
        const QImage image = document.render(page, pixels);
        // The window is set equal to the viewport, so drawing coordinates are device pixels. The
        // image is scaled to the largest size that keeps its aspect ratio and still fits, and it
        // is drawn at the top-left corner. Save and restore leave the painter unchanged for the
        // next page.
        const QRect target = painter.viewport();
        QSize fitted = pixels.scaled(target.size(), Qt::KeepAspectRatio);
        painter.save();
        painter.setViewport(target);
        painter.setWindow(target);
        painter.drawImage(QRect(target.topLeft(), fitted), image);
        painter.restore();
    }
    painter.end();
}

void printToDefaultPrinter(const QString& pdfFile)
{
    // A missing default printer throws vask::Error, while an unreadable file throws a FileError
    // naming it. A PDF with no pages prints nothing, because printPdf returns at once.
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        throw vask::Error(QStringLiteral("No printer is installed, so the document cannot be printed."));
    QPdfDocument document;
    if (document.load(pdfFile) != QPdfDocument::Error::None)
        throw vask::FileError(QStringLiteral("The file %1 cannot be read.").arg(QDir::toNativeSeparators(pdfFile)));
    QPrinter printer(info, QPrinter::HighResolution);
    printPdf(document, printer);
}

} // namespace wordproc
