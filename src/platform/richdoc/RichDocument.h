#pragma once
// The rich document printed in the detail band of the print forms. It loads RTF (read by our own reader), HTML
// and plain text, recognised by their content, lays the document out at a width and hands the report slices of
// it that break between lines. Any other content fails to load. Input is bounded: a hostile file fails or loads
// partly, and never takes unbounded time or memory.

#include "platform/report/Page.h"
#include "platform/report/Report.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTextDocument;

namespace richdoc {

enum class Format { Unknown, Rtf, Html, PlainText };

// What the bytes hold, judged by their content alone.
Format detect(const QByteArray& data);

// Files larger than this are refused.
constexpr qint64 MaxFileSize = 32 * 1024 * 1024;

class Document final : public report::SliceSource
{
public:
    Document();
    ~Document() override;

    // Reads the bytes; false (and an empty document) when they are none of the known formats or cannot be read.
    bool load(const QByteArray& data);
    Format format() const { return m_format; }
    QTextDocument* textDocument() const { return m_doc.get(); }

    // Lays the document out at the width (96-dpi pixels) and answers its height.
    double layout(double width);
    double height() const { return m_height; }
    // Where the slice starting at from ends: the first page break in (from, limit], else limit when the rest of
    // the document fits, else the lowest line boundary in (from, limit] (limit when a line crosses every one).
    double breakBefore(double from, double limit) const;
    // The text of the lines whose middle lies in [from, to), one line of text per line.
    QString textBetween(double from, double to) const;

    void paintSlice(QPainter& painter, double from, double to) const override;
    QString sliceText(double from, double to) const override { return textBetween(from, to); }

private:
    struct Line
    {
        double top = 0, bottom = 0;
        QString text;
    };
    void collectLines();

    std::unique_ptr<QTextDocument> m_doc;
    Format m_format = Format::Unknown;
    double m_width = 0;
    double m_height = 0;
    std::vector<Line> m_lines; // sorted by top
    std::vector<double> m_pageBreaks; // tops of blocks that start a new page, ascending
};

// Builds the document from RTF; false when the bytes are not RTF that can be read.
bool readRtf(const QByteArray& data, QTextDocument& doc);

// The report item of the detail band that prints a rich document across pages.
class RichView final : public report::FlowItem
{
public:
    RichView(const QString& name, const QRectF& geometry);

    // Loads the file; false when it cannot be read or holds no known format. The last loaded document stays
    // until the next load.
    bool loadFile(const QString& fileName);
    bool loadData(const QByteArray& data);
    std::shared_ptr<Document> document() const { return m_document; }

    double layoutHeight() override;
    double breakBefore(double from, double limit) const override;
    report::Primitive slice(const QRectF& target, double from, double to) const override;

private:
    std::shared_ptr<Document> m_document;
};

} // namespace richdoc
