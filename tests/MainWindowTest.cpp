#include "Bytes.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "forms/HelpViewer.h"
#include "store/NoteFile.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// GoogleTest finds PrintTo by the namespace of its argument, so it has to stand in the one QRect
// belongs to. A failed comparison then reads as "8,8 457x121".
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

using MainWindow = WindowTest;

const QString kMissingBook = QStringLiteral("Файл NoteBook.dat не существует");

// Controls of other kinds give a null QString, which compares equal to the empty caption the
// design lists for entry fields and Memo1.
QString captionOf(const QWidget* w)
{
    if (auto* b = qobject_cast<const QGroupBox*>(w)) return b->title();
    if (auto* l = qobject_cast<const QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<const QPushButton*>(w)) return b->text();
    return {};
}

// The main window's design: every control with its parent, place, size, caption, place in
// the tab order among its siblings (-1: none), length limit (-1: not an entry field) and
// whether it is enabled at start.
struct DesignedControl {
    QWidget* widget;
    QWidget* parent;
    // Measured from the parent's top left corner, so controls in a group box count from the box
    // and not from the window.
    QRect geometry;
    const char* caption;
    // Counted anew inside each parent, and not always from left to right: edVozr1 comes before
    // edTel1 although it stands to the right of it.
    int tabOrder;
    int maxLength;
    bool enabled;
};

// Built afresh for the given form, since the rows hold pointers to that form's own controls. A
// control added to or moved in the window needs its row here changed too, or the geometry and tab
// tests no longer describe it.
std::vector<DesignedControl> mainWindowDesign(TForm1& f)
{
    return {
        {f.GroupBox1, &f, {8, 8, 457, 121}, "  Данные:  ", 0, -1, true},
        {f.Label1, f.GroupBox1, {22, 23, 161, 17}, "Фамилия имя отчество ", -1, -1, true},
        {f.Label3, f.GroupBox1, {12, 90, 64, 17}, "Телефон ", -1, -1, true},
        {f.Label5, f.GroupBox1, {328, 89, 56, 17}, "Возраст", -1, -1, true},
        {f.edFio, f.GroupBox1, {10, 43, 431, 25}, "", 0, 59, true},
        {f.edVozr1, f.GroupBox1, {394, 86, 47, 25}, "", 1, 3, true},
        // The phone takes no more than the record's phone field holds.
        {f.edTel1, f.GroupBox1, {80, 88, 97, 25}, "", 2, 15, true},
        {f.Memo1, &f, {8, 136, 457, 145}, "", 1, -1, true},
        {f.btncalc, &f, {104, 376, 81, 25}, "Считать", 2, -1, true},
        {f.btnFind, &f, {192, 376, 65, 25}, "Поиск", 3, -1, false},
        {f.btnAdd, &f, {8, 376, 89, 25}, "Добавить", 4, -1, true},
        {f.btnDiagr, &f, {264, 376, 97, 25}, "Диаграмма", 5, -1, true},
        {f.GroupBox2, &f, {8, 288, 457, 81}, "  Поиск  ", 6, -1, true},
        {f.Label2, f.GroupBox2, {16, 24, 87, 17}, "По возрасту ", -1, -1, true},
        {f.Label4, f.GroupBox2, {152, 24, 61, 17}, "По букве", -1, -1, true},
        {f.Label6, f.GroupBox2, {256, 24, 87, 17}, "По телефону", -1, -1, true},
        {f.edvozr2, f.GroupBox2, {16, 44, 49, 25}, "", 0, 3, true},
        {f.edbukv, f.GroupBox2, {160, 44, 25, 25}, "", 1, 1, true},
        {f.edtel2, f.GroupBox2, {256, 44, 97, 25}, "", 2, 15, true},
        {f.btnHelp, &f, {368, 376, 25, 25}, "?", 7, -1, true},
        {f.btnQuit, &f, {400, 376, 65, 25}, "Выход", 8, -1, false},
    };
}

// The order Tab visits the controls in: the form's controls by their tab order, a group
// box standing for its own controls in theirs.
std::vector<QWidget*> designedTabChain(TForm1& f, QWidget* parent)
{
    std::vector<const DesignedControl*> siblings;
    // siblings keeps pointers into this vector, so it must be a named local that lives to the end
    // of the function and is not changed meanwhile.
    const std::vector<DesignedControl> design = mainWindowDesign(f);
    for (const DesignedControl& c : design)
        if (c.parent == parent && c.tabOrder >= 0) siblings.push_back(&c);
    // No two controls of one parent share a tab order, so the result does not depend on how the
    // sort treats equals.
    std::sort(siblings.begin(), siblings.end(),
              [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
    std::vector<QWidget*> chain;
    for (const DesignedControl* c : siblings) {
        QWidget* w = c->widget;
        // The box itself takes no focus. GroupBox2 has order 6 on the form, so edvozr2, edbukv and
        // edtel2 come between btnDiagr with 5 and btnHelp with 7.
        if (qobject_cast<QGroupBox*>(w)) {
            const auto inner = designedTabChain(f, w);
            chain.insert(chain.end(), inner.begin(), inner.end());
        } else {
            chain.push_back(w);
        }
    }
    return chain;
}

void expectDesignedGeometry(TForm1& f)
{
    for (const DesignedControl& c : mainWindowDesign(f)) {
        SCOPED_TRACE(c.caption);
        QWidget* w = c.widget;
        const QRect g = w->geometry();
        if (qobject_cast<const QLabel*>(w)) {
            // A label may grow to the right to show its whole text.
            EXPECT_EQ(g.topLeft(), c.geometry.topLeft());
            EXPECT_EQ(g.height(), c.geometry.height());
            // The larger of the two widths is the floor: a font that needs more room than the
            // design gave must widen the label, and one that needs less must not shrink it.
            EXPECT_GE(g.width(), std::max(c.geometry.width(), w->sizeHint().width()));
        } else {
            EXPECT_EQ(g, c.geometry);
        }
    }
}

TEST_F(MainWindow, ControlsStandWhereTheDesignPutsThem)
{
    TForm1& f = openForm();
    EXPECT_EQ(f.windowTitle(), QStringLiteral("   Записная книжка"));
    EXPECT_EQ(f.size(), QSize(471, 408));
    // Outer frame at 388,110: the client area inside a 4-pixel border and 26-pixel caption.
    EXPECT_EQ(f.geometry().topLeft(), QPoint(392, 140));
    EXPECT_EQ(f.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(f.font().pixelSize(), 15);
    EXPECT_FALSE(f.font().bold() || f.font().italic());
    // An ordinary sizeable window with minimize and maximize buttons.
    EXPECT_EQ(f.windowType(), Qt::Window);
    // A window of fixed size would have equal minimum and maximum sizes.
    EXPECT_LT(f.minimumSize().width(), f.maximumSize().width());
    EXPECT_LT(f.minimumSize().height(), f.maximumSize().height());

    for (const DesignedControl& c : mainWindowDesign(f)) {
        SCOPED_TRACE(c.caption);
        QWidget* w = c.widget;
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->parentWidget(), c.parent);
        EXPECT_EQ(captionOf(w), QString::fromUtf8(c.caption));
        EXPECT_EQ(w->isEnabled(), c.enabled);
        EXPECT_EQ(w->font(), f.font());  // every control inherits the window's font
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(edit->maxLength(), c.maxLength);
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_FALSE(edit->isReadOnly());
        } else {
            EXPECT_EQ(c.maxLength, -1) << "only entry fields have a limit";
        }
        // Labels have order -1 and must not take Tab. Group boxes do have an order, but only to
        // place their contents, so they must not be a stop either.
        EXPECT_EQ(bool(w->focusPolicy() & Qt::TabFocus), c.tabOrder >= 0 && !qobject_cast<QGroupBox*>(w));
    }
    expectDesignedGeometry(f);

    EXPECT_EQ(f.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(f.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(f.Memo1->isReadOnly());

    // Controls are anchored to the top left: a resized window leaves them where they are.
    f.resize(800, 600);
    // The table's rectangles are relative to the parents, so the same values have to hold at any
    // window size and for controls inside the boxes too.
    expectDesignedGeometry(f);
    f.showMaximized();
    expectDesignedGeometry(f);
}

TEST_F(MainWindow, TabAndShiftTabFollowTheDesignedOrderSkippingDisabledButtons)
{
    TForm1& f = openForm();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    std::vector<QWidget*> expected;
    // btnFind and btnQuit start disabled, which leaves 11 of the 13 stops, from edFio to btnHelp.
    for (QWidget* w : designedTabChain(f, &f))
        if (w->isEnabled()) expected.push_back(w);
    ASSERT_EQ(expected.front(), f.edFio);
    EXPECT_EQ(QApplication::focusWidget(), f.edFio);  // the window opens ready for a name

    // The control that already has the focus is the first entry, so ten presses complete the
    // eleven stops and the next one below returns to edFio.
    std::vector<QWidget*> forward = {QApplication::focusWidget()};
    for (size_t i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(forward, expected);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.edFio);  // and round again

    // This round starts empty with the focus back on edFio. The first press therefore lands on the
    // last stop, btnHelp, and the eleventh on edFio, which gives the expected list exactly
    // reversed.
    std::vector<QWidget*> backward;
    for (size_t i = 0; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(backward, std::vector<QWidget*>(expected.rbegin(), expected.rend()));
}

TEST_F(MainWindow, KeyboardAloneAddsAndListsAnEntry)
{
    TForm1& f = openForm();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    typeText(QApplication::focusWidget(), QStringLiteral("Сидоров"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeText(QApplication::focusWidget(), QStringLiteral("41"));  // the age comes second
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    typeText(QApplication::focusWidget(), QStringLiteral("555"));
    // The focus is set directly because Memo1 and btncalc lie between the phone field and this
    // button in tab order.
    f.btnAdd->setFocus();
    QTest::keyClick(f.btnAdd, Qt::Key_Space);
    f.btncalc->setFocus();
    QTest::keyClick(f.btncalc, Qt::Key_Return);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("Сидоров\tТел: 555\tВозраст: 41"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindow, FieldsTakeNoMoreThanTheirLimits)
{
    TForm1& f = openForm();
    const std::pair<QLineEdit*, int> limits[] = {{f.edFio, 59}, {f.edVozr1, 3}, {f.edTel1, 15},
                                                 {f.edvozr2, 3}, {f.edbukv, 1}, {f.edtel2, 15}};
    for (const auto& [edit, limit] : limits) {
        EXPECT_TRUE(edit->text().isEmpty());
        // Seventy letters exceed even the longest limit, 59, so every field has to cut the typing
        // short.
        typeText(edit, QString(70, QChar(u'Ж')));
        EXPECT_EQ(edit->text(), QString(limit, QChar(u'Ж')));
    }
}

TEST_F(MainWindow, FieldsRefuseWhatTheBookCannotStore)
{
    TForm1& f = openForm();
    // Typed characters are judged one by one: é and 中 have no place in Windows-1251 and are
    // dropped, while ё and the Latin a are kept.
    typeText(f.edFio, QStringLiteral("Пé中ёa"));
    EXPECT_EQ(f.edFio->text(), QStringLiteral("Пёa"));

    f.edTel1->setFocus();
    // The delete character and the 8 are separate literals because a hex escape runs on through
    // every hex digit, so joined they would be read as a single character 0x7F8.
    for (const QString& pasted : {QStringLiteral("12\n34"), QStringLiteral("5\t6"), QStringLiteral("7\x7F" "8"),
                                  QStringLiteral("\x01"), QStringLiteral("😀"), QStringLiteral("Ø")}) {
        QGuiApplication::clipboard()->setText(pasted);
        QTest::keyClick(f.edTel1, Qt::Key_V, Qt::ControlModifier);
        // One bad character refuses the whole paste: "12\n34" leaves the field empty and not
        // holding 1234. Each round thus starts from an empty field again.
        EXPECT_EQ(f.edTel1->text(), QString()) << pasted.toStdString();
    }
    // Too long as written, it is taken without its blanks, hyphens and brackets.
    QGuiApplication::clipboard()->setText(QStringLiteral("+7 (495) 123-45-67"));
    // The number has 18 characters as written, over the limit of 15, and 12 once stripped.
    QTest::keyClick(f.edTel1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(f.edTel1->text(), QStringLiteral("+74951234567"));
}

TEST_F(MainWindow, WarnsAtStartWhenTheBookIsMissingAndCreatesNothing)
{
    EXPECT_EQ(openForm().Memo1->toPlainText(), kMissingBook);
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}

TEST_F(MainWindow, StartsEmptyWhenTheBookExists)
{
    writeFile(kBookFileName, recordBytes("a", "1", 1));
    // An existing book is not listed by itself; Memo1 stays empty until a command fills it.
    EXPECT_EQ(openForm().Memo1->toPlainText(), QString());
}

TEST_F(MainWindow, AddThenReadShowsTheEntry)
{
    TForm1& f = openForm();
    typeText(f.edFio, QStringLiteral("Иванов Иван Иванович"));
    typeText(f.edTel1, QStringLiteral("123-45-67"));
    typeText(f.edVozr1, QStringLiteral("30"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    // The fields keep their text after an entry is added, so this letter is appended to the full
    // name already there. The phone is not typed again either and goes into the later record
    // unchanged.
    typeText(f.edFio, QStringLiteral("а"));
    typeText(f.edVozr1, QStringLiteral("-"));  // "30-" is not a number
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    // setText replaces the rejected "30-", where typing would only have added to it.
    f.edVozr1->setText(QStringLiteral("-1"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);

    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("'30-' is not a valid integer value."));
    const std::string ivanov = "\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED \xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7";
    // Three clicks leave two records, since the one with the bad age wrote nothing. Text is stored
    // in Windows-1251, so the added letter is the single byte 0xE0.
    EXPECT_EQ(readFile(kBookFileName),
              recordBytes(ivanov, "123-45-67", 30) + recordBytes(ivanov + "\xE0", "123-45-67", -1));
    EXPECT_EQ(f.Memo1->toPlainText(), kMissingBook);  // Add does not list
    EXPECT_EQ(f.edFio->text(), QStringLiteral("Иванов Иван Ивановича"));

    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    const QString listed = QStringLiteral("Иванов Иван Иванович\tТел: 123-45-67\tВозраст: 30\n"
                                          "Иванов Иван Ивановича\tТел: 123-45-67\tВозраст: -1");
    // Listing twice must give the same text, so each reading replaces what Memo1 held before.
    EXPECT_EQ(f.Memo1->toPlainText(), listed);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), listed);
}

TEST_F(MainWindow, BadAgeShowsTheErrorBoxAndWritesNothing)
{
    const std::string book = recordBytes("a", "1", 1);
    writeFile(kBookFileName, book);
    TForm1& f = openForm();
    typeText(f.edFio, QStringLiteral("Петров"));
    // Letters, an empty field and a trailing blank are each refused; the number is not trimmed
    // first.
    for (const QString& age : {QStringLiteral("abc"), QString(), QStringLiteral("7 ")}) {
        f.edVozr1->setText(age);
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    }
    const std::vector<ShownError> expected = {
        {QStringLiteral("Записная книжка"), QStringLiteral("'abc' is not a valid integer value.")},
        {QStringLiteral("Записная книжка"), QStringLiteral("'' is not a valid integer value.")},
        {QStringLiteral("Записная книжка"), QStringLiteral("'7 ' is not a valid integer value.")},
    };
    // Comparing the whole list proves one box for each click, in click order, and none besides.
    EXPECT_EQ(errors, expected);
    EXPECT_EQ(readFile(kBookFileName), book);
}

TEST_F(MainWindow, AFailedWriteIsReportedAndTheProgramGoesOn)
{
    // A directory in the book's place makes opening it for writing fail.
    std::filesystem::create_directory(kBookFileName);
    TForm1& f = openForm();
    typeText(f.edVozr1, QStringLiteral("5"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].text.contains(QStringLiteral("NoteBook.dat"))) << errors[0].text.toStdString();
    // A second command after the failure shows that the window still responds; it finds nothing it
    // can list.
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
}

TEST_F(MainWindow, ReadShowsUndefinedBytesAsReplacementAndCarriesOn)
{
    // 0x98 is the one byte Windows-1251 leaves undefined. It becomes U+FFFD, and neither the
    // letter after it nor the next record is lost.
    writeFile(kBookFileName, recordBytes("\x98\xC0", "1", 1) + recordBytes("b", "2", 2));
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    EXPECT_EQ(f.Memo1->toPlainText(), QStringLiteral("\uFFFDА\tТел: 1\tВозраст: 1\nb\tТел: 2\tВозраст: 2"));
}

TEST_F(MainWindow, TabGoesNameAgePhoneThenTheTextAreaAndButtons)
{
    TForm1& f = openForm();
    f.btnFind->setEnabled(true);
    f.btnQuit->setEnabled(true);
    // Tab passes over what is hidden: the find bar, until Ctrl+F opens it after the text area.
    auto chain = [&] {
        std::vector<const QWidget*> chain = {f.edFio};
        for (QWidget* w = f.edFio->nextInFocusChain(); w != f.edFio; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible()) chain.push_back(w);
        return chain;
    };
    EXPECT_EQ(chain(), (std::vector<const QWidget*>{f.edFio, f.edVozr1, f.edTel1, f.Memo1, f.btncalc, f.btnFind,
                                                   f.btnAdd, f.btnDiagr, f.edvozr2, f.edbukv, f.edtel2, f.btnHelp,
                                                   f.btnQuit}));
    f.actFind->trigger();
    EXPECT_EQ(chain(), (std::vector<const QWidget*>{f.edFio, f.edVozr1, f.edTel1, f.Memo1, f.edFind,
                                                   f.btnFindClose, f.btncalc, f.btnFind, f.btnAdd, f.btnDiagr,
                                                   f.edvozr2, f.edbukv, f.edtel2, f.btnHelp, f.btnQuit}));
}

TEST_F(MainWindow, HelpIsLookedForInTheWorkingFolderFirstThenBesideTheProgram)
{
    const QString appDir = QCoreApplication::applicationDirPath();
    // cleanPath resolves the "..", so a program in /opt/nb/bin is expected to look in
    // /opt/nb/share/notebook.
    EXPECT_EQ(Application->helpFolders(),
              std::vector<std::string>({"", appDir.toStdString(),
                                        QDir::cleanPath(appDir + "/../share/notebook").toStdString()}));
}

TEST_F(MainWindow, HelpButtonAndF1OpenTopicOne)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnHelp, Qt::LeftButton);
    // The pointer is used again after close() below, so closing must hide the viewer and not
    // destroy it, and F1 must show the same one.
    HelpViewer* viewer = Application->helpViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->isVisible());
    // The test folder has no help file yet. The viewer still opens, with a page that names the
    // file it wanted, and no error box is raised.
    EXPECT_EQ(viewer->title(), QStringLiteral("Справка недоступна"));
    EXPECT_TRUE(viewer->body().contains(QStringLiteral("MORVEL.HLP"))) << viewer->body().toStdString();
    viewer->close();

    // The file appears only after the first attempt failed, so the next request has to look for it
    // again and not repeat the earlier result.
    std::filesystem::copy_file(HELP_SOURCE_DIR "/MORVEL.HLP", "MORVEL.HLP");
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.edTel1->setFocus();
    // F1 is pressed inside an entry field and must still reach the window's help.
    QTest::keyClick(f.edTel1, Qt::Key_F1);
    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->title(), QStringLiteral("Записная книжка"));
    EXPECT_TRUE(errors.empty());

    // The other topics are a choice away: topic 1 points the reader to the second.
    QComboBox* topics = viewer->topicList();
    ASSERT_TRUE(topics->isVisible());
    ASSERT_GE(topics->count(), 2);
    EXPECT_EQ(topics->currentText(), QStringLiteral("Записная книжка"));
    topics->setFocus();
    // Moving to the next entry is enough to change the page; no further key confirms the choice.
    QTest::keyClick(topics, Qt::Key_Down);
    EXPECT_EQ(viewer->title(), QStringLiteral("Экспорт и импорт"));
    EXPECT_TRUE(viewer->body().contains(QStringLiteral("notebook-export")));
    viewer->close();
}

} // namespace
