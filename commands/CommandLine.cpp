#include "CommandLine.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void printVersion(const char* program)
{
    std::printf("%s (Записная книжка) %s\n", program, NOTEBOOK_VERSION);
}

void usageError(const char* program, const std::string& message)
{
    std::fprintf(stderr, "%s: %s\nПодробнее: %s --help\n", program, message.c_str(), program);
    std::exit(kExitBadUsage);
}

std::string optionError(int answer, int optopt, const char* argument)
{
    // A long option is named as typed, up to its "="; a short one by its letter, which
    // may stand among others in one word.
    const std::string_view word = argument ? argument : "";
    const std::string option = word.starts_with("--") ? std::string(word.substr(0, word.find('=')))
                                                      : std::string("-") + static_cast<char>(optopt);
    if (answer == ':') return "у параметра «" + option + "» нет значения";
    return "неизвестный параметр «" + option + "»";
}
