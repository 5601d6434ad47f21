#include "NotContacts.h"

#include "runtime/Translation.h"

#include <algorithm>
#include <string_view>

namespace {

using namespace std::string_view_literals;

struct Signature {
    std::string_view bytes;  // what the file starts with
    const char* kind;
};

// The first bytes that the formats people keep beside their contacts always start with.
constexpr Signature kSignatures[] = {
    {"\x89PNG\r\n\x1A\n"sv, N_("это изображение PNG")},                       // PNG
    {"\xFF\xD8\xFF"sv, N_("это изображение JPEG")},                            // JPEG (JFIF, Exif)
    {"GIF87a"sv, N_("это изображение GIF")},                                   // GIF of 1987
    {"GIF89a"sv, N_("это изображение GIF")},                                   // GIF of 1989
    {"%PDF-"sv, N_("это документ PDF")},                                       // PDF
    {"PK\x03\x04"sv, N_("это архив ZIP (или документ DOCX, XLSX, ODT)")},      // ZIP, and OOXML and ODF inside one
    {"PK\x05\x06"sv, N_("это архив ZIP (пустой)")},                            // ZIP with no files
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, N_("это документ Microsoft Office (DOC, XLS)")},  // OLE compound file
    {"\x1F\x8B"sv, N_("это архив gzip")},                                      // gzip
    {"\x7F" "ELF"sv, N_("это программа (ELF)")},                               // ELF: programs and libraries
};

// How much of the start the look for control characters takes: a text file shows what
// it is long before that, and a large import pays nothing for the look.
constexpr size_t kLookBytes = 64 << 10;
// Text holds none of these; a binary file, as many as a byte in ten of random ones.
// Tab, line ends, the vertical tab and form feed (line breaks in cells of some
// spreadsheets), Ctrl-Z (DOS's end of file) and ESC are text's own.
bool controlNoTextHas(unsigned char byte)
{
    return byte <= 0x08 || (byte >= 0x0E && byte <= 0x19) || (byte >= 0x1C && byte <= 0x1F) || byte == 0x7F;
}
// A stray control character or two is the fault of their entry, to be refused with it;
// binary data has them throughout.
constexpr size_t kFewestControls = 8;
constexpr size_t kMostTextPerControl = 32;

// A first line of text that opens a card or holds a separator of columns: the file is
// a vCard or a table, whatever bytes its fields hold further on (a book made elsewhere
// exports its control bytes as they are, and each such entry is refused on its own).
bool opensAsContacts(std::string_view text)
{
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string_view line = text.substr(0, text.find_first_of("\r\n"));
    if (line.empty() || std::any_of(line.begin(), line.end(), [](char c) {
            return controlNoTextHas(static_cast<unsigned char>(c));
        }))
        return false;
    std::string_view start = line.substr(0, 6);
    const bool begin = start.size() == 6 && std::equal(start.begin(), start.end(), "BEGIN:", [](char a, char b) {
        return (a >= 'a' && a <= 'z' ? a - 32 : a) == b;
    });
    return begin || line.find_first_of(",;\t") != std::string_view::npos;
}

bool looksBinary(std::string_view text)
{
    text = text.substr(0, kLookBytes);
    if (opensAsContacts(text)) return false;
    while (!text.empty() && text.back() == '\0') text.remove_suffix(1);
    size_t controls = 0, others = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (controlNoTextHas(byte)) ++controls;
        else if (byte != ' ' && byte != '\t' && byte != '\r' && byte != '\n') ++others;
    }
    // Nothing but blanks and NUL bytes is an empty file, told as one.
    if (others == 0) return false;
    return controls >= kFewestControls && controls * kMostTextPerControl > text.size();
}

} // namespace

std::string notContactsReason(const InputLines& in)
{
    const std::string_view head = in.head();
    const char* kind = nullptr;
    for (const Signature& signature : kSignatures)
        if (!kind && head.starts_with(signature.bytes)) kind = signature.kind;
    if (!kind && looksBinary(in.readAhead())) kind = N_("это двоичные данные");
    return kind ? textf("файл не похож на контакты (vCard или CSV): %s", {_(kind)}) : std::string();
}
