#include "BookExport.h"

#include "CsvWriter.h"
#include "VCardWriter.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "store/NoteFile.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// Written out in pieces of about this size.
constexpr size_t kChunkBytes = 1 << 20;

} // namespace

uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output)
{
    struct stat st {};
    if (sys::stat(bookName, &st) != 0 && errno == ENOENT)
        throw EInOutError(std::string("Файл ") + bookName + " не существует");
    BookReader reader(bookName);
    TextBuffer chunk;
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
            if (chunk.size() >= kChunkBytes) output.write(chunk);
        }
        count += batch.size();
    }
    output.write(chunk);
    return count;
}
