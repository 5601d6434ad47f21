// Faults of the system under the book file that no real file can be made to show at will:
// a sync that fails, reads that come back in pieces, a read error in the middle of the book.
// The test binary is linked with the system's fdatasync and read wrapped (--wrap), so these
// functions below stand between the book's code and the system.

#include "Bytes.h"
#include "TempDir.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool failSync = false;
size_t readPiece = 0;        // when not 0, no read returns more than this
int readsBeforeError = -1;   // when not negative, the read after this many fails with EIO

} // namespace

extern "C" {
int __real_fdatasync(int fd);
ssize_t __real_read(int fd, void* buffer, size_t size);

int __wrap_fdatasync(int fd)
{
    if (failSync) {
        errno = EIO;
        return -1;
    }
    return __real_fdatasync(fd);
}

ssize_t __wrap_read(int fd, void* buffer, size_t size)
{
    if (readsBeforeError == 0) {
        errno = EIO;
        return -1;
    }
    if (readsBeforeError > 0) --readsBeforeError;
    return __real_read(fd, buffer, readPiece ? std::min(size, readPiece) : size);
}
}

namespace {

class BookFault : public InTempDir {
protected:
    void TearDown() override
    {
        failSync = false;
        readPiece = 0;
        readsBeforeError = -1;
        InTempDir::TearDown();
    }
};

std::string addingError(const NoteRecord& record)
{
    try {
        appendRecord(record);
    } catch (const EInOutError& e) {
        return e.Message;
    }
    return "";
}

TEST_F(BookFault, AFailedSyncIsReportedAndUndoesTheAddition)
{
    const std::string book = recordBytes("one", "1", 1) + recordBytes("two", "2", 2);
    writeFile(kBookFileName, book);
    failSync = true;
    const std::string expected = std::string("Запись не добавлена в файл NoteBook.dat: ") + std::strerror(EIO);
    EXPECT_EQ(addingError(makeRecord("three", "3", 3)), expected);
    EXPECT_EQ(readFile(kBookFileName), book);

    std::filesystem::remove(kBookFileName);
    EXPECT_EQ(addingError(makeRecord("first", "1", 1)), expected);
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));  // the addition made it, and takes it back
}

TEST_F(BookFault, RecordsStayWholeWhenReadsReturnOddPieces)
{
    std::string book;
    for (int i = 0; i < 3000; ++i) book += recordBytes("r", std::to_string(i), i);
    writeFile(kBookFileName, book + "tail");
    readPiece = 37;
    int next = 0;
    forEachRecord([&](const NoteRecord& r) {
        EXPECT_EQ(r.vozr, next);
        EXPECT_EQ(fieldText(r.tel), std::to_string(next));
        ++next;
    });
    EXPECT_EQ(next, 3000);
}

TEST_F(BookFault, AReadErrorInTheMiddleIsReportedNotTakenForTheEnd)
{
    std::string book;
    for (int i = 0; i < 10000; ++i) book += recordBytes("r", "", i);
    writeFile(kBookFileName, book);
    readsBeforeError = 1;  // the first block arrives, the second fails
    int visited = 0;
    try {
        forEachRecord([&](const NoteRecord&) { ++visited; });
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, std::string("Не удалось прочитать файл NoteBook.dat: ") + std::strerror(EIO));
    }
    EXPECT_EQ(visited, static_cast<int>(BookReader::kBatchRecords));
}

} // namespace
