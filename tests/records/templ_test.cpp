#include "data/vGlobalVariables.h"
#include "frame/PrintL3.h"
#include "frame/PrintL3Landscape.h"
#include "frame/PrintSetup.h"
#include "platform/dates/Clock.h"
#include "platform/grid/ListGrid.h"
#include "platform/report/Preview.h"
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"
#include "records/templ.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::Backend;
using testsupport::GlobalDatabase;

namespace {

const QString CannotPrint = QStringLiteral("There is a problem with this template. Cannot print.");

QByteArray rtfDocument(int paragraphs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\pard\\b Purpose\\b0\\par}";
    for (int i = 1; i <= paragraphs; ++i)
        rtf += "{\\pard\\sa120 Step " + QByteArray::number(i) + " of the procedure.\\par}";
    return rtf + "}";
}

class Templates : public ::testing::TestWithParam<Backend>
{
protected:
    GlobalDatabase g {GetParam()};
    PrintSetup env {g.db()};
    QTemporaryDir work;
    dates::FixedClock clock {QDateTime(QDate(2026, 5, 13), QTime(10, 0))};
    TfrmPrintL3 portrait;
    TfrmPrintL3Landscape landscape;
    TfrmTemplates window;

    void SetUp() override
    {
        dates::Clock::install(&clock);
        WorkFolder = work.path() + u'/';
        frmPrintL3 = &portrait;
        frmPrintL3Landscape = &landscape;
        ui::Messages::clearRecorded();
        ui::ModalRunner::clearShown();
        ui::ModalRunner::clearPlayers();
    }
    void TearDown() override
    {
        dates::Clock::install(nullptr);
        frmPrintL3 = nullptr;
        frmPrintL3Landscape = nullptr;
    }

    void addTemplate(const QString& name, const QString& code, int number,
                     const QString& system = QStringLiteral("TANDREL"))
    {
        g.db().exec(QStringLiteral("INSERT INTO M_TDTEMP VALUES (?, ?, ?, ?)"), {name, code, number, system});
    }
    void addDocument(const QString& key, const QString& title, const QString& orientation, const QString& fileType,
                     const QVariant& data, const QString& effdate = QStringLiteral("2026/01/15 08:00"))
    {
        g.db().exec(QStringLiteral("INSERT INTO V_PROC_V4 (FullKey, Title, hdr1, hdr2, RevNo, effdate, revdate, "
                                   "PrepBy, AppBy, Orientation, TheFileType, prn_UseProcSettings, TheFileData) "
                                   "VALUES (?, ?, 'Quality Manual', 'Training', 3, ?, ?, 'John Smith', "
                                   "'Ann Admin', ?, ?, 'N', ?)"),
                    {key, title, effdate, effdate, orientation, fileType, data});
    }
    void show()
    {
        ui::ModalRunner::queuePlayer([](ui::Form*) {});
        ui::showModal(&window);
    }
    // Clicks "Print Preview" and answers the pages of the preview, if one was shown.
    std::vector<report::Page> preview(QString* title = nullptr)
    {
        std::vector<report::Page> pages;
        ui::ModalRunner::clearPlayers();
        ui::ModalRunner::queuePlayer([&](ui::Form* form) {
            if (auto* p = dynamic_cast<report::PreviewForm*>(form)) {
                pages = p->report()->pages();
                if (title)
                    *title = p->windowTitle();
            }
        });
        window.Button2->click();
        ui::ModalRunner::clearPlayers();
        return pages;
    }
    QStringList workFiles() const { return QDir(work.path()).entryList(QDir::Files); }
};

} // namespace

TEST_P(Templates, ListsTheTandrelTemplatesWithTheirDocumentKeys)
{
    addTemplate(QStringLiteral("Zeta procedure"), QStringLiteral("ABCDEFGHI"), 12);
    addTemplate(QStringLiteral("Alpha procedure"), QStringLiteral("AB"), 3);
    addTemplate(QStringLiteral("Another module"), QStringLiteral("XYZXYZXYZ"), 1, QStringLiteral("OTHER"));
    show();
    ASSERT_EQ(window.TempGrid->rowCount(), 3);
    EXPECT_EQ(window.TempGrid->cellText(0, 0), QStringLiteral("Template Name"));
    EXPECT_EQ(window.TempGrid->cellText(1, 0), QStringLiteral("Procedure"));
    EXPECT_EQ(window.TempGrid->cellText(0, 1), QStringLiteral("Alpha procedure"));
    EXPECT_EQ(window.TempGrid->cellText(1, 1), QStringLiteral("AB---3"));
    EXPECT_EQ(window.TempGrid->cellText(0, 2), QStringLiteral("Zeta procedure"));
    EXPECT_EQ(window.TempGrid->cellText(1, 2), QStringLiteral("ABC-DEF-GHI-12"));
    EXPECT_EQ(TemplateGridRow, 1);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Forms Generated"));
    EXPECT_EQ(TemplateDocumentKey(QStringLiteral("ABCDEFGHIJK"), 7), QStringLiteral("ABC-DEF-GHI-7"));
}

TEST_P(Templates, AnEmptyTemplateTableLeavesNothingToPreview)
{
    show();
    EXPECT_EQ(window.TempGrid->rowCount(), 1);
    EXPECT_EQ(TemplateGridRow, 0);
    EXPECT_TRUE(preview().empty());
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
    EXPECT_TRUE(workFiles().isEmpty());
}

TEST_P(Templates, DocumentsThatCannotBePrintedGiveTheMessageAndWriteNothing)
{
    struct Case
    {
        const char* fileType;
        QVariant data;
        bool hasRow;
    } cases[] = {
        {"RTF", QByteArray(), true}, // empty blob
        {"RTF", QVariant(), true}, // NULL blob
        {"RTF", QByteArray("{\\rtf1 x}"), false}, // no document row
        {"../../x", QByteArray("data"), true}, // a type that would leave the work folder
        {"DOC.EXE", QByteArray("data"), true},
        {"TOOLONGEXT", QByteArray("data"), true},
        {"", QByteArray("data"), true},
    };
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    for (const auto& c : cases) {
        g.db().exec(QStringLiteral("DELETE FROM V_PROC_V4"));
        if (c.hasRow)
            addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"),
                        QString::fromLatin1(c.fileType), c.data);
        show();
        ui::Messages::clearRecorded();
        EXPECT_TRUE(preview().empty()) << c.fileType;
        EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {CannotPrint}) << c.fileType;
        EXPECT_TRUE(workFiles().isEmpty()) << c.fileType;
    }
}

TEST_P(Templates, ADocumentThatCannotBeReadGivesErrorLoadingDocument)
{
    addTemplate(QStringLiteral("Procedure"), QStringLiteral("TRNREGATT"), 1);
    addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"), QStringLiteral("RTF"),
                QByteArray("\x00\x01\x02\x03 binary document of another program", 40));
    show();
    EXPECT_TRUE(preview().empty());
    EXPECT_EQ(ui::Messages::recordedTexts(), QStringList {QStringLiteral("Error Loading document")});
    EXPECT_FALSE(ui::ModalRunner::shown().contains(QStringLiteral("frmReportPreview")));
    EXPECT_EQ(workFiles(), QStringList {QStringLiteral("HEPROC.RVF")});
}

TEST_P(Templates, PreviewsTheSelectedDocumentUnderItsHeader)
{
    addTemplate(QStringLiteral("A short one"), QStringLiteral("AAABBBCCC"), 1);
    addTemplate(QStringLiteral("B long one"), QStringLiteral("TRNREGATT"), 2);
    addDocument(QStringLiteral("AAA-BBB-CCC-1"), QStringLiteral("Short"), QStringLiteral("P"), QStringLiteral("RTF"),
                rtfDocument(3));
    addDocument(QStringLiteral("TRN-REG-ATT-2"), QStringLiteral("Long landscape procedure"), QStringLiteral(""),
                QStringLiteral("RTF"), rtfDocument(60), QStringLiteral("2026/01/10"));
    show();

    // Without a click the first template is previewed, on the portrait form.
    QString title;
    std::vector<report::Page> pages = preview(&title);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(title, QStringLiteral("Vask Procedure Print"));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelDocTitle1P")), QStringLiteral("Short"));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelFullKeyP")), QStringLiteral("AAA-BBB-CCC-1"));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelRevDateP")), QStringLiteral("2026/01/15 "));
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelPages")), QStringLiteral(" of 1"));
    EXPECT_TRUE(pages[0].texts().contains(QStringLiteral("Step 3 of the procedure.")));
    EXPECT_EQ(TemplateFullKey, QStringLiteral("AAA-BBB-CCC-1"));

    // A click on the second row previews its document; an empty orientation gives the landscape form.
    window.TempGrid->show();
    QTest::mouseClick(window.TempGrid->viewport(), Qt::LeftButton, {}, window.TempGrid->cellRect(0, 2).center());
    EXPECT_EQ(TemplateGridRow, 2);
    pages = preview();
    ASSERT_GE(pages.size(), 2u);
    EXPECT_NEAR(pages[0].size.width(), report::mmToPx(297), 0.01);
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRSysDataPageL")), QStringLiteral("Page %1").arg(i + 1));
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRLabelPages")), QStringLiteral(" of %1").arg(pages.size()));
        EXPECT_EQ(pages[i].textOf(QStringLiteral("QRLabelDocTitle1L")), QStringLiteral("Long landscape procedure"));
    }
    // A date without a time keeps its whole text.
    EXPECT_EQ(pages[0].textOf(QStringLiteral("QRLabelRevDateL")), QStringLiteral("2026/01/10"));
    QFile written(WorkFolder + QStringLiteral("HEPROC.RVF"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), rtfDocument(60));
    EXPECT_TRUE(ui::Messages::recorded().isEmpty());
}

TEST_P(Templates, OtherFileTypesAreWrittenUnderTheirOwnExtension)
{
    addTemplate(QStringLiteral("Word"), QStringLiteral("TRNREGATT"), 1);
    for (const char* type : {"DOC", "rtf"}) {
        g.db().exec(QStringLiteral("DELETE FROM V_PROC_V4"));
        addDocument(QStringLiteral("TRN-REG-ATT-1"), QStringLiteral("Title"), QStringLiteral("P"),
                    QString::fromLatin1(type), QByteArray("document bytes"));
        show();
        ui::Messages::clearRecorded();
        EXPECT_TRUE(preview().empty());
        EXPECT_TRUE(QFile::exists(WorkFolder + QStringLiteral("HEPROC.") + QString::fromLatin1(type))) << type;
        ASSERT_EQ(ui::Messages::recorded().size(), 1);
        EXPECT_TRUE(ui::Messages::recordedTexts().at(0).contains(QString::fromLatin1(type)));
    }
}

TEST(TemplateHelpers, DatesAreCutAfterTheFirstBlankOnly)
{
    EXPECT_EQ(CutAfterFirstBlank(QStringLiteral("2026/01/15 08:00")), QStringLiteral("2026/01/15 "));
    EXPECT_EQ(CutAfterFirstBlank(QStringLiteral("2026/01/15")), QStringLiteral("2026/01/15"));
    EXPECT_EQ(CutAfterFirstBlank(QString()), QString());
}

INSTANTIATE_TEST_SUITE_P(Backends, Templates, ::testing::ValuesIn(testsupport::allBackends()),
                         [](const auto& info) { return testsupport::backendName(info.param); });
