// notebook-sync: the book kept in step with a folder of cards (a vdir) that vdirsyncer
// keeps in step with a CardDAV server, and so with the user's phones and other devices.

#include "CommandLine.h"
#include "runtime/Interruption.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"
#include "sync/BookSync.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Reads the options, then reconciles the book with a card folder through syncBook: once, or with
// --run once before and once after an outside command. The command's text is split into words
// without a shell and started as a child process, whose exit status decides whether the second
// round takes place. SyncOptions carries the flags into the rounds, and each round's SyncReport
// comes back to be printed and to settle the exit status. Exceptions from a round or from the
// command end in one handler in main, which prints them and returns a failure status.
constexpr char kProgram[] = "notebook-sync";

// How long the command given with --run may take before it is stopped.
constexpr std::chrono::hours kRunTimeout{1};

void printHelp()
{
    // One text, so that a translation may lay the paragraphs and columns out anew.
    std::fputs(_(
        "Использование: notebook-sync [ПАРАМЕТРЫ] ПАПКА\n"
        "Согласует книжку с папкой карточек vCard (по файлу .vcf на контакт), которую\n"
        "vdirsyncer согласует с сервером CardDAV (Nextcloud, Radicale, почтовые службы),\n"
        "а через него — с телефонами и другими устройствами. Папка создаётся, если её нет.\n"
        "\n"
        "  • Записи книжки, у которых ещё нет карточки, получают её: ПАПКА/UID.vcf;\n"
        "    запись, исправленная в книжке, переписывает свою карточку, удалённая —\n"
        "    удаляет её.\n"
        "  • Карточки, сделанные на других устройствах, дописываются в книжку по правилам\n"
        "    notebook-import; изменённая там карточка исправляет свою запись, удалённая —\n"
        "    удаляет её; каждое такое изменение называется (запись до и после).\n"
        "    Карточка, которую нельзя записать, называется с причиной и пробуется снова,\n"
        "    только когда изменится.\n"
        "  • Карточка исправленной записи меняется только там, где её изменила книжка:\n"
        "    ФИО (FN, N), телефон, взятый в книжку, возраст; другие номера, почта,\n"
        "    адреса, фотография, заметки и прочее остаются как были.\n"
        "  • Запись, изменённая и в книжке, и на другом устройстве, согласуется по полям:\n"
        "    поле, изменённое только там, переносится в книжку; если одно поле изменено\n"
        "    с обеих сторон, остаётся значение книжки, и об этом сообщается с обоими\n"
        "    значениями. Удалённая в книжке запись удаляет карточку, даже изменённую\n"
        "    на другом устройстве (её последняя версия называется).\n"
        "  • Если за раз пришлось бы удалить больше 10 контактов и больше десятой части\n"
        "    книжки, ничего не удаляется и не записывается (так бывает, когда сервер\n"
        "    потерял данные), пока не указан --allow-mass-delete.\n"
        "Что известно о паре книжка—папка, хранится в скрытом файле ПАПКА/.notebook-sync.\n"
        "\n"
        "  -b, --book ФАЙЛ      файл книжки (по умолчанию NoteBook.dat в текущей папке)\n"
        "  -r, --run КОМАНДА    выполнить КОМАНДУ (например «vdirsyncer sync contacts»),\n"
        "                       чтобы получить изменения с других устройств, согласовать\n"
        "                       и, если карточки изменились, выполнить КОМАНДУ снова;\n"
        "                       КОМАНДА делится на слова по пробелам без оболочки:\n"
        "                       кавычки и \\ понимаются, а $, *, |, ; и прочее —\n"
        "                       обычные буквы; прерванный notebook-sync сначала\n"
        "                       останавливает КОМАНДУ и всё, что она запустила\n"
        "  -R, --reset          сопоставить книжку и папку заново по содержимому (ФИО,\n"
        "                       телефон, возраст), добавив только то, что есть лишь с\n"
        "                       одной стороны; нужно, если книжку заменили другим файлом\n"
        "                       или файл состояния испорчен (он сохраняется рядом)\n"
        "  -m, --merge КАРТОЧКА_ПАПКИ КАРТОЧКА_СЕРВЕРА\n"
        "                       для conflict_resolution в vdirsyncer (см. пример):\n"
        "                       карточка, изменённая и в папке, и на сервере, берётся\n"
        "                       с сервера целиком, а ФИО, телефон и возраст — из книжки;\n"
        "                       каждое такое различие называется; результат пишется\n"
        "                       в оба файла\n"
        "  -D, --allow-mass-delete\n"
        "                       удалить, сколько бы контактов ни было удалено с другой\n"
        "                       стороны\n"
        "  -h, --help           эта справка\n"
        "  -V, --version        версия программы\n"
        "\n"
        "Коды завершения: 0 — согласовано; 1 — ошибка (книжка и папка остались\n"
        "согласованными), отвергнутые карточки или КОМАНДА завершилась неудачей\n"
        "(если в первый раз, книжка не согласовывалась);\n"
        "2 — неверная командная строка; 128 + номер сигнала — прервано.\n"
        "\n"
        "Пример:\n"
        "  notebook-sync --book ~/NoteBook.dat --run \"vdirsyncer sync contacts\" \\\n"
        "      ~/.local/share/notebook/contacts\n"
        "а в паре vdirsyncer, где a — папка книжки:\n"
        "  conflict_resolution = [\"command\", \"notebook-sync\", \"--merge\"]\n"), stdout);
}

// The command's words: split at blanks, where quotes ('…', "…") and a backslash keep
// blanks in a word. Nothing else is special: no variables, patterns, pipes or ";", which
// are letters like any other, so the text runs the one program it names and no more.
std::vector<std::string> wordsOf(const std::string& command)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < command.size(); ++i) {
        const char ch = command[i];
        if (quote) {
            if (ch == quote)
                quote = 0;
            else if (ch == '\\' && quote == '"' && i + 1 < command.size() &&
                     (command[i + 1] == '"' || command[i + 1] == '\\'))
                word += command[++i];
            else
                word += ch;
        } else if (ch == ' ' || ch == '\t' || ch == '\n') {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            inWord = true;
            if (ch == '\'' || ch == '"')
                quote = ch;
            else if (ch == '\\' && i + 1 < command.size())
                word += command[++i];
            else
                word += ch;
        }
    }
    if (quote) throw EInOutError(textf("в команде «%s» не закрыта кавычка", {command}));
    if (inWord) words.push_back(std::move(word));
    if (words.empty()) throw EInOutError(_("пустая команда"));
    return words;
}

// A command asked to stop has this long to end before what is left of it is killed;
// a kill is waited for this long.
constexpr int kStopGraceMilliseconds = 5000, kKillWaitMilliseconds = 2000;

// The command running now, for the interruption's handler: its process group (its pid,
// 0 when none runs), what to say when it is stopped or would not stop, made ready in the
// chosen language (a signal handler cannot translate), and whether it has the terminal.
struct RunningCommand {
    pid_t group = 0;
    const char* stopped = "";
    const char* notStopped = "";
    bool hasTerminal = false;
};
RunningCommand running;

void say(const char* text)
{
    sys::writeAll(STDERR_FILENO, text, std::strlen(text));
}

// Stops the command and all it started: SIGTERM to its group (SIGCONT too, as a stopped
// process takes SIGTERM only when it runs), SIGKILL after kStopGraceMilliseconds to what
// is left. Whether the command ended within the bounds, its status in *status.
// Async-signal-safe: the interruption's handler calls it.
bool stopCommand(pid_t group, int* status)
{
    sys::killpg(group, SIGTERM);
    sys::killpg(group, SIGCONT);
    bool ended = sys::waitpidFor(group, status, kStopGraceMilliseconds) == group;
    // A process of the group that outlived the command, or a command that would not end.
    if (sys::killpg(group, 0) == 0) {
        sys::killpg(group, SIGKILL);
        if (!ended) ended = sys::waitpidFor(group, status, kKillWaitMilliseconds) == group;
    }
    return ended;
}

// The interruption's undo while a command runs: the command goes first, so that it does
// not go on alone, changing the folder, after the program has said what it left.
void stopOnInterruption(void*)
{
    const RunningCommand command = running;
    if (command.group == 0) return;
    int status = 0;
    const bool ended = stopCommand(command.group, &status);
    if (command.hasTerminal) sys::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    say(ended ? command.stopped : command.notStopped);
}

// Runs the command, split into words without a shell, in a process group of its own, so
// that an interruption stops all of it. Its exit status.
int runCommand(const std::string& command)
{
    const std::vector<std::string> words = wordsOf(command);
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    std::fflush(stderr);
    // A program in the terminal's foreground gives it to the command while it runs, so
    // that the command may ask the user (vdirsyncer's password prompt) and Ctrl-C reaches
    // it, as it would reach a command run from the shell.
    const bool terminal = sys::tcgetpgrp(STDIN_FILENO) == ::getpgrp();
    const std::string saidStopped = std::string(kProgram) + ": " + textf("команда «%s» остановлена", {command}) + "\n";
    const std::string saidNotStopped =
        std::string(kProgram) + ": " + textf("команда «%s» не закончилась и после SIGKILL", {command}) + "\n";
    pid_t child = 0;
    {
        // No interruption between the start and the undo that stops it.
        InterruptionHold hold;
        child = sys::fork();
        if (child < 0) throw EInOutError(textf("не удалось запустить команду: %s", {std::strerror(errno)}));
        if (child == 0) {
            releaseInterruptionsInChild();
            sys::setpgid(0, 0);
            if (terminal) sys::tcsetpgrp(STDIN_FILENO, ::getpid());
            sys::execvp(argv[0], argv.data());
            const std::string why = std::strerror(errno);
            std::fprintf(stderr, "%s: %s\n", kProgram, textf("не удалось запустить «%s»: %s", {argv[0], why}).c_str());
            ::_exit(127);
        }
        // Both sides set the group, so that it is set whichever runs first; the parent's
        // fails harmlessly once the child has run the command.
        sys::setpgid(child, child);
        if (terminal) sys::tcsetpgrp(STDIN_FILENO, child);
        running = {child, saidStopped.c_str(), saidNotStopped.c_str(), terminal};
        armInterruptionUndo(stopOnInterruption, nullptr);
    }
    // Taken even after the book's change is made, which holds them back to the exit: the
    // command must not outlive the program.
    InterruptionsTaken taken;
    int status = 0;
    pid_t done = sys::waitpidFor(child, &status, static_cast<int>(std::chrono::milliseconds(kRunTimeout).count()));
    const int error = errno;
    bool stopped = false;
    if (done == 0) {
        stopped = true;
        done = stopCommand(child, &status) ? child : 0;
    }
    disarmInterruptionUndo();
    running = {};
    if (terminal) sys::tcsetpgrp(STDIN_FILENO, ::getpgrp());
    if (done < 0) throw EInOutError(textf("команда потеряна: %s", {std::strerror(error)}));
    if (stopped)
        throw EInOutError(done == child
                              ? textf("команда «%s» не закончилась за час и остановлена", {command})
                              : textf("команда «%s» не закончилась за час и не остановилась и после SIGKILL", {command}));
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // Ctrl-C or a hang-up in the terminal the command had reached it alone: the program
    // is interrupted as it would have been without the command.
    if (terminal && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGHUP)) sys::kill(::getpid(), WTERMSIG(status));
    throw EInOutError(textf("команда «%s» прервана сигналом %s", {command, std::to_string(WTERMSIG(status))}));
}

void printReport(const SyncReport& report, const std::string& book, const std::string& folder)
{
    for (const std::string& message : report.messages) std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::printf("%s\n", textf("Книжка %s и папка %s согласованы.", {book, folder}).c_str());
    // Each line a whole sentence with its number, as a translation needs it.
    auto line = [](const char* format, uint64_t count) {
        std::printf("%s\n", textf(format, {std::to_string(count)}).c_str());
    };
    line(N_("Отправлено в папку карточек: %s"), report.sentOut);
    line(N_("Принято в книжку карточек: %s"), report.takenIn);
    if (report.cardsRewritten) line(N_("Изменено карточек (записи исправлены в книжке): %s"), report.cardsRewritten);
    if (report.cardsDeleted) line(N_("Удалено карточек (записи удалены в книжке): %s"), report.cardsDeleted);
    if (report.changedElsewhere)
        line(N_("Исправлено записей (карточки изменены на других устройствах): %s"), report.changedElsewhere);
    if (report.deletedElsewhere)
        line(N_("Удалено записей (карточки удалены на других устройствах): %s"), report.deletedElsewhere);
    if (report.merged) line(N_("Согласовано по полям (изменены с обеих сторон, см. сообщения): %s"), report.merged);
    if (report.conflicts) line(N_("Изменено с обеих сторон (оставлена книжка, см. сообщения): %s"), report.conflicts);
    if (report.refused) line(N_("Отвергнуто карточек (см. сообщения): %s"), report.refused);
    if (const std::string counts = leftBehindCountsText(report.leftBehind); !counts.empty())
        std::printf("%s\n",
                    textf("Не перенесено в книжку: %s; всё это остаётся в карточках на других устройствах", {counts})
                        .c_str());
}

} // namespace

int main(int argc, char** argv)
{
    prepareProcess();
    static const option options[] = {
        {"book", required_argument, nullptr, 'b'}, {"run", required_argument, nullptr, 'r'},
        {"reset", no_argument, nullptr, 'R'},      {"allow-mass-delete", no_argument, nullptr, 'D'},
        {"merge", no_argument, nullptr, 'm'},
        {"help", no_argument, nullptr, 'h'},       {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    std::string book = kBookFileName, command;
    SyncOptions sync;
    bool run = false, merge = false;
    opterr = 0;
    for (int c; (c = getopt_long(argc, argv, ":b:r:RDmhV", options, nullptr)) != -1;) {
        switch (c) {
        case 'b': book = optarg; break;
        case 'r':
            run = true;
            command = optarg;
            break;
        case 'R': sync.reset = true; break;
        case 'D': sync.allowMassDelete = true; break;
        case 'm': merge = true; break;
        case 'h': printHelp(); return finishOutput(kProgram, kExitDone);
        case 'V': printVersion(kProgram); return finishOutput(kProgram, kExitDone);
        default: usageError(kProgram, optionError(c, options, argv));
        }
    }
    if (merge) {
        if (run || sync.reset || sync.allowMassDelete)
            usageError(kProgram, _("--merge не сочетается с --run, --reset и --allow-mass-delete"));
        if (argc - optind != 2) usageError(kProgram, _("--merge ждёт две карточки: папки книжки и сервера"));
        try {
            for (const std::string& message : mergeCardConflict(argv[optind], argv[optind + 1]))
                std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
            return kExitBadInput;
        }
        return finishOutput(kProgram, kExitDone);
    }
    if (optind == argc) usageError(kProgram, _("не указана папка карточек"));
    if (argc - optind > 1) usageError(kProgram, textf("лишний аргумент «%s»", {argv[optind + 1]}));
    if (book.empty()) usageError(kProgram, _("пустое имя файла книжки"));
    if (run) {
        try {
            wordsOf(command);
        } catch (const EInOutError& e) {
            usageError(kProgram, e.Message + " (--run)");
        }
    }
    const std::string folder = argv[optind];

    // Every step leaves the book and the folder consistent with the state, or is finished
    // or dropped by the next run.
    catchInterruptions(kProgram, _("книжка и папка согласованы до прерванного шага; следующий запуск его доделает"));
    try {
        const auto waiting = [&] {
            std::fprintf(stderr, "%s: %s\n", kProgram,
                         textf("папку %s синхронизирует другой запуск; жду, не дольше 10 минут", {folder}).c_str());
        };
        // The command first brings what changed elsewhere, so that the round sees both
        // sides of every change and merges them; vdirsyncer, run again only when the
        // round changed cards, then has nothing to decide but to send them.
        // Runs the command; false, told with what it means (the whole sentence, with the
        // command and its status for its two %s), when it fails.
        const auto ran = [&](const char* failure) {
            const int status = runCommand(command);
            if (status != 0)
                std::fprintf(stderr, "%s: %s\n", kProgram, textf(failure, {command, std::to_string(status)}).c_str());
            return status == 0;
        };
        if (run && !ran(N_("команда «%s» завершилась с кодом %s; книжка и папка не согласовывались, чтобы не "
                           "согласовать их без изменений с других устройств")))
            return finishOutput(kProgram, kExitBadInput);
        const SyncReport report = syncBook(book, folder, sync, waiting);
        printReport(report, book, folder);
        if (run && report.sentOut + report.cardsRewritten + report.cardsDeleted > 0 &&
            !ran(N_("команда «%s» завершилась с кодом %s; книжка и папка согласованы, карточки уйдут на сервер при "
                    "следующем запуске")))
            return finishOutput(kProgram, kExitBadInput);
        return finishOutput(kProgram, report.refused > 0 ? kExitBadInput : kExitDone);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", kProgram, e.what());
        return kExitBadInput;
    }
}
