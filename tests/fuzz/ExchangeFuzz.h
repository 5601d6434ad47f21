#pragma once
// What the fuzz targets of the exchange share: a working folder of their own, the input
// written there as a file (the readers read files), and the checks of what the import
// hands over: every entry stored as a valid entry of the book, or refused with a reason,
// each told on a line the file has.

#include "exchange/Birthday.h"
#include "exchange/Duplicates.h"
#include "exchange/EntryCheck.h"
#include "exchange/ImportedEntry.h"
#include "runtime/Cp1251.h"
#include "store/NoteRecord.h"
#include "text/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fuzz {

inline void require(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "exchange fuzzer: %s\n", what);
        std::abort();
    }
}

inline char workFolder[] = "/tmp/notebook-exchange-fuzz-XXXXXX";

// Makes a fresh folder the working one, removed with all it holds when the run ends.
inline void enterWorkFolder()
{
    require(::mkdtemp(workFolder) != nullptr && ::chdir(workFolder) == 0, "no working folder");
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(workFolder, ignored);
    });
}

inline void writeFile(const char* name, const uint8_t* data, size_t size)
{
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    require(out.good(), "cannot write the input");
}

// Whether the field holds a valid entry's text: it ends within the field, and what is
// before its end is characters of Windows-1251 that are no control characters (the one
// byte the code page leaves undefined is no character).
template <size_t N>
bool validText(const char (&field)[N])
{
    if (!std::memchr(field, '\0', N)) return false;
    for (const char c : fieldText(field)) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || cp1251::toUnicode(b) == u'\uFFFD') return false;
    }
    return true;
}

inline bool validEntry(const NoteRecord& record)
{
    return validText(record.fio) && validText(record.tel);
}

// The entries a reader hands over, checked one by one as the import checks them, and
// counted. A line any of them names lies in the file: at most lastLine, which the caller
// takes from the bytes (one more than their line ends, so at least the lines there are).
class EntryTally {
public:
    explicit EntryTally(size_t lastLine) : lastLine_(lastLine) {}

    void take(const ImportedEntry& entry)
    {
        require(entry.line >= 1 && entry.line <= lastLine_, "an entry starts on a line the file does not have");
        require(entry.line >= previousLine_, "entries out of file order");
        previousLine_ = entry.line;
        require(entry.nameLine <= lastLine_ && entry.phoneLine <= lastLine_, "a field on a line past the file");
        problems_.clear();
        changes_.clear();
        if (const auto record = checkEntry(entry, problems_, changes_)) {
            require(entry.problems.empty() && problems_.empty(), "stored with a problem");
            // What the import stores is an entry of the book like any other: it goes
            // through an export and back unchanged.
            require(validEntry(*record), "stored a record that is no valid entry");
            const NoteRecord clean = withCleanTails(*record);
            require(std::memcmp(&*record, &clean, sizeof(NoteRecord)) == 0, "stored bytes after a field's end");
            ++stored_;
            return;
        }
        require(!problems_.empty(), "refused without a reason");
        for (const Problem& problem : problems_) checkProblem(problem);
        ++refused_;
    }

    void checkProblem(const Problem& problem) const
    {
        require(problem.line >= 1 && problem.line <= lastLine_, "a problem told on a line the file does not have");
        require(!problem.what.empty(), "a problem without words");
    }

    size_t stored() const { return stored_; }
    size_t refused() const { return refused_; }

private:
    size_t lastLine_, previousLine_ = 0;
    size_t stored_ = 0, refused_ = 0;
    std::vector<Problem> problems_;
    std::vector<std::string> changes_;
};

// What the book cannot hold of an entry read with its pieces named is named as it is
// counted: as many pieces of each kind as the count says, each a value fit to be told.
inline void requireNamedAsCounted(const ImportedEntry& entry)
{
    LeftBehindCounts named;
    for (const LeftBehindItem& item : entry.leftBehindItems) {
        ++named[item.kind];
        require(item.kind == LeftBehindKind::Other || item.label.empty(), "a label on a piece of a named kind");
        require(utf8::valid(shownValue(item.value)), "a value shown as no UTF-8 text");
    }
    require(named.of == entry.leftBehind.of, "what is left behind named otherwise than counted");
}

// One more than the line ends among the bytes (LF, CR), which is at least the number of
// lines however they are counted, and in whatever encoding the file is decoded from.
inline size_t linesAtMost(const uint8_t* data, size_t size)
{
    size_t ends = 0;
    for (size_t i = 0; i < size; ++i) ends += data[i] == '\n' || data[i] == '\r';
    return ends + 1;
}

inline constexpr CalendarDay kToday{2026, 4, 15};

} // namespace fuzz
