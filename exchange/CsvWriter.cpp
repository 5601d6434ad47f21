#include "CsvWriter.h"

#include "ByteSpelling.h"
#include "runtime/SysUtils.h"

namespace csv {
namespace {

const ByteSpelling& quotedText()
{
    static const ByteSpelling spelling([](unsigned char b, std::string plain) -> std::string {
        return b == '"' ? "\"\"" : plain;
    });
    return spelling;
}

// Quoted when it holds the delimiter, a quote or a line break; any other control byte
// of a field made elsewhere too, so that a reader takes it as part of the field.
bool needsQuotes(std::string_view field)
{
    for (char c : field) {
        const auto b = static_cast<unsigned char>(c);
        if (b == ',' || b == '"' || b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

void appendField(std::string& out, std::string_view field)
{
    if (!needsQuotes(field)) {
        ByteSpelling::plain().append(out, field);
        return;
    }
    out += '"';
    quotedText().append(out, field);
    out += '"';
}

} // namespace

void appendHeader(std::string& out)
{
    out += "\xEF\xBB\xBF" "ФИО,Телефон,Возраст\r\n";
}

void appendRow(std::string& out, const NoteRecord& record)
{
    appendField(out, fieldText(record.fio));
    out += ',';
    appendField(out, fieldText(record.tel));
    out += ',';
    out += IntToStr(record.vozr);
    out += "\r\n";
}

} // namespace csv
