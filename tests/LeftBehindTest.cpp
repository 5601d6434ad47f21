// What the book cannot hold of the contacts an import takes, as the import's batch keeps
// it for whoever reads it (the command, the window, the sync): the totals by kind always,
// each contact's own only when asked for, and nothing of what is not stored.

#include "Bytes.h"
#include "Charsets.h"
#include "TempDir.h"
#include "exchange/BookImport.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr CalendarDay kToday{2026, 7, 1};

using LeftBehind = InTempDir;

// An iPhone's card rich in what the book does not hold, one with nothing beside its name
// and phone, and one whose name is its only e-mail address, with a second number.
const std::string kCards =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.4//EN\r\n"
    "N:Петров;Пётр;;;\r\n"
    "FN:Петров Пётр\r\n"
    "item1.TEL;type=CELL;type=pref:+7 912 000-11-22\r\n"
    "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
    "TEL;type=HOME:8 495 111-22-33\r\n"
    "EMAIL;type=INTERNET:petrov@example.org\r\n"
    "item2.ADR;type=HOME:;;ул. Ленина\\, 1;Москва;;101000;Россия\r\n"
    "item2.X-ABADR:ru\r\n"
    "BDAY:1985-07-19\r\n"
    "NOTE:Друг семьи\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsL\r\n"
    " DBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
    "X-SOCIALPROFILE;type=telegram:x-apple:petrov\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Орлов Олег\r\nTEL:123\r\nUID:2\r\nEND:VCARD\r\n"
    "BEGIN:VCARD\r\nVERSION:3.0\r\nEMAIL:boss@example.com\r\nTEL;TYPE=WORK:555\r\nTEL;TYPE=FAX:556\r\n"
    "END:VCARD\r\n";

TEST_F(LeftBehind, TheBatchCountsAlwaysAndKeepsEachContactsOwnOnlyWhenAsked)
{
    writeFile("cards.vcf", kCards);
    ImportBatch counted;
    importFile("cards.vcf", kToday, counted);
    ASSERT_EQ(counted.records.size(), 3u);
    EXPECT_TRUE(counted.leftBehindEntries.empty()) << "kept unasked";
    EXPECT_EQ(counted.leftBehindSummary(),
              "Не перенесено в книжку: других телефонов 2, адресов эл. почты 1, почтовых адресов 1, дней рождения "
              "(оставлен только возраст) 1, заметок 1, фотографий 1, прочих свойств 1");

    ImportBatch named;
    named.keepLeftBehind = true;
    importFile("cards.vcf", kToday, named);
    EXPECT_EQ(named.leftBehind.of, counted.leftBehind.of) << "naming changed the counts";
    ASSERT_EQ(named.leftBehindEntries.size(), 2u) << "a contact with nothing left behind has no entry";
    EXPECT_EQ(named.leftBehindEntries[0].record, 0u);
    EXPECT_EQ(named.leftBehindEntries[1].record, 2u);
    EXPECT_EQ(named.leftBehindText(named.leftBehindEntries[0]),
              "cards.vcf:1: «Петров Пётр»: не перенесено в книжку: телефон «8 495 111-22-33», адрес эл. почты "
              "«petrov@example.org», почтовый адрес «ул. Ленина, 1, Москва, 101000, Россия», дата рождения "
              "«1985-07-19», заметка «Друг семьи», фотография, X-SOCIALPROFILE «x-apple:petrov»");
    EXPECT_EQ(named.leftBehindText(named.leftBehindEntries[1]),
              "cards.vcf:24: «boss@example.com»: не перенесено в книжку: телефон «556»");
    // The pieces named are the pieces counted, kind by kind.
    LeftBehindCounts items;
    for (const ImportBatch::LeftBehindEntry& entry : named.leftBehindEntries)
        for (const LeftBehindItem& item : entry.items) ++items[item.kind];
    EXPECT_EQ(items.of, named.leftBehind.of);
}

// A contact the book has already, or one earlier in the files, is not stored: what it
// leaves behind goes out of the counts with it, however many of a kind it had.
TEST_F(LeftBehind, AContactLeftOutAsARepeatTakesItsCountsAwayWithIt)
{
    writeFile(kBookFileName, recordBytes("Dup", "1", 0));
    std::string emails;
    for (int i = 0; i < 300; ++i) emails += "EMAIL:dup" + std::to_string(i) + "@example.org\r\n";
    writeFile("cards.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dup\r\nTEL:1\r\nTEL:2\r\n" + emails + "END:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New\r\nTEL:3\r\nTEL:4\r\nEMAIL:new@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:New\r\nTEL:3\r\nNOTE:the same entry again\r\nEND:VCARD\r\n");
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "counted");
        ImportBatch batch;
        batch.keepLeftBehind = named;
        importFile("cards.vcf", kToday, batch);
        EXPECT_EQ(batch.leftBehindSummary(),
                  "Не перенесено в книжку: других телефонов 2, адресов эл. почты 301, заметок 1");
        leaveOutDuplicates(batch, kBookFileName);
        ASSERT_EQ(batch.records.size(), 1u);
        EXPECT_EQ(batch.duplicates, 2u);
        EXPECT_EQ(batch.leftBehindSummary(), "Не перенесено в книжку: других телефонов 1, адресов эл. почты 1");
        ASSERT_EQ(batch.leftBehindEntries.size(), named ? 1u : 0u);
        if (named) {
            EXPECT_EQ(batch.leftBehindText(batch.leftBehindEntries[0]),
                      "cards.vcf:" + std::to_string(7 + 300) +
                          ": «New»: не перенесено в книжку: телефон «4», адрес эл. почты «new@example.org»");
        }
    }
}

} // namespace
