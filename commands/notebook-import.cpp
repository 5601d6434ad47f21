// notebook-import: entries from vCard and CSV files appended to the book, all of them or,
// when one is bad, none.

#include "CommandLine.h"
#include "exchange/BookImport.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <cstdio>
#include <getopt.h>
#include <string>

namespace {

constexpr char kProgram[] = "notebook-import";

void printHelp()
{
    std::printf(
        "Использование: notebook-import [ПАРАМЕТРЫ] ФАЙЛ...\n"
        "Дописывает в книжку записи из файлов vCard (2.1, 3.0, 4.0) и CSV в том порядке,\n"
        "в каком они идут в файлах. Формат узнаётся по тексту файла; «-» — стандартный ввод.\n"
        "\n"
        "Каждая запись проверяется до записи в книжку: ФИО до 59 знаков, телефон до 15,\n"
        "только знаки кодировки Windows-1251, без управляющих символов, возраст — целое\n"
        "число. Если хоть одна запись ошибочна, в книжку не записывается ничего, а все\n"
        "ошибки перечисляются (файл, строка, что не так).\n"
        "\n"
        "  -s, --skip-invalid  записать верные записи, а ошибочные только перечислить\n"
        "  -b, --book ФАЙЛ     файл книжки (по умолчанию NoteBook.dat в текущей папке)\n"
        "  -h, --help          эта справка\n"
        "  -V, --version       версия программы\n"
        "\n"
        "vCard: имя из FN (или из N), телефон из первого TEL с пометкой PREF (или из первого\n"
        "TEL), возраст из X-NOTEBOOK-AGE или по дате BDAY; без них возраст 0.\n"
        "CSV: первая строка — заголовок со столбцами ФИО, Телефон, Возраст (или name,\n"
        "phone, age); разделитель — запятая, точка с запятой или табуляция.\n"
        "\n"
        "Коды завершения: 0 — записи сохранены, 1 — ошибочные записи или ошибка чтения\n"
        "или записи файлов (книжка не изменена), 2 — неверная командная строка.\n"
        "\n"
        "Примеры:\n"
        "  notebook-import contacts.vcf\n"
        "  notebook-import --skip-invalid --book ~/NoteBook.dat phone.vcf book.csv\n");
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    static const option options[] = {
        {"skip-invalid", no_argument, nullptr, 's'}, {"book", required_argument, nullptr, 'b'},
        {"help", no_argument, nullptr, 'h'},         {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    bool skipInvalid = false;
    std::string book = kBookFileName;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":sb:hV", options, nullptr)) != -1;) {
        switch (c) {
        case 's': skipInvalid = true; break;
        case 'b': book = optarg; break;
        case 'h': printHelp(); return kExitDone;
        case 'V': printVersion(kProgram); return kExitDone;
        default: usageError(kProgram, optionError(c, optopt, argv[optind - 1]));
        }
    }
    if (optind == argc) usageError(kProgram, "не указан ни один файл для импорта");
    if (book.empty()) usageError(kProgram, "пустое имя файла книжки");

    try {
        ImportBatch batch;
        const CalendarDay today = localToday();
        for (int i = optind; i < argc; ++i) importFile(argv[i], today, batch);
        for (const std::string& problem : batch.problems)
            std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
        if (batch.badEntries > 0 && !skipInvalid) {
            std::fprintf(stderr,
                         "%s: ошибочных записей: %llu; в книжку %s ничего не записано "
                         "(--skip-invalid записал бы верные)\n",
                         kProgram, static_cast<unsigned long long>(batch.badEntries), book.c_str());
            return kExitBadInput;
        }
        appendRecords(batch.records, book.c_str());
        std::printf("В книжку %s записано записей: %zu\n", book.c_str(), batch.records.size());
        if (batch.withoutAge > 0)
            std::printf("Из них без возраста (записан возраст 0): %llu\n",
                        static_cast<unsigned long long>(batch.withoutAge));
        if (batch.badEntries > 0)
            std::printf("Пропущено ошибочных записей: %llu\n",
                        static_cast<unsigned long long>(batch.badEntries));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitBadInput;
    }
    return kExitDone;
}
