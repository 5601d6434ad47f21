#pragma once
// A journal as a writer that was killed left it beside the book, written byte by byte as
// store/BookJournal.cpp lays it out: the book's length before the change, whether the
// change created the book, and at most one run of the bytes it overwrote, with its check
// value.

#include <cstdint>
#include <string>

inline constexpr char kJournal[] = "NoteBook.dat-journal";

// The bytes overwritten at offset; none (empty) for a change that only added.
inline std::string journalBytes(uint64_t length, uint64_t offset, const std::string& overwritten,
                                bool created = false)
{
    auto number = [](uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); };
    std::string bytes =
        std::string("NBJOURN1") + number(length) + number(created) + number(overwritten.empty() ? 0 : 1);
    if (!overwritten.empty()) bytes += number(offset) + number(overwritten.size()) + overwritten;
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) hash = (hash ^ c) * 0x100000001b3ull;
    return bytes + number(hash);
}
