// Main of the test programs that need widgets: Qt's offscreen platform, with
// the screens of PRESENTER_SCREENS_CONFIG when it is defined.
#include "support/testenvironment.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useTemporaryUserFolders(home);
    if (qEnvironmentVariableIsEmpty("PRESENTER_TEST_PLATFORM")) {
#ifdef PRESENTER_SCREENS_CONFIG
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PRESENTER_SCREENS_CONFIG);
#else
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    } else {
        qputenv("QT_QPA_PLATFORM", qgetenv("PRESENTER_TEST_PLATFORM"));
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
