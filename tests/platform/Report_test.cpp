/*
 * Tests for the report engine, which builds a Report from bands, lays them out with prepare() into
 * Pages, and exposes each page's primitives by name so the tests can check text and geometry.
 * ListReport drives records through two callbacks: beforePrint decides whether the report runs at
 * all, and needData hands out one record per detail band. Flowing content such as Lines is split
 * across pages through breakBefore() and slice(). The later tests cover printing to PDF, the
 * preview form and the busy indicator. They switch process-wide hooks (the printer chooser, the
 * modal player and the busy delay) and set them back afterwards.
 */
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/report/Report.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Form.h"

#include <QApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace report;

namespace {

// Every label uses this one font, so the room test can compare a label's pixel size against a
// single baseline.
QFont font10()
{
    return reportFont(QStringLiteral("Arial"), 10);
}

// A small list report: header with the page number, one label per record, footer with a fixed text.
struct ListReport
{
    Report rep {QStringLiteral("List")};
    // The heights 50, 40 and 30 are the figures the layout test uses to work out how many detail
    // rows fit on a page.
    Band* header = rep.addBand(BandType::PageHeader, QStringLiteral("Header"), 698, 50);
    Band* detail = rep.addBand(BandType::Detail, QStringLiteral("Detail"), 698, 40);
    Band* footer = rep.addBand(BandType::PageFooter, QStringLiteral("Footer"), 698, 30);
    Label* value = detail->add<Label>(QStringLiteral("Value"), QRectF(8, 8, 100, 17), QString(), font10());
    // The number of the last record handed out. It is reset by beforePrint and advanced by
    // needData.
    int next = 0;
    int count = 0;
    // Counts the header's beforePrint calls, which happen once for each page laid out.
    int headerPrints = 0;

    explicit ListReport(int records)
        : count(records)
    {
        header->add<Label>(QStringLiteral("Title"), QRectF(8, 8, 100, 17), QStringLiteral("The list"), font10());
        header->add<SystemData>(QStringLiteral("PageNo"), QRectF(580, 8, 100, 17), SystemData::Data::PageNumber,
                                QStringLiteral("Page "), font10());
        header->beforePrint = [this](bool&) { ++headerPrints; };
        footer->add<Label>(QStringLiteral("Foot"), QRectF(8, 8, 100, 17), QStringLiteral("End of page"), font10());
        // Resetting next lets a second prepare() start again at Item 1. With zero records, go is
        // false, prepare() returns false and no pages are made.
        rep.beforePrint = [this](bool& go) {
            next = 0;
            go = count > 0;
        };
        // The last call only sets more to false and leaves the caption alone. For 3 records,
        // needData is called four times: Item 1, Item 2, Item 3, then no more.
        rep.needData = [this](bool& more) {
            more = next < count;
            if (more)
                value->caption = QStringLiteral("Item %1").arg(++next);
        };
    }
};

} // namespace

TEST(Report, LaysOutBandsOnPagesAndKnowsThePageTotal)
{
    ListReport r(60);
    ASSERT_TRUE(r.rep.prepare());
    // The tests take the page margins to be 12.7 mm, so the page's usable area runs from top to
    // bottom.
    const double top = mmToPx(12.7);
    const double bottom = mmToPx(297) - mmToPx(12.7);
    // Room for the details between the header and the footer.
    const int perPage = int((bottom - 30 - (top + 50)) / 40);
    // This is a ceiling division. With 22 rows a page, (60 + 21) / 22 gives 3 pages.
    const int pages = (60 + perPage - 1) / perPage;
    ASSERT_EQ(r.rep.pageCount(), pages);
    EXPECT_EQ(r.headerPrints, pages);

    int item = 0;
    for (int p = 0; p < pages; ++p) {
        const Page& page = r.rep.pages()[size_t(p)];
        EXPECT_EQ(page.textOf(QStringLiteral("PageNo")), QStringLiteral("Page %1").arg(p + 1));
        EXPECT_NEAR(page.find(QStringLiteral("Title"))->rect.top(), top + 8, 0.01);
        // The footer stands at the foot of every page, the last one included.
        EXPECT_NEAR(page.find(QStringLiteral("Foot"))->rect.top(), bottom - 30 + 8, 0.01);
        const auto values = page.all(QStringLiteral("Value"));
        // Every page but the last is full. The last holds the remainder, for example 60 - 22 * 2 =
        // 16 rows.
        EXPECT_EQ(int(values.size()), p + 1 < pages ? perPage : 60 - perPage * (pages - 1));
        // Each value sits 8 px into its 40 px detail band, and the detail bands start just under
        // the 50 px header.
        double y = top + 50 + 8;
        for (const Primitive* v : values) {
            EXPECT_EQ(v->text, QStringLiteral("Item %1").arg(++item));
            EXPECT_NEAR(v->rect.top(), y, 0.01);
            EXPECT_NEAR(v->rect.left(), mmToPx(12.7) + 8, 0.01);
            EXPECT_LE(v->rect.bottom(), bottom - 30);
            y += 40;
        }
    }
    EXPECT_EQ(item, 60);
}

TEST(Report, BeforePrintCanStopTheReport)
{
    ListReport r(0);
    // The report stops because beforePrint sets go to false when there are no records.
    EXPECT_FALSE(r.rep.prepare());
    EXPECT_EQ(r.rep.pageCount(), 0);
    ui::ModalRunner::clearShown();
    // A report whose prepare() fails must not open the preview form, which the modal runner's list
    // of shown forms confirms.
    r.rep.preview();
    EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmReportPreview")));
}

// When no needData callback is set, the detail band is printed exactly once.
TEST(Report, WithoutNeedDataTheDetailPrintsOnce)
{
    Report rep;
    Band* detail = rep.addBand(BandType::Detail, QStringLiteral("Detail"), 698, 40);
    detail->add<Label>(QStringLiteral("Once"), QRectF(0, 0, 50, 17), QStringLiteral("once"), font10());
    ASSERT_TRUE(rep.prepare());
    ASSERT_EQ(rep.pageCount(), 1);
    EXPECT_EQ(rep.pages()[0].texts(), QStringList {QStringLiteral("once")});
}

TEST(Report, LabelsHideAndSizeThemselves)
{
    Report rep;
    // The page turns sideways, so its width becomes the 297 mm side, which the test checks below.
    rep.orientation = QPageLayout::Landscape;
    Band* band = rep.addBand(BandType::Detail, QStringLiteral("Detail"), 1027, 60);
    band->frame = Frame::all();
    auto* hidden = band->add<Label>(QStringLiteral("Hidden"), QRectF(0, 0, 50, 17), QStringLiteral("x"), font10());
    // A label with height 0 produces no primitive on the page.
    hidden->setHeight(0);
    auto* right
        = band->add<Label>(QStringLiteral("Right"), QRectF(500, 0, 100, 17), QStringLiteral("Page 12"), font10());
    right->alignment = Qt::AlignRight;
    auto* centre = band->add<Label>(QStringLiteral("Centre"), QRectF(200, 0, 100, 17), QStringLiteral("mid"), font10());
    centre->alignment = Qt::AlignHCenter;
    // The wrapping label starts at 900 in a band 1027 wide. Its right edge stretches to the band's
    // edge and its height grows past 40 to hold the wrapped lines.
    auto* wrap = band->add<Label>(QStringLiteral("Wrap"), QRectF(900, 20, 60, 17),
                                  QStringLiteral("a long text that cannot stand on one line here"), font10());
    wrap->wordWrap = true;
    ASSERT_TRUE(rep.prepare());
    const Page& page = rep.pages()[0];
    EXPECT_NEAR(page.size.width(), mmToPx(297), 0.01);
    EXPECT_EQ(page.find(QStringLiteral("Hidden")), nullptr);
    const double left = mmToPx(12.7);
    EXPECT_NEAR(page.find(QStringLiteral("Right"))->rect.right(), left + 600, 0.01);
    EXPECT_LT(page.find(QStringLiteral("Right"))->rect.width(), 100);
    EXPECT_NEAR(page.find(QStringLiteral("Centre"))->rect.center().x(), left + 250, 0.01);
    const Primitive* w = page.find(QStringLiteral("Wrap"));
    EXPECT_NEAR(w->rect.right(), left + 1027, 0.01);
    EXPECT_GT(w->rect.height(), 40);
    // Four frame lines of the band.
    EXPECT_EQ(page.all(QStringLiteral("Detail")).size(), 4u);
}

TEST(Report, LabelsWithARoomKeepInsideIt)
{
    const QString twoLines = QStringLiteral("Mary-Elizabeth Richardson");
    const QString longName = QStringLiteral("Bartholomew Maximilian Fitzgerald-Worthington III");
    struct Case
    {
        QString text;
        QSizeF room;
        int minPixelSize;
        // An empty "shown" value means the text is expected to be cut and end in an ellipsis
        // (U+2026).
        QString shown; // empty: cut with an ellipsis
        // This records whether the font is expected to end up at a smaller pixel size than
        // font10's.
        bool smaller;
    } cases[] = {
        {QStringLiteral("John Smith"), QSizeF(109, 17), 9, QStringLiteral("John Smith"), false},
        // Too wide for one line: a smaller letter holds it whole.
        {QStringLiteral("Mary-Elizabeth Richard"), QSizeF(120, 17), 9, QStringLiteral("Mary-Elizabeth Richard"), true},
        // Room for two lines: the text breaks between its words before the letter shrinks.
        {twoLines, QSizeF(93, 35), 9, QStringLiteral("Mary-Elizabeth\nRichardson"), false},
        {longName, QSizeF(109, 17), 9, QString(), true},
        {longName, QSizeF(109, 17), 0, QString(), false}, // a font that may not shrink is only cut
        {QString(60, u'W'), QSizeF(363, 17), 9, QString(), true},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh report, so no label carries over from an earlier case.
        Report rep;
        Band* band = rep.addBand(BandType::Detail, QStringLiteral("Detail"), 698, 60);
        auto* label = band->add<Label>(QStringLiteral("Value"), QRectF(100, 4, 100, 17), c.text, font10());
        label->room = c.room;
        label->minPixelSize = c.minPixelSize;
        ASSERT_TRUE(rep.prepare());
        const Primitive* p = rep.pages()[0].find(QStringLiteral("Value"));
        ASSERT_NE(p, nullptr);
        const QString what = c.text + QStringLiteral(" in ") + QString::number(c.room.width());
        // The room is placed at the label's position plus the page margins and takes the case's
        // size.
        const QRectF room(QPointF(mmToPx(12.7) + 100, mmToPx(12.7) + 4), c.room);
        EXPECT_TRUE(room.contains(p->rect)) << what.toStdString();
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(p->text.endsWith(QChar(0x2026))) << what.toStdString();
            // chopped(1) drops the ellipsis. What remains must be the start of the original text.
            EXPECT_TRUE(c.text.startsWith(p->text.chopped(1))) << what.toStdString();
        } else {
            EXPECT_EQ(p->text, c.shown);
        }
        EXPECT_EQ(p->font.pixelSize() < font10().pixelSize(), c.smaller) << what.toStdString();
        // The font never shrinks below minPixelSize. With 0, the font is expected to keep its size
        // and the text is only cut.
        EXPECT_GE(p->font.pixelSize(), c.minPixelSize);
        // The text measured in its own font fits the width it was given.
        const QFontMetricsF metrics(p->font, measureDevice());
        for (const QString& line : p->text.split(u'\n'))
            EXPECT_LE(metrics.horizontalAdvance(line), c.room.width()) << line.toStdString();
    }
}

namespace {

// Content of fixed lines, 20 pixels each, for the flow of a band across pages.
class Lines final : public FlowItem, public SliceSource
{
public:
    // Each line is 20 px high, so 100 lines give a flow height of 2000 px.
    Lines(int count)
        : FlowItem(QStringLiteral("Lines"), QRectF(0, 8, 600, 17))
        , count(count)
    {
    }
    int count;
    double layoutHeight() override { return count * 20.0; }
    // This snaps the limit down to a line boundary. For example, from 0 with limit 930, the break
    // is at 920. If snapping gives no progress, as with from 920 and limit 935 (which also snaps
    // to 920), the break is left at 935 so the flow still moves forward.
    double breakBefore(double from, double limit) const override
    {
        const double y = std::floor(limit / 20) * 20;
        return y > from ? y : limit;
    }
    Primitive slice(const QRectF& target, double from, double to) const override
    {
        Primitive p;
        p.kind = Primitive::Kind::Slice;
        p.rect = target;
        p.sliceFrom = from;
        p.sliceTo = to;
        QStringList lines;
        for (int i = int(from / 20); i < int(to / 20); ++i)
            lines << QStringLiteral("line %1").arg(i + 1);
        p.text = lines.join(u'\n');
        return p;
    }
    void paintSlice(QPainter&, double, double) const override { }
};

} // namespace

TEST(Report, FlowingContentBreaksBetweenLinesAcrossPages)
{
    Report rep;
    // The 129 px header leaves less room for the flowing lines, so 100 lines spread over at least
    // three pages.
    Band* header = rep.addBand(BandType::PageHeader, QStringLiteral("Header"), 698, 129);
    header->add<Label>(QStringLiteral("H"), QRectF(0, 0, 50, 17), QStringLiteral("head"), font10());
    Band* detail = rep.addBand(BandType::Detail, QStringLiteral("Detail"), 698, 40);
    detail->frame = Frame::all();
    detail->adopt(std::make_unique<Lines>(100));
    ASSERT_TRUE(rep.prepare());
    ASSERT_GE(rep.pageCount(), 3);
    QStringList all;
    for (const Page& page : rep.pages()) {
        EXPECT_EQ(page.textOf(QStringLiteral("H")), QStringLiteral("head"));
        const Primitive* s = page.find(QStringLiteral("Lines"));
        ASSERT_NE(s, nullptr);
        // Every slice starts on a 20 px line boundary, so no line is split between two pages.
        EXPECT_NEAR(std::fmod(s->sliceFrom, 20.0), 0, 0.01);
        EXPECT_LE(s->rect.bottom(), mmToPx(297 - 12.7) + 0.01);
        EXPECT_NEAR(s->rect.top(), mmToPx(12.7) + 129 + 8, 0.01);
        all << s->text.split(u'\n');
    }
    // Joining the slices' text must give each of the 100 lines exactly once, in order.
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.front(), QStringLiteral("line 1"));
    EXPECT_EQ(all.back(), QStringLiteral("line 100"));
}

TEST(Report, PrintsToPdfAndReportsAfterPrint)
{
    dates::FixedClock clock(QDateTime(QDate(2026, 3, 4), QTime(9, 8, 7)));
    // A fixed clock is installed so the footer's date text can be predicted. It is uninstalled as
    // soon as the PDF has been written.
    dates::Clock::install(&clock);
    ListReport r(3);
    r.footer->add<SystemData>(QStringLiteral("Created"), QRectF(200, 8, 100, 17), SystemData::Data::DateTime,
                              QStringLiteral("Created at "), font10());
    int after = 0;
    r.rep.afterPrint = [&] { ++after; };
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
    ASSERT_TRUE(r.rep.printToPdf(pdf));
    dates::Clock::install(nullptr);
    EXPECT_EQ(after, 1);
    QProcess text;
    // pdftotext, run with -layout and "-" as its output, writes the PDF's text to standard output.
    // The test needs this tool to be installed.
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(10000));
    const QString out = QString::fromUtf8(text.readAllStandardOutput());
    for (const char* expected :
         {"The list", "Page 1", "Item 1", "Item 2", "Item 3", "End of page", "Created at 2026/03/04 09:08:07"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(expected))) << expected << "\n" << out.toStdString();
}

TEST(Report, PreviewPagesAndPrintsFromItsButtons)
{
    ListReport r(60);
    r.rep.previewMaximized = true;
    int after = 0;
    r.rep.afterPrint = [&] { ++after; };
    QTemporaryDir dir;
    int printed = 0;
    // Each print gets its own PDF file in the temporary directory, named p1, p2 and so on.
    // Returning true accepts the printer.
    PreviewForm::setPrinterChooser([&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("p%1.pdf").arg(++printed)));
        return true;
    });
    int pages = 0;
    // The player runs while the preview is shown as a modal form. It jumps to the last page, then
    // prints once through PrintButton and once through PdfButton.
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<PreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("List"));
        EXPECT_TRUE(preview->windowState() & Qt::WindowMaximized);
        pages = preview->report()->pageCount();
        EXPECT_EQ(preview->PageLabel->text(), QStringLiteral("Page 1 of %1").arg(pages));
        preview->LastButton->click();
        EXPECT_EQ(preview->currentPage(), pages - 1);
        EXPECT_FALSE(preview->NextButton->isEnabled());
        preview->PrintButton->click();
        preview->PdfButton->click();
        EXPECT_FALSE(preview->grab().isNull());
    });
    r.rep.preview();
    // An empty chooser is set back so later tests don't write into this test's directory.
    PreviewForm::setPrinterChooser({});
    EXPECT_GT(pages, 1);
    EXPECT_EQ(printed, 2);
    EXPECT_EQ(after, 2);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("p1.pdf"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("p2.pdf"))));
}

TEST(Report, HasEveryPageItsContentNeedsAndShowsThatItIsWorking)
{
    // One record a page: far more pages than any fixed limit would let through.
    ListReport r(6000);
    // A 900 px detail band fits only once on a page, so 6000 records make 6000 pages.
    r.detail->size.setHeight(900);
    // A delay of 0 shows the busy window at once. It is set back to -1 after prepare().
    ui::Busy::setDelay(0);
    ui::Busy::clearShown();
    int busyRecords = 0;
    const auto needData = r.rep.needData;
    // This wraps the ListReport callback and counts the calls made while the wait cursor is up.
    // That is 6000 records plus the final call that reports no more, 6001 in all.
    r.rep.needData = [&](bool& more) {
        needData(more);
        const QCursor* cursor = QApplication::overrideCursor();
        busyRecords += cursor && cursor->shape() == Qt::WaitCursor;
    };
    ASSERT_TRUE(r.rep.prepare());
    ui::Busy::setDelay(-1);
    ASSERT_EQ(r.rep.pageCount(), 6000);
    EXPECT_EQ(r.rep.page(5999).textOf(QStringLiteral("Value")), QStringLiteral("Item 6000"));
    EXPECT_EQ(r.rep.page(5999).textOf(QStringLiteral("PageNo")), QStringLiteral("Page 6000"));
    // The wait cursor while the pages are made, and the pages made so far in the window; the cursor is given
    // back afterwards.
    EXPECT_EQ(busyRecords, 6001);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_FALSE(ui::Busy::shownTexts().isEmpty());
    EXPECT_TRUE(ui::Busy::shownTexts().first().startsWith(QStringLiteral("Pages made: ")));
}
