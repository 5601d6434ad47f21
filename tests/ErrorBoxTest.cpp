/*
 * Checks the error box by itself and as the end point for exceptions thrown in handlers. One test
 * drives a real box by keyboard and reads the clipboard back; the other runs throwing lambdas
 * through guarded() and compares what the fixture gathered in errors.
 */
#include "WindowTest.h"
#include "forms/ErrorBox.h"
#include "runtime/SysUtils.h"

#include <QClipboard>
#include <QGuiApplication>

#include <stdexcept>

namespace {

TEST(ErrorBoxWindow, CtrlCCopiesTitleAndText)
{
    ErrorBox box(QStringLiteral("Записная книжка"), QStringLiteral("'abc' is not a valid integer value."));
    box.show();
    QTest::keyClick(&box, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("---------------------------\n"
                             "Записная книжка\n"
                             "---------------------------\n"
                             "'abc' is not a valid integer value.\n"
                             "---------------------------\n"
                             "OK   \n"
                             "---------------------------\n"));
    EXPECT_EQ(box.icon(), QMessageBox::Critical);
    EXPECT_EQ(box.buttons().size(), 1);
}

using Guard = WindowTest;

TEST_F(Guard, WhateverAHandlerThrowsReachesTheErrorBox)
{
    // guarded() returns a callable, so the trailing () is what runs the lambda; an exception that
    // got past it would fail the test.
    guarded([] { throw EInOutError("Диск полон"); })();
    guarded([] { throw std::runtime_error("bad thing"); })();
    guarded([] { throw 42; })();
    // Order counts here: one entry per throw. Message texts gain a full stop, while a thrown int
    // carries no text and gives an empty string.
    const std::vector<ShownError> expected = {
        {QStringLiteral("Записная книжка"), QStringLiteral("Диск полон.")},
        {QStringLiteral("Записная книжка"), QStringLiteral("bad thing.")},
        {QStringLiteral("Записная книжка"), QString()},
    };
    EXPECT_EQ(errors, expected);
}

} // namespace
