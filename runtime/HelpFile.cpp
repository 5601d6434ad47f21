#include "HelpFile.h"

#include "SysUtils.h"
#include "Translation.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A help file is a few pages of text; anything far larger is not ours.
constexpr off_t kMaxHelpSize = 4 << 20;

// The context number of a topic line "[N] Title", with the title.
std::optional<std::pair<int, std::string_view>> topicLine(std::string_view line)
{
    // The shortest header is "[N]" with one digit and no title.
    if (line.size() < 3 || line.front() != '[') return std::nullopt;
    int number = 0;
    const auto [end, ec] = std::from_chars(line.data() + 1, line.data() + line.size(), number);
    // The end is tested before it is dereferenced, since "[12" stops the number at the line's end.
    // For "[12] Title" end points at the bracket, and what follows it is trimmed to "Title".
    if (ec != std::errc() || end == line.data() + line.size() || *end != ']') return std::nullopt;
    return std::pair{number, Trim(line.substr(static_cast<size_t>(end - line.data()) + 1))};
}

std::string_view chompCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

struct FileText {
    std::string text;
    int error = 0;
};

FileText readSmallFile(const std::string& path)
{
    // Non-blocking, so a pipe or device under the help file's name cannot hang the program.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {{}, errno};
    FileText result;
    struct stat st {};
    if (::fstat(fd, &st) != 0) result.error = errno;
    else if (!S_ISREG(st.st_mode)) result.error = EINVAL;
    else if (st.st_size > kMaxHelpSize) result.error = EFBIG;
    // The size is checked again while reading because the file may grow after fstat. An error set
    // in the loop ends it, leaving partial text, so callers look at error first.
    while (result.error == 0) {
        char block[16384];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) result.error = errno;
        if (n <= 0) break;
        result.text.append(block, static_cast<size_t>(n));
        if (result.text.size() > static_cast<size_t>(kMaxHelpSize)) result.error = EFBIG;
    }
    ::close(fd);
    return result;
}

} // namespace

std::vector<HelpTopic> parseHelpTopics(std::string_view content)
{
    std::vector<HelpTopic> topics;
    // Blank lines before a topic's first text or after its last never reach the body. With "a",
    // two blank lines and "b", the run is 2 and the body becomes "a", three line breaks, "b".
    size_t blankRun = 0;  // blank lines held back until more text follows them
    while (!content.empty()) {
        const size_t eol = content.find('\n');
        const std::string_view line = chompCarriageReturn(content.substr(0, eol));
        // The last line may lack a line break; then everything left is consumed, which ends the
        // loop.
        content.remove_prefix(eol == std::string_view::npos ? content.size() : eol + 1);

        // Skipped before the blank test, so a comment between two lines of text leaves no gap.
        if (line.starts_with('#')) continue;
        if (const auto header = topicLine(line)) {
            topics.push_back(HelpTopic{header->first, std::string(header->second), {}});
            blankRun = 0;
            continue;
        }
        // Text ahead of the first header belongs to no topic and is dropped.
        if (topics.empty()) continue;
        std::string& body = topics.back().body;
        if (Trim(line).empty()) {
            if (!body.empty()) ++blankRun;
            continue;
        }
        for (; blankRun > 0; --blankRun) body += '\n';
        if (!body.empty()) body += '\n';
        body += line;
    }
    return topics;
}

std::optional<HelpTopic> parseHelpTopic(std::string_view content, int context)
{
    // The range-for keeps the returned vector alive, so a topic can be moved out of it. Of topics
    // with the same number the first wins.
    for (HelpTopic& topic : parseHelpTopics(content))
        if (topic.context == context) return std::move(topic);
    return std::nullopt;
}

HelpResult loadHelpTopic(const std::string& fileName, const std::vector<std::string>& folders,
                         int context)
{
    for (const std::string& folder : folders) {
        const std::string path = folder.empty() ? fileName : folder + "/" + fileName;
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) continue;
        const FileText file = readSmallFile(path);
        if (file.error != 0)
            return {std::nullopt,
                    textf("Не удалось прочитать файл справки %s (%s): %s", {fileName, path, std::strerror(file.error)}),
                    {}};
        std::vector<HelpTopic> topics = parseHelpTopics(file.text);
        for (const HelpTopic& topic : topics)
            if (topic.context == context) return {topic, {}, std::move(topics)};
        return {std::nullopt,
                textf("В файле справки %s (%s) нет раздела %s", {fileName, path, IntToStr(context)}), {}};
    }
    std::string where;
    for (const std::string& folder : folders) where += "\n  " + (folder.empty() ? std::string(_("рабочая папка")) : folder);
    return {std::nullopt, textf("Файл справки %s не найден. Он ищется в папках:%s", {fileName, where}), {}};
}

std::vector<std::string> helpFoldersFor(const std::string& language, const std::vector<std::string>& folders)
{
    if (language.empty() || language == "ru") return folders;
    std::vector<std::string> inTurn;
    for (const std::string& folder : folders) inTurn.push_back(folder.empty() ? language : folder + "/" + language);
    inTurn.insert(inTurn.end(), folders.begin(), folders.end());
    return inTurn;
}
