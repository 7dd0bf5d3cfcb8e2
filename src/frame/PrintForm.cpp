#include "frame/PrintForm.h"

#include "data/GParm.h"
#include "frame/Common.h"
#include "platform/Errors.h"
#include "platform/ui/Jpeg.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

namespace {

QFont arial(bool bold = false)
{
    return report::reportFont(QStringLiteral("Arial"), 10, bold);
}

// The last line of the header box's right column: the page number and, after it, the page total the caller sets
// (" of 12"). The total stands at its own place while the number ends before it, and follows the number where a
// long one reaches past that place; when the two together would run over the column's right line, both are printed
// smaller, so that the line fits its box at any page count.
class PageLine final : public report::Item
{
public:
    PageLine(const report::SystemData* number, const report::Label* total, double right)
        : report::Item(number->name + QStringLiteral("Line"), number->geometry)
        , m_number(number)
        , m_total(total)
        , m_right(right)
    {
    }

    void emitTo(report::Page& page, QPointF origin, double, const report::Context& context) const override
    {
        const QString number = m_number->caption + QString::number(context.pageNumber);
        const QString total = m_total->caption;
        const double left = m_number->geometry.left();
        const double totalHome = m_total->geometry.left();
        QFont font = m_number->font;
        double numberWidth = 0, totalLeft = 0, totalWidth = 0;
        for (;;) {
            const QFontMetricsF metrics(font, report::measureDevice());
            numberWidth = metrics.horizontalAdvance(number);
            totalWidth = metrics.horizontalAdvance(total);
            // Printed smaller, the total follows the number closely.
            totalLeft = font.pixelSize() == m_number->font.pixelSize() ? std::max(totalHome, left + numberWidth)
                                                                      : left + numberWidth;
            if (totalLeft + totalWidth <= m_right || font.pixelSize() <= 6)
                break;
            font.setPixelSize(font.pixelSize() - 1);
        }
        const double height = std::max(m_number->geometry.height(), QFontMetricsF(font, report::measureDevice()).height());
        const auto text = [&](const QString& name, const QString& shown, double x, double width) {
            report::Primitive p;
            p.kind = report::Primitive::Kind::Text;
            p.name = name;
            p.rect = QRectF(QPointF(x, m_number->geometry.top()) + origin, QSizeF(std::ceil(width) + 1, height));
            p.text = shown;
            p.font = font;
            p.flags = int(Qt::AlignLeft | Qt::AlignTop);
            p.color = Qt::black;
            page.items.push_back(p);
        };
        text(m_number->name, number, left, numberWidth);
        if (!total.isEmpty())
            text(m_total->name, total, totalLeft, totalWidth);
    }

private:
    const report::SystemData* m_number;
    const report::Label* m_total;
    double m_right;
};

} // namespace

TPrintFormBase::TPrintFormBase(const Layout& layout, QWidget* parent)
    : ui::Form(parent)
    , QuickRep1(std::make_unique<report::Report>(QStringLiteral("Vask Procedure Print")))
    , m_titleLength(layout.titleLength)
{
    setWindowTitle(QStringLiteral("Print"));
    report::Report& rep = *QuickRep1;
    rep.orientation = layout.suffix == QStringLiteral("P") ? QPageLayout::Portrait : QPageLayout::Landscape;
    rep.previewStayOnTop = true;
    rep.previewMaximized = true;

    const QString s = layout.suffix;
    const double w = layout.bandWidth;
    HeaderBand = rep.addBand(report::BandType::PageHeader, layout.headerBand, w, 129);
    HeaderBand->frame = report::Frame::all();
    HeaderBand->beforePrint = [this](bool& print) { HeaderBandBeforePrint(print); };

    using report::Shape;
    const auto box = [&](const QString& name, QRectF r) { HeaderBand->add<Shape>(name, r); };
    const auto rule
        = [&](const QString& name, QRectF r) { HeaderBand->add<Shape>(name, r, Shape::Kind::HorizontalLine); };
    const auto caption = [&](const QString& name, QPointF at, const QString& text) {
        HeaderBand->add<report::Label>(name, QRectF(at, QSizeF(100, 17)), text, arial(true));
    };
    // The picture first, so that the box's frame is drawn over its edges.
    m_logo = HeaderBand->add<report::Picture>(QStringLiteral("QRCompanyLogo") + s, QRectF(1, 1, 80, 80));
    box(QStringLiteral("QRShapeLogo") + s, QRectF(0, 0, 81, 81));
    box(QStringLiteral("QRShapeFullKey") + s, QRectF(80, 56, layout.fullKeyBoxWidth, 25));
    box(QStringLiteral("QRShapeHdr1") + s, QRectF(0, 80, layout.headerLineWidth, 25));
    box(QStringLiteral("QRShapeHdr2") + s, QRectF(0, 104, layout.headerLineWidth, 25));
    box(QStringLiteral("QRShapeRevNo") + s, QRectF(layout.revBoxLeft, 0, layout.revBoxWidth, 41));
    box(QStringLiteral("QRShapePrepBy") + s, QRectF(layout.revBoxLeft, 40, layout.revBoxWidth, 41));
    box(QStringLiteral("QRShapeColumn") + s, QRectF(layout.columnLeft, 0, layout.columnWidth, 129));
    for (double y : {41.0, 80.0, 104.0})
        rule(QStringLiteral("QRShapeColumnRule") + s, QRectF(layout.columnLeft, y - 0.5, layout.columnWidth, 1));

    m_title1 = valueLabel(QStringLiteral("QRLabelDocTitle1") + s, QPointF(90, 8));
    m_title2 = valueLabel(QStringLiteral("QRLabelDocTitle2") + s, QPointF(90, 30));
    m_title1->font = m_title2->font = arial(true);
    m_fullKey = valueLabel(QStringLiteral("QRLabelFullKey") + s, QPointF(101, 60));
    m_hdr1 = valueLabel(QStringLiteral("QRLabelHdr1") + s, QPointF(6, 84));
    m_hdr2 = valueLabel(QStringLiteral("QRLabelHdr2") + s, QPointF(6, 108));
    caption(QStringLiteral("QRLabelRevNoCaption") + s, layout.revNoCaption, QStringLiteral("Revision number"));
    m_revNo = valueLabel(QStringLiteral("QRLabelRevNo") + s, layout.revNoValue);
    caption(QStringLiteral("QRLabelPrepByCaption") + s, layout.prepByCaption, QStringLiteral("Prepared By"));
    m_prepBy = valueLabel(QStringLiteral("QRLabelPrepBy") + s, layout.prepByValue);
    caption(QStringLiteral("QRLabelRevDateCaption") + s, layout.revDateCaption, QStringLiteral("Revision date"));
    m_revDate = valueLabel(QStringLiteral("QRLabelRevDate") + s, layout.revDateValue);
    caption(QStringLiteral("QRLabelAppByCaption") + s, layout.appByCaption, QStringLiteral("Approved by"));
    m_appBy = valueLabel(QStringLiteral("QRLabelAppBy") + s, layout.appByValue);

    // Each value stays inside its box, clear of the box's lines: the right and bottom edges of the space it has.
    // A long value may also take the room up to the caption above it (the bold caption's height below its top),
    // or up to its box's top edge where its caption stands beside it.
    const double column = layout.columnLeft;
    const double columnRight = layout.columnLeft + layout.columnWidth;
    const double captionHeight = std::ceil(QFontMetricsF(arial(true), report::measureDevice()).height());
    const auto freeTop = [&](QPointF caption, QPointF value, double boxTop) {
        return value.y() > caption.y() + 2 ? caption.y() + captionHeight : boxTop + 2;
    };
    const double fullKeyBottom = 56; // the title's room ends at the full key box
    fitInto(m_title1, layout.revBoxLeft, 8 + 17 + 2, 2); // each title line keeps to its own line
    fitInto(m_title2, layout.revBoxLeft, 30 + 17 + 2, 8 + 17 + 4);
    m_places.back().free.setBottom(fullKeyBottom - 2);
    fitInto(m_fullKey, 80 + layout.fullKeyBoxWidth, 81, 56 + 2);
    fitInto(m_hdr1, std::min(layout.headerLineWidth, column), 105, 80 + 2);
    fitInto(m_hdr2, std::min(layout.headerLineWidth, column), 129, 104 + 2);
    fitInto(m_revNo, std::min(layout.revBoxLeft + layout.revBoxWidth, column), 41,
            freeTop(layout.revNoCaption, layout.revNoValue, 0));
    fitInto(m_prepBy, std::min(layout.revBoxLeft + layout.revBoxWidth, column), 81,
            freeTop(layout.prepByCaption, layout.prepByValue, 40));
    fitInto(m_revDate, columnRight, 41, freeTop(layout.revDateCaption, layout.revDateValue, 0));
    fitInto(m_appBy, columnRight, 80, freeTop(layout.appByCaption, layout.appByValue, 41));
    HeaderBand->add<report::SystemData>(QStringLiteral("QRSysDataPrinted") + s, QRectF(layout.printed, QSizeF(100, 17)),
                                        report::SystemData::Data::Date, QStringLiteral("Printed "), arial());
    auto* pageNumber = HeaderBand->add<report::SystemData>(QStringLiteral("QRSysDataPage") + s,
                                                           QRectF(layout.pageNo, QSizeF(60, 17)),
                                                           report::SystemData::Data::PageNumber,
                                                           QStringLiteral("Page "), arial());
    QRLabelPages = HeaderBand->add<report::Label>(QStringLiteral("QRLabelPages"), QRectF(layout.pages, QSizeF(40, 17)),
                                                  QString(), arial());
    // The two are printed together, on one line inside the column.
    HeaderBand->add<PageLine>(pageNumber, QRLabelPages, columnRight - 3);
    pageNumber->enabled = false;
    QRLabelPages->enabled = false;

    QRBand2 = rep.addBand(report::BandType::Detail, QStringLiteral("QRBand2"), w, 40);
    QRBand2->frame = report::Frame::all();
    QRRichView1 = static_cast<richdoc::RichView*>(
        QRBand2->adopt(std::make_unique<richdoc::RichView>(QStringLiteral("QRRichView1"), QRectF(0, 8, w - 1, 17))));
    QRRichView1->setPageHeight(rep.bodyHeight() - QRRichView1->geometry.top());
}

TPrintFormBase::~TPrintFormBase() = default;

report::Label* TPrintFormBase::valueLabel(const QString& name, QPointF at)
{
    auto* label = HeaderBand->add<report::Label>(name, QRectF(at, QSizeF(100, 17)), QString(), arial());
    label->wordWrap = true;
    label->background = Qt::white;
    return label;
}

void TPrintFormBase::fitInto(report::Label* label, double right, double bottom, double freeTop)
{
    // A pixel or two of white between a value and the lines around it.
    const QPointF home = label->geometry.topLeft();
    const QSizeF room(right - 3 - home.x(), bottom - 2 - home.y());
    label->room = room;
    // Small print rather than a cut name: a controlled document shows its values whole.
    label->minPixelSize = 6;
    m_places.push_back({label, home, room, QRectF(QPointF(home.x(), std::min(freeTop, home.y())), room)});
    m_places.back().free.setBottom(bottom - 2);
}

void TPrintFormBase::placeValues()
{
    for (const ValuePlace& place : m_places) {
        const QFontMetricsF metrics(place.label->font, report::measureDevice());
        const bool fitsAtHome = !place.label->caption.contains(u'\n')
            && metrics.horizontalAdvance(place.label->caption) <= place.homeRoom.width();
        const QRectF at = fitsAtHome ? QRectF(place.home, place.homeRoom) : place.free;
        place.label->geometry.moveTopLeft(at.topLeft());
        place.label->room = at.size();
    }
}

void SplitTitle(const QString& title, int length, QString& line1, QString& line2)
{
    if (title.size() <= length) {
        line1 = title;
        line2.clear();
        return;
    }
    const int p = frmCommon ? frmCommon->LastBlankPos(title, length) : [&] {
        const qsizetype blank = title.left(length).lastIndexOf(u' ');
        return blank >= 0 ? int(blank) + 1 : length;
    }();
    // Each character is printed once: the break character ends line 1.
    line1 = title.left(p);
    line2 = title.mid(p);
}

// The logo is stretched to 80 x 80 pixels of 96 dpi; it is decoded for a printer of 600 dpi.
const ui::PictureBox LogoBox {QSize(500, 500), ui::PictureFit::Stretch};

QImage LoadCompanyLogo()
{
    if (!Parm || !Ini || Parm->CompanyLogo.isEmpty())
        return QImage();
    const QString path = Ini->DataPaths.BitmapPath + Parm->CompanyLogo;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw vask::FileError(QStringLiteral("Cannot open the picture file %1.").arg(path));
    if (file.size() > 32 * 1024 * 1024)
        throw vask::FileError(QStringLiteral("The picture file %1 is too large to be a picture.").arg(path));
    try {
        return ui::decodePictureFor(ui::readPictureFile(file), LogoBox);
    } catch (const vask::FileError& error) {
        throw vask::FileError(QStringLiteral("%1 (%2)").arg(error.message(), path));
    }
}

void TPrintFormBase::SetupHeader(const QString& Title, const QString& RevNo, const QString& Hdr1, const QString& Hdr2,
                                 const QString& FullKey, const QString& EffDate, const QString& RevDate,
                                 const QString& PrepBy, const QString& AppBy, const QString& Orientation)
{
    Q_UNUSED(EffDate)
    // The pages of the document printed before, and the document with them, are let go before the next is loaded.
    QuickRep1->releasePages();
    const bool portrait = Orientation == QStringLiteral("P");
    QuickRep1->orientation = portrait ? QPageLayout::Portrait : QPageLayout::Landscape;
    QRRichView1->geometry.setWidth(portrait ? 697 : 1025);
    // The document gets the room a page of this orientation gives it below the header box.
    QRRichView1->setPageHeight(QuickRep1->bodyHeight() - QRRichView1->geometry.top());

    m_fullKey->setHeight(0);
    m_title1->setHeight(0);
    m_title2->setHeight(0);
    const auto show = [](report::Label* label, bool on, const QString& text) {
        label->setHeight(0);
        if (on) {
            label->setHeight(17);
            label->caption = text;
        }
    };
    const bool flags = Parm != nullptr;
    show(m_fullKey, flags && Parm->bPRINT_FULLKEY, FullKey);
    if (flags && Parm->bPRINT_TITLE) {
        show(m_title1, true, QString());
        show(m_title2, true, QString());
        SplitTitle(Title, m_titleLength, m_title1->caption, m_title2->caption);
    }
    show(m_hdr1, flags && Parm->bPRINT_HDR1, Hdr1);
    show(m_hdr2, flags && Parm->bPRINT_HDR2, Hdr2);
    show(m_revNo, flags && Parm->bPRINT_REVNO, RevNo);
    show(m_revDate, flags && Parm->bPRINT_REVDATE, RevDate);
    show(m_appBy, flags && Parm->bPRINT_APPBY, AppBy);
    show(m_prepBy, flags && Parm->bPRINT_PREPBY, PrepBy);
    placeValues();

    // Loaded last, once every label is set: a logo that cannot be loaded stops the print with the loader's error,
    // and the box stays empty.
    m_logo->image = QImage();
    m_logo->image = LoadCompanyLogo();
}
