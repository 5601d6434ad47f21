#pragma once
// A journal as a writer that was killed left it beside the book, written byte by byte as
// store/BookJournal.cpp lays it out: the book's length before the change, whether the
// change created the book, and at most one run of the bytes it overwrote, with its check
// value, of any kind a version of the program has written.

#include <cstdint>
#include <cstring>
#include <string>
#include <xxhash.h>

inline constexpr char kJournal[] = "NoteBook.dat-journal";

// The check values, each with the mark that names it: FNV-1a byte by byte (the first
// version), FNV-1a over little-endian words with the high half folded down (the second),
// XXH3 (written now).
enum class JournalCheck { Bytewise, Wordwise, Xxh3 };

inline uint64_t journalCheck(JournalCheck kind, const std::string& bytes)
{
    constexpr uint64_t start = 0xcbf29ce484222325ull, prime = 0x100000001b3ull;
    uint64_t hash = start;
    switch (kind) {
    case JournalCheck::Bytewise:
        for (unsigned char c : bytes) hash = (hash ^ c) * prime;
        return hash;
    case JournalCheck::Wordwise:
        for (size_t at = 0; at < bytes.size(); at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, bytes.data() + at, std::min<size_t>(8, bytes.size() - at));
            hash = (hash ^ word) * prime;
            hash ^= hash >> 32;
        }
        return hash;
    case JournalCheck::Xxh3: return XXH3_64bits(bytes.data(), bytes.size());
    }
    return 0;
}

// The bytes overwritten at offset; none (empty) for a change that only added.
inline std::string journalBytes(uint64_t length, uint64_t offset, const std::string& overwritten,
                                bool created = false, JournalCheck check = JournalCheck::Bytewise)
{
    auto number = [](uint64_t value) { return std::string(reinterpret_cast<const char*>(&value), 8); };
    const char version = check == JournalCheck::Bytewise ? '1' : check == JournalCheck::Wordwise ? '2' : '3';
    std::string bytes = std::string("NBJOURN") + version + number(length) + number(created) +
                        number(overwritten.empty() ? 0 : 1);
    if (!overwritten.empty()) bytes += number(offset) + number(overwritten.size()) + overwritten;
    return bytes + number(journalCheck(check, bytes));
}
