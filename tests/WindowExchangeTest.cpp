// The exchange from the window: contact files dropped on it or chosen with Ctrl+I, read
// as the import command reads them, added only when the user agrees; the book exported
// with Ctrl+E. The dialogs are Qt's own and answered as a user would, through their
// controls.

#include "Bytes.h"
#include "ModalAnswers.h"
#include "WindowTest.h"
#include "runtime/Cp1251.h"
#include "store/NoteFile.h"
#include "ui/BookReading.h"
#include "ui/ImportConfirmation.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QCompleter>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QAbstractItemView>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <QPointer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

std::string cp1251(const char* utf8)
{
    return *cp1251::fromUnicode(QString::fromUtf8(utf8).toStdU16String());
}

// Two cards as a phone writes them: a long phone the book stores without its blanks and
// hyphens, and a card without an age.
const char kPhoneCards[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Иван Петров\r\nTEL;TYPE=CELL:+7 912 345-67-89\r\n"
    "X-NOTEBOOK-AGE:34\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna Smith\r\nTEL:555-0100\r\nEND:VCARD\r\n";
const char kPeopleCsv[] = "name,phone,age\nOleg,123,40\n";
// A name longer than the book holds: refused.
const char kBadCards[] =
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nina\r\nTEL:777\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:"
    "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r\n"
    "TEL:1\r\nEND:VCARD\r\n";

std::string ivan() { return recordBytes(cp1251("Иван Петров"), "+79123456789", 34); }
std::string anna() { return recordBytes("Anna Smith", "555-0100", 0); }
std::string oleg() { return recordBytes("Oleg", "123", 40); }

QString absolute(const char* name)
{
    return QString::fromStdString(std::filesystem::absolute(name).string());
}

// Drops the data, which it then deletes, on the target.
void dropOn(QWidget* target, QMimeData* dropped, QPoint at = {5, 5})
{
    const std::unique_ptr<QMimeData> owned(dropped);
    QMimeData* data = owned.get();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted()) << QToolTip::text().toStdString();
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    EXPECT_TRUE(drop.isAccepted());
}

QMimeData* fileUrls(const QStringList& files)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    data->setUrls(urls);
    // As file managers offer them: as text too, which an entry field would take.
    data->setText(files.join(QLatin1Char('\n')));
    return data;
}

using WindowExchange = WindowTest;

// Lets go of a reader stuck in the open of a FIFO: after the grace time, whenever a reader
// has the FIFO open (or waits in its open), the writing end is opened and closed at once,
// so that the reader gets the end of the file. A window that waits on the FIFO comes back
// so, and a test of a window that must never wait on it ends even when it does.
class FifoReleaser {
public:
    FifoReleaser(std::string path, std::chrono::milliseconds grace)
        : path_(std::move(path)), thread_([this, grace] { run(grace); })
    {
    }
    ~FifoReleaser()
    {
        stop_ = true;
        thread_.join();
    }
    // Whether a reader was found waiting and let go.
    bool released() const { return released_; }

private:
    void run(std::chrono::milliseconds grace)
    {
        const auto from = std::chrono::steady_clock::now() + grace;
        while (!stop_) {
            if (std::chrono::steady_clock::now() >= from) {
                // Without a reader, a non-blocking open for writing fails (ENXIO) at once.
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    released_ = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// Message boxes that come up though no answer expects them (the question of a window that
// read what it should have refused) are noted and closed, so that the test goes on.
class UnexpectedBoxes : public QObject {
public:
    UnexpectedBoxes()
    {
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            seen << box->text();
            box->reject();
        });
        timer_.start();
    }
    QStringList seen;

private:
    QTimer timer_;
};

TEST_F(WindowExchange, AFifoASocketOrADeviceIsRefusedBeforeItIsOpened)
{
    using namespace std::chrono_literals;
    writeFile(kBookFileName, oleg());
    ASSERT_EQ(::mkfifo("fifo.vcf", 0600), 0);
    // A socket in the folder, as a program listening there leaves one.
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, "socket.csv");
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    TForm1& f = openForm();
    const FifoReleaser releaser("fifo.vcf", 3s);
    UnexpectedBoxes unexpected;
    const QString refused = QStringLiteral("«%1» — это %2, а не файл; импортировать можно только обычные файлы, "
                                           "книжка не изменена.");
    const QString fifo = refused.arg(absolute("fifo.vcf"), QStringLiteral("именованный канал (FIFO)"));
    QElapsedTimer clock;

    // Chosen in the import dialog: Ctrl+I, the name typed, Enter.
    clock.start();
    Answers chosen{typeInFileDialog(QStringLiteral("fifo.vcf"))};
    pressIn(f.edFio, Qt::Key_I);
    settle(chosen);
    EXPECT_LT(clock.elapsed(), 2000) << "the window waited on the FIFO";
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"), fifo}}));
    errors.clear();

    // Dropped on the window: the same.
    clock.start();
    dropOn(f.Memo1->viewport(), fileUrls({absolute("fifo.vcf")}));
    for (int i = 0; i < 100 && errors.empty(); ++i) QTest::qWait(5);
    EXPECT_LT(clock.elapsed(), 2000) << "the window waited on the FIFO";
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"), fifo}}));
    errors.clear();

    // A socket, a device, and a FIFO among good files: nothing of them is read.
    writeFile("people.csv", kPeopleCsv);
    const struct {
        const char* what;
        QStringList files;
        QString error;
    } cases[] = {
        {"a socket", {absolute("socket.csv")}, refused.arg(absolute("socket.csv"), QStringLiteral("сокет"))},
        {"a character device", {QStringLiteral("/dev/null")},
         refused.arg(QStringLiteral("/dev/null"), QStringLiteral("символьное устройство"))},
        {"a FIFO after a good file", {absolute("people.csv"), absolute("fifo.vcf")}, fifo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clock.start();
        guarded([&] { f.importFiles(c.files); })();
        EXPECT_LT(clock.elapsed(), 2000) << "the window waited";
        EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"), c.error}}));
        errors.clear();
    }
    EXPECT_TRUE(unexpected.seen.isEmpty()) << unexpected.seen.join(u'|').toStdString();
    EXPECT_FALSE(releaser.released()) << "the window opened the FIFO";
    EXPECT_EQ(readFile(kBookFileName), oleg());
    ::close(listener);
}


TEST_F(WindowExchange, DroppedFilesAreAddedOnlyWhenTheUserAgrees)
{
    const std::string before = recordBytes("Old", "1", 1) + recordBytes("Older", "2", 2);
    writeFile("contacts.vcf", kPhoneCards);
    writeFile("people.csv", kPeopleCsv);
    const QStringList files = {absolute("contacts.vcf"), absolute("people.csv")};
    struct Case {
        const char* what;
        QString answer;
        bool added;
    };
    const Case cases[] = {
        {"Отмена leaves the book byte for byte", QStringLiteral("Отмена"), false},
        {"Escape is Отмена", QStringLiteral("Escape"), false},
        {"Добавить appends the entries in file order", QStringLiteral("Добавить"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, before);
        TForm1& f = openForm();
        BoxSeen seen;
        Answers answers{pressInBox(c.answer, &seen)};
        // Onto the text area, which would otherwise take the files' names as text.
        dropOn(f.Memo1->viewport(), fileUrls(files));
        settle(answers);
        EXPECT_EQ(seen.text,
                  QStringLiteral("Будет добавлено записей: 3 (из файлов contacts.vcf, people.csv).\n\n"
                                 "Будут записаны не так, как в файлах:\n"
                                 "• с изменениями: 1\n"
                                 "    contacts.vcf:1: предупреждение: телефон «+7 912 345-67-89» длиннее 15 "
                                 "знаков; записано как «Иван Петров», телефон "
                                 "«+79123456789», возраст 34\n"
                                 "• без возраста (записан возраст 0): 1"));
        EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("Добавить"), QStringLiteral("Отмена")}));
        EXPECT_EQ(seen.defaultButton, QStringLiteral("Добавить"));
        EXPECT_EQ(readFile(kBookFileName), c.added ? before + ivan() + anna() + oleg() : before);
        EXPECT_EQ(f.Memo1->toPlainText().isEmpty(), !c.added);
        if (c.added) {
            EXPECT_TRUE(f.Memo1->toPlainText().endsWith(QStringLiteral("Oleg\tТел: 123\tВозраст: 40")))
                << f.Memo1->toPlainText().toStdString();
        }
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(WindowExchange, TheBoxTellsWhatIsLeftOutAndWhy)
{
    writeFile(kBookFileName, oleg());
    writeFile("bad.vcf", kBadCards);
    writeFile("people.csv", kPeopleCsv);
    writeFile("empty.csv", "");
    TForm1& f = openForm();
    BoxSeen seen;
    Answers answers{pressInBox(QStringLiteral("Добавить"), &seen)};
    dropOn(&f, fileUrls({absolute("bad.vcf"), absolute("people.csv"), absolute("empty.csv")}));
    settle(answers);
    EXPECT_EQ(seen.text,
              QStringLiteral("Будет добавлено записей: 1 (из файлов bad.vcf, people.csv, empty.csv).\n\n"
                             "Не будут добавлены:\n"
                             "• ошибочные записи: 1\n"
                             "    bad.vcf:8: ФИО длиннее 59 знаков (70)\n"
                             "• повторы (уже есть в книжке или в файлах): 1\n\n"
                             "Будут записаны не так, как в файлах:\n"
                             "• без возраста (записан возраст 0): 1\n\n"
                             "Предупреждения:\n"
                             "    empty.csv: предупреждение: в файле нет записей"));
    // The good entry is added; the bad one and the one the book has already are not.
    EXPECT_EQ(readFile(kBookFileName), oleg() + recordBytes("Nina", "777", 0));
    EXPECT_TRUE(errors.empty());
}

// A phone's card that holds more than the book, beside the book's own entry once more
// with an e-mail address: the box says what of the entries to be added the book will not
// hold, in one sentence, and of those only.
TEST_F(WindowExchange, TheBoxSaysWhatTheBookWillNotHold)
{
    writeFile(kBookFileName, oleg());
    writeFile("phone.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Nina\r\nitem1.TEL;type=CELL:777\r\n"
              "item1.X-ABLabel:_$!<Mobile>!$_\r\nTEL;type=HOME:778\r\nEMAIL;type=INTERNET:nina@example.org\r\n"
              "ADR;type=HOME:;;Main St 1;Springfield;;;\r\nNOTE:met at the conference\r\n"
              "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD\r\n 2wBDAAgGBgcGBQgH\r\nX-NOTEBOOK-AGE:30\r\n"
              "END:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Oleg\r\nTEL:123\r\nEMAIL:oleg@example.org\r\nX-NOTEBOOK-AGE:40\r\n"
              "END:VCARD\r\n");
    TForm1& f = openForm();
    BoxSeen seen;
    Answers answers{pressInBox(QStringLiteral("Добавить"), &seen)};
    dropOn(&f, fileUrls({absolute("phone.vcf")}));
    settle(answers);
    EXPECT_EQ(seen.text,
              QStringLiteral("Будет добавлено записей: 1 (из файла phone.vcf).\n\n"
                             "Не будут добавлены:\n"
                             "• повторы (уже есть в книжке или в файлах): 1\n\n"
                             "В книжку не войдут (в ней только ФИО, телефон и возраст): других телефонов 1, адресов "
                             "эл. почты 1, почтовых адресов 1, заметок 1, фотографий 1; в файлах они остаются."));
    EXPECT_EQ(readFile(kBookFileName), oleg() + recordBytes("Nina", "777", 30));
    EXPECT_TRUE(errors.empty());
}

TEST_F(WindowExchange, NothingToAddIsSaidWithOneButton)
{
    writeFile(kBookFileName, oleg());
    writeFile("people.csv", kPeopleCsv);
    TForm1& f = openForm();
    BoxSeen seen;
    Answers answers{pressInBox(QStringLiteral("OK"), &seen)};
    dropOn(f.edFio, fileUrls({absolute("people.csv")}));
    settle(answers);
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("Добавлять в книжку нечего (из файла people.csv).")));
    EXPECT_EQ(seen.buttons, QStringList({QStringLiteral("OK")}));
    EXPECT_EQ(readFile(kBookFileName), oleg());
    EXPECT_EQ(f.edFio->text(), QString()) << "the field took the file's name as text";
}

TEST_F(WindowExchange, WhatIsNotAContactFileIsRefusedAsItIsDragged)
{
    std::filesystem::create_directory("folder.vcf");
    writeFile("photo.png", "\x89PNG");
    writeFile("people.csv", kPeopleCsv);
    auto image = [] {
        auto* data = new QMimeData;
        data->setImageData(QImage(4, 4, QImage::Format_RGB32));
        return data;
    };
    auto text = [] {
        auto* data = new QMimeData;
        data->setText(QStringLiteral("Иван Петров"));
        return data;
    };
    auto urls = [](QList<QUrl> list) {
        auto* data = new QMimeData;
        data->setUrls(list);
        return data;
    };
    struct Case {
        const char* what;
        std::function<QMimeData*()> data;
        QString tooltip;
    };
    const QString wanted = QStringLiteral("перетащите сюда файлы .vcf или .csv");
    const Case cases[] = {
        {"a folder", [&] { return urls({QUrl::fromLocalFile(absolute("folder.vcf"))}); },
         QStringLiteral("«folder.vcf» — папка: ") + wanted},
        {"a file of another kind among contact files",
         [&] { return urls({QUrl::fromLocalFile(absolute("people.csv")), QUrl::fromLocalFile(absolute("photo.png"))}); },
         QStringLiteral("«photo.png» — не файл контактов: ") + wanted},
        {"a web address", [&] { return urls({QUrl(QStringLiteral("https://example.org/a.vcf"))}); },
         QStringLiteral("«https://example.org/a.vcf» — не файл на этом компьютере: ") + wanted},
        {"an image", image, QStringLiteral("Это не файл: ") + wanted},
        {"text where no text goes", text, QStringLiteral("Это не файл: ") + wanted},
    };
    TForm1& f = openForm();
    writeFile(kBookFileName, oleg());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QMimeData> data(c.data());
        QDragEnterEvent enter({5, 5}, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.btnAdd->parentWidget(), &enter);
        EXPECT_FALSE(enter.isAccepted());
        EXPECT_EQ(QToolTip::text(), c.tooltip);
        QDragLeaveEvent leave;
        QApplication::sendEvent(f.btnAdd->parentWidget(), &leave);
    }
    EXPECT_EQ(readFile(kBookFileName), oleg());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // Text dragged onto an entry field is the field's, as before.
    std::unique_ptr<QMimeData> name(text());
    QDragEnterEvent enter({5, 5}, Qt::CopyAction, name.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(f.edFio, &enter);
    EXPECT_TRUE(enter.isAccepted());
}

TEST_F(WindowExchange, CtrlIAndCtrlEWorkFromEveryControlAndTravelTheBookAndBack)
{
    const std::string book = ivan() + anna() + oleg() + recordBytes("", "", -5);
    writeFile(kBookFileName, book);
    TForm1& f = openForm();
    // Ctrl+E in an entry field is the window's, though the field knows it as "end of line".
    QString said;
    Answers exported{typeInFileDialog(QStringLiteral("copy"), QStringLiteral("CSV (*.csv)")),
                     [&](QWidget* box) {
                         said = qobject_cast<QMessageBox*>(box)->text();
                         QTest::keyClick(box, Qt::Key_Return);
                     }};
    pressIn(f.edFio, Qt::Key_E);
    settle(exported);
    EXPECT_EQ(said, QStringLiteral("В файл %1 записано записей: 4").arg(absolute("copy.csv")));
    EXPECT_TRUE(readFile("copy.csv").ends_with("\r\nOleg,123,40\r\n,,-5\r\n")) << readFile("copy.csv");

    // A file replaced keeps its mode; the dialog asks first.
    std::filesystem::permissions("copy.csv", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    Answers replaced{typeInFileDialog(QStringLiteral("copy.csv")),
                     [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); },
                     pressInBox(QStringLiteral("OK"))};
    pressIn(f.btnAdd, Qt::Key_E);
    settle(replaced);
    EXPECT_EQ(std::filesystem::status("copy.csv").permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // The filter offered vCard; the name's extension asked for CSV.
    EXPECT_TRUE(readFile("copy.csv").ends_with("\r\nOleg,123,40\r\n,,-5\r\n")) << readFile("copy.csv");

    // A typed extension decides the format over the chosen filter.
    Answers typed{typeInFileDialog(QStringLiteral("cards.vcf"), QStringLiteral("CSV (*.csv)")), pressInBox("OK")};
    pressIn(f.Memo1, Qt::Key_E);
    settle(typed);
    EXPECT_TRUE(readFile("cards.vcf").starts_with("BEGIN:VCARD")) << readFile("cards.vcf");

    // The export read back into an empty book through Ctrl+I gives the same book.
    for (const char* exportedFile : {"copy.csv", "cards.vcf"}) {
        SCOPED_TRACE(exportedFile);
        std::filesystem::remove(kBookFileName);
        Answers imported{typeInFileDialog(QString::fromUtf8(exportedFile)), pressInBox(QStringLiteral("Добавить"))};
        pressIn(f.edtel2, Qt::Key_I);
        settle(imported);
        EXPECT_EQ(readFile(kBookFileName), book);
    }
    EXPECT_TRUE(errors.empty()) << errors.front().text.toStdString();
}

TEST_F(WindowExchange, AFailedExportIsToldAndWritesNothing)
{
    TForm1& f = openForm();
    struct Case {
        const char* what;
        QString typed;
        QString error;
    };
    const Case cases[] = {
        {"no book", QStringLiteral("out.vcf"), QStringLiteral("Файл NoteBook.dat не существует.")},
        {"the book itself", QStringLiteral("NoteBook.dat"),
         QStringLiteral("файл вывода «%1» — это и есть книжка «NoteBook.dat»; выгрузку нельзя записать в саму "
                        "книжку, ничего не записано.")
             .arg(absolute("NoteBook.dat"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.typed == QLatin1String("NoteBook.dat")) writeFile(kBookFileName, oleg());
        errors.clear();
        // The save dialog asks before it replaces a file.
        Answers answers{typeInFileDialog(c.typed),
                        [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Yes)->click(); }};
        pressIn(f.btncalc, Qt::Key_E);
        for (int i = 0; i < 100 && errors.empty(); ++i) QTest::qWait(5);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].text, c.error);
        EXPECT_FALSE(std::filesystem::exists("out.vcf"));
    }
    EXPECT_EQ(readFile(kBookFileName), oleg());
}

TEST_F(WindowExchange, TheTextAreasMenuEndsWithImportAndExport)
{
    TForm1& f = openForm();
    QStringList entries;
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            entries << (action->isSeparator() ? QStringLiteral("—") : action->text() + QLatin1Char('\t') +
                                                                         action->shortcut().toString());
        menu->close();
    });
    f.Memo1ContextPopup({10, 10});
    // The menu stays after it closes, Memo1's, and only till the next one.
    QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
    f.Memo1ContextPopup({20, 20});
    EXPECT_EQ(f.Memo1->findChildren<QMenu*>(Qt::FindDirectChildrenOnly).size(), 1);
    ASSERT_GE(entries.size(), 4);
    EXPECT_EQ(entries.mid(entries.size() - 3),
              QStringList({QStringLiteral("—"), QStringLiteral("Импорт…\tCtrl+I"), QStringLiteral("Экспорт…\tCtrl+E")}));
    // Qt's own entries first, in the program's language.
    EXPECT_TRUE(entries.contains(QStringLiteral("Выделить всё\tCtrl+A\t"))) << entries.join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowExchange, ALargeImportIsReadUnderTheBusyCursorAndTheChartFollows)
{
    std::string csv = "name,phone,age\n";
    for (int i = 0; i < 100000; ++i) csv += "N" + std::to_string(i) + "," + std::to_string(i) + ",7\n";
    writeFile("many.csv", csv);
    writeFile("few.csv", kPeopleCsv);
    writeFile(kBookFileName, recordBytes("Old", "1", 70));
    TForm1& f = openForm();
    f.btnDiagrClick();
    ASSERT_TRUE(chart->isVisible());
    ASSERT_EQ(chart->Label8->text(), QStringLiteral("100%"));
    std::vector<std::optional<Qt::CursorShape>> seen;
    // Whether the event loop went on while the files were read: the window repaints then.
    bool reading = false;
    std::vector<int> ticksWhileReading;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // The question's own event loop is not the reading's.
        if (reading && !QApplication::activeModalWidget()) ++ticksWhileReading.back();
    });
    ticker.start();
    onReadingImport = [&] {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        seen.push_back(cursor ? std::optional(cursor->shape()) : std::nullopt);
        reading = true;
        ticksWhileReading.push_back(0);
    };
    for (const char* file : {"few.csv", "many.csv"}) {
        Answers answers{[&](QWidget* box) {
            reading = false;
            pressInBox(QStringLiteral("Добавить"))(box);
        }};
        f.importFiles({absolute(file)});
        settle(answers);
    }
    onReadingImport = nullptr;
    EXPECT_EQ(seen, (std::vector<std::optional<Qt::CursorShape>>{std::nullopt, Qt::WaitCursor}));
    ASSERT_EQ(ticksWhileReading.size(), 2u);
    EXPECT_EQ(ticksWhileReading[0], 0) << "a small import is read right in the handler";
    EXPECT_GT(ticksWhileReading[1], 0) << "the window stood still while a large import was read";
    EXPECT_EQ(std::filesystem::file_size(kBookFileName), (1 + 1 + 100000) * kRecordSize);
    // The chart that was open shows the book with its new entries: one in 100,002 is old.
    EXPECT_EQ(chart->Label8->text(), QStringLiteral("0%"));
    EXPECT_TRUE(errors.empty());
}

} // namespace
