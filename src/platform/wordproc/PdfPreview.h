#pragma once
// Preview of a laid-out document: its PDF pages zoomed to fit the window, and a Print button that prints them on
// any installed printer.

#include "platform/ui/Form.h"

class QLabel;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QPushButton;

namespace wordproc {

class PdfPreview final : public ui::Form
{
    Q_OBJECT
public:
    explicit PdfPreview(QWidget* parent = nullptr);
    ~PdfPreview() override;

    // Loads the PDF file; throws vask::FileError when it cannot be read.
    void load(const QString& pdfFile);
    QPdfDocument* document() const { return m_document; }

    // "Print": the print dialog, then the pages to the printer chosen.
    void PrintButtonClick();

private:
    QPdfDocument* m_document;
    QPdfView* m_view;
    QLabel* m_pages;
    QPushButton* m_print;
    QPushButton* m_close;
};

// Prints the document's pages, each scaled to fit the printer's page; the first page's shape sets the orientation.
void printPdf(QPdfDocument& document, QPrinter& printer);
// Prints the PDF file on the default printer; throws vask::Error when no printer is installed.
void printToDefaultPrinter(const QString& pdfFile);

} // namespace wordproc
