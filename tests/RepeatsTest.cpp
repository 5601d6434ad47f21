// Which entries are repeats of one contact, and how they are grouped and listed.

#include "Bytes.h"
#include "Charsets.h"
#include "TempDir.h"
#include "notebook/Repeats.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

NoteRecord record(const std::string& fioUtf8, const std::string& telUtf8, int32_t age = 30)
{
    const std::string bytes = recordBytes(inCharset("CP1251", fioUtf8), inCharset("CP1251", telUtf8), age);
    NoteRecord r;
    std::memcpy(&r, bytes.data(), sizeof r);
    return r;
}

using Groups = std::vector<std::vector<uint32_t>>;

Groups groupsOf(const std::vector<NoteRecord>& records)
{
    const RepeatGroups groups(records);
    Groups out;
    for (size_t n = 0; n < groups.size(); ++n) {
        const auto group = groups.group(n);
        out.emplace_back(group.begin(), group.end());
    }
    return out;
}

TEST(Repeats, TwoEntriesAreOneContactByTheirNumberOrTheirName)
{
    const struct {
        const char* what;
        const char* fioA;
        const char* telA;
        const char* fioB;
        const char* telB;
        bool repeat;
    } cases[] = {
        // Numbers, the names told apart.
        {"+7 and 8 are one prefix", "А", "+7 912 3456789", "Б", "8(912)345-67-89", true},
        {"8 and 7 without the plus", "А", "89123456789", "Б", "79123456789", true},
        {"a prefix and none", "А", "+79123456789", "Б", "912 345 67 89", true},
        {"dots, slashes and brackets", "А", "8.912.345.67.89", "Б", "(912)345/67/89", true},
        {"a city number written two ways", "А", "(812)555-1234", "Б", "8 812 5551234", true},
        {"another country's first digit is no prefix", "А", "+1 912 345 67 89", "Б", "8 912 345 67 89", false},
        {"a leading zero is a digit", "А", "0123456", "Б", "123456", false},
        {"the tail of a number is not the number", "А", "345-67-89", "Б", "8 912 345-67-89", false},
        {"one digit apart", "А", "8 912 345-67-89", "Б", "8 912 345-67-88", false},
        {"a small town's five digits", "А", "2-34-56", "Б", "23456", true},
        {"four digits are too few", "А", "12-34", "Б", "1234", false},
        {"a service number", "А", "112", "Б", "112", false},
        {"the prefix alone", "А", "+7", "Б", "8", false},
        {"no digits", "А", "доб.", "Б", "доб.", false},
        {"empty phones", "А", "", "Б", "", false},
        // Names, the phones told apart.
        {"case", "Петров Иван", "", "ПЕТРОВ иван", "", true},
        {"ё is е", "Фёдоров Пётр", "", "Федоров Петр", "", true},
        {"Latin case", "Ivanov Petr", "", "IVANOV PETR", "", true},
        {"blanks around and doubled", " Петров  Иван ", "", "Петров Иван", "", true},
        {"blanks left out altogether", "ПетровИван", "", "Петров Иван", "", true},
        {"a no-break space and a tab are blanks", "Петров\xc2\xa0Иван", "", "Петров\tИван", "", true},
        {"another word order", "Иван Петров", "", "Петров Иван", "", false},
        {"another script", "Иванов", "", "Ivanov", "", false},
        {"one letter more", "Петров", "", "Петрова", "", false},
        {"empty names", "", "", "", "", false},
        {"all-blank names", "   ", "", " ", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Groups groups = groupsOf({record(c.fioA, c.telA), record(c.fioB, c.telB)});
        EXPECT_EQ(groups, c.repeat ? (Groups{{0, 1}}) : Groups{});
    }
}

TEST(Repeats, EmptyShortAndMissingFieldsNeverGroupTheBookTogether)
{
    // Entries that share only what makes no repeat: each one stays alone, however many.
    std::vector<NoteRecord> book;
    const char* phones[] = {"", "112", "03", "+7", "8", "доб. 12", "-", "1234"};
    for (int i = 0; i < 200; ++i) {
        book.push_back(record("", phones[i % 8]));
        book.push_back(record(" ", phones[(i + 3) % 8]));
    }
    EXPECT_EQ(groupsOf(book), Groups{});
    // Two real repeats among them are found, and nothing else with them.
    book.push_back(record("", "8 912 345-67-89"));
    book.push_back(record("Петров", "112"));
    book.push_back(record("", "+79123456789"));
    book.push_back(record("петров", ""));
    EXPECT_EQ(groupsOf(book), (Groups{{400, 402}, {401, 403}}));
}

TEST(Repeats, RepeatsOfRepeatsAreOneGroupInBookOrder)
{
    const std::vector<NoteRecord> book = {
        record("Петров Иван", "8 912 345-67-89"),   // 0: A
        record("Сидоров", "555-12-34"),              // 1: P
        record("Иван Петров", "+79123456789"),       // 2: B, A's number
        record("Одинокий", "777-77-77"),             // 3: alone
        record("Сидорова", "5551234"),               // 4: Q, P's number
        record("иван  петров", "8 495 000-00-00"),   // 5: C, B's name
        record("Ivan", "(495)000-00-00"),            // 6: D, C's number
        record("Сидоров", ""),                       // 7: P's name
    };
    // A~B by number, B~C by name, C~D by number: one group, though A and D share
    // nothing. Groups come in the order of their first entries, each whole.
    EXPECT_EQ(groupsOf(book), (Groups{{0, 2, 5, 6}, {1, 4, 7}}));
}

class RepeatsBook : public InTempDir {};

TEST_F(RepeatsBook, TheListingHasEachGroupsLinesWithABlankLineBetweenGroups)
{
    std::string bytes;
    for (const auto& [fio, tel] : std::vector<std::pair<std::string, std::string>>{
             {"Петров", "8 912 345-67-89"}, {"Сидоров", "555-12-34"}, {"Петров Иван", "+79123456789"},
             {"сидоров", ""}, {"Один", "1"}})
        bytes += recordBytes(inCharset("CP1251", fio), inCharset("CP1251", tel), 40);
    // A torn tail is no entry.
    writeFile(kBookFileName, bytes + "Петр");

    ListingText lines;
    listRepeats(lines, kBookFileName);
    EXPECT_EQ(lines.text(), u"Петров\tТел: 8 912 345-67-89\tВозраст: 40\n"
                            u"Петров Иван\tТел: +79123456789\tВозраст: 40\n"
                            u"\n"
                            u"Сидоров\tТел: 555-12-34\tВозраст: 40\n"
                            u"сидоров\tТел: \tВозраст: 40");
    EXPECT_EQ(lines.lines(), 5u);
    // The entries' lines with their places and bytes; the blank line has none.
    std::vector<uint64_t> places;
    for (const ReadRecord& entry : lines.entries()) {
        places.push_back(entry.index);
        EXPECT_EQ(std::memcmp(&entry.record, bytes.data() + entry.index * kRecordSize, kRecordSize), 0);
    }
    EXPECT_EQ(places, (std::vector<uint64_t>{0, 2, 1, 3}));

    // No repeats, no lines; a missing book reads as empty, as for every reader.
    writeFile(kBookFileName, bytes.substr(0, kRecordSize * 2));
    ListingText none;
    listRepeats(none, kBookFileName);
    EXPECT_EQ(none.lines(), 0u);
    std::filesystem::remove(kBookFileName);
    EXPECT_EQ(forEachRepeat(kBookFileName, [](size_t, const NoteRecord&, uint64_t) { FAIL(); }), 0u);
    // A book that cannot be read is told, not taken for one without repeats.
    std::filesystem::create_directory(kBookFileName);
    ListingText unread;
    EXPECT_THROW(listRepeats(unread, kBookFileName), EInOutError);
}

} // namespace
