#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "frame/PrintSetup.h"
#include "platform/dates/Clock.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

const double Margin = report::mmToPx(12.7);

class PrintForms : public ::testing::Test
{
protected:
    GlobalDatabase g {Backend::SQLite};
    PrintSetup env {g.db()};
    dates::FixedClock clock {QDateTime(QDate(2026, 5, 13), QTime(10, 0))};
    TfrmPrintL3 portrait;
    TfrmPrintL3Landscape landscape;

    void SetUp() override { dates::Clock::install(&clock); }
    void TearDown() override { dates::Clock::install(nullptr); }

    // The calling order of the templates window, without the window.
    static void header(TPrintFormBase& form, const QString& title, const QString& orientation)
    {
        form.SetupHeader(title, QStringLiteral("3"), QStringLiteral("Quality Manual"), QStringLiteral("Training"),
                         QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("2026/01/15 "), QStringLiteral("2026/01/10 "),
                         QStringLiteral("John Smith"), QStringLiteral("Ann Admin"), orientation);
    }
    static const report::Page& firstPage(TPrintFormBase& form)
    {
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
        const QString s = c.orientation == QStringLiteral("P") ? QStringLiteral("P") : QStringLiteral("L");
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle1") + s), c.line1) << c.title.toStdString();
        EXPECT_EQ(page.textOf(QStringLiteral("QRLabelDocTitle2") + s), c.line2) << c.title.toStdString();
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
    EXPECT_FALSE(page.texts().contains(QStringLiteral("2026/01/15 "))); // no field for the effective date
}

TEST_F(PrintForms, LongValuesStayInsideTheirBoxes)
{
    // Values of the longest lengths the columns hold, in wide letters and without blanks where that hurts most.
    const QString name = QStringLiteral("Bartholomew Maximilian Fitzgerald-Worthington III");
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
        // Every line drawn in the header: the band's frame, the boxes and the column's rules.
        std::vector<QLineF> lines;
        for (const report::Primitive& p : page.items) {
            if (p.kind == report::Primitive::Kind::Line)
                lines.push_back(p.line);
            if (p.kind == report::Primitive::Kind::Rect && p.pen.style() != Qt::NoPen) {
                const QRectF r = p.rect;
                lines.insert(lines.end(),
                             {QLineF(r.topLeft(), r.topRight()), QLineF(r.topRight(), r.bottomRight()),
                              QLineF(r.bottomLeft(), r.bottomRight()), QLineF(r.topLeft(), r.bottomLeft())});
            }
        }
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
            for (const QLineF& line : lines) {
                // A line may touch a value's edge, never pass through it.
                const QRectF inner = p->rect.adjusted(0.5, 0.5, -0.5, -0.5);
                const bool crosses = line.y1() == line.y2() ? line.y1() > inner.top() && line.y1() < inner.bottom()
                        && std::max(line.x1(), line.x2()) > inner.left()
                        && std::min(line.x1(), line.x2()) < inner.right()
                                                            : line.x1() > inner.left() && line.x1() < inner.right()
                        && std::max(line.y1(), line.y2()) > inner.top()
                        && std::min(line.y1(), line.y2()) < inner.bottom();
                EXPECT_FALSE(crosses) << label << s.toStdString() << " crosses a line at " << line.x1() << ","
                                      << line.y1();
            }
        }
    }

    // The logo's box is drawn over the picture, so the picture never hides the box's edges.
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    const report::Page& page = firstPage(portrait);
    const report::Primitive* logo = page.find(QStringLiteral("QRCompanyLogoP"));
    const report::Primitive* box = page.find(QStringLiteral("QRShapeLogoP"));
    ASSERT_NE(logo, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_GT(box, logo);
}

TEST_F(PrintForms, FlagsOffLeaveOnlyFramesAndFixedTexts)
{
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
    header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
    const report::Page& again = firstPage(portrait);
    EXPECT_EQ(again.textOf(QStringLiteral("QRLabelPrepByP")), QStringLiteral("John Smith"));
    EXPECT_EQ(again.texts().size(), 7);
}

TEST_F(PrintForms, LogoIsReloadedForEachDocumentAndMayBeMissing)
{
    const auto hasLogo = [&] {
        header(portrait, QStringLiteral("Title"), QStringLiteral("P"));
        return firstPage(portrait).find(QStringLiteral("QRCompanyLogoP")) != nullptr;
    };
    EXPECT_TRUE(hasLogo());
    Parm->CompanyLogo.clear();
    EXPECT_FALSE(hasLogo()); // the previous document's logo is gone
    Parm->CompanyLogo = QStringLiteral("missing.jpg");
    EXPECT_FALSE(hasLogo());
    QFile broken(env.bitmaps + QStringLiteral("/broken.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("\xFF\xD8\xFF\xE0 not really a picture");
    broken.close();
    Parm->CompanyLogo = QStringLiteral("broken.jpg");
    EXPECT_FALSE(hasLogo());
}

TEST_F(PrintForms, EveryPageShowsThePageTotal)
{
    // Lines of plain text until the landscape document takes five pages.
    QByteArray text;
    int lines = 0;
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
    PageCountL = 0;
    header(landscape, QStringLiteral("Title"), QStringLiteral("L"));
    ASSERT_TRUE(landscape.QuickRep1->prepare());
    EXPECT_EQ(PageCountL, 5);
    landscape.QRLabelPages->caption = QStringLiteral(" of ") + QString::number(PageCountL);

    std::vector<report::Page> shown;
    ui::ModalRunner::queuePlayer([&](ui::Form* form) {
        auto* preview = dynamic_cast<report::PreviewForm*>(form);
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->windowTitle(), QStringLiteral("Vask Procedure Print"));
        EXPECT_TRUE(preview->windowFlags() & Qt::WindowStaysOnTopHint);
        shown = preview->report()->pages();
    });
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
