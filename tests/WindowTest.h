#pragma once
// A main window opened in a fresh folder, with the error box caught instead of shown.

#include "TempDir.h"
#include "forms/Application.h"
#include "ui/Grafik.h"
#include "ui/Unit1.h"

#include <QString>
#include <QTest>

#include <memory>
#include <vector>

struct ShownError {
    QString caption, text;
    bool operator==(const ShownError&) const = default;
};

inline void PrintTo(const ShownError& e, std::ostream* os)
{
    *os << e.caption.toStdString() << ": " << e.text.toStdString();
}

// gtest shows a QString as its text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

// Types text key by key, as a keyboard with any layout would; QTest::keyClicks
// handles only ASCII.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

class WindowTest : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        Application->onErrorBox = [this](const QString& caption, const QString& text) {
            errors.push_back({caption, text});
        };
    }

    void TearDown() override
    {
        form.reset();
        chart.reset();
        Form1 = nullptr;
        Form2 = nullptr;
        Application->onErrorBox = nullptr;
        InTempDir::TearDown();
    }

    TForm1& openForm()
    {
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        chart = std::make_unique<TForm2>();
        Form2 = chart.get();
        form->show();
        return *form;
    }

    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> chart;
    std::vector<ShownError> errors;
};
