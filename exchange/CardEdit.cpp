#include "CardEdit.h"

#include "BookImport.h"
#include "ContactRoles.h"
#include "EntryCheck.h"
#include "VCardProperty.h"
#include "VCardReader.h"
#include "VCardWriter.h"
#include "runtime/MemoryFile.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/Charset.h"
#include "text/InputLines.h"
#include "text/TextBuffer.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace {

// A property where the file has it: its first and last line, and its name as written
// (group and parameters), less the parameters of an encoding that a value written anew
// no longer has.
struct Place {
    size_t first = 0, last = 0;
    std::string name;
    std::string text;  // the value as text, where it is asked: N's name, BDAY's date
    bool uri = false;  // a TEL whose value is a URI
    bool omitYear = false;
};

bool quotedPrintable(const Property& property)
{
    const std::string_view* encoding = property.param("ENCODING");
    return encoding && sameLetters(*encoding, "QUOTED-PRINTABLE");
}

// Whether the value's reading rests on what the file's lines that are not UTF-8 are
// judged to be (FileEncoding.h): no CHARSET= names its set, and its bytes, quoted-printable
// undone, are not UTF-8.
bool readByTheFilesJudgement(const Property& property)
{
    if (property.param("CHARSET") || property.fileCharset.empty()) return false;
    Property asBytes = property;
    asBytes.fileCharset = "UTF-8";  // leaves the bytes as they are
    std::string scratch;
    std::string_view text;
    std::vector<Problem> ignored;
    return decodedValue(asBytes, scratch, text, ignored) && !utf8::valid(text);
}

// The one entry the import reads in the bytes; nullopt when they give another count.
std::optional<NoteRecord> readAsOne(const std::string& bytes, const CalendarDay& today)
{
    const MemoryFile card(bytes);
    ImportBatch batch;
    try {
        importFile(card.name(), today, batch);
    } catch (const EUnreadableText&) {
        return std::nullopt;
    }
    if (batch.records.size() != 1 || batch.badEntries != 0) return std::nullopt;
    return batch.records.front();
}

// Whether the changed card reads as the card the export writes for the record: the
// entry as the import makes it of the book's (one the import cannot make, a name with
// a control character in it, say, is not asked about). A phone the book emptied takes
// the card's number away, not its other numbers: the next of them is then what the
// import gives.
bool readsAsTheEntry(const std::string& bytes, const NoteRecord& record, const CalendarDay& today)
{
    TextBuffer exported;
    VCardWriter().append(exported, record);
    const std::optional<NoteRecord> entry = readAsOne(std::string(exported.view()), today);
    if (!entry) return true;
    const std::optional<NoteRecord> read = readAsOne(bytes, today);
    const bool phoneEmptied = fieldText(entry->tel).empty();
    return read && fieldText(read->fio) == fieldText(entry->fio) &&
           (phoneEmptied || fieldText(read->tel) == fieldText(entry->tel)) && read->vozr == entry->vozr;
}

std::string writtenName(const Property& property, std::string_view line)
{
    const std::string_view prefix = line.substr(0, static_cast<size_t>(property.value.data() - line.data()) - 1);
    const auto inPrefix = [&](const char* at) { return at >= prefix.data() && at < prefix.data() + prefix.size(); };
    std::string name;
    size_t from = 0;
    for (const auto& [key, value] : property.params) {
        if (!sameLetters(key, "ENCODING") && !sameLetters(key, "CHARSET")) continue;
        // A bare 2.1 parameter (QUOTED-PRINTABLE) has a name of the parser's own.
        const char* start = inPrefix(key.data()) ? key.data() : value.data();
        const char* end = value.data() + value.size();
        if (inPrefix(end) && *end == '"') ++end;
        const size_t at = static_cast<size_t>(start - prefix.data());
        if (at == 0 || at <= from) continue;
        name.append(prefix.substr(from, at - 1 - from));  // without the ";" before it
        from = static_cast<size_t>(end - prefix.data());
    }
    name.append(prefix.substr(from));
    return name;
}

// Whether N's parts, read as the import reads a name, give the book's name.
bool givesName(const std::string& joined, std::string_view fio)
{
    ImportedEntry entry;
    entry.name = joined;
    std::vector<Problem> problems;
    std::vector<std::string> changes;
    const std::optional<NoteRecord> record = checkEntry(entry, problems, changes);
    return record && fieldText(record->fio) == fio;
}

// The birthday with the year that gives the age today, its month and day kept; else,
// where no year does (29 February), the month and day alone (--MMDD); nullopt when the
// text is in no form whose year can be told.
std::optional<std::string> birthdayForAge(const std::string& text, int age, const CalendarDay& today)
{
    // The year: the start of a run of at least four digits (1980-03-15, 19800315), else
    // a run of exactly four (15.03.1980, 3/15/1980).
    size_t year = std::string::npos;
    for (size_t at = 0; at < text.size();) {
        if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if ((year == std::string::npos && at == 0 && end - at >= 4) || end - at == 4) {
            year = at;
            break;
        }
        at = end;
    }
    if (year == std::string::npos) return std::nullopt;
    for (const int candidate : {today.year - age, today.year - age - 1}) {
        if (candidate < 1 || candidate > 9999) continue;
        std::string moved = text;
        char digits[5];
        std::snprintf(digits, sizeof digits, "%04d", candidate);
        moved.replace(year, 4, digits);
        std::string why;
        if (ageFromBirthday(moved, today, why) == age) return moved;
    }
    // Month and day after a year that comes first: YYYY-MM-DD or YYYYMMDD.
    if (year != 0) return std::nullopt;
    std::string monthDay;
    for (size_t at = 4; at < text.size() && monthDay.size() < 4; ++at) {
        if (std::isdigit(static_cast<unsigned char>(text[at])))
            monthDay += text[at];
        else if (text[at] != '-')
            break;
    }
    if (monthDay.size() != 4) return std::nullopt;
    return "--" + monthDay;
}

} // namespace

std::optional<EditedCard> editCard(const std::string& file, const NoteRecord& was, const NoteRecord& record,
                                   const CalendarDay& today)
{
    const std::string_view fio = fieldText(record.fio), tel = fieldText(record.tel);
    EditedCard edit;
    edit.name = fieldText(was.fio) != fio;
    edit.phone = fieldText(was.tel) != tel;
    edit.age = was.vozr != record.vozr;

    // The file's lines with their line ends, as they are: most of them go out unchanged.
    std::string raw;
    std::vector<size_t> starts;      // where each line starts in raw, and raw's end
    std::vector<std::string> ends;   // each line's line end
    {
        InputLines in(file);
        std::string_view line;
        while (in.next(line)) {
            starts.push_back(raw.size());
            raw.append(line);
            raw.append(in.lineEnd());
            ends.emplace_back(in.lineEnd());
        }
        // The reader passes over a UTF-8 byte-order mark; the card keeps it.
        if (in.isUtf8ByItsMark() && in.decodedFrom().empty()) {
            raw.insert(0, "\xEF\xBB\xBF");
            for (size_t& start : starts) start += 3;
        }
        starts.push_back(raw.size());
    }
    // Zero bytes are no card's text; the reader takes a file with them for UTF-16 or not
    // by how many there are, so that a change elsewhere in the card could change how all
    // of it is read. Such a card is not changed.
    if (raw.find('\0') != std::string::npos) return std::nullopt;

    // Where the card holds what the book holds.
    std::optional<Place> version, fn, n, age, bday, end;
    std::vector<Place> phones, ageNotes;
    std::map<size_t, size_t> firstOf;  // each property's first line, by its last
    bool version21 = false, version4 = false;
    size_t cards = 0;
    ImportedEntry entry;
    std::string scratch, note;
    std::string_view text;
    std::vector<Problem> ignored;
    const std::string wasNote = kAgeNote + IntToStr(was.vozr);
    // Properties whose values are read as the file's lines that are not UTF-8 are
    // judged, with where their value starts.
    struct Judged {
        size_t first, last, valueAt;
        std::string codePage;  // or "UTF-8": they are faults
        bool quotedPrintable;
    };
    std::vector<Judged> judged;
    InputLines in(file);
    readVCards(
        in, today,
        [&](const ImportedEntry& read) {
            ++cards;
            entry = read;
        },
        [&](const Property& property, std::string_view line, size_t last) {
            firstOf[last] = property.line;
            if (readByTheFilesJudgement(property))
                judged.push_back({property.line, last, static_cast<size_t>(property.value.data() - line.data()),
                                  std::string(property.fileCharset), quotedPrintable(property)});
            Place place{property.line, last, {}, {}, false, false};
            auto named = [&] {
                place.name = writtenName(property, line);
                return place;
            };
            if (property.is("VERSION") && !version) {
                version21 = Trim(property.value) == "2.1";
                version4 = Trim(property.value) == "4.0";
                version = place;
            } else if (property.is("FN") && !fn) {
                fn = named();
            } else if (property.is("N") && !n) {
                if (decodedValue(property, scratch, text, ignored)) place.text = joinedName(text);
                n = named();
            } else if (property.is("TEL")) {
                place.uri = phoneIsUri(property, version4);
                phones.push_back(named());
            } else if (property.is("X-NOTEBOOK-AGE") && !age) {
                age = named();
            } else if (property.is("BDAY") && !bday) {
                place.omitYear = property.param(kOmitYearParameter) != nullptr;
                if (decodedValue(property, scratch, text, ignored)) place.text = std::string(Trim(text));
                bday = named();
            } else if (property.is("NOTE")) {
                if (decodedValue(property, scratch, text, ignored)) {
                    unescape(text, note);
                    if (note == wasNote) ageNotes.push_back(named());
                }
            } else if (property.is("END") && !end) {
                end = place;
            }
        });
    if (cards != 1 || !entry.problems.empty() || !end) return std::nullopt;
    if (!edit.changed()) {
        edit.bytes = std::move(raw);
        return edit;
    }

    // What stands instead of a property's lines (nothing: the property is gone), and
    // what is added after a line.
    struct Replacement {
        size_t last;
        std::string text;
        bool withItsLineEnds = false;
    };
    std::map<size_t, Replacement> replaced;
    std::map<size_t, std::string> added;
    VCardWriter writer;
    const bool fold = !version21;
    // A card whose text is in a code page that nothing in it names (old phone software
    // on Windows writes them so) must not rest on the judgement of its code page once
    // changed: the lines written anew are UTF-8, and beside them the old ones could be
    // judged otherwise. Its values in the code page go out in UTF-8 (a 2.1 card's
    // saying so); one the code page does not read, or a quoted-printable one (whose codes
    // are the code page's bytes), is labelled with the code page instead, and a fault in
    // a UTF-8 card with UTF-8, so that each reads as it did. A card where that cannot be
    // done is left as it is.
    for (const Judged& property : judged) {
        const size_t from = starts[property.first - 1];
        const std::string_view lines(raw.data() + from, starts[property.last] - from);
        const size_t colon = property.valueAt - 1;
        const bool colonInFirstLine = colon < starts[property.first] - from && lines[colon] == ':';
        std::string text;
        const bool inUtf8 = property.codePage != "UTF-8" && !property.quotedPrintable &&
                            charset::toUtf8(property.codePage, lines, text);
        if (inUtf8) {
            // The text before the value is ASCII, or converting it moved the colon.
            if (version21 && colonInFirstLine && text[colon] == ':') text.insert(colon, ";CHARSET=UTF-8");
        } else if (colonInFirstLine) {
            text.assign(lines).insert(colon, ";CHARSET=" + property.codePage);
        } else {
            return std::nullopt;
        }
        replaced[property.first] = {property.last, std::move(text), true};
    }
    // A 2.1 card's text is ASCII unless a property says otherwise.
    auto nameFor = [&](std::string name, std::string_view value) {
        if (version21 && !utf8::ascii(value)) name += ";CHARSET=UTF-8";
        return name;
    };
    // A line added after a quoted-printable value that ends in a soft break ("=") would
    // be read as the rest of that value: such a value is the card's last before END, and
    // the line goes before it instead.
    auto safeAfter = [&](size_t line) {
        const bool softBreak = line >= 1 && line <= starts.size() - 1 &&
                               starts[line] - ends[line - 1].size() > starts[line - 1] &&
                               raw[starts[line] - ends[line - 1].size() - 1] == '=';
        const auto property = firstOf.find(line);
        return softBreak && property != firstOf.end() ? property->second - 1 : line;
    };
    auto put = [&](const std::optional<Place>& place, size_t after, auto write) {
        TextBuffer line;
        write(line, place ? place->name : std::string());
        if (place)
            replaced[place->first] = {place->last, std::string(line.view())};
        else
            added[safeAfter(after)] += line.view();
    };
    const size_t afterVersion = version ? version->last : end->first - 1;

    if (edit.name) {
        put(fn, afterVersion, [&](TextBuffer& out, std::string name) {
            writer.appendText(out, nameFor(name.empty() ? "FN" : name, fio), fio, fold);
        });
        if (!n || !givesName(n->text, fio))
            put(n, fn ? fn->last : afterVersion, [&](TextBuffer& out, std::string name) {
                writer.appendNameParts(out, nameFor(name.empty() ? "N" : name, fio), fio, fold);
            });
    }
    if (edit.phone) {
        const auto chosen = std::find_if(phones.begin(), phones.end(),
                                         [&](const Place& place) { return place.first == entry.phoneLine; });
        if (chosen != phones.end() && tel.empty()) {
            replaced[chosen->first] = {chosen->last, {}};
        } else if (chosen != phones.end()) {
            const std::string value = chosen->uri ? "tel:" + std::string(tel) : std::string(tel);
            TextBuffer line;
            writer.appendText(line, nameFor(chosen->name, value), value, fold);
            replaced[chosen->first] = {chosen->last, std::string(line.view())};
        } else if (!tel.empty()) {
            TextBuffer line;
            writer.appendText(line, nameFor(version4 ? "TEL;VALUE=text" : "TEL", tel), tel, fold);
            added[safeAfter(n ? n->last : fn ? fn->last : afterVersion)] += line.view();
        }
    }
    if (edit.age) {
        const std::string number = IntToStr(record.vozr);
        put(age, end->first - 1, [&](TextBuffer& out, std::string name) {
            writer.appendValue(out, name.empty() ? "X-NOTEBOOK-AGE" : name, number, fold);
        });
        for (const Place& place : ageNotes) {
            TextBuffer line;
            const std::string value = kAgeNote + number;
            writer.appendValue(line, nameFor(place.name, value), value, fold);
            replaced[place.first] = {place.last, std::string(line.view())};
        }
        std::string why;
        if (bday && !bday->omitYear && !bday->text.empty()) {
            const std::optional<int> given = ageFromBirthday(bday->text, today, why);
            if (given && *given != record.vozr) {
                const std::optional<std::string> moved = birthdayForAge(bday->text, record.vozr, today);
                TextBuffer line;
                if (moved) writer.appendValue(line, bday->name, *moved, fold);
                replaced[bday->first] = {bday->last, std::string(line.view())};
                edit.notes.push_back(
                    !moved ? textf("день рождения «%s» не даёт возраста %s ни в каком году и убран из карточки",
                                   {bday->text, number})
                    : moved->starts_with("--")
                        ? textf("день рождения «%s» записан без года («%s»): ни один год не даёт возраста %s",
                                {bday->text, *moved, number})
                        : textf("день рождения «%s» стал «%s», чтобы давать возраст %s", {bday->text, *moved, number}));
            }
        }
    }

    // The card again, line by line: the lines replaced, the lines added, the rest as is.
    // What is written anew ends its lines as the line it replaces or follows ends (the
    // writer ends them with CR LF), so that a card keeps one kind of line end.
    const size_t lines = starts.size() - 1;
    auto endedAs = [&](const std::string& text, size_t line) {
        const std::string& end = line >= 1 && line <= lines && !ends[line - 1].empty() ? ends[line - 1] : "\r\n";
        if (end == "\r\n") return text;
        std::string out;
        for (size_t at = 0, crlf; at < text.size(); at = crlf + 2) {
            crlf = text.find("\r\n", at);
            if (crlf == std::string::npos) return out + text.substr(at);
            out.append(text, at, crlf - at).append(end);
        }
        return out;
    };
    edit.bytes.assign(raw, 0, starts.front());  // a byte-order mark
    if (auto it = added.find(0); it != added.end()) edit.bytes += endedAs(it->second, 1);
    for (size_t line = 1; line <= lines;) {
        size_t next = line + 1;
        if (auto it = replaced.find(line); it != replaced.end()) {
            edit.bytes += it->second.withItsLineEnds ? it->second.text : endedAs(it->second.text, it->second.last);
            next = it->second.last + 1;
        } else {
            edit.bytes.append(raw, starts[line - 1], starts[line] - starts[line - 1]);
        }
        for (size_t at = line; at < next; ++at)
            if (auto it = added.find(at); it != added.end()) edit.bytes += endedAs(it->second, at);
        line = next;
    }
    // The last word is the import's. A card of odd bytes (lines cut where a value goes
    // on, a code page judged from a few bytes) may read otherwise once some of its lines
    // are new: it is left as it is, never written to say what the book does not.
    if (!readsAsTheEntry(edit.bytes, record, today)) return std::nullopt;
    return edit;
}
