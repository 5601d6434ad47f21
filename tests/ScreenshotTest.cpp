// Pictures of both windows and of the exchange's dialogs as the program draws them, saved
// in the build folder (tests/screenshots/) for a person to look at; docs/ keeps copies for
// the README.

#include "Bytes.h"
#include "ModalAnswers.h"
#include "PdfTools.h"
#include "WindowTest.h"
#include "forms/Shape.h"
#include "runtime/Cp1251.h"
#include "store/NoteFile.h"

#include "ui/DeleteConfirmation.h"
#include "ui/EntryDialog.h"
#include "ui/ImportConfirmation.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

// The files a user imports from: a phone's cards and a spreadsheet's table.
const char kPhoneCards[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван Петров\r\nTEL;TYPE=CELL:+7 912 345-67-89\r\n"
    "X-NOTEBOOK-AGE:34\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Мария Соколова\r\nTEL:8-495-123-45-67\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\n"
    "FN:Римский-Корсаков Николай Андреевич\\, композитор\\, профессор консерватории\r\n"
    "TEL:+7 812 000-00-00\r\nEND:VCARD\r\n";
const char kTable[] = "ФИО,Телефон,Возраст\r\nСмирнов Олег,555-00-11,19\r\nОрлова Вера,222-10-10,51\r\n";

class Screenshot : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        // Names in Windows-1251: Иванов Иван Иванович, Петрова Анна Сергеевна, Смирнов Олег,
        // Петров Пётр, Кузнецова Маша; one in each age group, two aged 16 to 25.
        writeFile(kBookFileName,
                  recordBytes("\xC8\xE2\xE0\xED\xEE\xE2 \xC8\xE2\xE0\xED \xC8\xE2\xE0\xED\xEE\xE2\xE8\xF7", "123-45-67", 34) +
                      recordBytes("\xCF\xE5\xF2\xF0\xEE\xE2\xE0 \xC0\xED\xED\xE0 \xD1\xE5\xF0\xE3\xE5\xE5\xE2\xED\xE0", "765-43-21", 22) +
                      recordBytes("\xD1\xEC\xE8\xF0\xED\xEE\xE2 \xCE\xEB\xE5\xE3", "555-00-11", 19) +
                      recordBytes("\xCF\xE5\xF2\xF0\xEE\xE2 \xCF\xB8\xF2\xF0", "222-33-44", 67) +
                      recordBytes("\xCA\xF3\xE7\xED\xE5\xF6\xEE\xE2\xE0 \xCC\xE0\xF8\xE0", "999-88-77", 8));
    }

    // Saves the window's picture and reads it back, so a picture that cannot be written or
    // read fails here rather than in the README.
    static QImage save(QWidget* window, const QString& name)
    {
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const QString path = QStringLiteral(SCREENSHOT_DIR "/") + name;
        const QImage picture = window->grab().toImage();
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        return QImage(path);
    }

    // Runs the window's command and saves a picture of the modal dialog it brings up;
    // then close() answers the dialog. The picture is null when no dialog came up.
    static QImage saveDialog(const std::function<void()>& command, const QString& name,
                             const std::function<void(QWidget*)>& close)
    {
        QImage picture;
        QWidget* seen = nullptr;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || seen) return;
            seen = dialog;
            poll.stop();
            // Outside the timer's call, in the dialog's own event loop.
            QTimer::singleShot(0, dialog, [&, dialog] {
                // A file dialog lists its folder from a thread of its own.
                if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
                    EXPECT_TRUE(QTest::qWaitFor(
                        [files] {
                            for (const QAbstractItemView* view : files->findChildren<QAbstractItemView*>())
                                if (view->isVisible() && view->model() &&
                                    view->model()->rowCount(view->rootIndex()) > 1)
                                    return true;
                            return false;
                        },
                        10000))
                        << "the file dialog did not list its folder";
                }
                picture = save(dialog, name);
                close(dialog);
            });
        });
        poll.start();
        command();
        EXPECT_NE(seen, nullptr) << "no dialog came up";
        return picture;
    }
};

TEST_F(Screenshot, MainWindowWithTheListing)
{
    TForm1& f = openForm();
    typeText(f.edFio, QStringLiteral("Соколова Елена Викторовна"));
    typeText(f.edVozr1, QStringLiteral("45"));
    typeText(f.edTel1, QStringLiteral("444-12-12"));
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    typeText(f.edbukv, QStringLiteral("П"));

    const QImage picture = save(&f, QStringLiteral("main-window.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), f.size() * f.devicePixelRatio());
    // The entry field is drawn on its own background, distinct from the window's.
    const QPoint inField = f.edFio->mapTo(&f, QPoint(f.edFio->width() - 4, f.edFio->height() / 2));
    EXPECT_NE(picture.pixelColor(inField), picture.pixelColor(2, 2));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screenshot, MainWindowWithTheFindBar)
{
    TForm1& f = openForm();
    pressIn(f.edFio, Qt::Key_F);
    ASSERT_TRUE(f.Panel1->isVisible());
    // The keys of "петр" on the Latin layout: both Петровы, the found parts highlighted.
    QTest::keyClicks(f.edFind, QStringLiteral("gtnh"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Timer2->isActive(); }, 10000));
    ASSERT_EQ(f.Label8->text(), QStringLiteral("Найдено: 2"));
    // The highlighting is made as the text area paints.
    QTest::qWait(50);

    const QImage picture = save(&f, QStringLiteral("find-bar.png"));
    ASSERT_FALSE(picture.isNull());
    // The first found part's middle is drawn on the find's yellow.
    const QTextCursor first = f.Memo1->extraSelections().value(0).cursor;
    ASSERT_EQ(first.selectedText(), QStringLiteral("Петр"));
    QTextCursor middle(first);
    middle.setPosition(first.selectionStart() + 2);
    const QPoint at = f.Memo1->viewport()->mapTo(&f, f.Memo1->cursorRect(middle).center()) * f.devicePixelRatio();
    EXPECT_EQ(picture.pixelColor(at.x(), at.y() - 4 * f.devicePixelRatio()), QColor(0xFF, 0xE0, 0x66));
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screenshot, ChartWindowShowsTheBarsInTheirColours)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    const QImage picture = save(chart.get(), QStringLiteral("chart-window.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), chart->size() * chart->devicePixelRatio());

    // Each bar is filled in its colour inside a black outline, and the window shows above it.
    for (const TShape* bar : {chart->Shape1, chart->Shape2, chart->Shape3, chart->Shape4}) {
        const QRect g = bar->geometry();
        SCOPED_TRACE(g.x());
        EXPECT_EQ(picture.pixelColor(g.center().x(), g.bottom() - 1), bar->fill());
        EXPECT_EQ(picture.pixelColor(g.left(), g.bottom()), QColor(Qt::black));
        EXPECT_EQ(picture.pixelColor(g.center().x(), g.top() - 2), chart->palette().window().color());
    }
    EXPECT_EQ(chart->Shape2->height(), 80);  // two of five entries are 16 to 25: 40%
}

TEST_F(Screenshot, ImportAndExportDialogs)
{
    writeFile("контакты.vcf", kPhoneCards);
    writeFile("старые контакты.vcf", kPhoneCards);
    writeFile("таблица.csv", kTable);
    TForm1& f = openForm();
    const std::string book = readFile(kBookFileName);
    const auto cancel = [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); };

    EXPECT_FALSE(saveDialog([&] { f.actImportExecute(); }, QStringLiteral("import-dialog.png"), cancel).isNull());
    EXPECT_FALSE(saveDialog([&] { f.actExportExecute(); }, QStringLiteral("export-dialog.png"), cancel).isNull());

    // The question after a choice of files: one card stored with its phone compacted,
    // one without an age, one refused for its long name, and one entry the book has.
    QString said;
    const QImage asking = saveDialog(
        [&] {
            f.importFiles({QDir::current().absoluteFilePath(QStringLiteral("контакты.vcf")),
                           QDir::current().absoluteFilePath(QStringLiteral("таблица.csv"))});
        },
        QStringLiteral("import-confirmation.png"),
        [&](QWidget* dialog) {
            auto* box = dynamic_cast<ImportConfirmation*>(dialog);
            ASSERT_NE(box, nullptr);
            said = box->text();
            box->btnCancel->click();
        });
    EXPECT_FALSE(asking.isNull());
    for (const char* part :
         {"Будет добавлено записей: 3", "Не будут добавлены:", "Будут записаны не так, как в файлах:"})
        EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << part << " is not in: " << said.toStdString();
    EXPECT_EQ(readFile(kBookFileName), book);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screenshot, CorrectingAndDeletingAnEntry)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    const std::string book = readFile(kBookFileName);
    const QTextBlock second = f.Memo1->document()->findBlockByNumber(1);

    // The main window with Memo1's context menu open at the second line, drawn over it
    // where it stands.
    QImage withMenu;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        // The menu may reach past the window's bottom: the picture takes both in.
        const QRect menuRect(f.mapFromGlobal(menu->pos()), menu->size());
        const QRect both = f.rect().united(menuRect);
        QImage picture(both.size(), QImage::Format_ARGB32);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.drawImage(QPoint(0, 0), f.grab().toImage());
            painter.drawImage(menuRect.topLeft(), menu->grab().toImage());
        }
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        EXPECT_TRUE(picture.save(QStringLiteral(SCREENSHOT_DIR "/context-menu.png")));
        withMenu = QImage(QStringLiteral(SCREENSHOT_DIR "/context-menu.png"));
        menu->close();
    });
    const QPoint at = f.Memo1->cursorRect(QTextCursor(second)).center() + QPoint(40, 0);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, f.Memo1->viewport()->mapToGlobal(at));
    QApplication::sendEvent(f.Memo1->viewport(), &click);
    EXPECT_FALSE(withMenu.isNull());

    f.Memo1->setTextCursor(QTextCursor(second));
    const auto cancel = [](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); };
    EXPECT_FALSE(saveDialog([&] { f.actEditExecute(); }, QStringLiteral("edit-dialog.png"), cancel).isNull());
    EXPECT_FALSE(saveDialog([&] { f.actDeleteExecute(); }, QStringLiteral("delete-confirmation.png"),
                            [](QWidget* dialog) { dynamic_cast<DeleteConfirmation*>(dialog)->btnCancel->click(); })
                     .isNull());
    EXPECT_EQ(readFile(kBookFileName), book);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Screenshot, PrintedPage)
{
    // The five entries and more of the kind a book holds: a name too long for its column
    // wraps inside it.
    std::string book = readFile(kBookFileName);
    const auto cp1251 = [](const QString& text) { return *cp1251::fromUnicode(text.toStdU16String()); };
    book += recordBytes(cp1251(QStringLiteral("Римский-Корсаков Николай Андреевич, композитор, профессор")),
                        cp1251(QStringLiteral("+7 812 000-00-00")), 64);
    const QStringList surnames = {QStringLiteral("Волков"), QStringLiteral("Морозова"), QStringLiteral("Smith"),
                                  QStringLiteral("Зайцев"), QStringLiteral("Лебедева"), QStringLiteral("Новиков")};
    for (int i = 0; i < 30; ++i)
        book += recordBytes(cp1251(QStringLiteral("%1 %2").arg(surnames[i % surnames.size()]).arg(i + 1)),
                            cp1251(QStringLiteral("8-912-%1-%2").arg(100 + i * 7).arg(10 + i)), 18 + (i * 13) % 60);
    writeFile(kBookFileName, book);
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    Answers answers{typeInFileDialog(QStringLiteral("список.pdf"))};
    f.actSavePdf->trigger();
    settle(answers);
    ASSERT_TRUE(errors.empty());

    // The first page as pdftoppm draws it.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    runPdfTool(QStringLiteral(PDFTOPPM), {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"),
                                          QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                          QStringLiteral("список.pdf"), QStringLiteral(SCREENSHOT_DIR "/print")});
    const QImage page(QStringLiteral(SCREENSHOT_DIR "/print.png"));
    ASSERT_FALSE(page.isNull());
    // A4 at 80 dots an inch.
    EXPECT_EQ(page.size(), QSize(662, 936));
}

} // namespace

// The same windows as an English desktop shows them (docs/main-window-en.png,
// docs/chart-window-en.png): this suite runs with an English locale.
class ScreenshotInEnglish : public Screenshot {};

TEST_F(ScreenshotInEnglish, MainWindowWithTheListing)
{
    TForm1& f = openForm();
    ASSERT_EQ(f.btncalc->text(), QStringLiteral("Read")) << "not run on an English desktop";
    typeText(f.edFio, QStringLiteral("Соколова Елена Викторовна"));
    typeText(f.edVozr1, QStringLiteral("45"));
    typeText(f.edTel1, QStringLiteral("444-12-12"));
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    typeText(f.edbukv, QStringLiteral("П"));
    ASSERT_TRUE(f.Memo1->toPlainText().contains(QStringLiteral("\tTel: 123-45-67\tAge: 34")));

    const QImage picture = save(&f, QStringLiteral("main-window-en.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), f.size() * f.devicePixelRatio());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ScreenshotInEnglish, ChartWindow)
{
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    ASSERT_EQ(chart->Label4->text(), QStringLiteral("over 40")) << "not run on an English desktop";
    const QImage picture = save(chart.get(), QStringLiteral("chart-window-en.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), chart->size() * chart->devicePixelRatio());
    EXPECT_EQ(chart->Shape2->height(), 80);
}
