// notebook-find: the entries of the book that a find text finds, as the window lists
// them or as vCard or CSV; for a terminal, a script, or a softphone that names a caller.

#include "CommandLine.h"
#include "exchange/BookExport.h"
#include "exchange/OutputFile.h"
#include "notebook/FindQuery.h"
#include "notebook/ListingText.h"
#include "notebook/Repeats.h"
#include "runtime/Interruption.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"
#include "text/TextBuffer.h"
#include "text/Utf8.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <new>
#include <string>

namespace {

constexpr char kProgram[] = "notebook-find";

// grep's statuses, so that a script or a softphone can ask "is this number in the book?"
// with the status alone. 1 is taken by "none found", so every trouble (the command line,
// the book, the output) is 2, as grep tells it.
constexpr int kExitFound = 0;
constexpr int kExitNoneFound = 1;
constexpr int kExitTrouble = 2;
static_assert(kExitTrouble == kExitBadUsage, "usageError exits with grep's status of trouble");

void printHelp()
{
    // One text, so that a translation may lay the paragraphs and columns out anew.
    std::fputs(_(
        "Использование: notebook-find [ПАРАМЕТРЫ] [СЛОВО...]\n"
        "   или: notebook-find --repeats [--count] [--book ФАЙЛ]\n"
        "Выводит по порядку записи книжки, которые находят слова: строками, как их\n"
        "показывает окно («ФИО<Tab>Тел: телефон<Tab>Возраст: N»), в UTF-8, или в формате\n"
        "vCard или CSV.\n"
        "\n"
        "Слова соединяются через пробел в одну строку поиска, так что номер можно писать\n"
        "с пробелами. Запись находится, когда каждое слово есть в её ФИО или телефоне:\n"
        "  - слово из букв — в любом месте ФИО, без различия заглавных и строчных,\n"
        "    ё и е — одна буква; также набранное в другой раскладке (gtnhjd — петров)\n"
        "    или другим алфавитом (ivanov — иванов, щукин — shchukin);\n"
        "  - число — среди цифр телефона в любом месте, как бы ни стояли пробелы,\n"
        "    дефисы, точки и скобки; +7 и 8 в начале российского номера — одно и то же:\n"
        "    +79123456789 находит 8 (912) 345-67-89, 8912 — +7 (912) ...\n"
        "Без слов выводится вся книжка.\n"
        "\n"
        "  -f, --format ФОРМАТ  text (строки, по умолчанию), vcard (vCard 3.0) или csv\n"
        "                       (таблица с заголовком ФИО,Телефон,Возраст) — так, как\n"
        "                       их пишет notebook-export\n"
        "  -c, --count          вывести только число найденных записей (с --repeats —\n"
        "                       число групп повторов)\n"
        "  -r, --repeats        вывести повторы: записи, похожие на один контакт, —\n"
        "                       с тем же номером (по цифрам, +7 и 8 в начале — одно и\n"
        "                       то же) или с тем же ФИО (без различия заглавных и\n"
        "                       строчных, ё и е, без пробелов); группа за группой,\n"
        "                       между группами пустая строка. Номер короче 5 цифр,\n"
        "                       пустые телефон и ФИО повторов не дают; повтор\n"
        "                       повтора — в той же группе\n"
        "  -b, --book ФАЙЛ      файл книжки (по умолчанию NoteBook.dat в текущей папке)\n"
        "  -h, --help           эта справка\n"
        "  -V, --version        версия программы\n"
        "\n"
        "Слово, которое начинается с «-», пишется после «--»: notebook-find -- -12.\n"
        "\n"
        "Коды завершения, как у grep: 0 — найдена хотя бы одна запись (с --repeats —\n"
        "хотя бы одна группа повторов), 1 — не найдено ни одной, 2 — неверная командная строка, книжки нет или её не прочитать, или\n"
        "не удалось записать вывод; 128 + номер сигнала — поиск прерван (Ctrl-C,\n"
        "SIGTERM, SIGHUP).\n"
        "\n"
        "Примеры:\n"
        "  notebook-find иван пет\n"
        "  notebook-find +7 912 345-67-89\n"
        "  notebook-find --count +79123456789    # звонящий есть в книжке, если не 0\n"
        "  notebook-find --repeats               # кто записан в книжке дважды\n"
        "  notebook-find --format vcard --book ~/NoteBook.dat петров > petrov.vcf\n"), stdout);
}

enum class Shape { Listing, VCard, Csv };

// The entries found as the listing's lines (notebook/ListingText.h) in UTF-8, each ended
// by a line break. Rendered some lines at a time, so memory stays the same however many
// are found.
class ListingLines {
public:
    explicit ListingLines(OutputFile& output) : output_(output) { startLines(); }

    void add(const NoteRecord& record)
    {
        lines_.add(record);
        if (lines_.lines() == kLinesAtATime) writeLines();
    }
    // A line that stands for no entry: the blank between groups of repeats.
    void addBlank()
    {
        lines_.addBlankLine();
        if (lines_.lines() == kLinesAtATime) writeLines();
    }
    void finish() { writeLines(); }

private:
    static constexpr uint64_t kLinesAtATime = 1024;

    void startLines()
    {
        lines_ = ListingText();
        lines_.reserveLines(kLinesAtATime);
    }
    void writeLines()
    {
        if (lines_.lines() == 0) return;
        utf8::appendUtf16(chunk_, lines_.text());
        chunk_ += '\n';  // the listing breaks between its lines; here the last one ends too
        output_.write(chunk_);
        startLines();
    }

    OutputFile& output_;
    ListingText lines_;
    TextBuffer chunk_;
};

// Writes the entries of the book that the query finds to the standard output in the
// shape asked for, or with countOnly only their number. How many were found.
uint64_t writeFound(const FindQuery& query, const char* book, Shape shape, bool countOnly)
{
    uint64_t found = 0;
    if (countOnly) {
        findContacts(query, book, [&](const NoteRecord&, uint64_t) { ++found; });
        std::printf("%" PRIu64 "\n", found);
        return found;
    }
    OutputFile output("");
    if (shape == Shape::Listing) {
        ListingLines lines(output);
        findContacts(query, book, [&](const NoteRecord& record, uint64_t) {
            lines.add(record);
            ++found;
        });
        lines.finish();
    } else {
        EntryExport entries(shape == Shape::VCard ? ExportFormat::VCard : ExportFormat::Csv, output);
        findContacts(query, book, [&](const NoteRecord& record, uint64_t) { entries.add(record); });
        found = entries.finish();
    }
    output.commit();
    return found;
}

// Writes the groups of repeats of the book as the window lists them, a blank line between
// groups, or with countOnly only the number of groups. How many groups there are.
uint64_t writeRepeats(const char* book, bool countOnly)
{
    if (countOnly) {
        const uint64_t groups = forEachRepeat(book, [](size_t, const NoteRecord&, uint64_t) {});
        std::printf("%" PRIu64 "\n", groups);
        return groups;
    }
    OutputFile output("");
    ListingLines lines(output);
    size_t last = 0;
    const uint64_t groups = forEachRepeat(book, [&](size_t group, const NoteRecord& record, uint64_t) {
        if (group != last) lines.addBlank();
        last = group;
        lines.add(record);
    });
    lines.finish();
    output.commit();
    return groups;
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    static const option options[] = {
        {"format", required_argument, nullptr, 'f'}, {"book", required_argument, nullptr, 'b'},
        {"count", no_argument, nullptr, 'c'},        {"repeats", no_argument, nullptr, 'r'},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    Shape shape = Shape::Listing;
    bool countOnly = false;
    bool repeats = false;
    bool notText = false;
    std::string book = kBookFileName;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":f:b:crhV", options, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "text") == 0)
                shape = Shape::Listing;
            else if (std::strcmp(optarg, "vcard") == 0)
                shape = Shape::VCard;
            else if (std::strcmp(optarg, "csv") == 0)
                shape = Shape::Csv;
            else
                usageError(kProgram, textf("неизвестный формат «%s»: text, vcard или csv", {optarg}));
            notText = shape != Shape::Listing;
            break;
        case 'b': book = optarg; break;
        case 'c': countOnly = true; break;
        case 'r': repeats = true; break;
        case 'h': printHelp(); return finishOutput(kProgram, kExitFound, {}, kExitTrouble);
        case 'V': printVersion(kProgram); return finishOutput(kProgram, kExitFound, {}, kExitTrouble);
        default: usageError(kProgram, optionError(c, options, argv));
        }
    }
    if (book.empty()) usageError(kProgram, _("пустое имя файла книжки"));
    // Groups of repeats are lines with blanks between them: a vCard or a table has no
    // place for the groups.
    if (repeats && notText) usageError(kProgram, _("повторы выводятся только строками (--format text)"));
    // The words make one find text, as typed in the window's find bar: a number written
    // with blanks, "+7 912 345-67-89", stays one number.
    std::string text;
    for (int i = optind; i < argc; ++i) {
        if (i > optind) text += ' ';
        text += argv[i];
    }
    // The repeats are of the whole book: an entry's repeat may be one no word finds.
    if (repeats && !FindQuery(text).findsEverything())
        usageError(kProgram, _("с --repeats слова поиска не пишутся: повторы ищутся во всей книжке"));

    catchInterruptions(kProgram, _("вывод не закончен"));
    try {
        refuseTheBookAsOutput(book, "", N_("найденное"));
        requireBook(book.c_str());
        const uint64_t found = repeats ? writeRepeats(book.c_str(), countOnly)
                                       : writeFound(FindQuery(text), book.c_str(), shape, countOnly);
        return finishOutput(kProgram, found > 0 ? kExitFound : kExitNoneFound, {}, kExitTrouble);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: %s\n", kProgram, _("недостаточно памяти для поиска"));
        return kExitTrouble;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitTrouble;
    }
}
