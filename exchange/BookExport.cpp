/*
 * Turns the book's records into vCard or CSV text, gathered in one buffer that goes to the output
 * whenever it is full enough. exportBookTo wraps this with a check that the output is not the
 * book, and commits only after the last record.
 */
#include "BookExport.h"

#include "CsvWriter.h"
#include "VCardWriter.h"
#include "runtime/FileIdentity.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Written out in pieces of about this size.
constexpr size_t kChunkBytes = 1 << 20;

} // namespace

uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output)
{
    struct stat st {};
    // Only a missing file is settled here; after other stat failures the code goes on to
    // BookReader.
    if (sys::stat(bookName, &st) != 0 && errno == ENOENT)
        throw EInOutError(std::string("Файл ") + bookName + " не существует");
    BookReader reader(bookName);
    TextBuffer chunk;
    // The extra bytes are for the record that crosses the threshold, as the size is checked only
    // after a whole record is appended.
    chunk.room(kChunkBytes + 4096);
    VCardWriter vcard;
    if (format == ExportFormat::Csv) csv::appendHeader(chunk);
    uint64_t count = 0;
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next()) {
        for (const NoteRecord& record : batch) {
            if (format == ExportFormat::VCard)
                vcard.append(chunk, record);
            else
                csv::appendRow(chunk, record);
            // The loop counts on write emptying the chunk, since nothing here clears it.
            if (chunk.size() >= kChunkBytes) output.write(chunk);
        }
        count += batch.size();
    }
    // The remainder; for CSV from an empty book, just the header.
    output.write(chunk);
    return count;
}

namespace {

// The export would replace the book with its own text.
void refuseTheBookAsOutput(const std::string& book, const std::string& output)
{
    const FileIdentity bookFile = identityOf(book.c_str());
    if (!bookFile.exists) return;  // the export says itself that there is no book
    if ((output.empty() ? identityOf(STDOUT_FILENO) : identityOf(output.c_str())) == bookFile)
        throw EInOutError((output.empty() ? std::string("стандартный вывод") : "файл вывода «" + output + "»") +
                          " — это и есть книжка «" + book +
                          "»; выгрузку нельзя записать в саму книжку, ничего не записано");
}

} // namespace

uint64_t exportBookTo(const std::string& book, ExportFormat format, const std::string& output)
{
    // Must come before OutputFile is constructed on that name.
    refuseTheBookAsOutput(book, output);
    OutputFile out(output);
    const uint64_t count = exportBook(book.c_str(), format, out);
    out.commit();
    return count;
}
