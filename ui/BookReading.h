#pragma once
// The windows' reading of the whole book: the listing, the searches and the chart. The
// window cannot answer while it reads, and a large book takes seconds from the disk, so
// a large book is read under the busy cursor.

#include "forms/BusyCursor.h"
#include "store/NoteFile.h"

#include <QFileInfo>
#include <QString>

#include <cstdint>
#include <functional>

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
