// The sync of a book with a folder of cards, in this process and in children killed, or
// whose machine stops, at each call to the system: entries and cards added, corrected and
// deleted on either side reach the other; whatever point a sync dies at, the next one
// leaves every contact exactly once in the book and once in the folder, with its latest
// content.

#include "Bytes.h"
#include "CardText.h"
#include "FaultInChild.h"
#include "TempDir.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"
#include "sync/BookSync.h"
#include "sync/CardFolder.h"
#include "sync/SequenceDiff.h"
#include "sync/SyncState.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>
#include <utility>
#include <vector>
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

// How a round is stopped at one of its calls: killed, when the page cache survives and
// writes everything out, or the machine stopped in a crash pattern, when what was not yet
// synced may be lost or torn and names not synced in their folder undone
// (runtime/SystemCalls.h). A chance pattern is drawn anew for each call.
struct Stop {
    const char* what;
    sys::Fault fault;
    uint32_t pattern = 0;
    bool chance = false;
};
const Stop kStops[] = {
    {"killed", sys::Fault::Kill},
    {"the machine stopped, nothing unsynced kept", sys::Fault::Crash, 1},
    {"the machine stopped, blocks kept and lost in turn, the last torn", sys::Fault::Crash, 2},
    {"the machine stopped, blocks lost and kept in turn, every name kept", sys::Fault::Crash, 3},
    {"the machine stopped by chance", sys::Fault::Crash, sys::kFixedCrashPatterns, true},
};

// Runs a round of the sync of NoteBook.dat with "dir" in a child stopped just before its
// system call number `call`; whether the stop came (else the round ended as it should).
bool syncStoppedAtCall(uint64_t call, const Stop& stop)
{
    const uint32_t pattern = stop.chance ? stop.pattern + static_cast<uint32_t>(call) : stop.pattern;
    return !runsPastCall(call, stop.fault, [] { syncBook(kBookFileName, "dir"); }, pattern);
}

// Where the line, numbered from 1, starts in the text.
size_t lineStart(const std::string& text, int line)
{
    size_t at = 0;
    for (int i = 1; i < line; ++i) at = text.find('\n', at) + 1;
    return at;
}

class BookSync : public InTempDir {
protected:
    // The round stopped in each way at each of its calls in turn, until one runs past all
    // of them: setUp lays out the book and the folder before it and returns what check,
    // which looks at what the next rounds make of it, needs to know.
    template <class SetUp, class Check>
    static void stopTheRoundAtEveryCall(int fewestCalls, SetUp setUp, Check check)
    {
        for (const Stop& stop : kStops) {
            SCOPED_TRACE(stop.what);
            int stoppedAt = 0;
            for (uint64_t call = 1;; ++call) {
                SCOPED_TRACE("stopped at call " + std::to_string(call));
                auto laidOut = setUp();
                const bool stopped = syncStoppedAtCall(call, stop);
                ASSERT_FALSE(HasFailure()) << "the stopped round did not end as it should";
                check(laidOut);
                if (!stopped) break;
                stoppedAt = static_cast<int>(call);
                if (HasFailure()) break;
            }
            EXPECT_GT(stoppedAt, fewestCalls) << "the round made fewer calls than it must";
        }
    }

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

    // The book's records, each its 80 bytes.
    static std::vector<std::string> recordsOf(const std::string& book)
    {
        std::vector<std::string> records;
        for (size_t at = 0; at + kRecordSize <= book.size(); at += kRecordSize) records.push_back(book.substr(at, kRecordSize));
        return records;
    }
    static std::string joined(const std::vector<std::string>& records)
    {
        std::string book;
        for (const std::string& record : records) book += record;
        return book;
    }

    // The card whose FN is the name: its file in the folder and its text; empty when none.
    static std::pair<std::string, std::string> cardNamed(const std::string& folder, const std::string& name)
    {
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            const std::string text = readFile(file.path().string());
            if (file.path().extension() == ".vcf" && text.find("\nFN:" + name + "\r\n") != std::string::npos)
                return {file.path().filename().string(), text};
        }
        return {};
    }
    static std::string uidIn(const std::string& card)
    {
        const size_t at = card.find("\nUID:") + 5;
        return card.substr(at, card.find('\r', at) - at);
    }
    // A card as another device writes it.
    static std::string phoneCard(const std::string& uid, const std::string& name, const std::string& phone, int age)
    {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + "\r\nFN:" + name + "\r\nTEL:" + phone +
               "\r\nX-NOTEBOOK-AGE:" + std::to_string(age) + "\r\nEND:VCARD\r\n";
    }
    static bool nothingDone(const SyncReport& r)
    {
        return r.sentOut + r.cardsRewritten + r.cardsDeleted + r.takenIn + r.changedElsewhere + r.deletedElsewhere +
                   r.conflicts + r.refused ==
               0;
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
    const SyncReport first = syncBook(kBookFileName, "dir");
    EXPECT_EQ(first.sentOut, 3u);
    EXPECT_EQ(first.takenIn, 3u);
    EXPECT_EQ(readFile(kBookFileName), bookOf(3) + recordBytes("Maria", "+79123456789", 30) +
                                           recordBytes("Boris", "222", 51) + recordBytes("Vera", "333", 7));
    EXPECT_EQ(cardsOf("dir"), entriesOf(readFile(kBookFileName)));

    const auto before = std::filesystem::last_write_time("dir/p1.vcf");
    const SyncReport second = syncBook(kBookFileName, "dir");
    EXPECT_TRUE(nothingDone(second));
    EXPECT_TRUE(second.messages.empty());
    EXPECT_EQ(std::filesystem::last_write_time("dir/p1.vcf"), before);
}

TEST_F(BookSync, TheFirstRoundPairsWhatBothSidesHoldAlready)
{
    // A book once imported from the phone: Maria and Boris are on both sides.
    writeFile(kBookFileName, recordBytes("Boris", "222", 51) + bookOf(1) + recordBytes("Maria", "+79123456789", 30));
    putPhoneCards();
    const SyncReport first = syncBook(kBookFileName, "dir");
    EXPECT_EQ(first.sentOut, 1u);  // Entry 0
    EXPECT_EQ(first.takenIn, 1u);  // Vera
    const std::map<std::string, int> entries = entriesOf(readFile(kBookFileName));
    EXPECT_EQ(entries.size(), 4u);
    for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
    EXPECT_EQ(cardsOf("dir"), entries);
}

TEST_F(BookSync, ABookThatIsNotThePairedOneStopsTheSyncAndResetPairsAfresh)
{
    writeFile(kBookFileName, bookOf(12));
    syncBook(kBookFileName, "dir");
    const std::string state = readFile("dir/.notebook-sync");
    // Another book in its place: not one entry of the synced one is in it.
    std::string other;
    for (int i = 0; i < 3; ++i) other += recordBytes("Other " + std::to_string(i), "9", i);
    writeFile(kBookFileName, other);
    try {
        syncBook(kBookFileName, "dir");
        ADD_FAILURE() << "the sync went on";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message.find("нет ни одной из 12 записей"), std::string::npos) << e.Message;
        EXPECT_NE(e.Message.find("--reset"), std::string::npos) << e.Message;
    }
    EXPECT_EQ(readFile(kBookFileName), other);
    EXPECT_EQ(readFile("dir/.notebook-sync"), state);
    EXPECT_EQ(cardsOf("dir").size(), 12u);

    // Paired afresh by content: what both sides hold stays once; each side gets the rest.
    const SyncReport reset = syncBook(kBookFileName, "dir", {.reset = true});
    EXPECT_EQ(reset.sentOut, 3u);   // the other book's entries
    EXPECT_EQ(reset.takenIn, 12u);  // the cards of the book that was synced
    EXPECT_EQ(reset.cardsDeleted + reset.deletedElsewhere, 0u);
    EXPECT_EQ(cardsOf("dir"), entriesOf(readFile(kBookFileName)));
    for (const auto& [name, count] : cardsOf("dir")) EXPECT_EQ(count, 1) << name;
}

TEST_F(BookSync, ADamagedStateStopsTheRoundUntilResetPairsAfreshAndKeepsIt)
{
    // The state of a synced book of three entries and a phone's card: a header, the book,
    // the next serial, then one line an entry (SyncState.cpp).
    struct Case {
        const char* what;
        std::string (*damage)(const std::string& state);
        int line;  // the line the message names
    };
    const Case cases[] = {
        {"garbage in line 1", [](const std::string& state) { return "\x89PNG\r\n\x1a\n" + state.substr(12); }, 1},
        {"cut in the middle of an entry", [](const std::string& state) { return state.substr(0, lineStart(state, 5) + 20); }, 5},
        {"cut in the middle of the book's line",
         [](const std::string& state) { return state.substr(0, lineStart(state, 2) + 15); }, 2},
        {"an entry's position not a number",
         [](const std::string& state) { return state.substr(0, lineStart(state, 4)) + "S\tx" + state.substr(lineStart(state, 4) + 3); },
         4},
        {"written over by one line longer than the readers hold",
         [](const std::string&) { return std::string((size_t{16} << 20) + 10, 'z'); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, bookOf(3));
        putPhoneCards();
        std::filesystem::remove("dir/p2.vcf");
        std::filesystem::remove("dir/p3.vcf");
        syncBook(kBookFileName, "dir");
        const std::string damaged = c.damage(readFile("dir/.notebook-sync"));
        writeFile("dir/.notebook-sync", damaged);
        const std::string book = readFile(kBookFileName);
        const auto folder = [] {
            std::map<std::string, std::string> files;
            for (const auto& file : std::filesystem::directory_iterator("dir"))
                if (file.is_regular_file()) files[file.path().filename().string()] = readFile(file.path().string());
            return files;
        };
        const std::map<std::string, std::string> before = folder();

        try {
            syncBook(kBookFileName, "dir");
            ADD_FAILURE() << "the round went on";
        } catch (const EInOutError& e) {
            EXPECT_NE(e.Message.find("испорчен (строка " + std::to_string(c.line) + ")"), std::string::npos) << e.Message;
            EXPECT_NE(e.Message.find("notebook-sync --reset"), std::string::npos) << e.Message;
        }
        EXPECT_EQ(readFile(kBookFileName), book);
        EXPECT_EQ(folder(), before);

        // Paired afresh by content: nothing doubled, the damaged state kept aside.
        const SyncReport reset = syncBook(kBookFileName, "dir", {.reset = true});
        EXPECT_EQ(reset.sentOut + reset.takenIn + reset.cardsDeleted + reset.deletedElsewhere, 0u);
        EXPECT_EQ(readFile(kBookFileName), book);
        std::vector<std::string> aside;
        for (const auto& file : std::filesystem::directory_iterator("dir"))
            if (file.path().filename().string().starts_with(".notebook-sync.damaged-")) aside.push_back(file.path().string());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readFile(aside[0]), damaged);
        ASSERT_EQ(reset.messages.size(), 1u);
        EXPECT_NE(reset.messages[0].find(aside[0]), std::string::npos) << reset.messages[0];
        EXPECT_EQ(cardsOf("dir"), entriesOf(book));

        const SyncReport next = syncBook(kBookFileName, "dir");
        EXPECT_TRUE(nothingDone(next));
        EXPECT_TRUE(next.messages.empty()) << ::testing::PrintToString(next.messages);
    }
}

TEST_F(BookSync, StoppedAtAnyCallTheNextRoundLeavesEveryContactOnceOnEachSide)
{
    const std::string startBook = bookOf(5);
    stopTheRoundAtEveryCall(
        20,
        [&] {
            std::filesystem::remove_all("dir");
            writeFile(kBookFileName, startBook);
            putPhoneCards();
            return 0;
        },
        [&](int) {
            syncBook(kBookFileName, "dir");
            const std::map<std::string, int> entries = entriesOf(readFile(kBookFileName));
            EXPECT_EQ(entries.size(), 8u);
            for (const auto& [name, count] : entries) EXPECT_EQ(count, 1) << name;
            EXPECT_EQ(cardsOf("dir"), entries);
            EXPECT_TRUE(readFile(kBookFileName).starts_with(startBook));
            // And the round after has nothing left to do.
            const SyncReport again = syncBook(kBookFileName, "dir");
            EXPECT_EQ(again.sentOut + again.takenIn, 0u);
        });
}

TEST_F(BookSync, ADeletedEntrysCardNeverBecomesTheCardOfTheEntryCorrectedBesideIt)
{
    // Entry 1 deleted and Entry 2, right after it, corrected: the two removed records and
    // the one added fall in one hunk. Entry 2's card follows it; Entry 1's goes, and is
    // not rewritten into Entry 2 (on a phone that would be Entry 1 renamed).
    writeFile(kBookFileName, bookOf(5));
    syncBook(kBookFileName, "dir");
    const auto [file1, card1] = cardNamed("dir", "Entry 1");
    const auto [file2, card2] = cardNamed("dir", "Entry 2");
    ASSERT_FALSE(file1.empty());
    ASSERT_FALSE(file2.empty());
    std::vector<std::string> book = recordsOf(bookOf(5));
    book[2] = recordBytes("Entry 2", "2222", 22);
    book.erase(book.begin() + 1);
    writeFile(kBookFileName, joined(book));
    const SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.cardsRewritten, 1u);
    EXPECT_EQ(round.cardsDeleted, 1u);
    EXPECT_EQ(cardsOf("dir"), entriesOf(joined(book)));
    EXPECT_FALSE(std::filesystem::exists("dir/" + file1));
    const auto [fixedFile, fixedCard] = cardNamed("dir", "Entry 2");
    EXPECT_EQ(fixedFile, file2);
    EXPECT_EQ(uidIn(fixedCard), uidIn(card2));
    EXPECT_NE(fixedCard.find("TEL:2222"), std::string::npos) << fixedCard;
}

TEST_F(BookSync, EntriesCorrectedDeletedAndAddedInTheBookReachTheFolder)
{
    writeFile(kBookFileName, bookOf(5));
    syncBook(kBookFileName, "dir");
    const auto [file1, card1] = cardNamed("dir", "Entry 1");
    const auto [file3, card3] = cardNamed("dir", "Entry 3");
    ASSERT_FALSE(file1.empty());
    ASSERT_FALSE(file3.empty());

    std::vector<std::string> book = recordsOf(bookOf(5));
    book[1] = recordBytes("Entry 1 fixed", "1011", 21);
    book.erase(book.begin() + 3);
    book.push_back(recordBytes("Newcomer", "777", 33));
    writeFile(kBookFileName, joined(book));
    const SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.cardsRewritten, 1u);
    EXPECT_EQ(round.cardsDeleted, 1u);
    EXPECT_EQ(round.sentOut, 1u);
    EXPECT_EQ(round.takenIn + round.changedElsewhere + round.deletedElsewhere + round.conflicts, 0u);
    EXPECT_EQ(readFile(kBookFileName), joined(book));
    EXPECT_EQ(cardsOf("dir"), entriesOf(joined(book)));

    // The corrected entry keeps its card's file and UID; the deleted entry's card is gone,
    // and its UID is not given to the newcomer.
    const auto [fixedFile, fixedCard] = cardNamed("dir", "Entry 1 fixed");
    EXPECT_EQ(fixedFile, file1);
    EXPECT_EQ(uidIn(fixedCard), uidIn(card1));
    EXPECT_NE(fixedCard.find("TEL:1011"), std::string::npos) << fixedCard;
    EXPECT_FALSE(std::filesystem::exists("dir/" + file3));
    const std::string newUid = uidIn(cardNamed("dir", "Newcomer").second);
    EXPECT_NE(newUid, uidIn(card3));
    EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
}

TEST_F(BookSync, CardsChangedAndDeletedElsewhereCorrectAndDeleteTheirEntries)
{
    writeFile(kBookFileName, bookOf(5));
    syncBook(kBookFileName, "dir");
    const auto [file0, card0] = cardNamed("dir", "Entry 0");
    const auto [file1, card1] = cardNamed("dir", "Entry 1");
    const auto [file2, card2] = cardNamed("dir", "Entry 2");
    const auto [file3, card3] = cardNamed("dir", "Entry 3");
    // Entry 0's card in other words (a server's own property): the same entry.
    std::string reworded = card0;
    reworded.insert(reworded.find("END:VCARD"), "NOTE:from the server\r\n");
    writeFile("dir/" + file0, reworded);
    writeFile("dir/" + file1, phoneCard(uidIn(card1), "Entry 1 phone", "555", 40));
    // A card that cannot be stored: its entry stays as it is.
    writeFile("dir/" + file2, "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uidIn(card2) + "\r\nEND:VCARD\r\n");
    std::filesystem::remove("dir/" + file3);

    const SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.changedElsewhere, 1u);
    EXPECT_EQ(round.deletedElsewhere, 1u);
    EXPECT_EQ(round.refused, 1u);
    EXPECT_EQ(round.sentOut + round.takenIn + round.cardsRewritten + round.cardsDeleted + round.conflicts, 0u);
    // Corrected in place, deleted with the later ones moved up.
    std::vector<std::string> book = recordsOf(bookOf(5));
    book[1] = recordBytes("Entry 1 phone", "555", 40);
    book.erase(book.begin() + 3);
    EXPECT_EQ(readFile(kBookFileName), joined(book));
    // Each change told with the entry before and after.
    auto told = [&](const std::string& file, std::initializer_list<const char*> words) {
        for (const std::string& message : round.messages) {
            if (message.find(file) == std::string::npos) continue;
            bool all = true;
            for (const char* word : words) all = all && message.find(word) != std::string::npos;
            if (all) return true;
        }
        return false;
    };
    EXPECT_TRUE(told(file1, {"«Entry 1»", "«Entry 1 phone»", "стала"})) << ::testing::PrintToString(round.messages);
    EXPECT_TRUE(told(file3, {"«Entry 3»", "удалена из книжки"})) << ::testing::PrintToString(round.messages);
    EXPECT_TRUE(told(file2, {"«Entry 2»", "оставлена прежней"})) << ::testing::PrintToString(round.messages);
    EXPECT_FALSE(told(file0, {})) << ::testing::PrintToString(round.messages);
    // The cards are left as the other device wrote them, and the round after is quiet:
    // the refused card is not told again until it changes.
    EXPECT_EQ(readFile("dir/" + file0), reworded);
    const SyncReport again = syncBook(kBookFileName, "dir");
    EXPECT_TRUE(nothingDone(again));
    EXPECT_TRUE(again.messages.empty()) << ::testing::PrintToString(again.messages);
    EXPECT_EQ(readFile(kBookFileName), joined(book));
}

TEST_F(BookSync, AnEntryChangedOnBothSidesIsWonByTheBook)
{
    enum Change { Edit, Delete };
    struct Case {
        const char* what;
        Change inBook, elsewhere;
        bool conflict;
        const char* cardAfter;  // FN of Entry 2's card after the round; nullptr: no card
        size_t messages;        // one for each field changed on both sides
    };
    const Case cases[] = {
        {"corrected on both sides, in all three fields", Edit, Edit, true, "Entry 2 book", 3},
        {"corrected in the book, deleted elsewhere", Edit, Delete, true, "Entry 2 book", 1},
        {"deleted in the book, corrected elsewhere", Delete, Edit, true, nullptr, 1},
        {"deleted on both sides", Delete, Delete, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, bookOf(4));
        syncBook(kBookFileName, "dir");
        const auto [file, card] = cardNamed("dir", "Entry 2");
        std::vector<std::string> book = recordsOf(bookOf(4));
        if (c.inBook == Edit)
            book[2] = recordBytes("Entry 2 book", "202", 22);
        else
            book.erase(book.begin() + 2);
        writeFile(kBookFileName, joined(book));
        if (c.elsewhere == Edit)
            writeFile("dir/" + file, phoneCard(uidIn(card), "Entry 2 phone", "909", 44));
        else
            std::filesystem::remove("dir/" + file);

        const SyncReport round = syncBook(kBookFileName, "dir");
        EXPECT_EQ(round.conflicts, c.conflict ? 1u : 0u);
        EXPECT_EQ(round.changedElsewhere + round.deletedElsewhere + round.takenIn, 0u);
        EXPECT_EQ(readFile(kBookFileName), joined(book));
        EXPECT_EQ(cardsOf("dir"), entriesOf(joined(book)));
        if (c.cardAfter) {
            EXPECT_EQ(uidIn(readFile("dir/" + file)), uidIn(card));
            EXPECT_NE(readFile("dir/" + file).find(std::string("\nFN:") + c.cardAfter + "\r"), std::string::npos);
        } else {
            EXPECT_FALSE(std::filesystem::exists("dir/" + file));
        }
        // What the other device made of a contact the book deleted is kept whole, aside.
        const std::string kept = "dir/.notebook-sync-deleted/" + file;
        if (c.inBook == Delete && c.elsewhere == Edit) {
            EXPECT_EQ(readFile(kept), phoneCard(uidIn(card), "Entry 2 phone", "909", 44));
            EXPECT_NE(round.messages[0].find(kept), std::string::npos) << round.messages[0];
        } else {
            EXPECT_FALSE(std::filesystem::exists(kept));
        }
        ASSERT_EQ(round.messages.size(), c.messages) << ::testing::PrintToString(round.messages);
        if (c.conflict) {
            EXPECT_NE(round.messages[0].find(file), std::string::npos) << round.messages[0];
            if (c.elsewhere == Edit) {
                EXPECT_NE(round.messages[0].find("«Entry 2 phone»"), std::string::npos) << round.messages[0];
            }
        }
        EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
    }
}

TEST_F(BookSync, AnEntryCorrectedInTheBookAndChangedElsewhereIsMergedFieldByField)
{
    // Entry 2's card as the book wrote it, and as another device changed it: an e-mail and
    // a note of its own added, and the fields it changed.
    const std::string kEmail = "EMAIL;TYPE=home:entry2@example.org\r\nNOTE:с работы\r\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> elsewhere;  // lines changed on the phone
        std::string bookName, bookPhone;                            // corrected in the book ("": not)
        std::string inBook;                                         // Entry 2's record after the round
        std::vector<std::pair<std::string, std::string>> card;     // the phone's card after the round
        uint64_t merged, conflicts;
        std::vector<std::string> told;  // pieces of the messages, in order
        bool earlierVersion = false;     // the state of a version that kept no fields
    };
    const Case cases[] = {
        {"the phone adds an e-mail, the book corrects the name",
         {{"END:VCARD", kEmail + "END:VCARD"}}, "Entry 2 book", "",
         recordBytes("Entry 2 book", "102", 2),
         {{"FN:Entry 2\r\nN:Entry;2;;;", "FN:Entry 2 book\r\nN:Entry;2;book;;"}},
         0, 0, {}},
        {"the phone corrects the name, the book the phone",
         {{"FN:Entry 2\r\nN:Entry;2;;;", "FN:Entry 2 phone\r\nN:Entry;2;phone;;"}, {"END:VCARD", kEmail + "END:VCARD"}},
         "", "909", recordBytes("Entry 2 phone", "909", 2), {{"TEL:102", "TEL:909"}}, 1, 0,
         {"ФИО изменено на другом устройстве («Entry 2 phone») и перенесено в книжку"}},
        {"both correct the phone: the book wins and both numbers are told",
         {{"TEL:102", "TEL;TYPE=CELL:808"}, {"END:VCARD", kEmail + "END:VCARD"}}, "", "909",
         recordBytes("Entry 2", "909", 2), {{"TEL;TYPE=CELL:808", "TEL;TYPE=CELL:909"}}, 0, 1,
         {"запись «Entry 2»: телефон изменён и в книжке («909»), и на другом устройстве («808»); оставлено "
          "значение книжки"}},
        {"both correct the name alike: the card, saying what the book says, stays as it is",
         {{"FN:Entry 2\r\n", "FN:Entry 2 same\r\n"}}, "Entry 2 same", "", recordBytes("Entry 2 same", "102", 2),
         {}, 0, 0, {}},
        {"a state of an earlier version: every field that differs is the book's, told",
         {{"FN:Entry 2\r\nN:Entry;2;;;", "FN:Entry 2 phone\r\nN:Entry;2;phone;;"}, {"END:VCARD", kEmail + "END:VCARD"}},
         "", "909", recordBytes("Entry 2", "909", 2),
         {{"FN:Entry 2 phone\r\nN:Entry;2;phone;;", "FN:Entry 2\r\nN:Entry;2;;;"}, {"TEL:102", "TEL:909"}}, 0, 1,
         {"ФИО изменено и в книжке («Entry 2»), и на другом устройстве («Entry 2 phone»)",
          "телефон изменён и в книжке («909»), и на другом устройстве («102»)"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, bookOf(4));
        syncBook(kBookFileName, "dir");
        if (c.earlierVersion) {
            // Its header, and its entries without the last column.
            std::string state = readFile("dir/.notebook-sync"), old = "notebook-sync 1\n";
            for (size_t at = state.find('\n') + 1; at < state.size();) {
                const size_t end = state.find('\n', at);
                const std::string line = state.substr(at, end - at);
                old += (line.find('\t', 5) != std::string::npos && line.size() > 1 && line[1] == '\t'
                            ? line.substr(0, line.rfind('\t'))
                            : line) +
                       "\n";
                at = end + 1;
            }
            writeFile("dir/.notebook-sync", old);
        }
        const auto [file, card] = cardNamed("dir", "Entry 2");
        const std::string changed = withLines(card, c.elsewhere);
        writeFile("dir/" + file, changed);
        std::vector<std::string> book = recordsOf(bookOf(4));
        book[2] = recordBytes(c.bookName.empty() ? "Entry 2" : c.bookName, c.bookPhone.empty() ? "102" : c.bookPhone, 2);
        writeFile(kBookFileName, joined(book));

        const SyncReport round = syncBook(kBookFileName, "dir");
        book[2] = c.inBook;
        EXPECT_EQ(readFile(kBookFileName), joined(book));
        // Every line the book does not hold is the phone's, byte for byte and in its order.
        EXPECT_EQ(readFile("dir/" + file), withLines(changed, c.card));
        EXPECT_EQ(round.merged, c.merged);
        EXPECT_EQ(round.conflicts, c.conflicts);
        ASSERT_EQ(round.messages.size(), c.told.size()) << ::testing::PrintToString(round.messages);
        for (size_t i = 0; i < c.told.size(); ++i) {
            EXPECT_NE(round.messages[i].find(c.told[i]), std::string::npos) << round.messages[i];
            EXPECT_NE(round.messages[i].find(file), std::string::npos) << round.messages[i];
        }
        EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
    }
}

TEST_F(BookSync, EntriesChangedOnBothSidesAtOnceArePairedByWhatTheyHeldWhenLastSynced)
{
    // No record is found again, and the hunk has one record fewer than entries: each is
    // paired by its name or phone as last synced, not as its card, changed elsewhere since,
    // says (Entry 0's card has another name and its record another phone).
    writeFile(kBookFileName, bookOf(4));
    syncBook(kBookFileName, "dir");
    const auto [file0, card0] = cardNamed("dir", "Entry 0");
    writeFile("dir/" + file0, withLines(card0, {{"FN:Entry 0\r\n", "FN:Phone name\r\n"}}));
    const auto [file1, card1] = cardNamed("dir", "Entry 1");
    writeFile("dir/" + file1, withLines(card1, {{"TEL:101", "TEL:111"}}));
    const auto [file2, card2] = cardNamed("dir", "Entry 2");
    writeFile("dir/" + file2, withLines(card2, {{"TEL:102", "TEL:333"}}));
    const auto [file3, card3] = cardNamed("dir", "Entry 3");
    std::filesystem::remove("dir/" + file3);
    writeFile(kBookFileName, recordBytes("Entry 0", "900", 0) + recordBytes("Entry 1", "222", 1) +
                                 recordBytes("Entry 3 fixed", "103", 3));

    const SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(readFile(kBookFileName), recordBytes("Phone name", "900", 0) + recordBytes("Entry 1", "222", 1) +
                                           recordBytes("Entry 3 fixed", "103", 3));
    EXPECT_EQ(round.merged, 1u);
    EXPECT_EQ(round.conflicts, 3u);  // Entry 1's phone, Entry 2 deleted, Entry 3's card deleted
    EXPECT_EQ(round.sentOut, 0u);
    EXPECT_FALSE(std::filesystem::exists("dir/" + file2));
    EXPECT_EQ(uidIn(readFile("dir/" + file3)), uidIn(card3));
    EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
}

TEST_F(BookSync, WhatTheBookCannotHoldOfCardsTakenInIsCountedAndStaysInTheCards)
{
    const std::string rich = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:rich-1\r\nFN:Петров Пётр\r\n"
                             "TEL;TYPE=CELL:+7 912 000-11-22\r\nTEL;TYPE=HOME:+7 343 222-33-44\r\n"
                             "EMAIL:p@example.org\r\nADR:;;ул. Ленина\\, 1;Екатеринбург;;;\r\n"
                             "NOTE:друг\r\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\r\nEND:VCARD\r\n";
    std::filesystem::create_directory("dir");
    writeFile("dir/rich-1.vcf", rich);
    writeFile(kBookFileName, bookOf(1));
    SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.takenIn, 1u);
    EXPECT_EQ(leftBehindCountsText(round.leftBehind),
              "других телефонов 1, адресов эл. почты 1, почтовых адресов 1, заметок 1, фотографий 1");
    EXPECT_EQ(readFile("dir/rich-1.vcf"), rich);

    // Changed elsewhere: its entry follows, and what it holds beyond is counted again.
    const std::string changed = withLines(rich, {{"FN:Петров Пётр", "FN:Петров Пётр Ильич"}});
    writeFile("dir/rich-1.vcf", changed);
    round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.changedElsewhere, 1u);
    EXPECT_EQ(round.leftBehind[LeftBehindKind::Email], 1u);
    EXPECT_EQ(readFile("dir/rich-1.vcf"), changed);
    EXPECT_FALSE(syncBook(kBookFileName, "dir").leftBehind.any());
}

TEST_F(BookSync, ACardTheImportCannotReadIsNeverRewrittenFromTheBook)
{
    // Elsewhere Entry 1's card got a name longer than the book holds, and an e-mail; the
    // book corrected Entry 1's phone. Written afresh, the card would lose the e-mail.
    writeFile(kBookFileName, bookOf(2));
    syncBook(kBookFileName, "dir");
    const auto [file, card] = cardNamed("dir", "Entry 1");
    const std::string tooLong = withLines(card, {{"FN:Entry 1\r\n", "FN:" + std::string(70, 'x') + "\r\n"},
                                                 {"END:VCARD", "EMAIL:e1@example.org\r\nEND:VCARD"}});
    writeFile("dir/" + file, tooLong);
    const std::string book = recordBytes("Entry 0", "100", 0) + recordBytes("Entry 1", "909", 1);
    writeFile(kBookFileName, book);

    SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.refused, 1u);
    EXPECT_EQ(readFile("dir/" + file), tooLong);
    EXPECT_EQ(readFile(kBookFileName), book);
    ASSERT_FALSE(round.messages.empty());
    EXPECT_NE(round.messages.back().find("оставлена как есть"), std::string::npos) << round.messages.back();

    // Mended elsewhere: the two changes meet, and the e-mail stays.
    const std::string mended = withLines(tooLong, {{"FN:" + std::string(70, 'x'), "FN:Entry 1 phone"}});
    writeFile("dir/" + file, mended);
    round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.refused, 0u);
    EXPECT_EQ(readFile(kBookFileName), recordBytes("Entry 0", "100", 0) + recordBytes("Entry 1 phone", "909", 1));
    EXPECT_EQ(readFile("dir/" + file), withLines(mended, {{"TEL:101", "TEL:909"}}));
    EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
}

TEST_F(BookSync, ACardWithALineTooLongToReadIsRefusedAloneAndLeftAsItIs)
{
    // A phone's photo put in one line of about 18 MB: more than the readers hold of a line.
    const auto withPhoto = [](const std::string& card) {
        return withLines(card, {{"END:VCARD", "PHOTO;ENCODING=b;TYPE=JPEG:" + std::string(18'000'000, 'A') +
                                                  "\r\nEND:VCARD"}});
    };
    struct Case {
        const char* what;
        bool paired;          // the card was synced with Entry 1 before it got its photo
        bool correctedInBook;  // and the book corrected Entry 1 since
    };
    const Case cases[] = {
        {"a new card from the phone", false, false},
        {"a synced card that got a photo on the phone", true, false},
        {"a synced card that got a photo, its entry corrected in the book", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, bookOf(2));
        syncBook(kBookFileName, "dir");
        std::string file = "big.vcf";
        if (c.paired) {
            file = cardNamed("dir", "Entry 1").first;
            writeFile("dir/" + file, withPhoto(readFile("dir/" + file)));
        } else {
            writeFile("dir/" + file, withPhoto(phoneCard("phone-big", "Big", "555", 40)));
        }
        if (c.correctedInBook) writeFile(kBookFileName, recordBytes("Entry 0", "100", 0) + recordBytes("Entry 1", "909", 1));
        const std::string big = readFile("dir/" + file);
        std::string book = readFile(kBookFileName);

        // Each round takes in and sends out the others, and tells the big card by name.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string name = "Phone " + std::to_string(round);
            writeFile("dir/new" + std::to_string(round) + ".vcf", phoneCard("new-" + std::to_string(round), name, "7", round));
            const std::string added = recordBytes("Book " + std::to_string(round), "8", round);
            writeFile(kBookFileName, book + added);
            SyncReport report;
            ASSERT_NO_THROW(report = syncBook(kBookFileName, "dir"));
            EXPECT_EQ(report.takenIn, 1u);
            EXPECT_EQ(report.sentOut, 1u);
            EXPECT_EQ(report.cardsDeleted + report.deletedElsewhere, 0u);
            book += added + recordBytes(name, "7", round);
            EXPECT_EQ(readFile(kBookFileName), book);
            EXPECT_EQ(readFile("dir/" + file), big);
            EXPECT_EQ(cardNamed("dir", "Book " + std::to_string(round)).first.empty(), false);
            if (round == 1 || c.correctedInBook) {
                EXPECT_EQ(report.refused, 1u);
                const bool told = std::any_of(report.messages.begin(), report.messages.end(), [&](const std::string& m) {
                    return m.find("dir/" + file) != std::string::npos && m.find("длиннее 16 МиБ") != std::string::npos;
                });
                EXPECT_TRUE(told) << ::testing::PrintToString(report.messages);
            } else {
                EXPECT_EQ(report.refused, 0u);  // told once, until the card changes
            }
        }
    }
}

TEST_F(BookSync, StoppedAtAnyCallOfARoundThatMergesTheNextRoundMergesOnce)
{
    // Entry 1 corrected in the book (its phone) and elsewhere (its name, and an e-mail).
    struct LaidOut {
        std::string file, changed;
        std::vector<std::string> book;
    };
    stopTheRoundAtEveryCall(
        10,
        [&] {
            std::filesystem::remove_all("dir");
            writeFile(kBookFileName, bookOf(3));
            syncBook(kBookFileName, "dir");
            LaidOut laidOut;
            std::string card;
            std::tie(laidOut.file, card) = cardNamed("dir", "Entry 1");
            laidOut.changed = withLines(card, {{"FN:Entry 1\r\n", "FN:Entry 1 phone\r\n"},
                                               {"END:VCARD", "EMAIL:e1@example.org\r\nEND:VCARD"}});
            writeFile("dir/" + laidOut.file, laidOut.changed);
            laidOut.book = recordsOf(bookOf(3));
            laidOut.book[1] = recordBytes("Entry 1", "909", 1);
            writeFile(kBookFileName, joined(laidOut.book));
            return laidOut;
        },
        [&](LaidOut& laidOut) {
            syncBook(kBookFileName, "dir");
            laidOut.book[1] = recordBytes("Entry 1 phone", "909", 1);
            EXPECT_EQ(readFile(kBookFileName), joined(laidOut.book));
            EXPECT_EQ(readFile("dir/" + laidOut.file), withLines(laidOut.changed, {{"TEL:101", "TEL:909"}}));
            EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
        });
}

TEST_F(BookSync, ARoundThatWouldDeleteMuchDeletesNothingUnlessAllowed)
{
    struct Case {
        const char* what;
        int size, cardsDeleted, entriesDeleted;
        bool stopped;
    };
    const Case cases[] = {
        {"11 of 30 cards deleted elsewhere", 30, 11, 0, true},
        {"11 of 30 entries deleted in the book", 30, 0, 11, true},
        {"6 cards and 6 entries of 30", 30, 6, 6, true},
        {"the whole book emptied", 30, 0, 30, true},
        {"every card gone (a server that lost its data)", 30, 30, 0, true},
        {"10 of 30: not more than 10", 30, 10, 0, false},
        {"11 of 200: not more than a tenth", 200, 11, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all("dir");
        writeFile(kBookFileName, bookOf(c.size));
        syncBook(kBookFileName, "dir");
        std::vector<std::string> book = recordsOf(bookOf(c.size));
        book.erase(book.end() - c.entriesDeleted, book.end());
        writeFile(kBookFileName, joined(book));
        for (int i = 0; i < c.cardsDeleted; ++i)
            std::filesystem::remove("dir/" + cardNamed("dir", "Entry " + std::to_string(i)).first);
        const std::map<std::string, int> cards = cardsOf("dir");
        const std::string state = readFile("dir/.notebook-sync");

        std::vector<std::string> after(book.begin() + c.cardsDeleted, book.end());
        if (c.stopped) {
            try {
                syncBook(kBookFileName, "dir");
                ADD_FAILURE() << "the round went on";
            } catch (const EInOutError& e) {
                EXPECT_NE(e.Message.find("удалила бы за раз " + std::to_string(c.cardsDeleted + c.entriesDeleted)),
                          std::string::npos)
                    << e.Message;
                EXPECT_NE(e.Message.find("--allow-mass-delete"), std::string::npos) << e.Message;
            }
            EXPECT_EQ(readFile(kBookFileName), joined(book));
            EXPECT_EQ(cardsOf("dir"), cards);
            EXPECT_EQ(readFile("dir/.notebook-sync"), state);
            const SyncReport allowed = syncBook(kBookFileName, "dir", {.allowMassDelete = true});
            EXPECT_EQ(allowed.deletedElsewhere, static_cast<uint64_t>(c.cardsDeleted));
            EXPECT_EQ(allowed.cardsDeleted, static_cast<uint64_t>(c.entriesDeleted));
        } else {
            const SyncReport round = syncBook(kBookFileName, "dir");
            EXPECT_EQ(round.deletedElsewhere, static_cast<uint64_t>(c.cardsDeleted));
        }
        EXPECT_EQ(readFile(kBookFileName), joined(after));
        EXPECT_EQ(cardsOf("dir"), entriesOf(joined(after)));
    }
}

TEST_F(BookSync, StoppedAtAnyCallOfARoundThatChangesBothSidesTheNextRoundFinishesIt)
{
    // Synced: six entries, each with its card. Then, before the stopped round: in the book
    // Entry 0 corrected, Entry 2 deleted, "Book new" added; elsewhere Entry 4's card
    // corrected, Entry 5's deleted, Maria's card added.
    const std::map<std::string, int> expected = {{"Book new", 1}, {"Entry 0 fixed", 1}, {"Entry 1", 1}, {"Entry 3", 1},
                                                 {"Entry 4 phone", 1}, {"Maria", 1}};
    stopTheRoundAtEveryCall(
        20,
        [&] {
            std::filesystem::remove_all("dir");
            writeFile(kBookFileName, bookOf(6));
            syncBook(kBookFileName, "dir");
            std::vector<std::string> book = recordsOf(bookOf(6));
            book[0] = recordBytes("Entry 0 fixed", "1000", 10);
            book.erase(book.begin() + 2);
            book.push_back(recordBytes("Book new", "42", 42));
            writeFile(kBookFileName, joined(book));
            const auto [file4, card4] = cardNamed("dir", "Entry 4");
            writeFile("dir/" + file4, phoneCard(uidIn(card4), "Entry 4 phone", "444", 44));
            std::filesystem::remove("dir/" + cardNamed("dir", "Entry 5").first);
            writeFile("dir/p1.vcf", kPhoneCards[0].second);
            return 0;
        },
        [&](int) {
            syncBook(kBookFileName, "dir");
            EXPECT_EQ(entriesOf(readFile(kBookFileName)), expected);
            EXPECT_EQ(cardsOf("dir"), expected);
            // Entry 4's correction landed in its place; the kept entries kept their order.
            const std::vector<std::string> now = recordsOf(readFile(kBookFileName));
            ASSERT_GE(now.size(), 4u);
            EXPECT_EQ(now[0], recordBytes("Entry 0 fixed", "1000", 10));
            EXPECT_EQ(now[3], recordBytes("Entry 4 phone", "444", 44));
            const SyncReport again = syncBook(kBookFileName, "dir");
            EXPECT_TRUE(nothingDone(again)) << ::testing::PrintToString(again.messages);
        });
}

TEST_F(BookSync, AStateFromTheVersionThatOnlyToldOfChangesElsewhereIsCarriedOn)
{
    // That version marked a card changed elsewhere 'C' (with the changed card's hash) and
    // a card deleted elsewhere 'G', and left their entries as they were.
    writeFile(kBookFileName, bookOf(3));
    syncBook(kBookFileName, "dir");
    const auto [file1, card1] = cardNamed("dir", "Entry 1");
    const auto [file2, card2] = cardNamed("dir", "Entry 2");
    const std::string changed = phoneCard(uidIn(card1), "Entry 1 phone", "555", 40);
    writeFile("dir/" + file1, changed);
    std::filesystem::remove("dir/" + file2);
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(contentHash(changed)));
    std::string state = readFile("dir/.notebook-sync");
    for (const auto& [uid, kind] : {std::pair{uidIn(card1), 'C'}, std::pair{uidIn(card2), 'G'}}) {
        const size_t line = state.rfind('\n', state.find("\t" + uid + "\t")) + 1;
        state[line] = kind;
        if (kind == 'C') state.replace(state.find('\t', state.find('\t', line + 2) + 1) + 1, 16, hash);
    }
    writeFile("dir/.notebook-sync", state);

    // The change told before is applied now; the entry whose card was deleted stays, and
    // gets no card again.
    const SyncReport round = syncBook(kBookFileName, "dir");
    EXPECT_EQ(round.changedElsewhere, 1u);
    EXPECT_EQ(round.deletedElsewhere + round.sentOut + round.cardsRewritten, 0u);
    EXPECT_EQ(readFile(kBookFileName), recordBytes("Entry 0", "100", 0) + recordBytes("Entry 1 phone", "555", 40) +
                                           recordBytes("Entry 2", "102", 2));
    EXPECT_FALSE(std::filesystem::exists("dir/" + file2));
    EXPECT_TRUE(nothingDone(syncBook(kBookFileName, "dir")));
}

// Sequences compared as diff compares lines: the found elements are a common
// subsequence, as long as the longest one where that is cheap to find.
TEST(SequenceDiff, FindsTheLongestCommonRunInOrder)
{
    auto range = [](uint64_t from, uint64_t to) {
        std::vector<uint64_t> out;
        for (uint64_t i = from; i < to; ++i) out.push_back(i);
        return out;
    };
    std::vector<uint64_t> everyOther = range(0, 20000);
    for (size_t i = 0; i < everyOther.size(); i += 2) everyOther[i] += 1000000;
    struct Case {
        const char* what;
        std::vector<uint64_t> before, after;
        size_t found;
    };
    const Case cases[] = {
        {"the same", range(0, 100), range(0, 100), 100},
        {"added at the end", range(0, 100), range(0, 103), 100},
        {"removed in the middle", range(0, 100), [&] { auto v = range(0, 100); v.erase(v.begin() + 40, v.begin() + 45); return v; }(), 95},
        {"corrected in the middle", range(0, 100), [&] { auto v = range(0, 100); v[50] = 999; return v; }(), 99},
        {"everything new", range(0, 50), range(100, 130), 0},
        {"emptied", range(0, 50), {}, 0},
        {"repeated values", {1, 1, 2, 1, 1}, {1, 2, 1, 1, 1}, 4},
        {"half of 20000 changed: past the walk's bound", range(0, 20000), everyOther, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint64_t> found = matchSequences(c.before, c.after);
        ASSERT_EQ(found.size(), c.before.size());
        size_t count = 0;
        uint64_t last = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i] == kNotFound) continue;
            ASSERT_LT(found[i], c.after.size());
            EXPECT_EQ(c.before[i], c.after[found[i]]) << i;
            if (count > 0) {
                EXPECT_GT(found[i], last) << i;
            }
            last = found[i];
            ++count;
        }
        EXPECT_EQ(count, c.found);
    }
}

} // namespace
