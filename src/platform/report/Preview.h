#pragma once
// The report's preview window: one page at a time, zoomed to fit the window, with page buttons and printing to
// any installed printer or to a PDF file.

#include "platform/report/Page.h"
#include "platform/ui/Form.h"

#include <functional>

class QLabel;
class QPrinter;
class QToolButton;

namespace report {

class Report;
class PageView;

class PreviewForm final : public ui::Form
{
    Q_OBJECT
public:
    explicit PreviewForm(Report* report, QWidget* parent = nullptr);
    ~PreviewForm() override;

    Report* report() const { return m_report; }
    int currentPage() const { return m_current; }
    void setCurrentPage(int index);

    // The buttons: "Print" asks for a printer (every installed printer, or a PDF file), "PDF" for a file name.
    void printClick();
    void pdfClick();

    // Test seam: chooses the printer in place of the print dialog (and the file in place of the file dialog);
    // answering false cancels. Cleared with an empty function.
    using PrinterChooser = std::function<bool(QPrinter& printer)>;
    static void setPrinterChooser(PrinterChooser chooser);

    QToolButton* FirstButton = nullptr;
    QToolButton* PriorButton = nullptr;
    QToolButton* NextButton = nullptr;
    QToolButton* LastButton = nullptr;
    QToolButton* PrintButton = nullptr;
    QToolButton* PdfButton = nullptr;
    QToolButton* CloseButton = nullptr;
    QLabel* PageLabel = nullptr;

private:
    void refresh();

    Report* m_report;
    PageView* m_view;
    Page m_shown; // the current page, unpacked
    int m_current = 0;
};

} // namespace report
