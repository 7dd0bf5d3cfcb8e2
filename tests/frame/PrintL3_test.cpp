/*
 * Drives the portrait and landscape procedure print forms through TPrintFormBase. SetupHeader
 * fills the header band and QuickRep1->prepare lays out the pages, and the tests then inspect the
 * resulting report primitives by name, text, rectangle and font. The fixture opens an SQLite
 * database, lets PrintSetup supply the parameters and picture folder, and installs a fixed clock
 * so the printed date is known. linesOf and lineThrough turn frames and rules into segments and
 * report any segment that cuts through a value's box. Further tests cover the page total, memory
 * over repeated large documents, and the lifetime of the rich document's worker process.
 */
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "frame/PrintSetup.h"
#include "platform/Errors.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/richdoc/WorkerDocument.h"
#include "platform/ui/Form.h"
#include "support/ProcessMemory.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

// The page margin of 12.7 mm in report pixels; band positions in the expectations are offsets from
// this corner.
const double Margin = report::mmToPx(12.7);

// Every line drawn on the page: the band's frame, the boxes and the column's rules.
std::vector<QLineF> linesOf(const report::Page& page)
{
    std::vector<QLineF> lines;
    for (const report::Primitive& p : page.items) {
        if (p.kind == report::Primitive::Kind::Line)
            lines.push_back(p.line);
        // Rectangles without a pen are fills only, so only outlined ones contribute their four
        // edges.
        if (p.kind == report::Primitive::Kind::Rect && p.pen.style() != Qt::NoPen) {
            const QRectF r = p.rect;
            lines.insert(lines.end(),
                         {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                          QLineF(r.bottomLeft(), r.bottomRight()), QLineF(r.topLeft(), r.bottomLeft())});
        }
    }
    return lines;
}

// A line may touch a value's edge, never pass through it; answers the first line that does.
std::optional<QLineF> lineThrough(const report::Page& page, const QRectF& value)
{
    // Shrinking by half a pixel lets a line lying on an edge pass. For a box from (10,10) to
    // (110,30), a rule at y=10 fails 10 > 10.5, while one at y=20 spanning the box crosses it.
    const QRectF inner = value.adjusted(0.5, 0.5, -0.5, -0.5);
    for (const QLineF& line : linesOf(page)) {
        // A line with equal y values counts as horizontal and must lie strictly between top and
        // bottom with an x span reaching inside; any other line is tested as vertical at its first
        // x.
        const bool crosses = line.y1() == line.y2() ? line.y1() > inner.top() && line.y1() < inner.bottom()
                && std::max(line.x1(), line.x2()) > inner.left() && std::min(line.x1(), line.x2()) < inner.right()
                                                    : line.x1() > inner.left() && line.x1() < inner.right()
                && std::max(line.y1(), line.y2()) > inner.top() && std::min(line.y1(), line.y2()) < inner.bottom();
        if (crosses)
            return line;
    }
    return std::nullopt;
}

class PrintForms : public ::testing::Test
{
protected:
    // Members are built in declaration order, so the database exists before PrintSetup takes it.
    GlobalDatabase g {Backend::SQLite};
    PrintSetup env {g.db()};
    dates::FixedClock clock {QDateTime(QDate(2026, 5, 13), QTime(10, 0))};
    TfrmPrintL3 portrait;
    TfrmPrintL3Landscape landscape;

    // The fixed clock yields "Printed 2026/05/13"; TearDown uninstalls it so later tests don't see
    // it.
    void SetUp() override { dates::Clock::install(&clock); }
    void TearDown() override { dates::Clock::install(nullptr); }

    // The calling order of the templates window, without the window.
    static void header(TPrintFormBase& form, const QString& title, const QString& orientation)
    {
        // The arguments are, in order: title, revision number, two header lines, full key,
        // effective date, revision date, prepared by, approved by, orientation.
        form.SetupHeader(title, QStringLiteral("3"), QStringLiteral("Quality Manual"), QStringLiteral("Training"),
                         QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("2026/01/15 "), QStringLiteral("2026/01/10 "),
                         QStringLiteral("John Smith"), QStringLiteral("Ann Admin"), orientation);
    }
    static const report::Page& firstPage(TPrintFormBase& form)
    {
        // This check is non-fatal, so a failed prepare is reported and the page is still read;
        // callers take a fresh reference after each prepare.
        EXPECT_TRUE(form.QuickRep1->prepare());
        return form.QuickRep1->pages().at(0);
    }
};

} // namespace

TEST_F(PrintForms, TitleIsSplitOnceAtTheLastBlankWithinTheLimit)
{
    const QString fifty = QStringLiteral("Handling of hazardous substances in the warehouses");
    ASSERT_EQ(fifty.size(), 50);
    const QString seventy = fifty + QStringLiteral(" and the loading bay");
    ASSERT_EQ(seventy.size(), 70);
    const QString noBlank = QString(60, u'x');
    // The limit is 50 characters in portrait and 70 in landscape. A title at the limit stays
    // whole; one longer is split at the last blank within the limit, with the blank kept at the
    // end of the first line, so 51 characters give "...in the " and "warehouses!". Without a blank
    // the cut falls at exactly 50.
    struct Case
    {
        TPrintFormBase* form;
        QString orientation;
        QString title;
        QString line1;
        QString line2;
    } cases[] = {
        {&portrait, QStringLiteral("P"), fifty, fifty, QString()},
        {&portrait, QStringLiteral("P"), fifty + u'!', QStringLiteral("Handling of hazardous substances in the "),
         QStringLiteral("warehouses!")},
        {&portrait, QStringLiteral("P"), noBlank, QString(50, u'x'), QString(10, u'x')},
        {&landscape, QStringLiteral("L"), seventy, seventy, QString()},
        {&landscape, QStringLiteral("L"), seventy + QStringLiteral(" bays"),
         fifty + QStringLiteral(" and the loading "), QStringLiteral("bay bays")},
    };
    for (const auto& c : cases) {
        header(*c.form, c.title, c.orientation);
        const report::Page& page = firstPage(*c.form);
        // Label names end in P or L to match the form.
        const QString s = c.orientation == QStringLiteral("P") ? QStringLiteral("P") : QStringLiteral("L");
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle1") + s), c.line1) << c.title.toStdString();
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle2") + s), c.line2) << c.title.toStdString();
        // The joined lines give back the title, so the split neither drops nor adds characters.
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle1") + s)
                      + page.textOf(QStringLiteral("QRLabelDocTitle2") + s),
                  c.title);
    }
}

TEST_F(PrintForms, OnlyExactlyPGivesAPortraitPage)
{
    struct Case
    {
        const char* orientation;
        bool portrait;
    } cases[] = {{"P", true}, {"L", false}, {"", false}, {"p", false}};
    for (const auto& c : cases) {
        // Every case uses the landscape form, so the argument alone decides the orientation.
        // Anything but upper-case "P", including "p" and empty, gives a 297 mm wide landscape
        // page.
        header(landscape, QStringLiteral("Title"), QString::fromLatin1(c.orientation));
        EXPECT_EQ(landscape.QRRichView1->geometry.width(), c.portrait ? 697 : 1025) << c.orientation;
        EXPECT_EQ(landscape.QuickRep1->orientation, c.portrait ? QPageLayout::Portrait : QPageLayout::Landscape);
        const report::Page& page = firstPage(landscape);
        EXPECT_NEAR(page.size.width(), report::mmToPx(c.portrait ? 210 : 297), 0.01) << c.orientation;
    }
}

TEST_F(PrintForms, HeaderShowsTheFlaggedValuesInTheirBoxes)
{
    header(portrait, QStringLiteral("Training Attendance Register"), QStringLiteral("P"));
    const report::Page& page = firstPage(portrait);
    struct Case
    {
        const char* name;
        const char* text;
        double left, top;
    } cases[] = {
        {"QRLabelDocTitle1P", "Training Attendance Register", 90, 8},
        {"QRLabelFullKeyP", "TRN-REG-ATT-1", 101, 60},
        {"QRLabelHdr1P", "Quality Manual", 6, 84},
        {"QRLabelHdr2P", "Training", 6, 108},
        {"QRLabelRevNoP", "3", 464, 20},
        {"QRLabelPrepByP", "John Smith", 464, 60},
        {"QRLabelRevDateP", "2026/01/10 ", 580, 20},
        {"QRLabelAppByP", "Ann Admin", 580, 60},
        {"QRSysDataPrintedP", "Printed 2026/05/13", 580, 84},
        {"QRSysDataPageP", "Page 1", 580, 107},
    };
    // Positions are band offsets plus Margin; the date comes from the fixed clock and the page
    // number from the first page.
    for (const auto& c : cases) {
        const report::Primitive* p = page.find(QString::fromLatin1(c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->text, QString::fromLatin1(c.text)) << c.name;
        EXPECT_NEAR(p->rect.left(), Margin + c.left, 0.01) << c.name;
        EXPECT_NEAR(p->rect.top(), Margin + c.top, 0.01) << c.name;
    }
    const report::Primitive* logo = page.find(QStringLiteral("QRCompanyLogoP"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->rect, QRectF(Margin + 1, Margin + 1, 80, 80));
    // The effective date header() passes appears among none of the page's texts.
    EXPECT_FALSE(page.texts().contains(QStringLiteral("2026/01/15 "))); // no field for the effective date
}

TEST_F(PrintForms, LongValuesStayInsideTheirBoxes)
{
    // Values of the longest lengths the columns hold, in wide letters and without blanks where that hurts most.
    const QString name = QStringLiteral("Bartholomew Maximilian Fitzgerald-Worthington III");
    // The worst cases are 100 wide letters, the largest 32-bit integer as revision number, and a
    // 50-character key; no frame line may cut any label's box.
    const QString wide = QString(100, u'W');
    struct Case
    {
        TPrintFormBase* form;
        QString orientation;
        QString title;
    } cases[] = {
        {&portrait, QStringLiteral("P"), QString(50, u'W')},
        {&portrait, QStringLiteral("P"), QStringLiteral("ProcedureForHandlingHazardousSubstancesInWarehouse") + wide},
        {&landscape, QStringLiteral("L"), QString(70, u'W')},
        {&landscape, QStringLiteral("L"), QString(70, u'W') + QStringLiteral(" ") + wide},
    };
    for (const auto& c : cases) {
        c.form->SetupHeader(c.title, QStringLiteral("2147483647"), wide, wide, wide.left(50), QString(),
                            QStringLiteral("2026/01/10 "), name, name, c.orientation);
        const report::Page& page = firstPage(*c.form);
        const QString s = c.orientation;
        for (const char* label : {"QRLabelDocTitle1", "QRLabelDocTitle2", "QRLabelFullKey", "QRLabelHdr1",
                                  "QRLabelHdr2", "QRLabelRevNo", "QRLabelPrepBy", "QRLabelRevDate", "QRLabelAppBy"}) {
            const report::Primitive* p = page.find(QString::fromLatin1(label) + s);
            // The title keeps its split: a second line only when it is longer than 50 (70) characters.
            const bool oneLineTitle = c.title.size() <= (s == QStringLiteral("P") ? 50 : 70);
            if (QString::fromLatin1(label) == QStringLiteral("QRLabelDocTitle2") && oneLineTitle) {
                EXPECT_EQ(p, nullptr);
                continue;
            }
            ASSERT_NE(p, nullptr) << label << s.toStdString();
            const auto line = lineThrough(page, p->rect);
            // The streamed message is evaluated only when the expectation fails, which is exactly
            // when line holds a value.
            EXPECT_FALSE(line) << label << s.toStdString() << " crosses a line at " << line->x1() << "," << line->y1();
        }
    }

    // The logo's box is drawn over the picture, so the picture never hides the box's edges.
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    const report::Page& page = firstPage(portrait);
    const report::Primitive* logo = page.find(QStringLiteral("QRCompanyLogoP"));
    const report::Primitive* box = page.find(QStringLiteral("QRShapeLogoP"));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(box, nullptr);
    // Both pointers are into one item list, so this compares drawing order: the box comes after
    // the picture and is drawn over it.
    EXPECT_GT(box, logo);
}

TEST_F(PrintForms, FlagsOffLeaveOnlyFramesAndFixedTexts)
{
    // With every print flag off and no logo, the page holds only the four captions, the printed
    // date and the page number, and the frames are still drawn.
    env.allFlags(false);
    Parm->CompanyLogo.clear();
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    const report::Page& page = firstPage(portrait);
    EXPECT_EQ(
        page.texts(),
        (QStringList {QStringLiteral("Revision number"), QStringLiteral("Prepared By"), QStringLiteral("Revision date"),
                      QStringLiteral("Approved by"), QStringLiteral("Printed 2026/05/13"), QStringLiteral("Page 1")}));
    for (const report::Primitive& p : page.items)
        EXPECT_NE(p.kind, report::Primitive::Kind::Image);
    EXPECT_NE(page.find(QStringLiteral("QRShapePrepByP")), nullptr);

    // One flag shows its own value and no other.
    Parm->bPRINT_PREPBY = true;
    // Turning on just the prepared-by flag adds that one value, raising the count from six to
    // seven.
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    const report::Page& again = firstPage(portrait);
    EXPECT_EQ(again.textOf(QStringLiteral("QRLabelPrepByP")), QStringLiteral("John Smith"));
    EXPECT_EQ(again.texts().size(), 7);
}

TEST_F(PrintForms, LogoIsReloadedForEachDocumentAndOneThatCannotBeLoadedStopsTheHeader)
{
    const auto hasLogo = [&] {
        header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
        return firstPage(portrait).find(QStringLiteral("QRCompanyLogoP")) != nullptr;
    };
    // The setup starts with a loadable logo; clearing the name must also drop the previous
    // document's picture.
    EXPECT_TRUE(hasLogo());
    Parm->CompanyLogo.clear();
    EXPECT_FALSE(hasLogo()); // the previous document's logo is gone

    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(env.bitmaps + u'/' + QLatin1String(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    write("empty.jpg", QByteArray());
    write("notes.jpg", "a text file under a picture's name");
    write("broken.jpg", "\xFF\xD8\xFF\xE0 not really a picture");
    // A directory named like a picture can't be opened as a file and gives the same error as a
    // missing one.
    QDir().mkpath(env.bitmaps + QStringLiteral("/folder.jpg"));
    struct Case
    {
        const char* logo;
        const char* error;
    } cases[] = {
        {"missing.jpg", "Cannot open the picture file "}, {"folder.jpg", "Cannot open the picture file "},
        {"empty.jpg", "The picture cannot be read"},      {"notes.jpg", "The picture cannot be read"},
        {"broken.jpg", "The picture cannot be read"},
    };
    // Each case first shows the good logo, so a failed load that left the old picture in place
    // would be visible.
    for (const Case& c : cases) {
        Parm->CompanyLogo = QStringLiteral("logo.jpg");
        ASSERT_TRUE(hasLogo());
        Parm->CompanyLogo = QString::fromLatin1(c.logo);
        try {
            header(portrait, QStringLiteral("Next document"), QStringLiteral("P"));
            // Reached only when SetupHeader did not throw.
            ADD_FAILURE() << c.logo << ": no error";
        } catch (const vask::FileError& e) {
            EXPECT_TRUE(e.message().startsWith(QLatin1String(c.error))) << e.what();
            // The message names the full path in the bitmap folder, not just the configured name.
            EXPECT_TRUE(e.message().contains(env.bitmaps + u'/' + QLatin1String(c.logo))) << e.what();
        }
        // The labels were set before the logo failed; the last document's logo is gone.
        const report::Page& page = firstPage(portrait);
        // The title is the new one while the picture is gone, so the labels were set before the
        // logo load failed.
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle1P")), QStringLiteral("Next document")) << c.logo;
        EXPECT_EQ(page.find(QStringLiteral("QRCompanyLogoP")), nullptr) << c.logo;
    }
}

TEST_F(PrintForms, ValuesAsLongAsTheirColumnsPrintWholeInsideTheirBoxes)
{
    // Names, header lines and titles of the lengths the columns hold, in ordinary words.
    const QString prepBy = QStringLiteral("Bartholomew Maximilian Fitzgerald-Worthington Jnr.");
    const QString appBy = QStringLiteral("Maximilian Alexander Wolfgang von Hohenstein-Berger");
    const QString hdr = QStringLiteral("Quality Management System: Manufacturing Operations, Warehousing, Dispatch "
                                       "and Customer Services, QA");
    const QString key = QStringLiteral("QUALITY-MANAGEMENT-SYSTEM-WAREHOUSE-OPERATIONS-001");
    const QString revDate = QStringLiteral("Revised 10 January 2026, board");
    QString title;
    // A sentence is repeated until there are at least 250 characters, then cut to exactly 250.
    while (title.size() < 250)
        title += QStringLiteral("Handling, storage and dispatch of hazardous substances in the warehouses ");
    title = title.left(250);
    ASSERT_EQ(prepBy.size(), 50);
    ASSERT_EQ(appBy.size(), 51);
    ASSERT_EQ(hdr.size(), 100);
    ASSERT_EQ(key.size(), 50);
    ASSERT_EQ(revDate.size(), 30);

    // Wrapping may break at blanks, so newlines and blanks are removed from both sides before
    // comparing; every other character must survive.
    const auto whole = [](QString text) { return text.remove(u'\n').remove(u' '); };
    for (TPrintFormBase* form : {static_cast<TPrintFormBase*>(&portrait), static_cast<TPrintFormBase*>(&landscape)}) {
        const QString s = form == &portrait ? QStringLiteral("P") : QStringLiteral("L");
        form->SetupHeader(title, QStringLiteral("2147483647"), hdr, hdr, key, QString(), revDate, prepBy, appBy, s);
        const report::Page& page = firstPage(*form);
        QString line1, line2;
        // The expected title lines come from SplitTitle with 50 or 70 as the limit.
        SplitTitle(title, s == QStringLiteral("P") ? 50 : 70, line1, line2);
        const struct
        {
            const char* label;
            QString value;
        } values[] = {
            {"QRLabelDocTitle1", line1}, {"QRLabelDocTitle2", line2}, {"QRLabelFullKey", key},
            {"QRLabelHdr1", hdr},        {"QRLabelHdr2", hdr},        {"QRLabelRevNo", QStringLiteral("2147483647")},
            {"QRLabelPrepBy", prepBy},   {"QRLabelRevDate", revDate}, {"QRLabelAppBy", appBy},
        };
        // Each value must keep every character and a font of at least 6 px. No line may pass
        // through its box, and it must not overlap another text, whose box first loses 3 px at the
        // bottom so a touch there passes.
        for (const auto& v : values) {
            const report::Primitive* p = page.find(QLatin1String(v.label) + s);
            ASSERT_NE(p, nullptr) << v.label << s.toStdString();
            // Every character, in more lines and a smaller font where it needs them; never cut.
            EXPECT_EQ(whole(p->text), whole(v.value)) << v.label << s.toStdString() << ": " << p->text.toStdString();
            EXPECT_GE(p->font.pixelSize(), 6) << v.label << s.toStdString();
            const auto line = lineThrough(page, p->rect);
            EXPECT_FALSE(line) << v.label << s.toStdString() << " crosses a line at " << line->x1() << ","
                               << line->y1();
            // Clear of the captions and of each other.
            for (const report::Primitive& other : page.items)
                if (other.kind == report::Primitive::Kind::Text && &other != p)
                    EXPECT_FALSE(p->rect.intersects(other.rect.adjusted(0, 0, 0, -3)))
                        << v.label << s.toStdString() << " overlaps " << other.name.toStdString();
        }
        // Setting VASK_SCREENSHOT_DIR saves each layout as a PDF to look at by eye; otherwise
        // nothing is written.
        if (const QString shots = qEnvironmentVariable("VASK_SCREENSHOT_DIR"); !shots.isEmpty())
            form->QuickRep1->printToPdf(shots + QStringLiteral("/print-form-long-values-%1.pdf").arg(s));
        // A name of 51 characters prints in two lines at a readable size in portrait.
        if (s == QStringLiteral("P")) {
            EXPECT_EQ(page.find(QStringLiteral("QRLabelAppByP"))->text.count(u'\n'), 1);
            EXPECT_GE(page.find(QStringLiteral("QRLabelAppByP"))->font.pixelSize(), 8);
        }
    }

    // A short value stays at its own place; a value is printed as stored, placeholders' texts and all.
    portrait.SetupHeader(QStringLiteral("R&D ###PREPBY###"), QStringLiteral("3"), QString(), QString(), QString(),
                         QString(), QString(), QStringLiteral("Jane Smith"), QStringLiteral("###APPBY###"),
                         QStringLiteral("P"));
    // Texts that look like placeholders print literally, and a short prepared-by name keeps its
    // home position (464, 60).
    const report::Page& page = firstPage(portrait);
    EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle1P")), QStringLiteral("R&D ###PREPBY###"));
    EXPECT_EQ(page.textOf(QStringLiteral("QRLabelAppByP")), QStringLiteral("###APPBY###"));
    const report::Primitive* prep = page.find(QStringLiteral("QRLabelPrepByP"));
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->rect.topLeft(), QPointF(Margin + 464, Margin + 60));
}

TEST_F(PrintForms, EveryPageShowsThePageTotal)
{
    // Lines of plain text until the landscape document takes five pages.
    QByteArray text;
    int lines = 0;
    // Ten lines are added at a time, with a prepare after each batch, until there are five pages;
    // ASSERT_LT stops the test if a batch jumps past five.
    for (;;) {
        text += "Line " + QByteArray::number(++lines) + " of the procedure\n";
        if (lines % 10)
            continue;
        ASSERT_TRUE(landscape.QRRichView1->loadData(text));
        header(landscape, QStringLiteral("Title"), QStringLiteral("L"));
        ASSERT_TRUE(landscape.QuickRep1->prepare());
        if (landscape.QuickRep1->pageCount() == 5)
            break;
        ASSERT_LT(landscape.QuickRep1->pageCount(), 5);
    }
    // Reset to zero, one prepare of the five-page document must leave the counter at 5.
    PageCountL = 0;
    header(landscape, QStringLiteral("Title"), QStringLiteral("L"));
    ASSERT_TRUE(landscape.QuickRep1->prepare());
    EXPECT_EQ(PageCountL, 5);
    landscape.QRLabelPages->caption = QStringLiteral(" of ") + QString::number(PageCountL);

    std::vector<report::Page> shown;
    // The player checks the preview window while it is open and copies its pages for reading after
    // it closes.
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<report::PreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vask Procedure Print"));
        EXPECT_TRUE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
        shown = preview->report()->pages();
    });
    // The preview makes its pages again, which is why the counter ends at 10 while the caption
    // keeps " of 5".
    landscape.QuickRep1->preview();
    ASSERT_EQ(shown.size(), 5u);
    for (size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].textOf(QStringLiteral("QRSysDataPageL")), QStringLiteral("Page %1").arg(i + 1));
        const report::Primitive* total = shown[i].find(QStringLiteral("QRLabelPages"));
        ASSERT_NE(total, nullptr);
        EXPECT_EQ(total->text, QStringLiteral(" of 5"));
        EXPECT_NEAR(total->rect.left(), Margin + 920, 0.01);
        EXPECT_NEAR(total->rect.top(), Margin + 107, 0.01);
    }
    // The counter goes on counting while the preview makes its pages; the caption stays as it was set.
    EXPECT_EQ(PageCountL, 10);
}

TEST_F(PrintForms, ThePageTotalFitsItsBoxAtAnyPageCount)
{
    // totalHome is the band x of the total label while the number fits at full size.
    struct Case
    {
        TPrintFormBase* form;
        double columnRight; // the column's right line, band pixels
        double totalHome;
    } cases[] = {{&portrait, 697, 648}, {&landscape, 1025, 920}};
    for (const Case& c : cases) {
        c.form->SetupHeader(QStringLiteral("Title"), QString(), QString(), QString(), QString(), QString(), QString(),
                            QString(), QString(), c.form == &portrait ? QStringLiteral("P") : QStringLiteral("L"));
        for (int pages : {1, 9, 99, 999, 10527, 999999, 2000000000}) {
            c.form->QRLabelPages->caption = QStringLiteral(" of ") + QString::number(pages);
            report::Page page;
            report::Context context;
            context.pageNumber = pages;
            // The header band's items are emitted straight into an empty page with the chosen page
            // number, so counts up to two billion are tried without preparing a report.
            for (const auto& item : c.form->HeaderBand->items())
                item->emitTo(page, QPointF(0, 0), c.form->HeaderBand->size.width(), context);
            const report::Primitive* number = page.find(c.form == &portrait ? QStringLiteral("QRSysDataPageP")
                                                                             : QStringLiteral("QRSysDataPageL"));
            const report::Primitive* total = page.find(QStringLiteral("QRLabelPages"));
            ASSERT_NE(number, nullptr);
            ASSERT_NE(total, nullptr);
            EXPECT_EQ(number->text + total->text, QStringLiteral("Page %1 of %1").arg(pages));
            // One after the other, the blank kept between them, inside the column's right line.
            const QFontMetricsF metrics(number->font, report::measureDevice());
            // Using one set of metrics, the number must end before the total starts, and the total
            // must end at least a pixel inside the column line.
            EXPECT_LE(number->rect.left() + metrics.horizontalAdvance(number->text), total->rect.left() + 0.01)
                << pages;
            EXPECT_LE(total->rect.left() + metrics.horizontalAdvance(total->text), c.columnRight - 1) << pages;
            EXPECT_GE(number->font.pixelSize(), 6);
            // Below the home size of 13 px the total must follow the number within half a pixel.
            if (number->font.pixelSize() < 13) // printed smaller, the total follows closely
                EXPECT_NEAR(total->rect.left(), number->rect.left() + metrics.horizontalAdvance(number->text), 0.5)
                    << pages;
            if (pages < 1000) {
                EXPECT_EQ(total->rect.left(), c.totalHome) << pages; // at its own place while the number allows
                EXPECT_EQ(number->font.pixelSize(), 13) << pages;
            }
            // Trimming the right edge by a pixel lets a box that merely reaches the column line
            // pass.
            EXPECT_FALSE(lineThrough(page, total->rect.adjusted(0, 0, -1, 0))) << pages;
        }
    }
}

TEST_F(PrintForms, TwoLargeDocumentsInARowCostNoMoreThanOne)
{
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    // 100000 paragraphs make one document large enough that a retained previous copy would show in
    // peak memory.
    for (int i = 1; i <= 100000; ++i)
        rtf += "Step " + QByteArray::number(i) + " of the procedure, done as it says and then checked.\\par\n";
    rtf += "}";
    const double before = testsupport::residentMb();
    double peaks[3];
    for (double& peak : peaks) {
        // As the templates window does it: the header, the document, the pages.
        header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
        // The peak is reset after the header and before loading, so each peak covers one load and
        // prepare.
        ASSERT_TRUE(testsupport::resetPeakMemory());
        ASSERT_TRUE(portrait.QRRichView1->loadData(rtf));
        ASSERT_TRUE(portrait.QuickRep1->prepare());
        peak = testsupport::peakMb();
    }
    // The second and the third cost no more than the first (a document held meanwhile would add about as much
    // again).
    const double one = peaks[0] - before;
    EXPECT_LT(peaks[1], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[1];
    EXPECT_LT(peaks[2], peaks[0] + one / 2) << before << " " << peaks[0] << " " << peaks[2];
}

TEST_F(PrintForms, TheDocumentIsLaidOutForThePageItPrintsOnAndItsWorkerEndsWithThePreview)
{
    // The room a page gives the document below the header box: the length nothing in the document may pass, and the
    // page the worker cuts the first slice for.
    struct Case
    {
        TPrintFormBase* form;
        const char* orientation;
        double paperHeightMm;
    } cases[] = {{&portrait, "P", 297}, {&landscape, "L", 210}};
    for (const Case& c : cases) {
        header(*c.form, QStringLiteral("Title"), QString::fromLatin1(c.orientation));
        // The expected room is the paper height, 297 mm in portrait and 210 in landscape, less
        // both margins and the fixed 137 pixels subtracted here.
        EXPECT_NEAR(c.form->QRRichView1->pageHeight(), report::mmToPx(c.paperHeightMm) - 2 * Margin - 129 - 8, 0.01)
            << c.orientation;
    }

    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\n";
    for (int i = 1; i <= 150; ++i)
        rtf += "Step " + QByteArray::number(i) + " of the procedure.\\par\n";
    // The last paragraph has a space-before far larger than any page.
    rtf += "{\\pard\\sb2000000000 After a margin far past the page.\\par}}";
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    ASSERT_TRUE(portrait.QRRichView1->loadData(rtf)) << portrait.QRRichView1->errorText().toStdString();
    // The loaded document must be a WorkerDocument, whose worker process id is checked during and
    // after the preview.
    const auto worker = std::dynamic_pointer_cast<richdoc::WorkerDocument>(portrait.QRRichView1->document());
    ASSERT_NE(worker, nullptr);
    const qint64 pid = worker->workerPid();
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(portrait.QuickRep1->prepare());
    bool aliveWhileShown = false;
    QStringList last;
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        // Signal 0 sends nothing; kill then only reports whether the process exists.
        aliveWhileShown = ::kill(pid_t(pid), 0) == 0;
        // The rich view's text is taken from the last page while the preview is still open.
        last = portrait.QuickRep1->page(portrait.QuickRep1->pageCount() - 1).textOf(QStringLiteral("QRRichView1")).split(u'\n');
    });
    portrait.QuickRep1->preview();
    EXPECT_TRUE(aliveWhileShown);
    // The margin is kept to a quarter of the page: the last paragraph follows on the page after the steps.
    EXPECT_EQ(portrait.QuickRep1->pageCount(), 4);
    EXPECT_EQ(last.last(), QStringLiteral("After a margin far past the page."));
    // Closed, the preview took the worker with it.
    EXPECT_EQ(worker->workerPid(), 0);
    EXPECT_NE(::kill(pid_t(pid), 0), 0);
}
