#include "forms/Application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // The window tests need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own file dialogs, which the tests answer through their controls.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication app(argc, argv);
    Application->HelpFile = QStringLiteral("MORVEL.HLP");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
