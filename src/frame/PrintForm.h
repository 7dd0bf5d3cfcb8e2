#pragma once
// What the two print forms share: a report whose page header holds the header box of a stored document and whose
// detail band holds the document itself, flowing over as many pages as it needs. The forms differ only in the
// band width, the places of a few items and the length at which a title is split.

#include "platform/report/Report.h"
#include "platform/richdoc/RichView.h"
#include "platform/ui/Form.h"

#include <memory>

class TPrintFormBase : public ui::Form
{
    Q_OBJECT
public:
    // Places that differ between the portrait and the landscape form, in pixels inside the header band.
    struct Layout
    {
        QString suffix; // "P" or "L"
        QString headerBand;
        double bandWidth;
        int titleLength;
        double fullKeyBoxWidth;
        double headerLineWidth;
        double revBoxLeft, revBoxWidth;
        QPointF revNoCaption, revNoValue, prepByCaption, prepByValue;
        double columnLeft, columnWidth;
        QPointF revDateCaption, revDateValue, appByCaption, appByValue, printed, pageNo, pages;
    };

    explicit TPrintFormBase(const Layout& layout, QWidget* parent = nullptr);
    ~TPrintFormBase() override;

    std::unique_ptr<report::Report> QuickRep1;
    report::Band* HeaderBand = nullptr;
    report::Band* QRBand2 = nullptr;
    richdoc::RichView* QRRichView1 = nullptr;
    report::Label* QRLabelPages = nullptr;

    // Lays out the header of a stored document and sets the page orientation: exactly "P" gives a portrait page,
    // anything else a landscape one. EffDate is accepted and not shown: the header box has no field for it.
    void SetupHeader(const QString& Title, const QString& RevNo, const QString& Hdr1, const QString& Hdr2,
                     const QString& FullKey, const QString& EffDate, const QString& RevDate, const QString& PrepBy,
                     const QString& AppBy, const QString& Orientation);

protected:
    // Runs each time the header band prints, once per page.
    virtual void HeaderBandBeforePrint(bool& PrintBand) = 0;

    report::Picture* m_logo = nullptr;
    report::Label* m_title1 = nullptr;
    report::Label* m_title2 = nullptr;
    report::Label* m_fullKey = nullptr;
    report::Label* m_hdr1 = nullptr;
    report::Label* m_hdr2 = nullptr;
    report::Label* m_revNo = nullptr;
    report::Label* m_prepBy = nullptr;
    report::Label* m_revDate = nullptr;
    report::Label* m_appBy = nullptr;

private:
    // Where a value prints: at its own place while it fits there on one line in the report font; a longer value
    // takes the free room of its box (from freeTop down, its own left edge kept), in more lines and a smaller font
    // as it needs, so that it prints whole.
    struct ValuePlace
    {
        report::Label* label;
        QPointF home;
        QSizeF homeRoom;
        QRectF free;
    };

    report::Label* valueLabel(const QString& name, QPointF at);
    // Keeps a value left of right and above bottom (band pixels); freeTop is the top of the room a long value may
    // take.
    void fitInto(report::Label* label, double right, double bottom, double freeTop);
    void placeValues();
    int m_titleLength;
    std::vector<ValuePlace> m_places;
};

// The company logo named by the parameters row, from the folder of the settings; a null picture when none is named.
// A logo that cannot be loaded (missing, empty, not a picture, a folder) raises vask::FileError naming the file.
QImage LoadCompanyLogo();
// Splits a title longer than length at its last blank within the first length characters (at length when there
// is none): line 1 holds characters 1 to p, line 2 what follows.
void SplitTitle(const QString& title, int length, QString& line1, QString& line2);
