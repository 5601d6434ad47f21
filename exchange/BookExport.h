#pragma once
// The whole book, entry by entry in file order, written out in an exchange format.

#include "OutputFile.h"
#include "VCardWriter.h"
#include "store/NoteRecord.h"
#include "text/TextBuffer.h"

#include <cstdint>
#include <string>
#include <string_view>

enum class ExportFormat { VCard, Csv };

// Entries written one by one in an exchange format to an output, in pieces of about a
// megabyte, so memory stays the same however many there are: the export's writer for the
// whole book, and notebook-find's for the entries it finds, so both write the same text.
class EntryExport {
public:
    // A CSV begins with its header, so that even no entries make a table.
    EntryExport(ExportFormat format, OutputFile& output);
    EntryExport(const EntryExport&) = delete;
    EntryExport& operator=(const EntryExport&) = delete;

    void add(const NoteRecord& record);
    // Writes out what is still held; the caller then commits the output. The number of
    // entries added.
    uint64_t finish();

private:
    ExportFormat format_;
    OutputFile& output_;
    TextBuffer chunk_;
    VCardWriter vcard_;
    uint64_t count_ = 0;
};

// Reads the book in batches, so memory stays the same however large it is, and writes
// every entry to the output; the caller then commits it (OutputFile::commit), holding
// interruptions over the commit and what it says of it. A missing book is an error here
// (EInOutError), not an empty export. The number of entries.
uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output);

// Throws EInOutError when the output (a file's name, or "" for the standard output) is the
// book itself, by any name or link, or a standard output that goes into it: written there,
// the text would spoil the book. written names what would be written there, in the
// accusative ("выгрузку"), for the message: a text marked N_(), translated here.
void refuseTheBookAsOutput(const std::string& book, const std::string& output, std::string_view written);

// The whole export, as the export command and the window make it: refuses an output that
// is the book itself, by any name or link (or a standard output, "", that goes into it),
// writes every entry and commits the output. The number of entries. Throws EInOutError
// with the output left as it was.
uint64_t exportBookTo(const std::string& book, ExportFormat format, const std::string& output);
