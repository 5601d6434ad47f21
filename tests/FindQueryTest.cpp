#include "Bytes.h"
#include "Charsets.h"
#include "TempDir.h"
#include "notebook/FindQuery.h"
#include "notebook/Listing.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

std::string cp1251(const std::string& utf8)
{
    return inCharset("CP1251", utf8);
}

// The book of these tests, in file order: names and phones written as people write them.
struct Entry {
    const char* fio;
    const char* tel;
};
const Entry kEntries[] = {
    {"Петров Иван Сергеевич", "8(912)345-67-89"},    // 0
    {"Ivanov Pyotr", "+7 912 000-1122"},             // 1
    {"Щукин Олег", "89161234567"},                   // 2
    {"Ёлкина Мария", "123-45-67"},                   // 3
    {"иванова анна", "79031112233"},                 // 4
    {"Жуков  Фёдор", "913 555 44 33"},               // 5 two blanks, a phone without prefix
    {"Ильич Пётр", "доб. 245"},                      // 6
    {"", ""},                                        // 7
};

std::string bookBytes()
{
    std::string book;
    for (const Entry& e : kEntries) book += recordBytes(cp1251(e.fio), cp1251(e.tel), 30);
    return book;
}

// The places of the entries found, through the book read as the command reads it, and
// through matches() record by record, which must agree.
std::vector<int> found(const std::string& text)
{
    const FindQuery query(text);
    std::vector<int> places, one;
    findContacts(query, kBookFileName, [&](const NoteRecord&, uint64_t place) { places.push_back(int(place)); });
    const std::string book = bookBytes();
    for (size_t i = 0; i * kRecordSize < book.size(); ++i) {
        NoteRecord record;
        std::memcpy(&record, book.data() + i * kRecordSize, kRecordSize);
        if (query.matches(record)) one.push_back(int(i));
    }
    EXPECT_EQ(places, one) << "the batch search and the record's own check disagree";
    return places;
}

class FindQueryBook : public InTempDir {
protected:
    void SetUp() override
    {
        InTempDir::SetUp();
        writeFile(kBookFileName, bookBytes());
    }
};

TEST_F(FindQueryBook, EachRuleAndItsNearMisses)
{
    const struct {
        const char* what;
        const char* text;
        std::vector<int> places;
    } cases[] = {
        {"nothing typed finds every entry", "", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"blanks alone find every entry", "  \t ", {0, 1, 2, 3, 4, 5, 6, 7}},
        {"a part of a surname", "етро", {0}},
        {"lower case finds capitals", "петров", {0}},
        {"capitals find lower case", "ИВАНОВА", {4}},
        {"Latin capitals, and their Russian reading", "IVANOV", {1, 4}},
        {"ё typed finds е", "сёргеевич", {0}},
        {"е typed finds ё", "елкина", {3}},
        {"ё in the name, е in the word", "федор", {5}},
        {"words in any order, each in the name", "иван пет", {0}},
        {"a word missing from the name", "иван сидор", {}},
        {"two blanks in a name", "жуков федор", {5}},
        {"a word does not span a blank", "вфедор", {}},
        {"a word of the name and a word of the phone", "петров 345", {0}},
        {"a word in the name and a number elsewhere", "петров 000", {}},
        {"a number anywhere among the digits", "5678", {0}},
        {"the last digits", "6789", {0}},
        {"punctuation in the word is not compared", "45-67-8", {0}},
        {"punctuation in the phone is not compared", "9123456789", {0}},
        {"digits that are there but not in a row", "3467", {}},
        {"a number in blank-separated groups is one", "912 345 67", {0}},
        {"+7 finds 8", "+7 912 345-67-89", {0}},
        {"8 finds +7", "8 912 000 11 22", {1}},
        {"11 digits with 7 find 8", "79161234567", {2}},
        {"11 digits with 8 find 7", "89031112233", {4}},
        {"the whole number finds one written without a prefix", "+7 (913) 555-44-33", {5}},
        {"the start with the other prefix", "8912", {0, 1}},
        {"the start with +7", "+7916", {2}},
        {"the other prefix only at the start", "8345", {}},
        {"a wrong number with the other prefix", "+7 912 345-67-88", {}},
        {"a prefix that is not Russian", "+1 912 345-67-89", {}},
        {"a word in the phone's text", "доб", {6}},
        {"the Latin layout for Russian letters", "gtnhjd", {0}},
        {"the Latin layout with Shift", "GTNHJD", {0}},
        {"the key of ж on the Latin layout", ":erjd", {5}},
        {"the Russian layout for Latin letters", "шмфтщм", {1}},
        {"a layout miss", "gtnhjf", {}},
        {"Latin letters find a Russian name", "petrov", {0}},
        {"a Latin digraph", "shchukin", {2}},
        {"a part in Latin", "shchuk", {2}},
        {"Latin letters with the soft sign left out", "ilich", {}},
        {"a Russian word finds a Latin name", "иванов", {1, 4}},
        {"ё is е, in Latin too (BGN writes ë)", "пётр", {0, 6}},
        {"transliteration is not a loose match", "schukin", {}},
        {"a word found nowhere", "сидоров", {}},
        {"a character the code page lacks", "петров😀", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(found(c.text), c.places);
    }
}

TEST_F(FindQueryBook, SoftSignKeptOrLeftOutInLatinNames)
{
    // A Latin name spelt with or without the soft sign's mark: Ильич finds both.
    writeFile(kBookFileName, recordBytes("Il'ich", "", 1) + recordBytes("Ilich", "", 2));
    std::vector<int> places;
    findContacts(FindQuery("ильич"), kBookFileName, [&](const NoteRecord&, uint64_t place) { places.push_back(int(place)); });
    EXPECT_EQ(places, (std::vector<int>{0, 1}));
}

TEST(FindQuery, FieldsEndAtTheirTerminator)
{
    // Bytes after a field's zero byte, as a file made elsewhere may have, are no part of it;
    // a field that fills its room without a terminator is whole.
    std::string bytes = recordBytes("Li", "12", 1);
    std::memcpy(bytes.data() + 3, "Petrov", 6);
    std::memcpy(bytes.data() + 63, "345", 3);
    NoteRecord hidden;
    std::memcpy(&hidden, bytes.data(), kRecordSize);
    EXPECT_FALSE(FindQuery("petrov").matches(hidden));
    EXPECT_FALSE(FindQuery("345").matches(hidden));

    NoteRecord full;
    std::memset(full.fio, 'a', sizeof full.fio);
    std::memcpy(full.fio + 54, "Petrov", 6);
    std::memcpy(full.tel, "0123456789012345", 16);
    full.vozr = 5;
    EXPECT_TRUE(FindQuery("petrov 2345").matches(full));
}

TEST(FindQuery, FoundPartsAreThoseOfTheShownLine)
{
    NoteRecord record;
    const std::string bytes = recordBytes(cp1251("Петров Иван"), "8(912)345-67-89", 30);
    std::memcpy(&record, bytes.data(), kRecordSize);
    // The line: "Петров Иван" (11), "\tТел: " (6), then the phone from character 17.
    const struct {
        const char* what;
        const char* text;
        std::vector<FoundPart> parts;
    } cases[] = {
        {"a part of the name", "иван", {{7, 4}}},
        {"two parts, in the line's order", "иван петр", {{0, 4}, {7, 4}}},
        {"overlapping parts joined", "петров тров", {{0, 6}}},
        {"digits across punctuation", "34567", {{23, 6}}},
        {"the whole number in the other prefix", "+79123456789", {{19, 13}}},
        {"a reading in the other layout", "bdfy", {{7, 4}}},
        {"not found: no parts", "сидор", {}},
        {"nothing typed: no parts", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FindQuery(c.text).foundParts(record), c.parts);
    }
}

TEST(FindQuery, BatchSearchKeepsToRecordBoundaries)
{
    // The batch is searched whole: a word that runs from a name that fills its room into
    // the phone after it, or from one record's age bytes into the next record's name, is
    // in neither.
    std::string first = recordBytes(std::string(58, 'x') + "ro", "vo", 0);
    first.replace(76, 4, "xxro");
    const std::string book = first + recordBytes("v", "", 2);
    std::vector<NoteRecord> records(book.size() / kRecordSize);
    std::memcpy(records.data(), book.data(), book.size());
    const struct {
        const char* text;
        std::vector<uint32_t> places;
    } cases[] = {{"rov", {}}, {"ro", {0}}, {"vo", {0}}, {"v", {0, 1}}, {"xro", {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<uint32_t> found;
        FindQuery(c.text).findIn(records, found);
        EXPECT_EQ(found, c.places);
    }
}

} // namespace
