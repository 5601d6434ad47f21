#pragma once
// The program's help file: UTF-8 text of topics, each opened by a line "[N] Title",
// where N is the topic's context number, and running to the next such line.
// Lines that begin with "#" are comments.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HelpTopic {
    int context = 0;
    std::string title;
    std::string body;
};

// Every topic of the file's text, in the file's order.
std::vector<HelpTopic> parseHelpTopics(std::string_view content);

// The topic of this context number in the file's text.
std::optional<HelpTopic> parseHelpTopic(std::string_view content, int context);

struct HelpResult {
    std::optional<HelpTopic> topic;
    std::string error;  // why there is no topic, in Russian, naming the file
    std::vector<HelpTopic> topics;  // all of the file's, so the reader can move between them
};

// The folders to look in for the help of a language: each folder's subfolder named after
// the language ("en") first, then the folders themselves, which hold the Russian help. So a
// language with its own help file gets it wherever the program finds it, and one without
// falls back to the Russian. Russian ("ru") looks in the folders alone.
std::vector<std::string> helpFoldersFor(const std::string& language, const std::vector<std::string>& folders);

// Looks the file up by its bare name in each folder in turn ("" is the working
// directory), reads the first one found and picks the topic.
HelpResult loadHelpTopic(const std::string& fileName, const std::vector<std::string>& folders,
                         int context);
