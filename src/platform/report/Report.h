#pragma once
// A banded report: A4 pages with a page header, detail bands and a page footer, each band holding labels, shapes,
// pictures, system data and at most one flowing item (content taller than a page, split across pages).
// Positions and sizes are 96-dpi pixels inside the band. prepare() runs the report's events and lays out every
// page (so the page total is known); preview() and print() prepare the pages afresh each time, as a report
// generates itself again for each output. A report has as many pages as its content needs: they are kept packed
// (PageStore), and a preparation or print that takes long shows its progress (ui::Busy).

#include "platform/report/Page.h"

#include <QDateTime>
#include <QImage>
#include <QPageLayout>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;
namespace ui {
class Busy;
}

namespace report {

struct Context
{
    int pageNumber = 1;
    QDateTime printed;
};

class Item
{
public:
    explicit Item(const QString& name, const QRectF& geometry);
    virtual ~Item();
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    QString name;
    QRectF geometry;
    bool enabled = true;

    // A height of 0 takes no room and draws nothing.
    void setHeight(double height) { geometry.setHeight(height); }
    double height() const { return geometry.height(); }
    bool drawn() const { return enabled && geometry.height() > 0; }

    // Adds what the item draws with the band's top-left corner at origin.
    virtual void emitTo(Page& page, QPointF origin, double bandWidth, const Context& context) const = 0;
};

// A text: fixed, or set by code before the band prints.
class Label : public Item
{
public:
    Label(const QString& name, const QRectF& geometry, const QString& caption, const QFont& font);

    QString caption;
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft;
    // The width follows the text; the edge named by the alignment stays where it was put.
    bool autoSize = true;
    // Lines break at the band's right edge; the label grows downwards.
    bool wordWrap = false;
    // When not empty, the text stays inside this size measured from the label's top-left corner, as a value
    // printed in a box must: it breaks between words while the lines fit the height, the font shrinks (down to
    // minPixelSize) where they do not, and what still does not fit is cut with an ellipsis at the edge.
    QSizeF room;
    int minPixelSize = 0; // 0: the font keeps its size
    QColor color = Qt::black;
    QColor background; // invalid: transparent

    void emitTo(Page& page, QPointF origin, double bandWidth, const Context& context) const override;

protected:
    virtual QString text(const Context& context) const;
};

// Data the report supplies itself: print date and time, page number.
class SystemData : public Label
{
public:
    enum class Data { Date, Time, DateTime, PageNumber };
    SystemData(const QString& name, const QRectF& geometry, Data data, const QString& prefix, const QFont& font);
    Data data;

protected:
    QString text(const Context& context) const override;
};

class Shape : public Item
{
public:
    enum class Kind { Rectangle, HorizontalLine, VerticalLine };
    Shape(const QString& name, const QRectF& geometry, Kind kind = Kind::Rectangle);
    Kind kind;
    double penWidth = 1;
    QColor fill; // invalid: not filled

    void emitTo(Page& page, QPointF origin, double bandWidth, const Context& context) const override;
};

// A picture stretched to its box.
class Picture : public Item
{
public:
    Picture(const QString& name, const QRectF& geometry);
    QImage image;

    void emitTo(Page& page, QPointF origin, double bandWidth, const Context& context) const override;
};

// Content laid out at a width and split across pages between its lines.
class FlowItem : public Item
{
public:
    using Item::Item;

    // Lays the content out at the item's width; answers its height.
    virtual double layoutHeight() = 0;
    // Where a slice starting at from ends, at or before limit (from < result <= limit): a break the content
    // asks for, limit when limit is the end of the content, else the best break between lines (limit itself when
    // nothing breaks in between).
    virtual double breakBefore(double from, double limit) const = 0;
    // The slice between from and to, placed at target.
    virtual Primitive slice(const QRectF& target, double from, double to) const = 0;
    // The report's preview window closed: what the content holds only to draw itself may be let go.
    virtual void previewClosed() { }

    void emitTo(Page&, QPointF, double, const Context&) const override { }
};

enum class BandType { PageHeader, Detail, PageFooter };

struct Frame
{
    bool left = false, top = false, right = false, bottom = false;
    static Frame all() { return {true, true, true, true}; }
};

class Band
{
public:
    Band(BandType type, const QString& name, double width, double height);
    ~Band();
    Band(const Band&) = delete;
    Band& operator=(const Band&) = delete;

    BandType type;
    QString name;
    QSizeF size;
    QColor color = Qt::white; // invalid: transparent
    Frame frame;
    // Runs each time the band is about to print (once per page for a page header); clear print to skip it.
    std::function<void(bool& print)> beforePrint;

    template <typename T, typename... Args> T* add(Args&&... args)
    {
        auto item = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = item.get();
        m_items.push_back(std::move(item));
        return raw;
    }
    // Takes an item made elsewhere.
    Item* adopt(std::unique_ptr<Item> item);
    const std::vector<std::unique_ptr<Item>>& items() const { return m_items; }
    FlowItem* flowItem() const;

private:
    std::vector<std::unique_ptr<Item>> m_items;
};

class Report
{
public:
    explicit Report(const QString& title = QString());
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    QString title;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    double marginLeftMm = 12.7, marginTopMm = 12.7, marginRightMm = 12.7, marginBottomMm = 12.7;
    // How the preview window opens.
    bool previewStayOnTop = false;
    bool previewMaximized = false;

    // Runs before the pages are made; clear go to make no page at all.
    std::function<void(bool& go)> beforePrint;
    // Asked before each detail band; set more when there is a record to print. Without it the detail band
    // prints once.
    std::function<void(bool& more)> needData;
    // Runs after the report has been sent to a printer or a file.
    std::function<void()> afterPrint;

    Band* addBand(BandType type, const QString& name, double width, double height);
    Band* band(const QString& name) const;

    // Makes every page; false when the before-print event stopped the report.
    bool prepare();
    // Lets go of the pages of the last preparation and of what they show (a document prepared before the next is
    // loaded is not held meanwhile).
    void releasePages();
    int pageCount() const { return m_pages.size(); }
    // One page of the last preparation, unpacked.
    Page page(int index) const { return m_pages.at(index); }
    // Every page unpacked at once, for reading a short report; kept until the next preparation.
    const std::vector<Page>& pages() const;
    // What the packed pages take, in bytes.
    qint64 pageBytes() const { return m_pages.packedBytes(); }
    QSizeF paperSize() const;
    // The height of a page between its header and its footer (96-dpi pixels): the room a detail band has on a page.
    double bodyHeight() const;

    // Prepares the pages and shows them in the modal preview window; returns when it closes (and tells the flowing
    // items so). Nothing is shown when the before-print event stops the report.
    void preview();
    // Prepares the pages and sends them to the printer (or the PDF file it names); false when stopped.
    bool print(QPrinter& printer);
    bool printToPdf(const QString& fileName);

private:
    void startPage();
    void finishPage();
    void placeBand(Band& band);
    void emitBand(const Band& band, double top, double height, bool withItems);
    double bodyBottom() const;

    std::vector<std::unique_ptr<Band>> m_bands;
    PageStore m_pages;
    Page m_page; // the page being made
    mutable std::vector<Page> m_unpacked;
    mutable bool m_unpackedValid = false;
    Context m_context;
    double m_y = 0;
    bool m_pageOpen = false;
    ui::Busy* m_busy = nullptr;
};

} // namespace report
