#pragma once
// The windows' reading of the whole book (the listing, the searches, the chart, the
// export) and of the files of an import. The window cannot answer while it reads, and a
// large book takes seconds from the disk, so a large book, and a large import, is read
// under the busy cursor.

#include "forms/BusyCursor.h"
#include "forms/WorkAside.h"
#include "store/NoteFile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// From this size on (about 200,000 entries; a disk that takes 7 s for 2 GB takes a
// twentieth of a second for it) the book is read under the busy cursor. A smaller one is
// read in a blink, where the cursor would only flicker.
inline constexpr uint64_t kLargeBook = uint64_t{16} << 20;

// For tests: called as each whole-book read begins, under the cursor it is read with.
inline std::function<void()> onReadingBook;

// Runs read(), a command's reading of the whole book, and returns what it returns. For a
// large book the busy cursor is up until read returns or throws, so an error box that
// follows comes with the ordinary cursor.
template <class Read>
decltype(auto) readingBook(Read&& read)
{
    BusyCursor busy;
    // Only a regular file is read; anything else is refused by the read at once.
    const QFileInfo book(QString::fromLatin1(kBookFileName));
    if (book.isFile() && static_cast<uint64_t>(book.size()) >= kLargeBook) busy.show();
    if (onReadingBook) onReadingBook();
    return read();
}

// From this many bytes of files on an import is read under the busy cursor: 100,000
// entries take more, even as the shortest CSV rows ("Ли,12,3").
inline constexpr uint64_t kLargeImportFiles = uint64_t{1} << 20;
// From this many entries on, their addition to the book goes under the busy cursor.
inline constexpr size_t kLargeImportEntries = 100000;

// For tests: called as the files of an import begin to be read, under the cursor they
// are read with.
inline std::function<void()> onReadingImport;

// Runs read(), the reading of an import's files (and of the book, for duplicates). Large
// files are read aside (forms/WorkAside.h): read must not touch widgets.
template <class Read>
void readingImport(const std::vector<std::string>& files, Read&& read)
{
    BusyCursor busy;
    uint64_t bytes = 0;
    for (const std::string& file : files) {
        const QFileInfo info(QFile::decodeName(file.c_str()));
        if (info.isFile()) bytes += static_cast<uint64_t>(info.size());
    }
    const bool large = bytes >= kLargeImportFiles;
    if (large) busy.show();
    if (onReadingImport) onReadingImport();
    runAsideIf(large, read);
}

// As readingBook, for a command that reads the whole book to write it elsewhere (the
// export): a large book is read aside, so the window repaints meanwhile. read must not
// touch widgets.
template <class Read>
void readingBookAside(Read&& read)
{
    BusyCursor busy;
    const QFileInfo book(QString::fromLatin1(kBookFileName));
    const bool large = book.isFile() && static_cast<uint64_t>(book.size()) >= kLargeBook;
    if (large) busy.show();
    if (onReadingBook) onReadingBook();
    runAsideIf(large, read);
}

// Runs change(onLockWait), a correction or deletion of entries in the book. Deleting an
// early entry of a large book moves up everything after it, so for a large book the busy
// cursor is up at once and the change runs aside; for a small one the cursor shows only
// when the change waits for another program's lock (the onLockWait it is given). change
// must not touch widgets.
template <class Change>
void changingBook(Change&& change)
{
    BusyCursor busy;
    const QFileInfo book(QString::fromLatin1(kBookFileName));
    const bool large = book.isFile() && static_cast<uint64_t>(book.size()) >= kLargeBook;
    if (large) {
        busy.show();
        runAside([&] { change(std::function<void()>()); });
    } else {
        change(std::function<void()>([&busy] { busy.show(); }));
    }
}
