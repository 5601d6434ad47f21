#include "CsvWriter.h"

#include "FormulaGuard.h"
#include "text/ByteSpelling.h"

namespace csv {
namespace {

const ByteSpelling& quotedText()
{
    static const ByteSpelling spelling([](unsigned char b, std::string plain) -> std::string {
        return b == '"' ? "\"\"" : plain;
    });
    return spelling;
}

// Bytes that make a field quoted: the delimiter, a quote, a line break; any other
// control byte of a field made elsewhere too, so that a reader takes it as part of the field.
const std::array<bool, 256>& quotedBytes()
{
    static const auto marked = [] {
        std::array<bool, 256> bytes{};
        for (unsigned b = 0; b < 0x20; ++b) bytes[b] = true;
        bytes[0x7F] = bytes[','] = bytes['"'] = true;
        return bytes;
    }();
    return marked;
}

// The field, with an apostrophe in front when a spreadsheet could run it (FormulaGuard.h).
void appendField(TextBuffer& out, std::string_view field, bool apostrophe)
{
    // Most fields need no quotes: spell them as they are, and only when a byte says
    // otherwise take them back and spell them again in quotes.
    const size_t before = out.size();
    if (apostrophe) out += '\'';
    if (!ByteSpelling::plain().appendMarking(out, field, quotedBytes())) return;
    out.shrink(out.size() - before);
    out += '"';
    if (apostrophe) out += '\'';
    quotedText().append(out, field);
    out += '"';
}

} // namespace

void appendHeader(TextBuffer& out)
{
    out += "\xEF\xBB\xBF" "ФИО,Телефон,Возраст\r\n";
}

void appendRow(TextBuffer& out, const NoteRecord& record)
{
    const std::string_view fio = fieldText(record.fio), tel = fieldText(record.tel);
    appendField(out, fio, needsApostrophe(fio));
    out += ',';
    appendField(out, tel, needsApostrophe(tel) && !plainPhone(tel));
    out += ',';
    // The age is an integer ("-5"): nothing a spreadsheet runs, and it stays a number.
    out.appendNumber(record.vozr);
    out += "\r\n";
}

} // namespace csv
