#include "Listing.h"

#include "runtime/Cp1251.h"
#include "runtime/Translation.h"
#include "text/Utf8.h"

namespace {

// A tab, the word in the chosen language and a blank, as UTF-16, cut to kLongestLabel.
std::u16string labelOf(const char* word)
{
    std::string text = std::string("\t") + _(word) + " ";
    std::u16string label;
    for (size_t at = 0; at < text.size() && label.size() < kLongestLabel;) {
        const char32_t ch = utf8::next(text, at);
        if (ch <= 0xFFFF) label.push_back(static_cast<char16_t>(ch));
    }
    return label;
}

// Writes the line in the file's code page.
struct Cp1251Line {
    std::string& out;

    void field(std::string_view bytes) { out += bytes; }
    // A label the code page lacks a letter of (a language it does not write) is a tab.
    void label(std::u16string_view text) { out += cp1251::fromUnicode(text).value_or("\t"); }
    void digits(std::string_view text) { out += text; }
};

} // namespace

std::u16string_view telLabel()
{
    static const std::u16string label = labelOf(N_("Тел:"));
    return label;
}

std::u16string_view vozrLabel()
{
    static const std::u16string label = labelOf(N_("Возраст:"));
    return label;
}

std::string formatRecordLine(const NoteRecord& record)
{
    std::string line;
    Cp1251Line out{line};
    writeRecordLine(record, out);
    return line;
}
