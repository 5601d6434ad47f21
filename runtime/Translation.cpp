#include "Translation.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <libintl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kDomain = "notebook";
std::string chosen = "ru";

// The language a locale's or LANGUAGE's name names: "en" of "en_GB.UTF-8@euro"; empty for
// "C" and "POSIX".
std::string languageNamed(std::string_view name)
{
    const size_t end = name.find_first_of("_.@");
    name = name.substr(0, end);
    if (name == "C" || name == "POSIX") return {};
    return std::string(name);
}

// The folder of the running program.
std::string programFolder()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string folder(path, static_cast<size_t>(n));
    return folder.substr(0, folder.rfind('/'));
}

// Where the catalogue is: beside the program in the build tree (locale/, or ../locale
// for the tests' programs one folder down), else where the installed program's data is
// (../share/locale from its folder).
std::string catalogueFile(const std::string& folder, const std::string& code)
{
    return folder + "/" + code + "/LC_MESSAGES/" + kDomain + ".mo";
}

// Where the catalogue of the language is: beside the program in the build tree (locale/,
// or ../locale for the tests' programs one folder down), else where the installed
// program's data is (../share/locale from its folder); empty when there is none.
std::string catalogueFolder(const std::string& code)
{
    const std::string folder = programFolder();
    for (const std::string& candidate : {folder + "/locale", folder + "/../locale", folder + "/../share/locale"})
        if (::access(catalogueFile(candidate, code).c_str(), R_OK) == 0) return candidate;
    return {};
}

} // namespace

std::string languageFor(const char* language, const char* lcAll, const char* lcMessages, const char* lang,
                        const std::function<bool(const std::string&)>& hasCatalogue)
{
    auto spoken = [&](std::string_view name) -> std::optional<std::string> {
        const std::string code = languageNamed(name);
        if (code == "ru") return code;
        if (!code.empty() && hasCatalogue(code)) return code;
        return std::nullopt;
    };
    // LANGUAGE lists languages in the order wanted: the first the program has wins.
    if (language && *language) {
        std::string_view list(language);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            if (const auto code = spoken(list.substr(0, colon))) return *code;
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    for (const char* value : {lcAll, lcMessages, lang})
        if (value && *value) return spoken(value).value_or("ru");
    return "ru";
}

void chooseLanguage()
{
    chosen = languageFor(std::getenv("LANGUAGE"), std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                         std::getenv("LANG"), [](const std::string& code) { return !catalogueFolder(code).empty(); });
    if (chosen == "ru") return;
    // gettext reads its catalogue by the messages' locale, and passes over LANGUAGE in
    // the C locale: a desktop whose locale this system lacks still gets its language.
    const char* messages = std::setlocale(LC_MESSAGES, "");
    if (!messages || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
        std::setlocale(LC_MESSAGES, "C.UTF-8");
    ::setenv("LANGUAGE", chosen.c_str(), 1);
    ::bindtextdomain(kDomain, catalogueFolder(chosen).c_str());
    ::bind_textdomain_codeset(kDomain, "UTF-8");
}

const std::string& language()
{
    return chosen;
}

bool inRussian()
{
    return chosen == "ru";
}

const char* translated(const char* russian)
{
    return inRussian() ? russian : ::dgettext(kDomain, russian);
}

std::string textf(const char* russian, std::initializer_list<std::string_view> values)
{
    const std::string_view format = translated(russian);
    std::string out;
    size_t next = 0;  // the value an unnumbered %s takes
    for (size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%' || at + 1 == format.size()) {
            out.push_back(format[at]);
            continue;
        }
        if (format[at + 1] == '%') {
            out.push_back('%');
            ++at;
            continue;
        }
        size_t index = next, end = at + 1;
        size_t number = 0;
        while (end < format.size() && format[end] >= '0' && format[end] <= '9')
            number = number * 10 + static_cast<size_t>(format[end++] - '0');
        if (end > at + 1 && end + 1 < format.size() && format[end] == '$' && format[end + 1] == 's' && number >= 1) {
            index = number - 1;
            end += 2;
        } else if (format[at + 1] == 's') {
            end = at + 2;
            ++next;
        } else {
            out.push_back('%');
            continue;
        }
        if (index < values.size()) out.append(*(values.begin() + index));
        at = end - 1;
    }
    return out;
}
