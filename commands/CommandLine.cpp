#include "CommandLine.h"

#include "runtime/SystemCalls.h"
#include "runtime/Translation.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <getopt.h>
#include <string_view>

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
    chooseLanguage();
    // What the commands print on the standard output through stdio (help, version, the
    // import's summary) is small: held whole until finishOutput writes it, which can then
    // tell why a write failed; a flush in the middle would leave no reason behind.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
}

void printVersion(const char* program)
{
    std::printf("%s\n", textf("%s (Записная книжка) %s", {program, NOTEBOOK_VERSION}).c_str());
}

void usageError(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\n%s\n", program, message.c_str(), textf("Подробнее: %s --help", {program}).c_str());
    std::exit(kExitBadUsage);
}

std::string optionError(int answer, const option* options, char* const* argv)
{
    // getopt_long has consumed the word of a long option it refuses, and the word of a
    // letter that wants a value (the letter is last in it). A letter it does not know may
    // stand inside a word it has not finished, so the word before may be anything, even
    // a value that looks like a long option ("-b --weird -qs"): only optopt names it.
    if (answer == '?') {
        if (optopt == 0) {  // an unknown long option: its word, up to its "="
            const std::string_view word = argv[optind - 1];
            return textf("неизвестный параметр «%s»", {word.substr(0, word.find('='))});
        }
        // A letter that is an option's own never comes back as '?' by itself: then it is
        // a long option, spelled out or shortened, that was given a value with "=".
        for (const option* o = options; o->name; ++o)
            if (o->val == optopt && o->has_arg == no_argument && optopt != ':')
                return textf("у параметра «--%s» не бывает значения", {o->name});
        return textf("неизвестный параметр «%s»", {std::string("-") + static_cast<char>(optopt)});
    }
    const std::string_view word = argv[optind - 1];
    const std::string option = word.starts_with("--") ? std::string(word.substr(0, word.find('=')))
                                                      : std::string("-") + static_cast<char>(optopt);
    return textf("у параметра «%s» нет значения", {option});
}

int finishOutput(const char* program, int code, const std::string& afterwards, int failedCode)
{
    // A write error may stay in stdio's buffer until the flush, and one of the file
    // system's until the close: only both together say the output is written.
    const bool failedBefore = std::ferror(stdout) != 0;
    errno = 0;
    const bool failed = std::fclose(stdout) != 0 || failedBefore;
    if (!failed) return code;
    const int error = errno;
    std::string message = error != 0 ? textf("Не удалось записать стандартный вывод: %s", {std::strerror(error)})
                                      : std::string(_("Не удалось записать стандартный вывод"));
    if (!afterwards.empty()) message += "; " + afterwards;
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
    return failedCode;
}
