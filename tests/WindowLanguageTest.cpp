// The windows in the language the desktop asks for, and their texts fitting the designed
// controls. The language is chosen once, at the program's start, so each language (and
// each scale) is a run of this test program of its own, started with the environment a
// desktop would give it; the run under the tests' own environment is the Russian one at 1×.

#include "Bytes.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "store/NoteFile.h"
#include "runtime/Translation.h"
#include "ui/DeleteConfirmation.h"
#include "ui/EntryDialog.h"

#include <QAction>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>

#include <cmath>

namespace {

// What a run of this program is asked to show; unset in the tests' own run, Russian.
QString expectedLanguage()
{
    const QString asked = qEnvironmentVariable("NOTEBOOK_TEST_LANGUAGE");
    return asked.isEmpty() ? QStringLiteral("ru") : asked;
}

// Width in whole pixels the text takes in the widget's font, as Qt lays it out at the
// screen's scale.
int textWidth(const QWidget* widget, const QString& text)
{
    return static_cast<int>(std::ceil(QFontMetricsF(widget->font(), widget).horizontalAdvance(text)));
}

bool cyrillic(const QString& text)
{
    static const QRegularExpression letters(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    return text.contains(letters);
}

// What a control shows, with the room the style gives the text inside it: a button's
// contents inside its frame and margins, a group box's title beside its frame, a label's
// whole width (or its designed one, where it grows to its text).
struct Room {
    QString text;
    int needed;
    int width;
};

Room roomOf(QPushButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect contents = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    return {button->text(), textWidth(button, button->text()), contents.width()};
}

Room roomOf(QGroupBox* box)
{
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The title is drawn in the label's rectangle, which must stay inside the box.
    return {box->title(), label.right() + 1, box->width()};
}

// A label grows to the right to show its text (as the design's labels do), so its room
// runs from its left edge to the nearest control beside it on the right, or to its
// parent's edge: past either its text would be hidden.
Room roomOf(QLabel* label)
{
    const QRect place = label->geometry();
    int right = label->parentWidget()->contentsRect().right() + 1;
    for (QWidget* sibling : label->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect other = sibling->geometry();
        if (sibling == label || sibling->isWindow() || other.left() <= place.left()) continue;
        if (other.top() < place.bottom() && other.bottom() > place.top()) right = std::min(right, other.left());
    }
    return {label->text(), textWidth(label, label->text()) + 2 * label->margin(), right - place.left()};
}

void expectFits(const char* what, const Room& room)
{
    SCOPED_TRACE(what);
    EXPECT_LE(room.needed, room.width) << room.text.toStdString() << " at scale "
                                       << qApp->devicePixelRatio();
}

using WindowTexts = WindowTest;

} // namespace

// Each control of the main window and the chart holds its whole text at its designed
// place and size: the labels before the controls beside them, the buttons inside their
// frames, the group boxes' titles inside the boxes.
TEST_F(WindowTexts, TheDesignedControlsHoldTheirTexts)
{
    TForm1& w = openForm();
    const struct {
        const char* what;
        QLabel* label;
    } labels[] = {
        {"Label1", w.Label1}, {"Label3", w.Label3}, {"Label5", w.Label5}, {"Label2", w.Label2},
        {"Label4", w.Label4}, {"Label6", w.Label6}, {"Label7", w.Label7}, {"chart Label1", chart->Label1},
        {"chart Label2", chart->Label2}, {"chart Label3", chart->Label3}, {"chart Label4", chart->Label4},
    };
    for (const auto& l : labels) {
        expectFits(l.what, roomOf(l.label));
        SCOPED_TRACE(l.what);
        EXPECT_LE(QFontMetricsF(l.label->font(), l.label).height(), l.label->height());
    }
    const struct {
        const char* what;
        QPushButton* button;
    } buttons[] = {{"btncalc", w.btncalc}, {"btnFind", w.btnFind}, {"btnAdd", w.btnAdd},
                   {"btnDiagr", w.btnDiagr}, {"btnHelp", w.btnHelp}, {"btnQuit", w.btnQuit}};
    for (const auto& b : buttons) expectFits(b.what, roomOf(b.button));
    expectFits("GroupBox1", roomOf(w.GroupBox1));
    expectFits("GroupBox2", roomOf(w.GroupBox2));

    // The find bar's count, at its longest.
    const QString longest = qtext(_("Найдено: %1, прервано")).arg(1000000);
    expectFits("Label8", {longest, textWidth(w.Label8, longest), 204});
}

// The dialogs lay themselves out: every text there is shown whole by its control.
TEST_F(WindowTexts, TheDialogsHoldTheirTexts)
{
    openForm();
    NoteRecord entry{};
    EntryDialog edit(entry, form.get());
    DeleteConfirmation confirm(QStringLiteral("Иванов Иван"), 1, form.get());
    for (QWidget* dialog : std::initializer_list<QWidget*>{&edit, &confirm}) {
        dialog->show();
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->wordWrap()) expectFits("dialog label", roomOf(label));
        for (QPushButton* button : dialog->findChildren<QPushButton*>()) expectFits("dialog button", roomOf(button));
        dialog->hide();
    }
}

// The windows speak the language asked for: the designed texts read back, and nothing
// left in Russian on an English desktop.
TEST_F(WindowTexts, TheWindowsSpeakTheLanguageAskedFor)
{
    TForm1& w = openForm();
    const bool english = expectedLanguage() == QStringLiteral("en");
    const struct {
        QString shown;
        const char* russian;
        const char* english;
    } texts[] = {
        {w.windowTitle(), "   Записная книжка", "   Address Book"},
        {w.GroupBox1->title(), "  Данные:  ", "  Entry:  "},
        {w.Label1->text(), "Фамилия имя отчество ", "Full name "},
        {w.Label3->text(), "Телефон ", "Phone "},
        {w.Label5->text(), "Возраст", "Age"},
        {w.btncalc->text(), "Считать", "Read"},
        {w.btnFind->text(), "Поиск", "Find"},
        {w.btnAdd->text(), "Добавить", "Add"},
        {w.btnDiagr->text(), "Диаграмма", "Chart"},
        {w.GroupBox2->title(), "  Поиск  ", "  Search  "},
        {w.Label2->text(), "По возрасту ", "By age "},
        {w.Label4->text(), "По букве", "By letter"},
        {w.Label6->text(), "По телефону", "By phone"},
        {w.btnQuit->text(), "Выход", "Exit"},
        {w.Memo1->toPlainText(), "Файл NoteBook.dat не существует", "The file NoteBook.dat does not exist"},
        {chart->windowTitle(), "   Распределение по возрастам", "   Ages in the book"},
        {chart->Label1->text(), "до 16", "to 16"},
        {chart->Label4->text(), "после 40", "over 40"},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.russian);
        EXPECT_EQ(t.shown, QString::fromUtf8(english ? t.english : t.russian));
    }
    if (!english) return;
    for (QWidget* window : std::initializer_list<QWidget*>{form.get(), chart.get()}) {
        SCOPED_TRACE(window->objectName().toStdString());
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            for (const QString& text : {widget->accessibleName(), widget->accessibleDescription(),
                                        widget->windowTitle()})
                EXPECT_FALSE(cyrillic(text)) << text.toStdString();
            if (auto* label = qobject_cast<QLabel*>(widget))
                EXPECT_FALSE(cyrillic(label->text())) << label->text().toStdString();
            if (auto* button = qobject_cast<QAbstractButton*>(widget))
                EXPECT_FALSE(cyrillic(button->text())) << button->text().toStdString();
            if (auto* box = qobject_cast<QGroupBox*>(widget))
                EXPECT_FALSE(cyrillic(box->title())) << box->title().toStdString();
        }
        for (QAction* action : window->findChildren<QAction*>())
            EXPECT_FALSE(cyrillic(action->text())) << action->text().toStdString();
    }
}

// The listing line's labels, the undo menu's names and the find's count speak the
// window's language; the book's bytes are the same in every language.
TEST_F(WindowTexts, TheBookIsShownInTheLanguageAskedForAndKeptTheSameInEach)
{
    TForm1& f = openForm();
    const bool english = expectedLanguage() == QStringLiteral("en");
    typeText(f.edFio, QStringLiteral("Cid"));
    typeText(f.edTel1, QStringLiteral("333"));
    typeText(f.edVozr1, QStringLiteral("70"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    EXPECT_EQ(readFile(kBookFileName), recordBytes("Cid", "333", 70));
    EXPECT_EQ(f.actUndo->text(),
              english ? QStringLiteral("Undo adding «Cid»") : QStringLiteral("Отменить добавление «Cid»"));

    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Memo1->toPlainText().isEmpty(); }, 10000));
    EXPECT_EQ(f.Memo1->toPlainText(),
              english ? QStringLiteral("Cid\tTel: 333\tAge: 70") : QStringLiteral("Cid\tТел: 333\tВозраст: 70"));

    // The phone found where the line has it, after the label of this language.
    pressIn(f.edFio, Qt::Key_F);
    typeText(f.edFind, QStringLiteral("333"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Timer2->isActive(); }, 10000));
    QStringList found;
    for (const QTextEdit::ExtraSelection& part : f.Memo1->extraSelections()) found << part.cursor.selectedText();
    EXPECT_EQ(found, QStringList{QStringLiteral("333")});
    EXPECT_EQ(f.Label8->text(), english ? QStringLiteral("Found: 1") : QStringLiteral("Найдено: 1"));
    EXPECT_TRUE(errors.empty());
}

// This test program again, under the environment a desktop gives, each run asked for
// the language it must show and the texts' fit at the scale given.
TEST(WindowLanguage, EachDesktopGetsItsLanguageAndTheTextsFitAtEachScale)
{
    const struct {
        const char* what;
        QStringList environment;
        const char* expected;
    } runs[] = {
        {"Russian desktop", {"LANG=ru_RU.UTF-8"}, "ru"},
        {"C locale", {"LANG=C.UTF-8"}, "ru"},
        {"German desktop, no German catalogue", {"LANG=de_DE.UTF-8"}, "ru"},
        {"POSIX", {"LANG=POSIX"}, "ru"},
        {"English desktop", {"LANG=en_US.UTF-8"}, "en"},
        {"LANGUAGE before LANG", {"LANGUAGE=en", "LANG=C.UTF-8"}, "en"},
        {"Russian at 1.5x", {"LANG=ru_RU.UTF-8", "QT_SCALE_FACTOR=1.5"}, "ru"},
        {"Russian at 2x", {"LANG=ru_RU.UTF-8", "QT_SCALE_FACTOR=2"}, "ru"},
        {"English at 1.5x", {"LANG=en_US.UTF-8", "QT_SCALE_FACTOR=1.5"}, "en"},
        {"English at 2x", {"LANG=en_US.UTF-8", "QT_SCALE_FACTOR=2"}, "en"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "QT_SCALE_FACTOR"})
            environment.remove(QString::fromLatin1(name));
        for (const QString& setting : run.environment)
            environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("NOTEBOOK_TEST_LANGUAGE"), QString::fromLatin1(run.expected));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=WindowTexts.*")});
        ASSERT_TRUE(child.waitForFinished(120000)) << "the run did not end";
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 4 tests"))) << output.toStdString();
    }
}
