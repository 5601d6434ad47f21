// The import engine as the window, notebook-import and notebook-sync all use it: what a
// file that is no contacts is told as, and how a card's text is decoded.

#include "NotContactsFiles.h"
#include "TempDir.h"
#include "exchange/BookImport.h"

#include <gtest/gtest.h>

namespace {

constexpr CalendarDay kToday{2026, 7, 1};

using BookImport = InTempDir;

TEST_F(BookImport, AFileThatIsNoContactsIsRefusedWholeForWhatItIs)
{
    for (const NotContactsFile& f : notContactsFiles()) {
        SCOPED_TRACE(f.what);
        writeFile(f.fileName, f.bytes);
        ImportBatch batch;
        importFile(f.fileName, kToday, batch);
        EXPECT_TRUE(batch.records.empty());
        EXPECT_EQ(batch.badEntries, 1u);
        ASSERT_EQ(batch.messages.size(), 1u);
        EXPECT_TRUE(batch.messages[0].refusal);
        EXPECT_EQ(batch.messages[0].text,
                  f.fileName + ": файл не похож на контакты (vCard или CSV): " + f.kind);
    }
    for (const auto& [what, bytes] : contactsTextFiles()) {
        SCOPED_TRACE(what);
        writeFile("in.txt", bytes);
        ImportBatch batch;
        importFile("in.txt", kToday, batch);
        EXPECT_EQ(batch.records.size(), 1u);
        EXPECT_EQ(batch.badEntries, 0u);
        EXPECT_TRUE(batch.messages.empty());
    }
}

} // namespace
