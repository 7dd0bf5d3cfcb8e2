#pragma once
// A stored document read and laid out in the process that holds it: the work the worker process does for the print
// forms (DocumentWorker.h). It reads the document (Reading.h), keeps its geometry to the page and its pictures to its
// own (PageGeometry.h, OwnPictures.h), lays it out at a width with Qt's text layout, and then answers where it
// breaks, the text of a slice and the drawing of a slice. Nothing here bounds the time or memory of Qt's layout:
// only a process the system limits can do that.

#include "platform/richdoc/LaidOutDocument.h"
#include "platform/richdoc/Reading.h"
#include "platform/richdoc/Slicing.h"

#include <QByteArray>
#include <memory>
#include <vector>

class QTextDocument;

namespace richdoc {

// The room one page gives a document when nothing else is said: an A4 page without its margins.
constexpr double DefaultPageHeight = 1026.5;

class Document final : public LaidOutDocument
{
public:
    Document();
    ~Document() override;

    // The room one page gives the document (96-dpi pixels): no length of the document passes it, and the pages it
    // takes are counted against the print form's bound.
    void setPageHeight(double height) { m_pageHeight = height > 0 ? height : DefaultPageHeight; }
    double pageHeight() const { return m_pageHeight; }

    // Reads the bytes; false (and an empty document, with the reason in error()) when they are none of the known
    // formats, cannot be read or hold more than the print form lays out.
    bool load(const QByteArray& data);
    QString error() const override { return m_error; }
    Format format() const { return m_format; }
    const Extent& extent() const override { return m_extent; }
    QTextDocument* textDocument() const { return m_doc.get(); }
    // How many pictures the document names that it does not hold (shown as marked empty frames).
    int missingPictures() const { return m_missingPictures; }

    // Lays the document out at the width. A document that would take more pages than the print form prints, or
    // whose text would lie off the page, is refused: failed() then answers true and error() says why.
    double layout(double width) override;
    bool failed() const override { return m_failed; }
    double height() const override { return m_lines.height(); }
    double width() const { return m_width; }
    const LineMap& lines() const { return m_lines; }
    double breakBefore(double from, double limit) const override { return m_lines.breakBefore(from, limit); }
    QString textBetween(double from, double to) const override;
    void paintSlice(QPainter& painter, double from, double to) const override;

private:
    bool fail(const QString& reason);
    // Lays the document out a few thousand characters at a time, telling the pages made; false (with the reason)
    // once it takes more pages than the print form prints.
    bool layOutInSteps();
    // Collects the lines of the layout; false (with the reason) when the document takes more pages than the print
    // form prints or its text lies off the page.
    bool collectLines();

    std::unique_ptr<QTextDocument> m_doc;
    Format m_format = Format::Unknown;
    QString m_error;
    Extent m_extent;
    bool m_failed = false;
    int m_missingPictures = 0;
    double m_pageHeight = DefaultPageHeight;
    double m_width = 0;
    double m_laidOutPageHeight = 0;
    LineMap m_lines;
    struct Text
    {
        int position = 0; // in the document
        int length = 0;
    };
    std::vector<Text> m_texts; // of the lines, in the order of m_lines
};

} // namespace richdoc
