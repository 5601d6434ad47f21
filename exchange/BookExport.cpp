#include "BookExport.h"

#include "CsvWriter.h"
#include "runtime/FileIdentity.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "store/NoteFile.h"

#include <unistd.h>

namespace {

// Written out in pieces of about this size.
constexpr size_t kChunkBytes = 1 << 20;

} // namespace

EntryExport::EntryExport(ExportFormat format, OutputFile& output) : format_(format), output_(output)
{
    chunk_.room(kChunkBytes + 4096);
    if (format_ == ExportFormat::Csv) csv::appendHeader(chunk_);
}

void EntryExport::add(const NoteRecord& record)
{
    if (format_ == ExportFormat::VCard)
        vcard_.append(chunk_, record);
    else
        csv::appendRow(chunk_, record);
    ++count_;
    if (chunk_.size() >= kChunkBytes) output_.write(chunk_);
}

uint64_t EntryExport::finish()
{
    output_.write(chunk_);
    return count_;
}

uint64_t exportBook(const char* bookName, ExportFormat format, OutputFile& output)
{
    requireBook(bookName);
    BookReader reader(bookName);
    EntryExport entries(format, output);
    for (auto batch = reader.next(); !batch.empty(); batch = reader.next())
        for (const NoteRecord& record : batch) entries.add(record);
    return entries.finish();
}

void refuseTheBookAsOutput(const std::string& book, const std::string& output, std::string_view written)
{
    const FileIdentity bookFile = identityOf(book.c_str());
    if (!bookFile.exists) return;  // the command says itself that there is no book
    if ((output.empty() ? identityOf(STDOUT_FILENO) : identityOf(output.c_str())) == bookFile)
        throw EInOutError(
            output.empty()
                ? textf("стандартный вывод — это и есть книжка «%s»; %s нельзя записать в саму книжку, ничего не записано",
                        {book, translated(std::string(written).c_str())})
                : textf("файл вывода «%s» — это и есть книжка «%s»; %s нельзя записать в саму книжку, ничего не "
                        "записано",
                        {output, book, translated(std::string(written).c_str())}));
}

uint64_t exportBookTo(const std::string& book, ExportFormat format, const std::string& output)
{
    refuseTheBookAsOutput(book, output, N_("выгрузку"));
    OutputFile out(output);
    const uint64_t count = exportBook(book.c_str(), format, out);
    out.commit();
    return count;
}
