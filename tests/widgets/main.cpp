#include <gtest/gtest.h>

#include <QApplication>

#include "widgets/svg_pictures.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery starts the program without the test's environment, and there may be no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    tz::widgets::initResources();
    return RUN_ALL_TESTS();
}
