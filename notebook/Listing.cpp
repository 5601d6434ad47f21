#include "Listing.h"

#include "runtime/Cp1251.h"

#include <charconv>

namespace {

// The line carries the labels in the file's code page.
struct Labels {
    std::string tel = *cp1251::fromUnicode(kTelLabel);
    std::string vozr = *cp1251::fromUnicode(kVozrLabel);
};

const Labels& labels()
{
    static const Labels instance;
    return instance;
}

} // namespace

void appendRecordLine(std::string& out, const NoteRecord& record)
{
    char age[12];
    const auto ageEnd = std::to_chars(std::begin(age), std::end(age), record.vozr).ptr;
    const Labels& label = labels();
    out += fieldText(record.fio);
    out += label.tel;
    out += fieldText(record.tel);
    out += label.vozr;
    out.append(age, ageEnd);
}

std::string formatRecordLine(const NoteRecord& record)
{
    std::string line;
    appendRecordLine(line, record);
    return line;
}
