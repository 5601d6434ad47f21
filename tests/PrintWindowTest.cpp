// Printing the listed entries (Ctrl+P, through the print preview) and saving them as PDF.
// The PDF is judged by poppler: pdftotext reads every entry's row back in the listing's
// order, with the title, the count and the page numbers, and finds no word over another;
// pdftoppm draws the pages, whose margins must be blank. The preview shows the same pages.

#include "Bytes.h"
#include "ModalAnswers.h"
#include "PdfTools.h"
#include "WindowTest.h"
#include "runtime/Cp1251.h"
#include "runtime/SystemCalls.h"
#include "store/NoteFile.h"
#include "ui/ListingPrint.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>

#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

struct Person {
    QString fio, tel;
    int32_t age;
};

std::string cp1251(const QString& text)
{
    return *cp1251::fromUnicode(text.toStdU16String());
}

std::string bookOf(const std::vector<Person>& people)
{
    std::string book;
    for (const Person& p : people) book += recordBytes(cp1251(p.fio), cp1251(p.tel), p.age);
    return book;
}

// The two names that fill their column and must wrap: at its blanks, and one with none.
const QString kWideName = QStringLiteral("ЩЕГЛОВ-ШАХОВСКОЙ ЖУЖЖАЩИЙ ЮЛИАН ЖОРЖЕВИЧ ШИШКИН-МОРОЗОВ");
const QString kUnbrokenName = QString(59, QChar(u'Щ'));

// Cyrillic and Latin, the wide names, a tab in a name made elsewhere (shown as ␉), no
// phone, ages at both ends of the range; enough entries for three pages.
std::vector<Person> people()
{
    std::vector<Person> list = {
        {QStringLiteral("Иванов Иван Иванович"), QStringLiteral("123-45-67"), 34},
        {QStringLiteral("Smith John"), QStringLiteral("555-0100"), -5},
        {kWideName, QStringLiteral("+7 912 345-67-8"), 2147483647},
        {kUnbrokenName, QStringLiteral("8(495)000-00-00"), -2147483647 - 1},
        {QStringLiteral("Ёлкин Пётр"), QString(), 0},
        {QStringLiteral("Tab\tName"), QStringLiteral("12"), 7},
    };
    for (int i = 0; list.size() < 150; ++i)
        list.push_back({(i % 2 ? QStringLiteral("Петрова Анна %1") : QStringLiteral("Petrov Peter %1")).arg(i),
                        QStringLiteral("8-900-%1").arg(i, 3, 10, QLatin1Char('0')), i % 90 - 3});
    return list;
}

// The name as the window shows it: a control byte as its picture.
QString shown(QString fio)
{
    return fio.replace(QLatin1Char('\t'), QChar(0x2409));
}

// What pdftotext writes of a page besides the rows: the title, the line under it, the
// column heads and the page's number.
bool pageFurniture(const QString& line)
{
    static const QRegularExpression furniture(QStringLiteral(
        "^(|Записная книжка|.*записей: \\d+.*|Фамилия имя отчество\\s+Телефон\\s+Возраст|Страница \\d+ из \\d+)$"));
    return furniture.match(line.trimmed()).hasMatch();
}

// Reads the rows off pdftotext's layout: each entry's name, phone and age on a line, the
// rest of a wrapped name on the lines under it, the entries in their order and nothing
// else between them but the pages' furniture. Returns the names that wrapped.
QStringList expectRows(const QString& layout, const std::vector<Person>& expected)
{
    QStringList lines = layout.split(QRegularExpression(QStringLiteral("[\n\f]")));
    QStringList wrapped;
    qsizetype at = 0;
    const auto nextLine = [&]() -> std::optional<QString> {
        while (at < lines.size() && pageFurniture(lines[at])) ++at;
        if (at == lines.size()) return std::nullopt;
        return lines[at++];
    };
    for (const Person& p : expected) {
        const QString name = shown(p.fio);
        SCOPED_TRACE(name.toStdString());
        const std::optional<QString> line = nextLine();
        if (!line) {
            ADD_FAILURE() << "the text ends before this entry";
            return wrapped;
        }
        const QRegularExpression row(QStringLiteral("^\\s*(\\S.*?)\\s+%1\\s+%2\\s*$")
                                         .arg(QRegularExpression::escape(p.tel), QString::number(p.age)));
        const QRegularExpressionMatch match = row.match(*line);
        if (!match.hasMatch()) {
            ADD_FAILURE() << "not this entry's row: " << line->toStdString();
            return wrapped;
        }
        // A name wraps at a blank, which stays at the line's end, or anywhere.
        QString rest = name;
        QString piece = match.captured(1);
        if (piece != name) wrapped << name;
        while (piece != rest) {
            if (!rest.startsWith(piece) || piece.isEmpty()) {
                ADD_FAILURE() << "not a piece of this name: " << piece.toStdString();
                return wrapped;
            }
            rest = rest.mid(piece.size()).trimmed();
            const std::optional<QString> more = nextLine();
            if (!more) return wrapped;
            piece = more->trimmed();
        }
    }
    while (const std::optional<QString> line = nextLine()) ADD_FAILURE() << "after the last entry: " << line->toStdString();
    return wrapped;
}

// Inside the proposed layout's margins, in pixels of this resolution; from the margins'
// millimetres, as the layout's points are rounded.
QRectF printableArea(int dpi)
{
    const QRectF millimetres = ListingPages::proposedLayout().paintRect(QPageLayout::Millimeter);
    const qreal scale = dpi / 25.4;
    return {millimetres.topLeft() * scale, millimetres.size() * scale};
}

// Words whose boxes (pdftotext -bbox) cross each other or the page's margins.
void expectNoWordOverAnother(const QString& pdf)
{
    const QString boxes = runPdfTool(QStringLiteral(PDFTOTEXT), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression wordBox(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    const QStringList pages = boxes.split(QStringLiteral("<page "));
    ASSERT_GT(pages.size(), 1);
    // A word's box may reach past its letters by a little.
    const QRectF printable = printableArea(72).adjusted(-1, -1, 1, 1);
    for (qsizetype page = 1; page < pages.size(); ++page) {
        std::vector<std::pair<QRectF, QString>> words;
        for (const QRegularExpressionMatch& m : wordBox.globalMatch(pages[page])) {
            const QRectF box(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                             QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
            EXPECT_TRUE(printable.contains(box)) << "page " << page << ": " << m.captured(5).toStdString();
            words.emplace_back(box, m.captured(5));
        }
        EXPECT_GT(words.size(), 10u);
        for (size_t i = 0; i < words.size(); ++i)
            for (size_t j = i + 1; j < words.size(); ++j) {
                // Rows next to each other touch: only a real crossing counts.
                const QRectF both = words[i].first.intersected(words[j].first);
                if (both.width() > 0.5 && both.height() > 0.3 * words[i].first.height())
                    ADD_FAILURE() << "page " << page << ": " << words[i].second.toStdString() << " over "
                                  << words[j].second.toStdString();
            }
    }
}

// Every page drawn blank in its margins, with something printed inside them.
void expectBlankMargins(const std::vector<QImage>& pages, int dpi)
{
    const QRectF inner = printableArea(dpi);
    for (size_t page = 0; page < pages.size(); ++page) {
        const QImage& picture = pages[page];
        ASSERT_FALSE(picture.isNull());
        // Pixels that lie wholly outside the printable area.
        const int left = static_cast<int>(inner.left()), top = static_cast<int>(inner.top());
        const int right = static_cast<int>(std::ceil(inner.right()));
        const int bottom = static_cast<int>(std::ceil(inner.bottom()));
        int outside = 0, inside = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                if (picture.pixel(x, y) == qRgb(255, 255, 255)) continue;
                if (x < left || x >= right || y < top || y >= bottom) {
                    if (++outside == 1) ADD_FAILURE() << "page " << page + 1 << ": ink at " << x << ", " << y;
                }
                else
                    ++inside;
            }
        EXPECT_EQ(outside, 0) << "page " << page + 1 << " has ink in its margins";
        EXPECT_GT(inside, 0) << "page " << page + 1 << " is blank";
    }
}

class PrintWindow : public WindowTest {
protected:
    // Saves Memo1's entries through the window's command, answering its file dialog.
    void savePdf(const QString& name)
    {
        Answers answers{typeInFileDialog(name)};
        form->actSavePdf->trigger();
        settle(answers);
    }

    // Opens Memo1's context menu and reads its entries' texts and keys.
    QStringList menuEntries()
    {
        QStringList entries;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            for (QAction* action : menu->actions())
                entries << (action->isSeparator() ? QStringLiteral("—")
                                                  : action->text() + QLatin1Char('\t') + action->shortcut().toString() +
                                                        (action->isEnabled() ? QString() : QStringLiteral(" (недоступно)")));
            menu->close();
        });
        QWidget* viewport = form->Memo1->viewport();
        QContextMenuEvent click(QContextMenuEvent::Mouse, {10, 10}, viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &click);
        return entries;
    }
};

TEST_F(PrintWindow, SavedPdfHoldsEveryListedEntryInItsOrderInsideTheMargins)
{
    std::vector<Person> book = people();
    writeFile(kBookFileName, bookOf(book));
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_EQ(f.Memo1->document()->blockCount(), static_cast<int>(book.size()));
    // A line the user changed and one typed stand for no entry: they are left out.
    QTextCursor changed(f.Memo1->document()->findBlockByNumber(1));
    changed.movePosition(QTextCursor::EndOfBlock);
    changed.insertText(QStringLiteral(" (старый)"));
    QTextCursor typed(f.Memo1->document());
    typed.movePosition(QTextCursor::End);
    typed.insertText(QStringLiteral("\nзаметка для себя"));
    book.erase(book.begin() + 1);

    savePdf(QStringLiteral("список.pdf"));
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("список.pdf")));
    // Only the PDF: no temporary file is left beside it.
    EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden).size(), 2);

    const QString pdf = QDir::current().absoluteFilePath(QStringLiteral("список.pdf"));
    const QString text = pdfLayoutText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Записная книжка")));
    EXPECT_TRUE(text.contains(QStringLiteral("%1 г., записей: %2").arg(QDate::currentDate().year()).arg(book.size())))
        << text.left(400).toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("заметка")));
    EXPECT_FALSE(text.contains(QStringLiteral("ещё выводился")));
    const QStringList wrapped = expectRows(text, book);
    EXPECT_EQ(wrapped, QStringList({kWideName, kUnbrokenName}));

    const std::vector<QImage> pictures = pdfPagePictures(pdf, 72, QStringLiteral("pages"));
    ASSERT_EQ(pictures.size(), 3u);
    const QStringList pages = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 3);
    for (int page = 1; page <= 3; ++page) {
        EXPECT_TRUE(pages[page - 1].contains(QStringLiteral("Страница %1 из 3").arg(page))) << page;
        EXPECT_TRUE(pages[page - 1].contains(QRegularExpression(QStringLiteral("Фамилия имя отчество\\s+Телефон\\s+Возраст"))));
    }
    expectBlankMargins(pictures, 72);
    expectNoWordOverAnother(pdf);
    // The window's font (Arial, which is Liberation Sans here) for every letter, embedded
    // with its Unicode map; only the control byte's picture comes from a font that has it.
    QStringList names;
    const QRegularExpression fontLine(QStringLiteral("^(\\S+)\\s.*\\s(yes|no)\\s+(yes|no)\\s+(yes|no)\\s+\\d+\\s+\\d+$"));
    for (const QString& line : pdfFonts(pdf)) {
        const QRegularExpressionMatch font = fontLine.match(line);
        ASSERT_TRUE(font.hasMatch()) << line.toStdString();
        names << font.captured(1);
        EXPECT_EQ(font.captured(2), QStringLiteral("yes")) << "not embedded: " << line.toStdString();
        EXPECT_EQ(font.captured(4), QStringLiteral("yes")) << "no Unicode map: " << line.toStdString();
    }
    names.sort();
    EXPECT_EQ(names, QStringList({QStringLiteral("LiberationSans"), QStringLiteral("LiberationSans-Bold"),
                                  QStringLiteral("Symbola")}));
}

TEST_F(PrintWindow, CtrlPPreviewsTheSamePagesAsThePdf)
{
    writeFile(kBookFileName, bookOf(people()));
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    savePdf(QStringLiteral("список.pdf"));
    const size_t pdfPages =
        pdfLayoutText(QStringLiteral("список.pdf")).split(QLatin1Char('\f'), Qt::SkipEmptyParts).size();

    int previewPages = -1;
    Answers answers{[&](QWidget* dialog) {
        auto* preview = qobject_cast<QPrintPreviewDialog*>(dialog);
        ASSERT_NE(preview, nullptr) << dialog->metaObject()->className();
        auto* pages = preview->findChild<QPrintPreviewWidget*>();
        ASSERT_NE(pages, nullptr);
        previewPages = pages->pageCount();
        preview->reject();
    }};
    pressIn(f.edFio, Qt::Key_P);
    settle(answers);
    EXPECT_EQ(previewPages, static_cast<int>(pdfPages));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PrintWindow, MenuOffersPrintingWhenMemoHoldsLinesAndNothingListedIsTold)
{
    TForm1& f = openForm();
    f.Memo1->clear();
    const QStringList empty = menuEntries();
    EXPECT_TRUE(empty.contains(QStringLiteral("Печать…\tCtrl+P (недоступно)"))) << empty.join(u'|').toStdString();
    EXPECT_TRUE(empty.contains(QStringLiteral("Сохранить как PDF…\t (недоступно)")));

    // Lines that stand for no entry (the warning of a missing book): told, and no dialog.
    f.Memo1->setPlainText(QStringLiteral("Файл NoteBook.dat не существует"));
    const QStringList warned = menuEntries();
    EXPECT_TRUE(warned.contains(QStringLiteral("Печать…\tCtrl+P")));
    for (QAction* command : {f.actPrint, f.actSavePdf}) {
        SCOPED_TRACE(command->text().toStdString());
        errors.clear();
        Answers none{[](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); }};
        command->trigger();
        QTest::qWait(50);
        EXPECT_FALSE(none.allGiven()) << "a dialog came up";
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_TRUE(errors[0].text.startsWith(QStringLiteral("В списке нет записей"))) << errors[0].text.toStdString();
    }
    EXPECT_TRUE(QDir::current().entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(PrintWindow, ListingStillArrivingIsSavedAsFarAsShownAndGoesOn)
{
    std::vector<Person> book;
    for (int i = 0; i < 20000; ++i) book.push_back({QStringLiteral("Петров %1").arg(i), QString::number(i), i % 100});
    writeFile(kBookFileName, bookOf(book));
    TForm1& f = openForm();
    QTest::mouseClick(f.btncalc, Qt::LeftButton);
    ASSERT_TRUE(f.Timer1->isActive());
    const int shownThen = f.Memo1->document()->blockCount();
    ASSERT_LT(shownThen, 20000);

    savePdf(QStringLiteral("начало.pdf"));
    ASSERT_TRUE(errors.empty());
    const QString text = pdfLayoutText(QStringLiteral("начало.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("записей: %1 (список ещё выводился").arg(shownThen)))
        << text.left(400).toStdString();
    expectRows(text, std::vector<Person>(book.begin(), book.begin() + shownThen));
    // The rest arrives afterwards.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f.Timer1->isActive(); }, 30000));
    EXPECT_EQ(f.Memo1->document()->blockCount(), 20000);
}

// A PDF that fails at any call to the system on its way to the disk: the error names the
// file in Russian, an existing file of that name is as it was, and nothing else is left.
// A failure the write can go on past (the group of the file) or that comes once the new
// file is in place (the folder's sync) leaves the new file, whole.
using PdfFile = InTempDir;

TEST_F(PdfFile, AFailedWriteLeavesTheOldFileAndNoOther)
{
    std::vector<NoteRecord> entries;
    for (const Person& p : people()) entries.push_back(makeRecord(cp1251(p.fio), cp1251(p.tel), p.age));
    const ListingPages pages(entries, QDate(2027, 1, 2), QFont(QStringLiteral("Arial")), false);
    const std::string old = "%PDF-1.4 an older list\n";
    writeFile("список.pdf", old);
    const uint64_t before = sys::callsMade();
    writePdf(pages, QStringLiteral("список.pdf"));
    const uint64_t calls = sys::callsMade() - before;
    ASSERT_GE(calls, 5u);
    uint64_t refused = 0, lastRefused = 0, firstKept = 0;
    for (uint64_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        writeFile("список.pdf", old);
        sys::injectFault(call, sys::Fault::Fail, ENOSPC);
        std::optional<std::string> error;
        try {
            writePdf(pages, QStringLiteral("список.pdf"));
        } catch (const EInOutError& e) {
            error = e.what();
        }
        sys::injectFault(0, sys::Fault::None);
        EXPECT_EQ(QDir::current().entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("список.pdf")});
        const std::string now = readFile("список.pdf");
        if (now == old) {
            ASSERT_TRUE(error.has_value());
            EXPECT_NE(error->find("список.pdf"), std::string::npos) << *error;
            EXPECT_TRUE(QString::fromStdString(*error).startsWith(QStringLiteral("Не удалось"))) << *error;
            ++refused;
            lastRefused = call;
        } else {
            EXPECT_TRUE(now.starts_with("%PDF-") && now.ends_with("%%EOF\n")) << now.size();
            if (error && firstKept == 0) firstKept = call;
        }
    }
    // The temporary file's making, its mode, the writing, its sync and the rename.
    EXPECT_GE(refused, 4u);
    if (firstKept != 0) {
        EXPECT_GT(firstKept, lastRefused);
    }
}

// Pages too small for the columns are refused with a reason, before anything is drawn;
// small paper that holds them is painted.
TEST(ListingPagesTest, PagesTooSmallForTheColumnsAreRefused)
{
    std::vector<NoteRecord> entries;
    for (const Person& p : people()) entries.push_back(makeRecord(cp1251(p.fio), cp1251(p.tel), p.age));
    const ListingPages pages(entries, QDate(2027, 1, 2), QFont(QStringLiteral("Arial")), false);
    const struct {
        const char* what;
        QSizeF millimetres;
        const char* refusal;  // the error's start, or none
    } cases[] = {
        {"A4", {210, 297}, nullptr},
        {"A6 on its side", {148, 105}, nullptr},
        {"a till roll", {40, 297}, "Страница слишком узкая"},
        {"a strip", {210, 20}, "Страница слишком низкая"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        std::optional<std::string> error;
        {
            QPdfWriter writer(&buffer);
            writer.setPageLayout(QPageLayout(QPageSize(c.millimetres, QPageSize::Millimeter), QPageLayout::Portrait,
                                             QMarginsF(5, 5, 5, 5), QPageLayout::Millimeter));
            try {
                pages.paint(writer);
            } catch (const Exception& e) {
                error = e.what();
            }
        }
        if (!c.refusal) {
            EXPECT_FALSE(error.has_value()) << *error;
            continue;
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_TRUE(error->starts_with(c.refusal)) << *error;
    }
}

// A printer given the pages (here Qt's PDF printer, as the print dialog's "print to a
// file" makes it) gets the same pages as the PDF saved from the window.
TEST_F(PdfFile, APrinterGetsTheSamePagesAsThePdf)
{
    std::vector<NoteRecord> entries;
    for (const Person& p : people()) entries.push_back(makeRecord(cp1251(p.fio), cp1251(p.tel), p.age));
    const ListingPages pages(entries, QDate(2027, 1, 2), QFont(QStringLiteral("Arial")), false);
    writePdf(pages, QStringLiteral("файл.pdf"));
    {
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QStringLiteral("принтер.pdf"));
        printer.setPageLayout(ListingPages::proposedLayout());
        pages.paint(printer);
    }
    const QString printed = pdfLayoutText(QStringLiteral("принтер.pdf"));
    EXPECT_EQ(printed.count(QLatin1Char('\f')), 3);
    EXPECT_EQ(printed, pdfLayoutText(QStringLiteral("файл.pdf")));
}

// As many entries as are written aside (ui/ListingPrint.h): every one of them on the
// pages, in order, each page numbered.
TEST_F(PdfFile, ManyEntriesAreWrittenAsideWhole)
{
    std::vector<Person> people;
    std::vector<NoteRecord> entries;
    for (int i = 0; entries.size() < kLongToPaint; ++i) {
        people.push_back({QStringLiteral("Кузнецова Мария %1").arg(i), QStringLiteral("+7-%1").arg(i), i % 120 - 5});
        entries.push_back(makeRecord(cp1251(people.back().fio), cp1251(people.back().tel), people.back().age));
    }
    const ListingPages pages(entries, QDate(2027, 1, 2), QFont(QStringLiteral("Arial")), false);
    writePdf(pages, QStringLiteral("много.pdf"));
    const QString text = pdfLayoutText(QStringLiteral("много.pdf"));
    EXPECT_TRUE(text.contains(QStringLiteral("2 января 2027 г., записей: %1").arg(kLongToPaint)));
    expectRows(text, people);
    const QStringList sheets = text.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < sheets.size(); ++i)
        EXPECT_TRUE(sheets[i].contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(sheets.size()))) << i;
    EXPECT_GT(sheets.size(), 100);
}

} // namespace

// The repeats' listing printed keeps its groups apart: an empty row where the listing has
// its empty line, and the count is of the entries alone.
TEST_F(PrintWindow, TheGroupsOfRepeatsStayApartOnPaper)
{
    const std::vector<Person> book = {{QStringLiteral("Петров Иван"), QStringLiteral("8 912 345-67-89"), 30},
                                      {QStringLiteral("Сидоров Олег"), QStringLiteral("555-12-34"), 41},
                                      {QStringLiteral("Иван Петров"), QStringLiteral("+79123456789"), 31},
                                      {QStringLiteral("СИДОРОВ ОЛЕГ"), QString(), 0}};
    writeFile(kBookFileName, bookOf(book));
    TForm1& f = openForm();
    f.actRepeats->trigger();
    ASSERT_EQ(f.Memo1->document()->blockCount(), 5);
    savePdf(QStringLiteral("повторы.pdf"));
    ASSERT_TRUE(errors.empty()) << errors.front().text.toStdString();
    const QString text = pdfLayoutText(QDir::current().absoluteFilePath(QStringLiteral("повторы.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("записей: 4"))) << text.toStdString();
    // The rows between the column heads and the page's number, as they stand.
    const qsizetype heads = text.indexOf(QStringLiteral("Возраст\n"));
    const qsizetype foot = text.indexOf(QStringLiteral("Страница 1 из 1"));
    ASSERT_TRUE(heads >= 0 && foot > heads) << text.toStdString();
    QStringList rows;
    for (const QString& line : text.mid(heads + 8, foot - heads - 8).split(QLatin1Char('\n'))) rows << line.simplified();
    while (!rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();
    EXPECT_EQ(rows, QStringList({QStringLiteral("Петров Иван 8 912 345-67-89 30"),
                                 QStringLiteral("Иван Петров +79123456789 31"), QString(),
                                 QStringLiteral("Сидоров Олег 555-12-34 41"), QStringLiteral("СИДОРОВ ОЛЕГ 0")}))
        << text.toStdString();
}
