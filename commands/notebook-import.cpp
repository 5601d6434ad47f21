// notebook-import: entries from vCard and CSV files appended to the book, all of them or,
// when one is bad, none.

#include "CommandLine.h"
#include "exchange/BookImport.h"
#include "runtime/Interruption.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"

#include <cstdio>
#include <cstdlib>
#include <getopt.h>
#include <new>
#include <string>
#include <vector>

namespace {

// Reads all the named files into one ImportBatch, decides from its counts whether anything may be
// stored, and only then appends the records to the book in a single call. Diagnostics go to stderr
// as they are decided, while the summary goes to stdout after the append and is held in its buffer
// until finishOutput. The order matters: the summary speaks of stored records, so it must not
// precede appendRecords. A refused batch and an exception both end with kExitBadInput, command
// line mistakes with kExitBadUsage.
constexpr char kProgram[] = "notebook-import";

void printHelp()
{
    // One text, so that a translation may lay the paragraphs and columns out anew.
    std::fputs(_(
        "Использование: notebook-import [ПАРАМЕТРЫ] ФАЙЛ...\n"
        "Дописывает в книжку записи из файлов vCard (2.1, 3.0, 4.0) и CSV в том порядке,\n"
        "в каком они идут в файлах. Формат узнаётся по тексту файла; «-» — стандартный ввод.\n"
        "\n"
        "Каждая запись либо записывается как есть, либо записывается с изменениями\n"
        "(о каждом — предупреждение: файл, строка, «записано как …»), либо отвергается\n"
        "с причиной. Если хоть одна запись отвергнута, в книжку не записывается ничего.\n"
        "Отвергаются: ФИО длиннее 59 знаков, телефон длиннее 15 знаков даже без пробелов,\n"
        "дефисов, точек, косых черт и скобок, управляющие символы, неверный текст.\n"
        "\n"
        "  -s, --skip-invalid      записать верные записи, а отвергнутые только перечислить\n"
        "  -d, --allow-duplicates  записывать и записи, которые уже есть в книжке\n"
        "  -v, --verbose           назвать по каждому контакту, что не перенесено в книжку\n"
        "  -b, --book ФАЙЛ         файл книжки (по умолчанию NoteBook.dat в текущей папке)\n"
        "  -h, --help              эта справка\n"
        "  -V, --version           версия программы\n"
        "\n"
        "Имя: FN, иначе N, иначе NICKNAME, ORG или EMAIL (с предупреждением); карточка\n"
        "с телефоном, но без имени записывается с пустым ФИО. Буквы, которых нет в\n"
        "кодировке Windows-1251, записываются латиницей (Müller — Muller, Σοφία — Sophia),\n"
        "эмодзи опускаются; русские, украинские, белорусские буквы не меняются.\n"
        "Телефон: отмеченный PREF, иначе первый мобильный (CELL), иначе первый голосовой;\n"
        "факс или пейджер — только если других нет. Телефон длиннее 15 знаков\n"
        "записывается без пробелов, дефисов, точек, косых черт и скобок (+79123456789).\n"
        "Возраст: X-NOTEBOOK-AGE как есть, иначе полных лет по дате рождения (BDAY или\n"
        "столбец дня рождения); дата без года (--07-19, 1604 у Apple), в будущем или\n"
        "с возрастом вне 0–120 даёт возраст 0 с предупреждением.\n"
        "CSV: первая строка — заголовок. Понимаются столбцы этой программы (ФИО, Телефон,\n"
        "Возраст или name, phone, age), Google Контактов, Outlook (по-английски и\n"
        "по-русски), Thunderbird, телефонов и столбцы с именами свойств vCard (FN, N,\n"
        "TEL;CELL…); разделитель — запятая, точка с запятой или табуляция. Кодировка\n"
        "файла определяется один раз: по метке порядка байтов (UTF-8, UTF-16, UTF-32),\n"
        "UTF-8, если файл в ней верен, иначе угадывается (Windows-1251, KOI8-R, CP866…).\n"
        "Карточки и строки без имени, телефона и возраста пропускаются с предупреждением.\n"
        "Записи, которые уже есть в книжке или раньше в тех же файлах (то же ФИО, телефон\n"
        "и возраст), не добавляются повторно: повторный импорт ничего не удваивает.\n"
        "\n"
        "В книжке только ФИО, телефон и возраст. Что ещё есть у записанных контактов,\n"
        "итог считает по видам в строке «Не перенесено в книжку: …»: другие телефоны,\n"
        "адреса эл. почты, почтовые адреса, дни рождения (в книжке остаётся возраст),\n"
        "заметки, организации, фотографии, прочие свойства. С --verbose то же названо\n"
        "по контактам: файл, строка, ФИО и значения. Ошибочные, пустые записи и повторы\n"
        "не считаются.\n"
        "\n"
        "Книжка не может быть одним из файлов импорта (под любым именем или ссылкой).\n"
        "\n"
        "Коды завершения: 0 — записи сохранены (или записывать было нечего, кроме\n"
        "повторов и пустых); 1 — записи отвергнуты и ничего не записано, либо ошибка\n"
        "чтения или записи файлов (книжка не изменена), либо итог не удалось вывести\n"
        "(записи сохранены, о чём говорит сообщение); 2 — неверная командная строка;\n"
        "128 + номер сигнала — импорт прерван (Ctrl-C, SIGTERM, SIGHUP), книжка\n"
        "не изменена.\n"
        "\n"
        "Примеры:\n"
        "  notebook-import contacts.vcf\n"
        "  notebook-import --skip-invalid --book ~/NoteBook.dat phone.vcf google.csv\n"), stdout);
}

void printSummary(const ImportBatch& batch, const std::string& book)
{
    std::printf("%s\n", textf("В книжку %s записано записей: %s", {book, std::to_string(batch.records.size())}).c_str());
    // Each line a whole sentence with its number, as a translation needs it.
    auto line = [](const char* format, uint64_t count) {
        if (count > 0) std::printf("%s\n", textf(format, {std::to_string(count)}).c_str());
    };
    line(N_("Из них без возраста (записан возраст 0): %s"), batch.withoutAge());
    line(N_("Из них записано с изменениями (см. предупреждения): %s"), batch.changed());
    if (const std::string leftBehind = batch.leftBehindSummary(); !leftBehind.empty())
        std::printf("%s\n", leftBehind.c_str());
    line(N_("Пропущено повторов (уже есть в книжке или в файлах): %s"), batch.duplicates);
    line(N_("Пропущено пустых записей: %s"), batch.emptyEntries);
    line(N_("Пропущено ошибочных записей: %s"), batch.badEntries);
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    static const option options[] = {
        {"skip-invalid", no_argument, nullptr, 's'}, {"allow-duplicates", no_argument, nullptr, 'd'},
        {"book", required_argument, nullptr, 'b'},   {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {"verbose", no_argument, nullptr, 'v'},
        {nullptr, 0, nullptr, 0},
    };
    bool skipInvalid = false, allowDuplicates = false, verbose = false;
    std::string book = kBookFileName;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":sdb:hVv", options, nullptr)) != -1;) {
        switch (c) {
        case 's': skipInvalid = true; break;
        case 'd': allowDuplicates = true; break;
        case 'v': verbose = true; break;
        case 'b': book = optarg; break;
        case 'h': printHelp(); return finishOutput(kProgram, kExitDone);
        case 'V': printVersion(kProgram); return finishOutput(kProgram, kExitDone);
        default: usageError(kProgram, optionError(c, options, argv));
        }
    }
    if (optind == argc) usageError(kProgram, _("не указан ни один файл для импорта"));
    if (book.empty()) usageError(kProgram, _("пустое имя файла книжки"));

    // Until the append is done, an interruption leaves the book as it was: the append
    // puts it back itself when cut short.
    catchInterruptions(kProgram, _("книжка не изменена"));
    try {
        ImportBatch batch;
        batch.keepLeftBehind = verbose;
        readImport(std::vector<std::string>(argv + optind, argv + argc), book, allowDuplicates, batch);
        // Refused entries store nothing, unless they are to be skipped and there is
        // something else to store.
        const bool refused = batch.badEntries > 0 && (!skipInvalid || batch.records.empty());
        for (const ImportBatch::Message& message : batch.messages)
            if (!refused || message.record == ImportBatch::kNoRecord)  // nothing is stored to warn of
                std::fprintf(stderr, "%s: %s\n", kProgram, message.text.c_str());
        if (!refused)
            for (const ImportBatch::LeftBehindEntry& entry : batch.leftBehindEntries)
                std::fprintf(stderr, "%s: %s\n", kProgram, batch.leftBehindText(entry).c_str());
        if (refused) {
            const std::string bad = std::to_string(batch.badEntries);
            const std::string said =
                skipInvalid ? textf("ошибочных записей: %s; в книжку %s ничего не записано", {bad, book})
                            : textf("ошибочных записей: %s; в книжку %s ничего не записано (--skip-invalid "
                                    "записал бы верные)",
                                    {bad, book});
            std::fprintf(stderr, "%s: %s\n", kProgram, said.c_str());
            return kExitBadInput;
        }
        // Once the append commits, interruptions wait to the exit and die with the
        // process, so that what is said of the import stays true.
        appendRecords(batch.records, book.c_str());
        printSummary(batch, book);
        std::exit(finishOutput(kProgram, kExitDone, textf("записи в книжку %s сохранены", {book})));
    } catch (const std::bad_alloc&) {
        // Past the reading of the files: the duplicate check or the append.
        std::fprintf(stderr, "%s: %s\n", kProgram,
                     textf("недостаточно памяти для импорта; книжка %s не изменена", {book}).c_str());
        return kExitBadInput;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitBadInput;
    }
}
