// The sync of a book with a folder of cards, in this process and in children killed at
// each call to the system: whatever point a sync dies at, the next one leaves every
// contact exactly once in the book and once in the folder.

#include "Bytes.h"
#include "TempDir.h"
#include "exchange/BookSync.h"
#include "exchange/SyncState.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Three cards as a phone leaves them in the folder: one with a long phone, one with a
// birthday, one without a UID (known by its file name).
const std::pair<const char*, const char*> kPhoneCards[] = {
    {"p1.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Maria\r\nTEL;TYPE=CELL:+7 912 345-67-89\r\n"
               "X-NOTEBOOK-AGE:30\r\nEND:VCARD\r\n"},
    {"p2.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:urn:uuid:0b7e-2\r\nFN:Boris\r\nTEL:222\r\nX-NOTEBOOK-AGE:51\r\nEND:VCARD\r\n"},
    {"p3.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Vera\r\nTEL:333\r\nX-NOTEBOOK-AGE:7\r\nEND:VCARD\r\n"},
};

std::string bookOf(int count)
{
    std::string book;
    for (int i = 0; i < count; ++i) book += recordBytes("Entry " + std::to_string(i), std::to_string(100 + i), i);
    return book;
}

class BookSync : public InTempDir {
protected:
    void putPhoneCards()
    {
        std::filesystem::create_directory("dir");
        for (const auto& [file, text] : kPhoneCards) writeFile(std::string("dir/") + file, text);
    }

    // The names of the entries, each as often as the book holds it.
    static std::map<std::string, int> entriesOf(const std::string& book)
    {
        std::map<std::string, int> names;
        for (size_t at = 0; at + kRecordSize <= book.size(); at += kRecordSize)
            ++names[book.substr(at, 60).c_str()];
        return names;
    }

    // The contacts of the folder's cards by their FN, each as often as a card holds it.
    static std::map<std::string, int> cardsOf(const std::string& folder)
    {
        std::map<std::string, int> names;
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            const std::string name = file.path().filename().string();
            if (name.starts_with('.') || !name.ends_with(".vcf")) continue;
            const std::string text = readFile(file.path().string());
            const size_t fn = text.find("\nFN:") + 4;
            ++names[text.substr(fn, text.find('\r', fn) - fn)];
        }
        return names;
    }
};

TEST_F(BookSync, ARoundSendsOutTakesInAndThenHasNothingToDo)
{
    writeFile(kBookFileName, bookOf(3));
    putPhoneCards();
    const SyncReport first = syncBook(kBookFileName, "dir", false);
    EXPECT_EQ(first.sentOut, 3u);
    EXPECT_EQ(first.takenIn, 3u);
    EXPECT_EQ(readFile(kBookFileName), bookOf(3) + recordBytes("Maria", "+79123456789", 30) +
                                           recordBytes("Boris", "222", 51) + recordBytes("Vera", "333", 7));
    EXPECT_EQ(cardsOf("dir"), entriesOf(readFile(kBookFileName)));

    const auto before = std::filesystem::last_write_time("dir/p1.vcf");
    const SyncReport second = syncBook(kBookFileName, "dir", false);
    EXPECT_EQ(second.sentOut + second.takenIn + second.changedElsewhere + second.deletedElsewhere, 0u);
    EXPECT_TRUE(second.messages.empty());
    EXPECT_EQ(std::filesystem::last_write_time("dir/p1.vcf"), before);
}

TEST_F(BookSync, TheFirstRoundPairsWhatBothSidesHoldAlready)
{
    // A book once imported from the phone: Maria and Boris are on both sides.
    writeFile(kBookFileName, recordBytes("Boris", "222", 51) + bookOf(1) + recordBytes("Maria", "+79123456789", 30));
    putPhoneCards();
    const SyncReport first = syncBook(kBookFileName, "dir", false);
    EXPECT_EQ(first.sentOut, 1u);  // Entry 0
    EXPECT_EQ(first.takenIn, 1u);  // Vera
    const std::map<std::string, int> entries = entriesOf(readFile(kBookFileName));
    EXPECT_EQ(entries.size(), 4u);
    for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(cardsOf("dir"), entries);
}

TEST_F(BookSync, ABookThatIsNotThePairedOneStopsTheSyncAndResetPairsAfresh)
{
    writeFile(kBookFileName, bookOf(3));
    syncBook(kBookFileName, "dir", false);
    const std::string state = readFile("dir/.notebook-sync");
    struct Case {
        const char* what;
        std::string book;
        const char* said;
    };
    const Case cases[] = {
        {"shorter", bookOf(2), "в ней записей 2, а было не меньше 3"},
        {"an entry changed", recordBytes("Other", "1", 1) + bookOf(3).substr(kRecordSize), "запись 1 изменена"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, c.book);
        try {
            syncBook(kBookFileName, "dir", false);
            ADD_FAILURE() << "the sync went on";
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message.find(c.said), std::string::npos) << e.Message;
            EXPECT_NE(e.Message.find("--reset"), std::string::npos) << e.Message;
        }
        EXPECT_EQ(readFile(kBookFileName), c.book);
        EXPECT_EQ(readFile("dir/.notebook-sync"), state);
    }
    // Paired afresh by content: what both sides hold stays once; each side gets the rest.
    const SyncReport reset = syncBook(kBookFileName, "dir", true);
    EXPECT_EQ(reset.sentOut, 1u);  // "Other"
    EXPECT_EQ(reset.takenIn, 1u);  // entry 0, whose card was left
    EXPECT_EQ(cardsOf("dir"), entriesOf(readFile(kBookFileName)));
    for (const auto& [name, count] : cardsOf("dir")) EXPECT_EQ(count, 1) << name;
}

TEST_F(BookSync, KilledAtAnyCallTheNextRoundLeavesEveryContactOnceOnEachSide)
{
    const std::string startBook = bookOf(5);
    int killedAt = 0;
    for (uint64_t call = 1;; ++call) {
        SCOPED_TRACE("killed at call " + std::to_string(call));
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, startBook);
        putPhoneCards();
        const pid_t child = ::fork();
        if (child == 0) {
            sys::injectFault(call, sys::Fault::Kill);
            try {
                syncBook(kBookFileName, "dir", false);
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

        const SyncReport after = syncBook(kBookFileName, "dir", false);
        const std::map<std::string, int> entries = entriesOf(readFile(kBookFileName));
        EXPECT_EQ(entries.size(), 8u);
        for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
        EXPECT_EQ(cardsOf("dir"), entries);
        EXPECT_TRUE(readFile(kBookFileName).starts_with(startBook));
        // And the round after has nothing left to do.
        const SyncReport again = syncBook(kBookFileName, "dir", false);
        EXPECT_EQ(again.sentOut + again.takenIn, 0u);
        if (!killed) break;
        killedAt = static_cast<int>(call);
        if (HasFailure()) break;
    }
    EXPECT_GT(killedAt, 20) << "the round made fewer calls than a sync must";
}

} // namespace
