// notebook-export: the book as vCard or CSV, for phones, mail programs and spreadsheets.

#include "CommandLine.h"
#include "exchange/BookExport.h"
#include "runtime/Interruption.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>

namespace {

// Parses the options into a format, a book and an output name, then hands all three to
// exportBookTo, which does the whole export in one call. An empty output name stands for standard
// output from parsing onwards. Command line mistakes leave through usageError before the book is
// touched, while exceptions from the export end in a message on stderr and kExitBadInput.
// Successful paths go through finishOutput, so a failed flush or close of stdout still changes the
// exit code.
constexpr char kProgram[] = "notebook-export";

void printHelp()
{
    // One text, so that a translation may lay the columns out anew.
    std::fputs(_(
        "Использование: notebook-export [ПАРАМЕТРЫ]\n"
        "Выводит все записи книжки по порядку в формате vCard или CSV.\n"
        "\n"
        "  -f, --format ФОРМАТ  vcard (vCard 3.0, по умолчанию) или csv (таблица\n"
        "                       с заголовком ФИО,Телефон,Возраст)\n"
        "  -b, --book ФАЙЛ      файл книжки (по умолчанию NoteBook.dat в текущей папке)\n"
        "  -o, --output ФАЙЛ    записать в ФАЙЛ, а не на стандартный вывод («-»); файл\n"
        "                       заменяется только целиком, когда всё записано, и\n"
        "                       сохраняет свои права доступа; файл книжки не заменяется\n"
        "  -h, --help           эта справка\n"
        "  -V, --version        версия программы\n"
        "\n"
        "Коды завершения: 0 — готово, 1 — книжки нет, её не прочитать или не записать\n"
        "результат (в том числе на стандартный вывод), 2 — неверная командная строка,\n"
        "128 + номер сигнала — выгрузка прервана (Ctrl-C, SIGTERM, SIGHUP): временного\n"
        "файла не остаётся, прежний файл вывода не изменён.\n"
        "\n"
        "Примеры:\n"
        "  notebook-export --output contacts.vcf\n"
        "  notebook-export --format csv --book ~/NoteBook.dat --output book.csv\n"), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    static const option options[] = {
        {"format", required_argument, nullptr, 'f'}, {"book", required_argument, nullptr, 'b'},
        {"output", required_argument, nullptr, 'o'}, {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
    };
    ExportFormat format = ExportFormat::VCard;
    std::string book = kBookFileName, output;  // no output: the standard output
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":f:b:o:hV", options, nullptr)) != -1;) {
        switch (c) {
        case 'f':
            if (std::strcmp(optarg, "vcard") == 0)
                format = ExportFormat::VCard;
            else if (std::strcmp(optarg, "csv") == 0)
                format = ExportFormat::Csv;
            else
                usageError(kProgram, textf("неизвестный формат «%s»: vcard или csv", {optarg}));
            break;
        case 'b': book = optarg; break;
        case 'o':
            if (*optarg == '\0') usageError(kProgram, _("пустое имя файла вывода"));
            output = std::strcmp(optarg, "-") == 0 ? "" : optarg;
            break;
        case 'h': printHelp(); return finishOutput(kProgram, kExitDone);
        case 'V': printVersion(kProgram); return finishOutput(kProgram, kExitDone);
        default: usageError(kProgram, optionError(c, options, argv));
        }
    }
    if (optind < argc) usageError(kProgram, textf("лишний аргумент «%s»", {argv[optind]}));
    if (book.empty()) usageError(kProgram, _("пустое имя файла книжки"));

    // Until the commit, an interruption removes the temporary file (OutputFile arms
    // that), so a named output is left as it was.
    catchInterruptions(kProgram, output.empty() ? _("вывод не закончен") : _("файл вывода не изменён"));
    try {
        // From the commit on an interruption waits and dies with the process: the output
        // is in place and the command ends as one step.
        exportBookTo(book, format, output);
        std::exit(finishOutput(kProgram, kExitDone));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitBadInput;
    }
}
