// Test entry point: one offscreen application for every test of the program.
#include "platform/ui/Form.h"
#include "platform/ui/Messages.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    ui::ModalRunner::setTestMode(true);
    ui::Messages::startRecording();
    return RUN_ALL_TESTS();
}
