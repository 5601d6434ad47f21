// The busy cursor while a command reads the whole book: up for a large book, which takes
// seconds from the disk while the window cannot answer, and not for a small one, where it
// would only flicker. Looked at from inside each read, through the windows' hook.

#include "Bytes.h"
#include "WindowTest.h"
#include "store/NoteFile.h"
#include "ui/BookReading.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <optional>

namespace {

using BusyRead = WindowTest;

// The override cursor's shape, or nullopt when the program shows its ordinary cursors.
std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    if (!cursor) return std::nullopt;
    return cursor->shape();
}

struct ReadHook {
    ReadHook()
    {
        onReadingBook = [this] { seen.push_back(overrideShape()); };
    }
    ~ReadHook() { onReadingBook = nullptr; }
    std::vector<std::optional<Qt::CursorShape>> seen;
};

TEST_F(BusyRead, EveryCommandReadsALargeBookUnderTheBusyCursor)
{
    const struct {
        const char* what;
        uint64_t size;
        std::optional<Qt::CursorShape> cursor;
    } books[] = {
        {"a book of three entries", 3 * kRecordSize, std::nullopt},
        {"a book just under the size", kLargeBook - kRecordSize, std::nullopt},
        {"a book of the size", kLargeBook, Qt::WaitCursor},
    };
    for (const auto& b : books) {
        SCOPED_TRACE(b.what);
        // The entries are all alike; a sparse file makes a large book without writing it.
        writeFile(kBookFileName, recordBytes("a", "1", 20));
        std::filesystem::resize_file(kBookFileName, b.size);
        TForm1& f = openForm();
        const struct {
            const char* what;
            std::function<void()> give;
        } commands[] = {
            {"Прочитать", [&] { QTest::mouseClick(f.btncalc, Qt::LeftButton); }},
            {"Поиск",
             [&] {
                 typeText(f.edtel2, QStringLiteral("1"));
                 QTest::mouseClick(f.btnFind, Qt::LeftButton);
             }},
            {"Диаграмма", [&] { QTest::mouseClick(f.btnDiagr, Qt::LeftButton); }},
        };
        for (const auto& c : commands) {
            SCOPED_TRACE(c.what);
            ReadHook hook;
            c.give();
            EXPECT_EQ(hook.seen, std::vector<std::optional<Qt::CursorShape>>({b.cursor}));
            // What the listing shows of its own while its lines arrive is not the read's.
            f.stopListing();
            EXPECT_EQ(overrideShape(), std::nullopt);
        }
        EXPECT_TRUE(errors.empty());
    }
}

TEST_F(BusyRead, TheErrorOfALargeReadComesWithTheOrdinaryCursor)
{
    writeFile(kBookFileName, recordBytes("a", "1", 20));
    std::filesystem::resize_file(kBookFileName, kLargeBook);
    TForm1& f = openForm();
    std::vector<std::optional<Qt::CursorShape>> atTheBox;
    Application->onErrorBox = [&](const QString&, const QString&) { atTheBox.push_back(overrideShape()); };
    ReadHook hook;
    typeText(f.edvozr2, QStringLiteral("abc"));  // refused at the first entry, inside the read
    QTest::mouseClick(f.btnFind, Qt::LeftButton);
    EXPECT_EQ(hook.seen, std::vector<std::optional<Qt::CursorShape>>({Qt::WaitCursor}));
    EXPECT_EQ(atTheBox, std::vector<std::optional<Qt::CursorShape>>({std::nullopt}));
    EXPECT_EQ(overrideShape(), std::nullopt);
    EXPECT_EQ(f.Memo1->toPlainText(), QString());
}

} // namespace
