#include "SyncState.h"

#include "CardFolder.h"
#include "exchange/OutputFile.h"
#include "runtime/SystemCalls.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/InputLines.h"

#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>

namespace {

// Version 2 keeps each entry's fields as last synced; a state of version 1 is read and
// carried on, its fields unknown until each entry is next seen in step.
constexpr char kHeader[] = "notebook-sync 2";
constexpr char kHeaderVersion1[] = "notebook-sync 1";

// Fields are separated by tabs; a UID or file name from another device may hold any
// byte but these, which are spelled as %XX.
void appendEscaped(TextBuffer& out, std::string_view text)
{
    for (const char ch : text) {
        if (ch == '%' || ch == '\t' || ch == '\n' || ch == '\r') {
            char spelled[4];
            std::snprintf(spelled, sizeof spelled, "%%%02X", static_cast<unsigned char>(ch));
            out += std::string_view(spelled, 3);
        } else {
            out += ch;
        }
    }
}

std::optional<std::string> unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        unsigned value = 0;
        if (std::sscanf(std::string(text.substr(i + 1, 2)).c_str(), "%2X", &value) != 1) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

std::string hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

std::vector<std::string_view> fields(std::string_view line)
{
    std::vector<std::string_view> out;
    for (size_t start = 0;;) {
        const size_t tab = line.find('\t', start);
        out.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return out;
        start = tab + 1;
    }
}

std::optional<uint64_t> number(std::string_view text, int base)
{
    if (text.empty() || text.size() > 20) return std::nullopt;
    uint64_t value = 0;
    for (const char ch : text) {
        int digit;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (base == 16 && ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else
            return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
    }
    return value;
}

uint32_t fieldHash(std::string_view bytes)
{
    return static_cast<uint32_t>(contentHash(bytes));
}

std::string fieldsText(const EntryFields& fields)
{
    if (!fields.known) return "-";
    char text[25];
    std::snprintf(text, sizeof text, "%08x%08x%08x", fields.name, fields.phone, fields.age);
    return text;
}

std::optional<EntryFields> fieldsOf(std::string_view text)
{
    if (text == "-") return EntryFields{};
    if (text.size() != 24) return std::nullopt;
    EntryFields fields;
    fields.known = true;
    uint32_t* parts[] = {&fields.name, &fields.phone, &fields.age};
    for (size_t i = 0; i < 3; ++i) {
        const auto value = number(text.substr(i * 8, 8), 16);
        if (!value) return std::nullopt;
        *parts[i] = static_cast<uint32_t>(*value);
    }
    return fields;
}

} // namespace

EntryFields EntryFields::of(const NoteRecord& record)
{
    EntryFields fields;
    fields.name = fieldHash(fieldText(record.fio));
    fields.phone = fieldHash(fieldText(record.tel));
    fields.age = fieldHash(std::string_view(reinterpret_cast<const char*>(&record.vozr), sizeof record.vozr));
    fields.known = true;
    return fields;
}

SyncState SyncState::fresh()
{
    unsigned char bytes[8];
    if (::getrandom(bytes, sizeof bytes, 0) != sizeof bytes)
        throw EInOutError(textf("Не удалось получить случайное число для имени книжки: %s", {std::strerror(errno)}));
    SyncState state;
    for (const unsigned char byte : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        state.bookId += two;
    }
    state.bookId = "notebook-" + state.bookId;
    return state;
}

std::optional<SyncState> SyncState::load(const std::string& folder)
{
    const std::string name = folder + "/" + kSyncStateName;
    struct stat st {};
    if (sys::stat(name.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw EInOutError(textf("Не удалось открыть %s: %s", {name, std::strerror(errno)}));
    }
    auto garbled = [&](size_t line) {
        return EDamagedState(textf("Файл состояния синхронизации %s испорчен (строка %s); ничего не записано. Чтобы "
                                   "сопоставить книжку и папку заново по содержимому (ФИО, телефон, возраст), "
                                   "запустите notebook-sync --reset: испорченный файл останется рядом, в %s…",
                                   {name, IntToStr(line), folder + "/" + kDamagedStatePrefix}));
    };
    SyncState state;
    size_t lineNo = 0;
    try {
        InputLines in(name);
        std::string_view line;
        // Every line this program writes ends with a line end: a last line without one is
        // a file cut short, whose last field may still read as a shorter one.
        auto nextLine = [&] {
            if (!in.next(line)) return false;
            lineNo = in.lineNumber();
            if (in.lineEnd().empty()) throw garbled(lineNo);
            return true;
        };
        if (!nextLine() || (line != kHeader && line != kHeaderVersion1)) throw garbled(1);
        const size_t fieldsColumn = line == kHeader ? 1 : 0;
        while (nextLine()) {
            const std::vector<std::string_view> f = fields(line);
            if (f.size() == 2 && f[0] == "book") {
                state.bookId = std::string(f[1]);
            } else if (f.size() == 2 && f[0] == "next") {
                const auto next = number(f[1], 10);
                if (!next) throw garbled(lineNo);
                state.nextSerial = *next;
            } else if (f[0].size() == 1 && std::strchr("SGCROIEXD", f[0][0]) &&
                       f.size() == 6 + (f[0] == "E" ? 1 : 0) + fieldsColumn) {
                SyncEntry entry;
                entry.kind = static_cast<SyncEntry::Kind>(f[0][0]);
                const auto position = f[1] == "-" ? std::optional<uint64_t>(SyncEntry::kNoPosition) : number(f[1], 10);
                const auto entryHash = number(f[2], 16), cardHash = number(f[3], 16);
                auto uid = unescaped(f[4]), file = unescaped(f[5]);
                if (!position || !entryHash || !cardHash || !uid || !file) throw garbled(lineNo);
                entry.position = *position;
                entry.entryHash = *entryHash;
                entry.cardHash = *cardHash;
                entry.uid = std::move(*uid);
                entry.file = std::move(*file);
                if (f[0] == "E") {
                    const auto was = number(f[6], 16);
                    if (!was) throw garbled(lineNo);
                    entry.wasHash = *was;
                }
                if (fieldsColumn) {
                    const auto fields = fieldsOf(f.back());
                    if (!fields) throw garbled(lineNo);
                    entry.fields = *fields;
                }
                // A card an earlier version only told of as changed: its card is taken as
                // unknown, so that this round reads it and applies the change.
                if (entry.kind == SyncEntry::Changed) {
                    entry.kind = SyncEntry::Synced;
                    entry.cardHash = 0;
                }
                state.entries.push_back(std::move(entry));
            } else if (!line.empty()) {
                throw garbled(lineNo);
            }
        }
        if (state.bookId.empty()) throw garbled(lineNo);
    } catch (const EUnreadableText&) {
        throw garbled(lineNo + 1);  // not even text: written over by another program
    }
    // The state as this program writes it, whatever line ends the file had.
    state.keptHash = contentHash(state.text());
    return state;
}

std::string SyncState::putAsideDamaged(const std::string& folder)
{
    const std::string name = folder + "/" + kSyncStateName;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", ::localtime_r(&now, &local));
    // The folder is locked: no other sync puts a state aside between the look and the rename.
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = folder + "/" + kDamagedStatePrefix + stamp + (n == 1 ? "" : "-" + IntToStr(n));
        struct stat st {};
        if (sys::stat(aside.c_str(), &st) == 0) continue;
        if (errno != ENOENT || sys::rename(name.c_str(), aside.c_str()) != 0)
            throw EInOutError(textf("Не удалось переименовать испорченный файл состояния %s в %s: %s; ничего не записано",
                                    {name, aside, std::strerror(errno)}));
        // Without a state the next round pairs afresh too: losing the rename loses nothing.
        if (sys::syncFolderOf(aside.c_str()) != 0 && errno != EINVAL)
            throw EInOutError(textf("Не удалось сохранить на диске папку %s: %s; испорченный файл состояния "
                                    "переименован в %s, больше ничего не записано",
                                    {folder, std::strerror(errno), aside}));
        return aside;
    }
    throw EInOutError(textf("Не удалось отложить испорченный файл состояния %s: в папке уже 100 таких копий с "
                            "временем %s; ничего не записано",
                            {name, stamp}));
}

std::string SyncState::text() const
{
    TextBuffer text;
    text += kHeader;
    text += "\nbook\t";
    text += bookId;
    text += "\nnext\t";
    text += std::to_string(nextSerial);
    text += "\n";
    for (const SyncEntry& entry : entries) {
        text += static_cast<char>(entry.kind);
        text += "\t";
        text += entry.position == SyncEntry::kNoPosition ? std::string("-") : std::to_string(entry.position);
        text += "\t";
        text += hex(entry.entryHash);
        text += "\t";
        text += hex(entry.cardHash);
        text += "\t";
        appendEscaped(text, entry.uid);
        text += "\t";
        appendEscaped(text, entry.file);
        if (entry.kind == SyncEntry::Edit) {
            text += "\t";
            text += hex(entry.wasHash);
        }
        text += "\t";
        text += fieldsText(entry.fields);
        text += "\n";
    }
    return std::string(text.view());
}

void SyncState::save(const std::string& folder)
{
    TextBuffer bytes;
    bytes += text();
    const uint64_t hash = contentHash(bytes.view());
    if (hash == keptHash) return;
    OutputFile out(folder + "/" + kSyncStateName);
    out.write(bytes);
    out.commit();
    keptHash = hash;
}
