#include "VCardWriter.h"

#include "text/ByteSpelling.h"
#include "text/Utf8.h"

namespace {

// A line is at most 75 octets; a folded one goes on after CRLF and a space.
constexpr size_t kLineOctets = 75;

const ByteSpelling& vcardText()
{
    static const ByteSpelling spelling([](unsigned char b, std::string plain) -> std::string {
        switch (b) {
        case '\\': return "\\\\";
        case ',': return "\\,";
        case ';': return "\\;";
        case '\n': return "\\n";
        }
        // A carriage return or another control byte in a field made elsewhere would
        // break the card's lines.
        if (b < 0x20 || b == 0x7F) return kReplacement;
        return plain;
    });
    return spelling;
}

// The name split at blanks: surname, given name, the rest as the additional names.
void spellNameParts(TextBuffer& out, std::string_view name)
{
    std::string_view parts[3];
    size_t count = 0;
    while (count < 3) {
        const size_t start = name.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        name.remove_prefix(start);
        if (count == 2) {
            parts[count++] = name.substr(0, name.find_last_not_of(' ') + 1);
            break;
        }
        const size_t end = name.find(' ');
        parts[count++] = name.substr(0, end);
        name.remove_prefix(end == std::string_view::npos ? name.size() : end);
    }
    for (size_t i = 0; i < 3; ++i) {
        if (i > 0) out += ';';
        vcardText().append(out, parts[i]);
    }
    out += ";;";  // no prefixes, no suffixes
}

} // namespace

void VCardWriter::appendValue(TextBuffer& out, std::string_view name, std::string_view value, bool fold)
{
    out += name;
    out += ':';
    std::string_view line = value;
    size_t room = kLineOctets - std::min(kLineOctets - 1, name.size() + 1);
    while (fold && line.size() > room) {
        size_t cut = room;
        while (cut > 0 && utf8::continuation(static_cast<unsigned char>(line[cut]))) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        room = kLineOctets - 1;
    }
    out += line;
    out += "\r\n";
}

void VCardWriter::appendText(TextBuffer& out, std::string_view name, std::string_view field, bool fold)
{
    value_.clear();
    vcardText().append(value_, field);
    appendValue(out, name, value_.view(), fold);
}

void VCardWriter::appendNameParts(TextBuffer& out, std::string_view name, std::string_view fio, bool fold)
{
    value_.clear();
    spellNameParts(value_, fio);
    appendValue(out, name, value_.view(), fold);
}

void VCardWriter::append(TextBuffer& out, const NoteRecord& record, std::string_view uid)
{
    const std::string_view fio = fieldText(record.fio), tel = fieldText(record.tel);
    out += "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    appendText(out, "FN", fio);
    appendNameParts(out, "N", fio);
    if (!tel.empty()) appendText(out, "TEL", tel);
    out += "NOTE:";
    out += kAgeNote;
    out.appendNumber(record.vozr);
    out += "\r\nX-NOTEBOOK-AGE:";
    out.appendNumber(record.vozr);
    out += "\r\n";
    if (!uid.empty()) appendText(out, "UID", uid);
    out += "END:VCARD\r\n";
}
