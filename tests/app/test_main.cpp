/*
 * Runs the window tests inside one tz::app::Application, with resources and fonts set up first.
 */
#include "app/application.h"
#include "widgets/fonts.h"
#include "widgets/svg_pictures.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Set before the application is built, which reads it; a platform already chosen stays.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    tz::app::Application app(argc, argv);
    tz::widgets::initResources();
    tz::widgets::installFontSubstitutions();
    return RUN_ALL_TESTS();
}
