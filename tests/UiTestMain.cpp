#include "forms/Application.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

int main(int argc, char** argv)
{
    // The window tests need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own file dialogs, which the tests answer through their controls. They keep
    // their settings (the last folder) in the user's configuration: a folder of the
    // tests' own stands in for it, so a test run leaves the user's alone.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QTemporaryDir config(QDir::tempPath() + QStringLiteral("/notebook-ui-tests-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    TApplication app(argc, argv);
    Application->HelpFile = QStringLiteral("MORVEL.HLP");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
