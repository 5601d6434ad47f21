// The main window on large books, offscreen: Read and Find until Memo1 holds the whole
// listing, beside the floor of the widget itself (setPlainText of the same text built in
// advance), the chart's activation, the exchange: an import of a million contacts from a
// drop to the listing of the book, and an export from Ctrl+E to the message; and the find
// bar as it is typed into, beside notebook-find and "Считать". A probe timer in the event
// loop gives the longest time the window could not answer (stall_ms).

#include "BenchBooks.h"
#include "Measure.h"
#include "Process.h"
#include "notebook/ListingText.h"
#include "notebook/Search.h"
#include "exchange/BookExport.h"
#include "forms/Application.h"
#include "ui/Grafik.h"
#include "ui/Unit1.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <malloc.h>

namespace {

// Ticks every few milliseconds while the event loop runs; the longest gap between ticks
// is the longest the window stood still.
class StallProbe {
public:
    StallProbe()
    {
        timer_.setInterval(2);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        longest_ = 0;
        timer_.start();
    }
    double stopMs()
    {
        tick();
        timer_.stop();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = clock_.nsecsElapsed();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, longest_ = 0;
};

struct Run {
    double seconds = 0, stallMs = 0, peakMB = 0;
};

// Runs op as the event loop would, then the loop until done() holds.
Run measure(const std::function<void()>& op, const std::function<bool()>& done)
{
    malloc_trim(0);
    StallProbe probe;
    PeakProbe peak;
    probe.start();
    QCoreApplication::processEvents();
    const auto start = Clock::now();
    op();
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Run run;
    run.seconds = secondsSince(start);
    QCoreApplication::processEvents();
    run.stallMs = probe.stopMs();
    run.peakMB = peak.megabytes();
    return run;
}

class Windows {
public:
    Windows()
    {
        Form1 = &form1;
        Form2 = &form2;
        form1.show();
        QCoreApplication::processEvents();
    }
    ~Windows()
    {
        Form1 = nullptr;
        Form2 = nullptr;
    }
    void emptyMemo()
    {
        form1.stopListing();
        form1.Memo1->clear();
        malloc_trim(0);
    }
    bool listingDone() const { return !form1.Timer1->isActive(); }

    TForm1 form1;
    TForm2 form2;
};

QString wholeText(const ListingText& listing)
{
    const std::u16string_view text = listing.text();
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// Runs command beside the floor, iteration by iteration, in a window whose Memo1 is
// empty before each (or, with refill, already holds the listing, as on a second Read).
void besideWidgetFloor(benchmark::State& state, int everyoneAged, bool refill,
                       const std::function<void(TForm1&)>& command)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count, everyoneAged);
    InFolder folder(benchFolder(count, everyoneAged));
    Windows windows;
    TForm1& f = windows.form1;
    // The listing goes as soon as its text is copied: the program holds no second one.
    QString text = [] {
        ListingText listing;
        listAll(listing);
        return wholeText(listing);
    }();
    const double textMB = static_cast<double>(text.size()) * 2 / (1 << 20);

    Run floor, ours;
    double floorSeconds = 0, ourSeconds = 0;
    for (auto _ : state) {
        windows.emptyMemo();
        const Run f1 = measure([&] { f.Memo1->setPlainText(text); }, [] { return true; });
        windows.emptyMemo();
        if (refill) {
            f.btncalc->click();
            while (!windows.listingDone()) QCoreApplication::processEvents();
        }
        const Run r = measure([&] { command(f); }, [&] { return windows.listingDone(); });
        if (f.Memo1->document()->blockCount() != static_cast<int>(count))
            state.SkipWithError("Memo1 does not hold the whole listing");
        state.SetIterationTime(r.seconds);
        floorSeconds += f1.seconds;
        ourSeconds += r.seconds;
        floor.stallMs = std::max(floor.stallMs, f1.stallMs);
        floor.peakMB = std::max(floor.peakMB, f1.peakMB);
        ours.stallMs = std::max(ours.stallMs, r.stallMs);
        ours.peakMB = std::max(ours.peakMB, r.peakMB);
    }
    windows.emptyMemo();
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_s"] = floorSeconds / n;
    state.counters["x_floor"] = ourSeconds / floorSeconds;
    state.counters["stall_ms"] = ours.stallMs;
    state.counters["floor_stall_ms"] = floor.stallMs;
    state.counters["peak_MB"] = ours.peakMB;
    // The floor's text is built before it starts; a program has to hold it all the same.
    state.counters["floor_peak_MB"] = floor.peakMB + textMB;
    state.counters["x_floor_peak"] = ours.peakMB / (floor.peakMB + textMB);
}

void WindowRead(benchmark::State& state)
{
    besideWidgetFloor(state, -1, false, [](TForm1& f) { f.btncalc->click(); });
}

void WindowReadAgain(benchmark::State& state)
{
    besideWidgetFloor(state, -1, true, [](TForm1& f) { f.btncalc->click(); });
}

// Every entry is 33 in this book, so the search lists all of it.
void WindowFindAll(benchmark::State& state)
{
    besideWidgetFloor(state, 33, false, [](TForm1& f) {
        f.edvozr2->setText(QStringLiteral("33"));
        f.findMode = kFindAge;
        f.btnFind->setEnabled(true);
        f.btnFind->click();
    });
}

void ChartActivation(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    Windows windows;
    Run worst;
    for (auto _ : state) {
        windows.form2.hide();
        Application->SetActiveForm(&windows.form1);
        const Run r = measure([&] { windows.form1.btnDiagr->click(); }, [] { return true; });
        state.SetIterationTime(r.seconds);
        worst.stallMs = std::max(worst.stallMs, r.stallMs);
        worst.peakMB = std::max(worst.peakMB, r.peakMB);
    }
    windows.form2.hide();
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["peak_MB"] = worst.peakMB;
}

// Answers each modal dialog as it comes up: a file dialog gets the name and Enter, a
// message box its first button (the default: "Добавить", "OK").
class DialogAnswers {
public:
    explicit DialogAnswers(QString fileName) : fileName_(std::move(fileName))
    {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog == last_) return;
            last_ = dialog;
            QTimer::singleShot(0, dialog, [this, dialog] { answer(dialog); });
        });
        timer_.start();
    }

private:
    void answer(QWidget* dialog)
    {
        if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
            // Typed into the dialog's own name field, as a user does.
            if (auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(fileName_);
            QMetaObject::invokeMethod(files, "accept");
        } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            box->buttons().front()->click();
        } else if (auto* other = qobject_cast<QDialog*>(dialog)) {
            // The print preview, once it shows its pages.
            other->reject();
        }
    }

    QString fileName_;
    QPointer<QWidget> last_;
    QTimer timer_;
};

// The book exported in the format, into a folder of its own beside the book, where the
// window then imports it into a new book.
void WindowImport(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    const std::string folder = benchFolder(count);
    const char* file = state.range(1) ? "import.csv" : "import.vcf";
    const std::string exported = folder + "/window-import/" + file;
    std::filesystem::create_directories(folder + "/window-import");
    {
        InFolder in(folder);
        exportBookTo(kBookFileName, state.range(1) ? ExportFormat::Csv : ExportFormat::VCard, exported);
    }
    InFolder in(folder + "/window-import");
    Windows windows;
    Run worst;
    for (auto _ : state) {
        std::filesystem::remove(kBookFileName);
        windows.emptyMemo();
        ::sync();
        DialogAnswers answers({});
        const Run r = measure([&] { windows.form1.importFiles({QString::fromStdString(exported)}); },
                              [&] { return windows.listingDone(); });
        if (std::filesystem::file_size(kBookFileName) != count * kRecordSize)
            state.SkipWithError("the window did not add every entry");
        state.SetIterationTime(r.seconds);
        worst.stallMs = std::max(worst.stallMs, r.stallMs);
        worst.peakMB = std::max(worst.peakMB, r.peakMB);
    }
    windows.emptyMemo();
    std::filesystem::remove(kBookFileName);
    std::filesystem::remove(exported);
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["peak_MB"] = worst.peakMB;
}

void WindowExport(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    const char* file = state.range(1) ? "window-export.csv" : "window-export.vcf";
    Windows windows;
    Run worst;
    for (auto _ : state) {
        std::filesystem::remove(file);
        ::sync();
        DialogAnswers answers(QString::fromLatin1(file));
        const Run r = measure([&] { windows.form1.actExportExecute(); }, [] { return true; });
        if (!std::filesystem::exists(file)) state.SkipWithError("the window wrote no file");
        state.SetIterationTime(r.seconds);
        worst.stallMs = std::max(worst.stallMs, r.stallMs);
        worst.peakMB = std::max(worst.peakMB, r.peakMB);
    }
    std::filesystem::remove(file);
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["peak_MB"] = worst.peakMB;
}

// The whole listing saved as PDF, from the command to the file in place: the pages laid
// out and painted into the file on the window's thread.
void WindowSavePdf(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    const char* file = "window-listing.pdf";
    Windows windows;
    windows.form1.btncalc->click();
    while (!windows.listingDone()) QCoreApplication::processEvents();
    Run worst;
    for (auto _ : state) {
        std::filesystem::remove(file);
        DialogAnswers answers(QString::fromLatin1(file));
        const Run r = measure([&] { windows.form1.actSavePdfExecute(); }, [] { return true; });
        if (!std::filesystem::exists(file)) state.SkipWithError("the window wrote no file");
        state.SetIterationTime(r.seconds);
        worst.stallMs = std::max(worst.stallMs, r.stallMs);
        worst.peakMB = std::max(worst.peakMB, r.peakMB);
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(file)) / (1 << 20);
    std::filesystem::remove(file);
    windows.emptyMemo();
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["peak_MB"] = worst.peakMB;
}

// Ctrl+P's print preview of the whole listing, from the command until the preview is
// up with every page made (Qt makes them all before it shows) and is closed.
void WindowPrintPreview(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    Windows windows;
    windows.form1.btncalc->click();
    while (!windows.listingDone()) QCoreApplication::processEvents();
    Run worst;
    for (auto _ : state) {
        DialogAnswers answers(QString{});
        const Run r = measure([&] { windows.form1.actPrintExecute(); }, [] { return true; });
        state.SetIterationTime(r.seconds);
        worst.stallMs = std::max(worst.stallMs, r.stallMs);
        worst.peakMB = std::max(worst.peakMB, r.peakMB);
    }
    windows.emptyMemo();
    state.counters["stall_ms"] = worst.stallMs;
    state.counters["peak_MB"] = worst.peakMB;
}

// One character typed into the field as the keyboard gives it: a key press and release
// with the character's text (QTest's own keyClicks takes Latin-1 alone).
void typeCharacter(QWidget* field, QChar ch)
{
    QTest::sendKeyEvent(QTest::Click, field, static_cast<Qt::Key>(ch.toUpper().unicode()), QString(ch),
                        Qt::NoModifier);
}

// A common name: its matches fill a screen within the first thousand entries.
const QString kFindBarWord = QStringLiteral("Петров");
// Ten characters typed quickly, each narrowing the last.
const QString kFindBarTyped = QStringLiteral("Константин");

// The find bar on the book: (a) the keystroke that completes a common name, until its
// handler returns with the first screenful in Memo1 (first_ms); (b) the whole pass from
// that keystroke until Timer2 stops (the iteration's time), beside notebook-find listing
// the same word (x_find) and beside the command and the widget's floor for the same lines
// (x_find_floor), and its longest stall; (c) ten characters typed one an
// event-loop turn (typing_stall_ms), until that pass is over too; (d) the pass's peak
// memory beside "Считать" of the same book, from the click until the listing is in.
void FindBar(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    Windows windows;
    TForm1& f = windows.form1;
    const std::vector<std::string> command = {NOTEBOOK_FIND_PATH, "--book", "NoteBook.dat", "--",
                                              kFindBarWord.toStdString()};
    const QString start = kFindBarWord.left(kFindBarWord.size() - 1);
    const QChar last = kFindBarWord.back();

    double passSeconds = 0, commandSeconds = 0, floorSeconds = 0, firstWorst = 0, firstSum = 0;
    Run pass, typing, read;
    uint64_t found = 0;
    int firstLines = 0;
    bool commandFirst = false;
    for (auto _ : state) {
        // "Считать" first, for its memory: the same book, from an empty Memo1.
        windows.emptyMemo();
        const Run r = measure([&] { f.btncalc->click(); }, [&] { return windows.listingDone(); });
        read.seconds += r.seconds;
        read.stallMs = std::max(read.stallMs, r.stallMs);
        read.peakMB = std::max(read.peakMB, r.peakMB);

        // The bar opened, the word typed but for its last character, with no pass of its
        // own (the keystroke before would have started one; it is not what is measured).
        windows.emptyMemo();
        f.actFind->trigger();
        {
            const QSignalBlocker quiet(f.edFind);
            f.edFind->setText(start);
        }
        if (commandFirst) commandSeconds += runProcess(command).seconds;
        double firstSeconds = 0;
        const Run p = measure(
            [&] {
                const auto keystroke = Clock::now();
                typeCharacter(f.edFind, last);
                firstSeconds = secondsSince(keystroke);
                firstLines = f.Memo1->document()->blockCount();
            },
            [&] { return !f.Timer2->isActive(); });
        if (!commandFirst) commandSeconds += runProcess(command).seconds;
        commandFirst = !commandFirst;
        found = f.Label8->text().section(QLatin1Char(' '), 1).toULongLong();
        if (f.edFind->text() != kFindBarWord || found == 0)
            state.SkipWithError("the find bar found nothing for the word");
        state.SetIterationTime(p.seconds);
        passSeconds += p.seconds;
        firstSum += firstSeconds;
        firstWorst = std::max(firstWorst, firstSeconds);
        pass.stallMs = std::max(pass.stallMs, p.stallMs);
        pass.peakMB = std::max(pass.peakMB, p.peakMB);
        // The widget's own floor for the lines found: setPlainText of the same text, built
        // in advance. No pass shows them in less; what the pass takes beyond the command
        // and this is its own.
        const QString shown = f.Memo1->toPlainText();
        windows.emptyMemo();
        const auto floorStart = Clock::now();
        f.Memo1->setPlainText(shown);
        floorSeconds += secondsSince(floorStart);

        // Ten characters typed quickly into an emptied field: each keystroke is one turn of
        // the event loop, which takes the pass's timer ticks in between as they come.
        f.btnFindCloseClick();
        windows.emptyMemo();
        f.actFind->trigger();
        const Run t = measure(
            [&] {
                for (const QChar ch : kFindBarTyped) {
                    typeCharacter(f.edFind, ch);
                    QCoreApplication::processEvents();
                }
            },
            [&] { return !f.Timer2->isActive(); });
        if (f.edFind->text() != kFindBarTyped) state.SkipWithError("the typed text did not reach the find bar");
        typing.seconds += t.seconds;
        typing.stallMs = std::max(typing.stallMs, t.stallMs);
        typing.peakMB = std::max(typing.peakMB, t.peakMB);
        f.btnFindCloseClick();
    }
    windows.emptyMemo();
    const double n = static_cast<double>(state.iterations());
    state.counters["first_ms"] = firstSum * 1e3 / n;
    state.counters["first_worst_ms"] = firstWorst * 1e3;
    state.counters["first_lines"] = firstLines;
    state.counters["found"] = static_cast<double>(found);
    state.counters["find_cmd_ms"] = commandSeconds * 1e3 / n;
    state.counters["x_find"] = passSeconds / commandSeconds;
    state.counters["floor_ms"] = floorSeconds * 1e3 / n;
    state.counters["x_find_floor"] = passSeconds / (commandSeconds + floorSeconds);
    state.counters["stall_ms"] = pass.stallMs;
    state.counters["typing_ms"] = typing.seconds * 1e3 / n;
    state.counters["typing_stall_ms"] = typing.stallMs;
    state.counters["peak_MB"] = pass.peakMB;
    state.counters["read_s"] = read.seconds / n;
    state.counters["read_peak_MB"] = read.peakMB;
    state.counters["x_read_peak"] = pass.peakMB / read.peakMB;
}

// Chooses the order in Memo1's context menu, as the user does ("Упорядочить", then the
// entry). With Memo1 empty nothing is listed again.
void chooseOrder(TForm1& f, const QString& entry)
{
    QTimer::singleShot(0, [entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* chosen = nullptr;
        for (QAction* submenu : menu->actions())
            if (submenu->menu() && submenu->text() == QStringLiteral("Упорядочить"))
                for (QAction* order : submenu->menu()->actions())
                    if (order->text() == entry) chosen = order;
        menu->close();
        if (chosen) chosen->trigger();
    });
    f.Memo1ContextPopup({10, 10});
}

// "Считать" in an order (second argument: 1 by name, 2 by age) beside "Считать" in book
// order, each from an empty Memo1, taking turns: the whole listing until Memo1 holds it
// (x_book, the iteration's time being the ordered one's), the click until its first
// screen is in Memo1 (first_ms; book_first_ms in book order), the longest stall and the
// peak memory.
void WindowReadOrdered(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    const QString order = state.range(1) == 1 ? QStringLiteral("по имени") : QStringLiteral("по возрасту");
    benchBook(count);
    InFolder folder(benchFolder(count));
    Windows windows;
    TForm1& f = windows.form1;
    struct Side {
        double seconds = 0, firstSeconds = 0, stallMs = 0, peakMB = 0;
    } book, ordered;
    auto read = [&](const QString& entry, Side& side) {
        windows.emptyMemo();
        chooseOrder(f, entry);
        double first = 0;
        const Run r = measure(
            [&] {
                const auto click = Clock::now();
                f.btncalc->click();
                first = secondsSince(click);
            },
            [&] { return windows.listingDone(); });
        if (f.Memo1->document()->blockCount() != static_cast<int>(count))
            state.SkipWithError("Memo1 does not hold the whole listing");
        side.seconds += r.seconds;
        side.firstSeconds += first;
        side.stallMs = std::max(side.stallMs, r.stallMs);
        side.peakMB = std::max(side.peakMB, r.peakMB);
        return r.seconds;
    };
    bool bookFirst = true;
    for (auto _ : state) {
        double took = 0;
        if (bookFirst) {
            read(QStringLiteral("по порядку записи"), book);
            took = read(order, ordered);
        } else {
            took = read(order, ordered);
            read(QStringLiteral("по порядку записи"), book);
        }
        bookFirst = !bookFirst;
        state.SetIterationTime(took);
    }
    windows.emptyMemo();
    const double n = static_cast<double>(state.iterations());
    state.counters["book_s"] = book.seconds / n;
    state.counters["x_book"] = ordered.seconds / book.seconds;
    state.counters["first_ms"] = ordered.firstSeconds * 1e3 / n;
    state.counters["book_first_ms"] = book.firstSeconds * 1e3 / n;
    state.counters["stall_ms"] = ordered.stallMs;
    state.counters["book_stall_ms"] = book.stallMs;
    state.counters["peak_MB"] = ordered.peakMB;
    state.counters["book_peak_MB"] = book.peakMB;
}

// "Найти повторы" from the menu's action until Memo1 holds the whole listing, beside
// "Считать" of the same book in the same iteration, taking turns (x_read). In the
// generated million nearly every entry shares its name with a few others: the listing is
// the whole book again, in 137,641 groups with a blank line between each two.
void WindowRepeats(benchmark::State& state)
{
    const uint64_t count = static_cast<uint64_t>(state.range(0));
    benchBook(count);
    InFolder folder(benchFolder(count));
    Windows windows;
    TForm1& f = windows.form1;
    Run read, repeats;
    int lines = 0;
    bool repeatsFirst = false;
    for (auto _ : state) {
        auto timeRead = [&] {
            windows.emptyMemo();
            const Run r = measure([&] { f.btncalc->click(); }, [&] { return windows.listingDone(); });
            read.seconds += r.seconds;
            read.stallMs = std::max(read.stallMs, r.stallMs);
            read.peakMB = std::max(read.peakMB, r.peakMB);
        };
        auto timeRepeats = [&] {
            windows.emptyMemo();
            const Run r = measure([&] { f.actRepeats->trigger(); }, [&] { return windows.listingDone(); });
            state.SetIterationTime(r.seconds);
            lines = f.Memo1->document()->blockCount();
            repeats.seconds += r.seconds;
            repeats.stallMs = std::max(repeats.stallMs, r.stallMs);
            repeats.peakMB = std::max(repeats.peakMB, r.peakMB);
        };
        if (repeatsFirst) {
            timeRepeats();
            timeRead();
        } else {
            timeRead();
            timeRepeats();
        }
        repeatsFirst = !repeatsFirst;
    }
    windows.emptyMemo();
    const double n = static_cast<double>(state.iterations());
    state.counters["lines"] = lines;
    state.counters["read_s"] = read.seconds / n;
    state.counters["x_read"] = repeats.seconds / read.seconds;
    state.counters["stall_ms"] = repeats.stallMs;
    state.counters["read_stall_ms"] = read.stallMs;
    state.counters["peak_MB"] = repeats.peakMB;
    state.counters["read_peak_MB"] = read.peakMB;
    state.counters["x_read_peak"] = repeats.peakMB / read.peakMB;
}

BENCHMARK(WindowRead)->Arg(100000)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowReadAgain)->Arg(1000000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowFindAll)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ChartActivation)->Arg(1000000)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
// Second argument: 0 vCard, 1 CSV.
BENCHMARK(WindowImport)->Args({1000000, 0})->Args({1000000, 1})->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowExport)->Args({1000000, 0})->Args({1000000, 1})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowSavePdf)->Arg(10000)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowPrintPreview)->Arg(10000)->Arg(100000)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WindowRepeats)->Arg(1000000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FindBar)->Arg(1000000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
// Second argument: 1 by name, 2 by age.
BENCHMARK(WindowReadOrdered)->Args({1000000, 1})->Args({1000000, 2})->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own file dialogs, which the exchange benchmarks answer.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication app(argc, argv);
    Application->onErrorBox = [](const QString&, const QString& text) {
        qFatal("error box during a benchmark: %s", qPrintable(text));
    };
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
