/*
 * Checks what assistive technology is told about the program's windows: names, roles, descriptions
 * and label relations, read through QAccessible. Each test opens the main form and compares the
 * spoken texts with literal strings; the chart window comes from the fixture. The two chart tests
 * also write a book file, click btnDiagr and read the texts again, which covers the path from
 * stored records to spoken percentages.
 */
#include "Bytes.h"
#include "WindowTest.h"
#include "forms/HelpViewer.h"
#include "forms/Shape.h"
#include "store/NoteFile.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

namespace {

using Accessibility = WindowTest;

// What a screen reader is told about a control.
QString spokenName(QWidget* widget)
{
    // A widget without an interface yields a placeholder text, so the comparison fails with a
    // readable value instead of a null dereference.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QStringLiteral("<no interface>");
}

QAccessible::Role roleOf(QWidget* widget)
{
    return QAccessible::queryAccessibleInterface(widget)->role();
}

TEST_F(Accessibility, MainWindowControlsAreNamedAsTheyAppear)
{
    TForm1& f = openForm();
    struct Named {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
        QLabel* label;  // the label that names an entry field on screen
    };
    // A null label marks a control with no QLabel to check, and the loop then skips the buddy and
    // relation checks. The expected name need not be the visible text: btnHelp is announced by a
    // word but shows a question mark.
    const Named controls[] = {
        {f.GroupBox1, QAccessible::Grouping, "Данные:", nullptr},
        {f.edFio, QAccessible::EditableText, "Фамилия имя отчество", f.Label1},
        {f.edVozr1, QAccessible::EditableText, "Возраст", f.Label5},
        {f.edTel1, QAccessible::EditableText, "Телефон", f.Label3},
        {f.Memo1, QAccessible::EditableText, "Записи", nullptr},
        {f.btncalc, QAccessible::Button, "Считать", nullptr},
        {f.btnFind, QAccessible::Button, "Поиск", nullptr},
        {f.btnAdd, QAccessible::Button, "Добавить", nullptr},
        {f.btnDiagr, QAccessible::Button, "Диаграмма", nullptr},
        {f.GroupBox2, QAccessible::Grouping, "Поиск", nullptr},
        {f.edvozr2, QAccessible::EditableText, "По возрасту", f.Label2},
        {f.edbukv, QAccessible::EditableText, "По букве", f.Label4},
        {f.edtel2, QAccessible::EditableText, "По телефону", f.Label6},
        {f.btnHelp, QAccessible::Button, "Справка", nullptr},
        {f.btnQuit, QAccessible::Button, "Выход", nullptr},
    };
    for (const Named& c : controls) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(spokenName(c.widget), QString::fromUtf8(c.name));
        EXPECT_EQ(roleOf(c.widget), c.role);
        if (!c.label) continue;
        // The label is tied to its field, so assistive technology can tell which is which.
        EXPECT_EQ(c.label->buddy(), c.widget);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(c.widget);
        bool labelled = false;
        // A field may report several label relations, so one that leads back to the expected
        // QLabel is enough.
        for (const auto& [other, relation] : field->relations(QAccessible::Label))
            labelled = labelled || other->object() == c.label;
        EXPECT_TRUE(labelled);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.btnHelp)->text(QAccessible::Description),
              QStringLiteral("Справка (F1)"));
    EXPECT_EQ(f.btnHelp->text(), QStringLiteral("?"));  // on screen it stays as designed
}

TEST_F(Accessibility, WindowsAreWindowsNamedByTheirCaptions)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnHelp, Qt::LeftButton);
    // The chart is examined without a click on btnDiagr, so its caption must not depend on a
    // count.
    const std::pair<QWidget*, const char*> windows[] = {
        {&f, "Записная книжка"},
        {chart.get(), "Распределение по возрастам"},
        {Application->helpViewer(), "Справка — Записная книжка"},
    };
    for (const auto& [window, caption] : windows) {
        SCOPED_TRACE(caption);
        EXPECT_EQ(roleOf(window), QAccessible::Window);
        EXPECT_EQ(spokenName(window), QString::fromUtf8(caption));
    }
    Application->helpViewer()->close();
}

TEST_F(Accessibility, ControlsWithoutACaptionAreNamedAfterWhatTheyShow)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnHelp, Qt::LeftButton);
    auto* helpText = Application->helpViewer()->findChild<QPlainTextEdit*>();
    // Ends the test here when the text is not found, since the table below dereferences helpText
    // to reach its scroll bar.
    ASSERT_NE(helpText, nullptr);
    // A scroll bar is named after the control it moves, then its direction, so the bars of the
    // memo and of the help text can be told apart.
    const std::pair<QWidget*, const char*> named[] = {
        {f.ProgressBar1, "Вывод записей"},
        {f.Memo1->verticalScrollBar(), "Записи: прокрутка по вертикали"},
        {f.Memo1->horizontalScrollBar(), "Записи: прокрутка по горизонтали"},
        {helpText, "Текст справки"},
        {helpText->verticalScrollBar(), "Текст справки: прокрутка по вертикали"},
    };
    for (const auto& [widget, name] : named) EXPECT_EQ(spokenName(widget), QString::fromUtf8(name));
    Application->helpViewer()->close();
}

TEST_F(Accessibility, ChartBarsTellTheirGroupAndShareAndFollowTheRecount)
{
    TForm1& f = openForm();
    // Before the first count a bar tells its age group alone, without a percentage.
    const std::pair<TShape*, const char*> beforeFirstCount[] = {
        {chart->Shape1, "до 16"}, {chart->Shape2, "16-25"}, {chart->Shape3, "25-40"}, {chart->Shape4, "после 40"}};
    for (const auto& [bar, name] : beforeFirstCount) {
        EXPECT_EQ(spokenName(bar), QString::fromUtf8(name));
        EXPECT_EQ(roleOf(bar), QAccessible::Graphic);
    }

    // Two of three records are aged 20 and one is 70: 66.67% and 33.33% are told as 66% and 33%,
    // so fractions are dropped and the shares need not add up to 100.
    writeFile(kBookFileName, recordBytes("a", "1", 20) + recordBytes("b", "2", 20) + recordBytes("c", "3", 70));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    const std::pair<TShape*, const char*> counted[] = {
        {chart->Shape1, "до 16: 0%"}, {chart->Shape2, "16-25: 66%"}, {chart->Shape3, "25-40: 0%"}, {chart->Shape4, "после 40: 33%"}};
    for (const auto& [bar, name] : counted) EXPECT_EQ(spokenName(bar), QString::fromUtf8(name));

    chart->close();
    // The recount must start afresh: one record of age 10 makes the first group 100%, whereas
    // counted together with the three earlier records it would be 25%.
    writeFile(kBookFileName, recordBytes("d", "4", 10));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_EQ(spokenName(chart->Shape1), QStringLiteral("до 16: 100%"));
    EXPECT_EQ(spokenName(chart->Shape2), QStringLiteral("16-25: 0%"));
}

// The window's description is what a screen reader reads out as the window opens.
TEST_F(Accessibility, ChartWindowSumsUpTheSharesAtEveryRecount)
{
    TForm1& f = openForm();
    auto description = [this] {
        return QAccessible::queryAccessibleInterface(chart.get())->text(QAccessible::Description);
    };
    EXPECT_EQ(description(), QStringLiteral("до 16, 16-25, 25-40, после 40"));

    // Of five records the groups get one, two, one and one, which gives 20%, 40%, 20% and 20% with
    // no fraction to drop.
    writeFile(kBookFileName, recordBytes("a", "1", 10) + recordBytes("b", "2", 20) + recordBytes("c", "3", 20) +
                                 recordBytes("d", "4", 30) + recordBytes("e", "5", 50));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_EQ(description(), QStringLiteral("до 16: 20%, 16-25: 40%, 25-40: 20%, после 40: 20%"));

    chart->close();
    // Groups left without records are still told, as 0%.
    writeFile(kBookFileName, recordBytes("f", "6", 70));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_EQ(description(), QStringLiteral("до 16: 0%, 16-25: 0%, 25-40: 0%, после 40: 100%"));
}

} // namespace
