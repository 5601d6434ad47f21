// A book that cannot be read or written as the window meets it: every failure is told in
// the error box, nothing is shown as if the book were empty, and no command waits for ever.

#include "Bytes.h"
#include "LockHolder.h"
#include "WindowTest.h"
#include "forms/Shape.h"
#include "store/NoteFile.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp() below, so that the child gets the variable set with qputenv().
extern char** environ;

// The printer has to be in the same namespace as QRect, where gtest looks it up; failed
// comparisons then show position and size.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}
QT_END_NAMESPACE

namespace {

using BookFailure = WindowTest;

// Ends the test process if a command hangs, so a hang fails the run instead of stalling it.
struct HangGuard {
    // When the time is up, SIGALRM ends the process by default. A process has a single alarm, so a
    // second guard would replace the first one's time.
    explicit HangGuard(unsigned seconds) { ::alarm(seconds); }
    // Cancels the alarm, so that it cannot go off in a later test.
    ~HangGuard() { ::alarm(0); }
};

const ShownError kNotRegular{QStringLiteral("Записная книжка"),
                             QStringLiteral("Не удалось прочитать файл NoteBook.dat: это не обычный файл.")};

TEST_F(BookFailure, ReadAndFindTellWhyTheBookCannotBeReadAndShowNothing)
{
    const struct {
        const char* what;
        std::function<void()> make;
        QString text;
    } cases[] = {
        {"a folder of that name", [] { std::filesystem::create_directory(kBookFileName); },
         QStringLiteral("Не удалось прочитать файл NoteBook.dat: %1.").arg(QString::fromLocal8Bit(std::strerror(EISDIR)))},
        {"a FIFO of that name", [] { ::mkfifo(kBookFileName, 0600); }, kNotRegular.text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all, because the case before may have left a folder under the book's name.
        std::filesystem::remove_all(kBookFileName);
        c.make();
        TForm1& f = openForm();
        // Opening a FIFO for reading normally blocks until a writer comes, which is the hang this
        // guards against.
        HangGuard guard(20);
        // Old text is put in first, so an empty memo proves that the command cleared it.
        f.Memo1->setPlainText(QStringLiteral("старое"));
        QTest::mouseClick(f.btncalc, Qt::LeftButton);
        EXPECT_EQ(f.Memo1->toPlainText(), QString());
        typeText(f.edtel2, QStringLiteral("1"));
        f.Memo1->setPlainText(QStringLiteral("старое"));
        QTest::mouseClick(f.btnFind, Qt::LeftButton);
        EXPECT_EQ(f.Memo1->toPlainText(), QString());
        const ShownError expected{QStringLiteral("Записная книжка"), c.text};
        // One box for each of the two commands, with the same caption and text.
        EXPECT_EQ(errors, std::vector<ShownError>({expected, expected}));
        errors.clear();
    }
}

TEST_F(BookFailure, AWorkingFolderRemovedUnderTheProgramIsTold)
{
    const std::filesystem::path folder = dir_ / "gone";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    TForm1& f = openForm();
    // Linux lets an empty folder be removed while it is a process's working folder; from then on
    // relative names no longer resolve.
    std::filesystem::remove(folder);
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Не удалось прочитать файл NoteBook.dat: рабочая папка удалена."));
}

TEST_F(BookFailure, EveryCommandGivesTheSameReasonWhenTheWorkingFolderIsRemoved)
{
    const std::filesystem::path folder = dir_ / "gone";
    std::filesystem::create_directory(folder);
    std::filesystem::current_path(folder);
    TForm1& f = openForm();
    // The fields are filled so that Add and Find have something to work with and get as far as the
    // book.
    typeText(f.edFio, QStringLiteral("Иванов"));
    typeText(f.edVozr1, QStringLiteral("30"));
    typeText(f.edtel2, QStringLiteral("1"));
    std::filesystem::remove(folder);
    HangGuard guard(20);
    const struct {
        const char* what;
        QPushButton* button;
    } commands[] = {
        {"Добавить", f.btnAdd},
        {"Прочитать", f.btncalc},
        {"Поиск", f.btnFind},
        {"Диаграмма", f.btnDiagr},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.what);
        errors.clear();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1u);
        // Reading and adding fail in different steps, but the user is told the same reason.
        EXPECT_TRUE(errors[0].text.endsWith(QStringLiteral(" NoteBook.dat: рабочая папка удалена.")))
            << errors[0].text.toStdString();
    }
    // No command may bring the folder back in order to have a place for the book.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// Shares of a book the chart never read would be made up: until it has read one, it shows
// no share at all, also behind the error box that says why.
TEST_F(BookFailure, AChartThatCouldNotReadTheBookShowsNoShares)
{
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder of that name", [] { std::filesystem::create_directory(kBookFileName); }},
        {"a FIFO of that name", [] { ::mkfifo(kBookFileName, 0600); }},
        {"a book without read permission",
         [] {
             writeFile(kBookFileName, recordBytes("a", "1", 20));
             ::chmod(kBookFileName, 0200);
         }},
    };
    const int lefts[] = {16, 120, 232, 344};
    // The bars as they stand while the error box is up.
    std::vector<QRect> behindTheBox;
    // Takes the place of the fixture's handler, so it has to record the error itself as well. The
    // bars are copied here because their state after the click would not show what the user saw
    // behind the box.
    Application->onErrorBox = [&](const QString& caption, const QString& text) {
        errors.push_back({caption, text});
        for (const TShape* bar : {chart->Shape1, chart->Shape2, chart->Shape3, chart->Shape4})
            behindTheBox.push_back(bar->geometry());
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(kBookFileName);
        c.make();
        if (std::string(c.what) == "a book without read permission" && ::access(kBookFileName, R_OK) == 0)
            continue;  // the superuser reads it anyway
        TForm1& f = openForm();
        HangGuard guard(20);
        // Emptied before each click, so the four entries expected below also mean the box came up
        // just once.
        behindTheBox.clear();
        QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("Не удалось прочитать файл NoteBook.dat: ")))
            << errors[0].text.toStdString();
        EXPECT_TRUE(chart->isVisible());
        // Flat bars on the base line, as for an empty book, but with no figure over them.
        const TShape* bars[] = {chart->Shape1, chart->Shape2, chart->Shape3, chart->Shape4};
        const QLabel* percents[] = {chart->Label5, chart->Label6, chart->Label7, chart->Label8};
        const QLabel* names[] = {chart->Label1, chart->Label2, chart->Label3, chart->Label4};
        ASSERT_EQ(behindTheBox.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i + 1);
            EXPECT_EQ(behindTheBox[i], QRect(lefts[i], 239, 40, 1));
            EXPECT_EQ(bars[i]->geometry(), QRect(lefts[i], 239, 40, 1));
            // A bare percent sign: "0%" would claim that the book was read and the group found
            // empty.
            EXPECT_EQ(percents[i]->text(), QStringLiteral("%"));
            EXPECT_EQ(bars[i]->accessibleName(), names[i]->text());
        }

        // Once the book can be read, the next activation shows its shares.
        errors.clear();
        std::filesystem::remove_all(kBookFileName);
        writeFile(kBookFileName, recordBytes("a", "1", 20));
        // The chart is already open, so this click also shows that a failure does not stop it from
        // reading again.
        QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
        EXPECT_TRUE(errors.empty());
        // Age 20 falls in the second group, which holds the whole book: 100% is a bar 200 high
        // with its top at 40.
        EXPECT_EQ(chart->Shape2->geometry(), QRect(120, 40, 40, 200));
        EXPECT_EQ(chart->Label6->text(), QStringLiteral("100%"));
        EXPECT_EQ(chart->Shape1->geometry(), QRect(16, 239, 40, 1));
        EXPECT_EQ(chart->Label5->text(), QStringLiteral("0%"));
        errors.clear();
    }
}

// Unlike the chart that never read a book, one that did keeps its last true figures, and only the
// error box tells of the failure.
TEST_F(BookFailure, TheChartKeepsItsLastBarsWhenTheBookCannotBeRead)
{
    writeFile(kBookFileName, recordBytes("a", "1", 20));
    TForm1& f = openForm();
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    ASSERT_EQ(chart->Label6->text(), QStringLiteral("100%"));

    std::filesystem::remove(kBookFileName);
    ::mkfifo(kBookFileName, 0600);
    HangGuard guard(20);
    QTest::mouseClick(f.btnDiagr, Qt::LeftButton);
    EXPECT_EQ(errors, std::vector<ShownError>({kNotRegular}));
    EXPECT_EQ(chart->Label6->text(), QStringLiteral("100%"));
    EXPECT_EQ(chart->Shape2->geometry(), QRect(120, 40, 40, 200));
}

// Opening a FIFO for writing can also block, until a reader comes, so the refusal must not depend
// on one.
TEST_F(BookFailure, AddToAFifoIsRefusedAtOnce)
{
    ::mkfifo(kBookFileName, 0600);
    TForm1& f = openForm();
    HangGuard guard(20);
    typeText(f.edFio, QStringLiteral("Иванов"));
    typeText(f.edVozr1, QStringLiteral("30"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text,
              QStringLiteral("Не удалось открыть для записи файл NoteBook.dat: это не обычный файл."));
}

// Whether the busy cursor is up, looked at from beside the window's thread while Add
// waits in it.
class CursorWatch {
public:
    // The thread starts at once. stop() has to be called before the object goes, since destroying
    // a joinable thread ends the program.
    CursorWatch()
        : thread_([this] {
              while (!done_) {
                  const QCursor* cursor = QGuiApplication::overrideCursor();
                  if (cursor && cursor->shape() == Qt::WaitCursor) sawBusy_ = true;
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    bool stop()
    {
        done_ = true;
        thread_.join();
        return sawBusy_;
    }

private:
    // Declared before the thread, so both flags are initialised by the time it first looks at
    // them.
    std::atomic<bool> done_{false}, sawBusy_{false};
    std::thread thread_;
};

TEST_F(BookFailure, AddWaitsForAShortLockUnderTheBusyCursorAndGivesUpOnALongOne)
{
    using namespace std::chrono;
    const std::string one = recordBytes("one", "1", 1);
    writeFile(kBookFileName, one);
    TForm1& f = openForm();
    HangGuard guard(60);
    typeText(f.edFio, QStringLiteral("Иванов"));
    typeText(f.edVozr1, QStringLiteral("30"));
    {
        // Held for one second, short enough for Add to wait it out and succeed.
        LockHolder holder(milliseconds(1000));
        ASSERT_TRUE(holder.locked());
        CursorWatch watch;
        QTest::mouseClick(f.btnAdd, Qt::LeftButton);
        EXPECT_TRUE(watch.stop());
        EXPECT_TRUE(errors.empty());
        // The name is stored in Windows-1251, one byte per letter, and the phone left blank is
        // stored as empty.
        EXPECT_EQ(readFile(kBookFileName), one + recordBytes("\xC8\xE2\xE0\xED\xEE\xE2", "", 30));
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    const std::string before = readFile(kBookFileName);
    // Held for far longer than Add is willing to wait.
    LockHolder holder(seconds(30));
    ASSERT_TRUE(holder.locked());
    const auto start = steady_clock::now();
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    EXPECT_LT(steady_clock::now() - start, seconds(10));  // gave up long before the holder
    EXPECT_EQ(errors, std::vector<ShownError>({{QStringLiteral("Записная книжка"),
                                                QStringLiteral("Файл NoteBook.dat занят другой программой.")}}));
    EXPECT_EQ(readFile(kBookFileName), before);
    // The input stays in the fields, so the user can press Add again without retyping.
    EXPECT_EQ(f.edFio->text(), QStringLiteral("Иванов"));
    EXPECT_EQ(f.edVozr1->text(), QStringLiteral("30"));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Run only as a child of the test below, in a process started under a file-size limit
// with SIGXFSZ at its default, as a user's shell would start the program.
TEST_F(BookFailure, DISABLED_AddUnderAFileSizeLimit)
{
    // The parent names its own temporary folder, where the book is, because this process starts in
    // a different one.
    std::filesystem::current_path(qEnvironmentVariable("NOTEBOOK_TEST_FOLDER").toStdString());
    TForm1& f = openForm();
    typeText(f.edFio, QStringLiteral("Иванов"));
    typeText(f.edVozr1, QStringLiteral("30"));
    QTest::mouseClick(f.btnAdd, Qt::LeftButton);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].text, QStringLiteral("Запись не добавлена в файл NoteBook.dat: %1.")
                                  .arg(QString::fromLocal8Bit(std::strerror(EFBIG))));
}

TEST_F(BookFailure, AFileSizeLimitIsToldNotFatal)
{
    const std::string book = recordBytes("one", "1", 1) + recordBytes("two", "2", 2);
    writeFile(kBookFileName, book);
    // The link leads to the running test program, which is started again as the child.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    // prlimit sets the limit and then runs the program, so the limit never applies to this
    // process. The disabled test runs only with the flag given here.
    const char* argv[] = {"prlimit", "--fsize=200", self.c_str(), "--gtest_also_run_disabled_tests",
                          "--gtest_filter=BookFailure.DISABLED_AddUnderAFileSizeLimit", nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    // An ignored signal stays ignored across exec, which would hide a fatal SIGXFSZ. The child
    // therefore starts with its default action.
    sigaddset(&defaults, SIGXFSZ);
    // Blocked signals are inherited as well, so the child gets an empty mask.
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags the two settings above would have no effect.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    // Set before the spawn, as the child gets its environment at that moment, and removed again
    // right after.
    qputenv("NOTEBOOK_TEST_FOLDER", dir_.c_str());
    ASSERT_EQ(posix_spawnp(&child, "prlimit", nullptr, &attributes, const_cast<char**>(argv), environ), 0);
    qunsetenv("NOTEBOOK_TEST_FOLDER");
    posix_spawnattr_destroy(&attributes);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Checked apart from the exit code, so that a child ended by SIGXFSZ is reported with its
    // signal number.
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Whatever part of the new record got written before the limit must be gone again.
    EXPECT_EQ(readFile(kBookFileName), book);
}

} // namespace
