/*
 * Checks the base windows by what they do on screen: where the picture viewer places itself when
 * shown, its layout and close button, the base window's three-panel status bar filled from the
 * global frmVCommon, and the system-information window that a click on that bar opens modally.
 * Tests point the globals frmShowPic, frmVCommon and frmSystemInfo at their windows before the
 * code under test runs, and clear them afterwards. Modal shows go through ui::ModalRunner: a
 * player queued before the show runs while the window is modal, and the runner records the object
 * names of the windows it showed.
 */
#include "calendar/TrainCalendar.h"
#include "frame/ShwPic.h"
#include "frame/VCommon.h"
#include "frame/VSystemInfo.h"
#include "frame/vBase.h"
#include "platform/ui/Form.h"
#include "platform/ui/ImageBox.h"
#include "platform/ui/Placement.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Sets the window's outer size, whatever frame the platform draws around it.
void setOuterSize(QWidget* w, int width, int height)
{
    // The frame is the outer frame geometry minus the client geometry, and it is removed from the
    // requested size so the outer size comes out exact; a frame 2 wide and 30 tall turns 801 × 400
    // into a client of 799 × 370.
    const QSize frame = w->frameGeometry().size() - w->geometry().size();
    w->resize(width - frame.width(), height - frame.height());
    // A failed ASSERT returns only from this helper, so the calling test goes on but is still
    // marked failed.
    ASSERT_EQ(w->frameGeometry().width(), width);
    ASSERT_EQ(w->frameGeometry().height(), height);
}

// Creates the two global forms that the status-bar click reads, each under the object name that
// ModalRunner::shown() reports it by, and empties that record so each test sees only its own
// shows.
class SystemInfoWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        frmSystemInfo = new TfrmSystemInfo();
        frmSystemInfo->setObjectName(QStringLiteral("frmSystemInfo"));
        frmVCommon = new TfrmVCommon();
        frmVCommon->setObjectName(QStringLiteral("frmVCommon"));
        ui::ModalRunner::clearShown();
    }
    void TearDown() override
    {
        // Every top-level window is hidden before the forms are deleted, so nothing one test
        // opened is still visible in the next.
        for (QWidget* w : QApplication::topLevelWidgets())
            w->hide();
        delete frmSystemInfo;
        frmSystemInfo = nullptr;
        delete frmVCommon;
        frmVCommon = nullptr;
    }
};

} // namespace

// The expected lefts fit (800 − outer width) / 2 with integer division, which truncates toward
// zero: 801 gives −1 / 2 = 0 rather than −1, 928 gives −64 and 482 gives 159.
TEST(Placement, TruncatesTowardZero)
{
    TfrmShowPic window;
    frmShowPic = &window;
    window.show();
    struct Case
    {
        int width, height, left, top;
    } cases[] = {{801, 400, 0, 82}, {928, 565, -64, 0}, {482, 386, 159, 89}, {800, 567, 0, -1}};
    for (const auto& c : cases) {
        setOuterSize(&window, c.width, c.height);
        window.FormShow();
        EXPECT_EQ(window.frameGeometry().x(), c.left) << c.width;
        EXPECT_EQ(window.frameGeometry().y(), c.top) << c.height;
    }
    window.hide();
    frmShowPic = nullptr;
}

TEST(PictureViewer, LayoutAndClose)
{
    TfrmShowPic window;
    window.setObjectName(QStringLiteral("frmShowPic"));
    frmShowPic = &window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Picture"));
    EXPECT_EQ(window.Exit->toolTip(), QStringLiteral("Close Me"));
    EXPECT_TRUE(window.Image1->stretch());
    // The player runs while showModal is active; clicking Exit has to hide the window, and that is
    // what ends the modal show so showModal can return.
    ui::ModalRunner::queuePlayer([](ui::Form* f) {
        auto* pic = static_cast<TfrmShowPic*>(f);
        // The client area holds the status bar at its bottom.
        EXPECT_EQ(pic->size(), QSize(482, 361));
        // The 361-pixel client height splits into the 25-pixel status bar and a 336-pixel body,
        // and the image gets 336 − 33 = 303 below Panel1.
        EXPECT_EQ(pic->Body()->size(), QSize(482, 361 - 25));
        EXPECT_EQ(pic->Panel1->height(), 33);
        EXPECT_EQ(pic->Image1->size(), QSize(482, 361 - 25 - 33));
        // Placed by its show handler.
        EXPECT_EQ(pic->frameGeometry().x(), (800 - pic->frameGeometry().width()) / 2);
        QTest::mouseClick(pic->Exit, Qt::LeftButton);
        EXPECT_FALSE(pic->isVisible());
    });
    ui::showModal(&window);
    frmShowPic = nullptr;
}

TEST(BaseWindow, StatusBarAndShowHook)
{
    TfrmVBase window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("frmVBase"));
    ui::StatusBar* bar = window.BaseStatusBar;
    EXPECT_EQ(bar->height(), 25);
    EXPECT_EQ(bar->toolTip(), QStringLiteral("Double click to show System Info!"));
    ASSERT_EQ(bar->panelCount(), 3);
    window.show();
    // The first two panels take 100 + 20 = 120 pixels, so the last panel plus 120 exceeding the
    // width less 10 means it runs to within 10 pixels of the right edge.
    EXPECT_EQ(bar->panelWidth(0), 100);
    EXPECT_EQ(bar->panelWidth(1), 20);
    EXPECT_GE(bar->panelWidth(2), 50);
    EXPECT_GT(bar->panelWidth(2) + 120, window.width() - 10); // the last panel reaches the right end

    TfrmVCommon common;
    frmVCommon = &common;
    // Panel 0 starts with stale text that the next FormShow must overwrite, while panel 2's text
    // must survive it.
    bar->setPanelText(0, QStringLiteral("stale"));
    bar->setPanelText(2, QStringLiteral("status"));
    window.FormShow();
    EXPECT_EQ(bar->panelText(0), QString());
    EXPECT_EQ(bar->panelText(1), QString());
    common.StatusUserCode = QStringLiteral("JSMITH");
    common.StatusSecLvl = 3;
    window.FormShow();
    EXPECT_EQ(bar->panelText(0), QStringLiteral("JSMITH"));
    EXPECT_EQ(bar->panelText(1), QStringLiteral("3"));
    EXPECT_EQ(bar->panelText(2), QStringLiteral("status"));

    // A window whose bar is hidden leaves its panels alone.
    bar->hide();
    // The bar is hidden, so this new code must not reach panel 0.
    common.StatusUserCode = QStringLiteral("OTHER");
    window.FormShow();
    EXPECT_EQ(bar->panelText(0), QStringLiteral("JSMITH"));
    frmVCommon = nullptr;
    window.hide();
}

TEST_F(SystemInfoWindow, StatusBarClickOpensItWithTheSendersCaptionAndName)
{
    TfrmVBase window;
    window.setObjectName(QStringLiteral("frmTrainCalendar"));
    window.setWindowTitle(QStringLiteral("Calendar"));
    window.show();

    QStringList seen;
    auto player = [&](ui::Form* f) {
        EXPECT_EQ(f, frmSystemInfo);
        seen << frmSystemInfo->valueLabel(QStringLiteral("lCaption"))->text() + u'|'
                + frmSystemInfo->valueLabel(QStringLiteral("lCodeName"))->text();
    };
    // One player for the single click and one for the double click; clearPlayers drops any that
    // were not used.
    ui::ModalRunner::queuePlayer(player);
    QTest::mouseClick(window.BaseStatusBar, Qt::LeftButton);
    ui::ModalRunner::queuePlayer(player);
    QTest::mouseDClick(window.BaseStatusBar, Qt::LeftButton);
    ui::ModalRunner::clearPlayers();

    // At least two rather than exactly two, so an extra open from the double click's presses does
    // not fail the test; every open recorded must still carry the sender's caption and name.
    ASSERT_GE(seen.size(), 2);
    for (const QString& s : seen)
        EXPECT_EQ(s, QStringLiteral("Calendar|frmTrainCalendar"));
    EXPECT_EQ(frmSystemInfo->SendingCodeName, QStringLiteral("frmTrainCalendar"));
    EXPECT_TRUE(ui::ModalRunner::shown().contains(QStringLiteral("frmSystemInfo")));
}

// No title is set here, so "Calendar" in the caption has to come from the calendar window itself.
TEST_F(SystemInfoWindow, OpenedFromTheCalendarsStatusBar)
{
    TfrmTrainCalendar calendar;
    calendar.setObjectName(QStringLiteral("frmTrainCalendar"));
    calendar.show();
    QString sending;
    ui::ModalRunner::queuePlayer([&](ui::Form*) {
        sending = frmSystemInfo->valueLabel(QStringLiteral("lCaption"))->text() + u'|'
            + frmSystemInfo->valueLabel(QStringLiteral("lCodeName"))->text();
    });
    QTest::mouseClick(calendar.BaseStatusBar, Qt::LeftButton);
    EXPECT_EQ(sending, QStringLiteral("Calendar|frmTrainCalendar"));
    calendar.hide();
}

TEST_F(SystemInfoWindow, StaysOnTopWhenItsOpenerDoes)
{
    // The logon dialog stays on top: the information window opened from its bar must not open behind it.
    for (const bool onTop : {true, false}) {
        TfrmVBase window;
        window.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        window.show();
        // Starts at the opposite of the expected value, so a player that never runs leaves the
        // check failing.
        bool infoOnTop = !onTop;
        ui::ModalRunner::queuePlayer(
            [&](ui::Form* f) { infoOnTop = f->windowFlags().testFlag(Qt::WindowStaysOnTopHint); });
        QTest::mouseClick(window.BaseStatusBar, Qt::LeftButton);
        EXPECT_EQ(infoOnTop, onTop);
        window.hide();
    }
}

TEST_F(SystemInfoWindow, MinimisingAModalWindowMinimisesTheProgram)
{
    TfrmVBase main;
    main.setObjectName(QStringLiteral("frmMain"));
    TfrmVBase second;
    second.setObjectName(QStringLiteral("frmSecond"));
    main.show();
    second.show();
    TfrmVBase exam;
    exam.setObjectName(QStringLiteral("frmInternalCourse"));

    ui::ModalRunner::queuePlayer([&](ui::Form* f) {
        ASSERT_EQ(f, &exam);
        ASSERT_TRUE(exam.isModal());
        // The window system's minimise command on the modal window.
        exam.windowHandle()->showMinimized();
        // The window system applies minimise and restore later, so the check polls for up to two
        // seconds instead of reading the state once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return main.isMinimized() && second.isMinimized(); }, 2000));
        EXPECT_TRUE(exam.isMinimized());

        // Restoring the program brings every window back, the modal one still modal.
        exam.windowHandle()->showNormal();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !main.isMinimized() && !second.isMinimized(); }, 2000));
        EXPECT_FALSE(exam.isMinimized());
        EXPECT_TRUE(exam.isVisible());
        EXPECT_TRUE(exam.isModal());

        // Minimising any other window of the program does the same.
        second.setWindowState(second.windowState() | Qt::WindowMinimized);
        // Checked with no wait, so the other windows must follow second's minimised state as soon
        // as it is set.
        EXPECT_TRUE(main.isMinimized());
        EXPECT_TRUE(exam.isMinimized());
        main.setWindowState(main.windowState() & ~Qt::WindowMinimized);
        EXPECT_FALSE(second.isMinimized());
        EXPECT_FALSE(exam.isMinimized());
    });
    ui::showModal(&exam);
    // The system-information window is of the same kind.
    EXPECT_NE(qobject_cast<TfrmVSuperBase*>(frmSystemInfo), nullptr);
}
