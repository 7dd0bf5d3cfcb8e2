#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using ui::Messages;

namespace {

// Shows real boxes (not the recorded ones) and looks at each while it is open.
class RealBoxes : public ::testing::Test
{
protected:
    void SetUp() override { Messages::stopRecording(); }
    void TearDown() override { Messages::startRecording(); }

    // Runs show() and hands the open box to the check, which then closes it.
    void whileOpen(const std::function<void()>& show, const std::function<void(QMessageBox*)>& check)
    {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            seen = true;
            check(box);
            box->accept();
        });
        show();
        EXPECT_TRUE(seen);
    }
};

} // namespace

TEST_F(RealBoxes, BelongToTheModalWindowEvenWhenNoWindowIsActive)
{
    ui::Form window;
    window.setWindowFlag(Qt::WindowStaysOnTopHint);
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    // As right after another box has closed: the modal window is up but not (yet) the active one.
    ASSERT_NE(QApplication::activeWindow(), &window);
    EXPECT_EQ(Messages::owner(), &window);
    whileOpen([] { Messages::error(QStringLiteral("Sorry - more than three attempts at guessing a password!")); },
              [&](QMessageBox* box) { EXPECT_EQ(box->parentWidget(), &window); });
    window.hide();
}

TEST_F(RealBoxes, AreWideEnoughForTheirCaption)
{
    struct Case
    {
        QString text, caption;
    };
    for (const Case& c :
         {Case {QStringLiteral("Request Added"), QString()},
          Case {QStringLiteral("OK?"), QStringLiteral("A rather long caption for a box of two words")}}) {
        whileOpen([&] { Messages::show(ui::MessageKind::Plain, c.text, c.caption); },
                  [&](QMessageBox* box) {
                      QFont bold = box->font();
                      bold.setBold(true);
                      const QString title = box->windowTitle();
                      EXPECT_FALSE(title.isEmpty());
                      EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 100) << title.toStdString();
                  });
    }
}
