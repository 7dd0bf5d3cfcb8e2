/*
 * Shows one page of the report at a time. refresh() asks the Report for the page at m_current,
 * keeps the unpacked copy in m_shown and gives PageView a pointer to it; PageView scales it to fit
 * and paints it through paintPage(). Every page button goes through setCurrentPage(), which clamps
 * the index and refreshes. Print and PDF build a QPrinter, let the static chooser or a dialog pick
 * the target, then have the report print itself and show the current page again. One chooser is
 * shared by all preview forms.
 */
#include "platform/report/Preview.h"

#include "platform/report/Report.h"
#include "platform/ui/Messages.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace report {

namespace {

// A function-local static, built on first use and shared by every PreviewForm; while it is empty,
// printClick and pdfClick fall back to the dialogs.
PreviewForm::PrinterChooser& chooser()
{
    static PreviewForm::PrinterChooser c;
    return c;
}

} // namespace

// Paints the current page zoomed so that the whole page fits.
class PageView final : public QWidget
{
public:
    explicit PageView(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("PageView"));
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, QColor(128, 128, 128));
        setPalette(pal);
    }
    const Page* page = nullptr;

protected:
    // The scale is the smaller of the two ratios, so the whole page fits inside an 8-pixel margin.
    // Example: a 800x600 view and portrait A4 (about 793.7x1122.5) give min(784/793.7, 584/1122.5)
    // = 0.520, so the page shows at about 412.7x583.9, centred.
    void paintEvent(QPaintEvent*) override
    {
        if (!page || page->size.isEmpty())
            return;
        QPainter painter(this);
        const double margin = 8;
        const double scale
            = std::min((width() - 2 * margin) / page->size.width(), (height() - 2 * margin) / page->size.height());
        // A view smaller than its margins gives a zero or negative scale, and then nothing is
        // painted over the grey background.
        if (scale <= 0)
            return;
        const QSizeF shown = page->size * scale;
        painter.translate((width() - shown.width()) / 2, (height() - shown.height()) / 2);
        // The shadow is filled first and offset by 3 pixels, so the white paper covers all of it
        // except a strip along the right and bottom edges.
        painter.fillRect(QRectF(QPointF(3, 3), shown), QColor(64, 64, 64));
        painter.fillRect(QRectF(QPointF(0, 0), shown), Qt::white);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        // The scale comes after the translation and the fills, so the shadow and paper use widget
        // pixels while paintPage() works in 96-dpi page pixels.
        painter.scale(scale, scale);
        paintPage(painter, *page);
    }
};

PreviewForm::PreviewForm(Report* report, QWidget* parent)
    : ui::Form(parent)
    , m_report(report)
{
    setObjectName(QStringLiteral("frmReportPreview"));
    setWindowTitle(report->title);
    if (report->previewStayOnTop)
        setWindowFlag(Qt::WindowStaysOnTopHint);
    // Sized to the screen as well, for desktops whose window manager does not maximise.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 800, 600);
    if (report->previewMaximized) {
        setGeometry(screen);
        setWindowState(Qt::WindowMaximized);
    } else {
        // The window is at most 760x900 and keeps 40 pixels of the screen's height free.
        resize(std::min(760, screen.width()), std::min(900, screen.height() - 40));
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(4, 2, 4, 2);
    // Captures bar and row by reference, so it may only be called while the constructor runs.
    const auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        row->addWidget(b);
        return b;
    };
    FirstButton = button("FirstButton", QStringLiteral("|<"), QStringLiteral("First page"));
    PriorButton = button("PriorButton", QStringLiteral("<"), QStringLiteral("Previous page"));
    NextButton = button("NextButton", QStringLiteral(">"), QStringLiteral("Next page"));
    LastButton = button("LastButton", QStringLiteral(">|"), QStringLiteral("Last page"));
    PageLabel = new QLabel(bar);
    PageLabel->setObjectName(QStringLiteral("PageLabel"));
    row->addSpacing(8);
    row->addWidget(PageLabel);
    row->addStretch(1);
    PrintButton = button("PrintButton", QStringLiteral("Print..."), QStringLiteral("Print the report"));
    PdfButton = button("PdfButton", QStringLiteral("PDF..."), QStringLiteral("Save the report as a PDF file"));
    CloseButton = button("CloseButton", QStringLiteral("Close"), QStringLiteral("Close the preview"));
    layout->addWidget(bar);
    m_view = new PageView(this);
    layout->addWidget(m_view, 1);

    connect(FirstButton, &QToolButton::clicked, this, ui::guard([this] { setCurrentPage(0); }));
    connect(PriorButton, &QToolButton::clicked, this, ui::guard([this] { setCurrentPage(m_current - 1); }));
    connect(NextButton, &QToolButton::clicked, this, ui::guard([this] { setCurrentPage(m_current + 1); }));
    // With no pages this asks for page -1, which setCurrentPage clamps to 0.
    connect(LastButton, &QToolButton::clicked, this, ui::guard([this] { setCurrentPage(m_report->pageCount() - 1); }));
    connect(PrintButton, &QToolButton::clicked, this, ui::guard([this] { printClick(); }));
    connect(PdfButton, &QToolButton::clicked, this, ui::guard([this] { pdfClick(); }));
    connect(CloseButton, &QToolButton::clicked, this, [this] { close(); });
    // This must come last, because refresh() uses the label, every page button and the view.
    refresh();
}

PreviewForm::~PreviewForm() = default;

void PreviewForm::setPrinterChooser(PrinterChooser c)
{
    chooser() = std::move(c);
}

void PreviewForm::setCurrentPage(int index)
{
    // The upper bound is at least 0, so std::clamp always gets lo <= hi. With no pages, any index
    // becomes 0.
    m_current = std::clamp(index, 0, std::max(0, m_report->pageCount() - 1));
    refresh();
}

void PreviewForm::refresh()
{
    const int count = m_report->pageCount();
    // The view keeps a pointer into m_shown, which stays valid until the next refresh. With no
    // pages the pointer is null, and paintEvent draws only the background.
    m_shown = count > 0 ? m_report->page(m_current) : Page {};
    m_view->page = count > 0 ? &m_shown : nullptr;
    // With no pages the label reads "Page 0 of 0".
    PageLabel->setText(QStringLiteral("Page %1 of %2").arg(count > 0 ? m_current + 1 : 0).arg(count));
    FirstButton->setEnabled(m_current > 0);
    PriorButton->setEnabled(m_current > 0);
    NextButton->setEnabled(m_current + 1 < count);
    LastButton->setEnabled(m_current + 1 < count);
    m_view->update();
}

void PreviewForm::printClick()
{
    // Orientation and document name are set before the chooser or dialog runs, so either one sees
    // them.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(m_report->orientation);
    printer.setDocName(m_report->title);
    if (chooser()) {
        if (!chooser()(printer))
            return;
    } else {
        // With no printer installed the dialog still offers printing to a PDF file.
        QPrintDialog dialog(&printer, this);
        dialog.setWindowTitle(m_report->title);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // print() prepares the report again, and prepare() clears the stored pages before beforePrint
    // may cancel. The page count can therefore change or drop to zero. setCurrentPage re-clamps
    // m_current and loads the page again.
    m_report->print(printer);
    setCurrentPage(m_current);
}

void PreviewForm::pdfClick()
{
    QPrinter printer(QPrinter::HighResolution);
    // PDF is set before the choice so the chooser gets a PDF printer. It is set again afterwards,
    // so the output stays PDF whatever the chooser did.
    printer.setOutputFormat(QPrinter::PdfFormat);
    if (chooser()) {
        if (!chooser()(printer))
            return;
    } else {
        const QString file
            = QFileDialog::getSaveFileName(this, m_report->title, QString(), QStringLiteral("PDF files (*.pdf)"));
        // An empty name means the file dialog was cancelled.
        if (file.isEmpty())
            return;
        // The extension is added only when missing, ignoring case: "sales" becomes "sales.pdf",
        // while "Sales.PDF" is kept as it is.
        printer.setOutputFileName(
            file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive) ? file : file + QStringLiteral(".pdf"));
    }
    printer.setOutputFormat(QPrinter::PdfFormat);
    m_report->print(printer);
    setCurrentPage(m_current);
}

} // namespace report
