/*
 * Supplies the sink that writeRecordLine drives, appending each part of the entry to one string.
 */
#include "Listing.h"

#include "runtime/Cp1251.h"

namespace {

// Writes the line in the file's code page.
struct Cp1251Line {
    std::string& out;

    void field(std::string_view bytes) { out += bytes; }
    void label(std::u16string_view text)
    {
        // Converted at first use and kept. The code page has every character of both labels, so
        // neither optional is empty.
        static const std::string tel = *cp1251::fromUnicode(kTelLabel);
        static const std::string vozr = *cp1251::fromUnicode(kVozrLabel);
        out += text == kTelLabel ? tel : vozr;
    }
    void digits(std::string_view text) { out += text; }
};

} // namespace

std::string formatRecordLine(const NoteRecord& record)
{
    std::string line;
    Cp1251Line out{line};
    writeRecordLine(record, out);
    return line;
}
