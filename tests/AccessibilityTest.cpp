#include "Bytes.h"
#include "WindowTest.h"
#include "forms/Shape.h"
#include "store/NoteFile.h"

#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

using Accessibility = WindowTest;

// What a screen reader is told about a control.
QString spokenName(QWidget* widget)
{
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
        {f.btnHelp, QAccessible::Button, "?", nullptr},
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
        for (const auto& [other, relation] : field->relations(QAccessible::Label))
            labelled = labelled || other->object() == c.label;
        EXPECT_TRUE(labelled);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(f.btnHelp)->text(QAccessible::Description),
              QStringLiteral("Справка (F1)"));
}

TEST_F(Accessibility, ChartBarsTellTheirGroupAndShareAndFollowTheRecount)
{
    TForm1& f = openForm();
    const std::pair<TShape*, const char*> beforeFirstCount[] = {
        {chart->Shape1, "до 16"}, {chart->Shape2, "16-25"}, {chart->Shape3, "25-40"}, {chart->Shape4, "после 40"}};
    for (const auto& [bar, name] : beforeFirstCount) {
        EXPECT_EQ(spokenName(bar), QString::fromUtf8(name));
        EXPECT_EQ(roleOf(bar), QAccessible::Graphic);
    }

    writeFile(kBookFileName, recordBytes("a", "1", 20) + recordBytes("b", "2", 20) + recordBytes("c", "3", 70));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    const std::pair<TShape*, const char*> counted[] = {
        {chart->Shape1, "до 16: 0%"}, {chart->Shape2, "16-25: 66%"}, {chart->Shape3, "25-40: 0%"}, {chart->Shape4, "после 40: 33%"}};
    for (const auto& [bar, name] : counted) EXPECT_EQ(spokenName(bar), QString::fromUtf8(name));

    chart->close();
    writeFile(kBookFileName, recordBytes("d", "4", 10));
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_EQ(spokenName(chart->Shape1), QStringLiteral("до 16: 100%"));
    EXPECT_EQ(spokenName(chart->Shape2), QStringLiteral("16-25: 0%"));
}

} // namespace
