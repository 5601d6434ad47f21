#include "VCardReader.h"

#include "ContactRoles.h"
#include "EntryCheck.h"
#include "VCardProperty.h"
#include "VCardWriter.h"
#include "runtime/SysUtils.h"
#include "runtime/Translation.h"
#include "text/FileEncoding.h"

#include <algorithm>
#include <iterator>
#include <optional>

namespace {

// The properties of one card that make an entry, taken as they come, and what the book
// cannot hold of the rest; named piece by piece when itemize.
class Card {
public:
    explicit Card(bool itemize) : itemize_(itemize) {}

    void start(size_t line)
    {
        entry_.clear();
        entry_.line = line;
        haveFn_ = haveN_ = haveAge_ = haveBirthday_ = version4_ = false;
        skippedLine_ = 0;
        phoneRank_.reset();
        nameProblem_.reset();
        phoneProblem_.reset();
        fallbackName_.clear();
        fallbackRank_ = std::size(kFallbackNameProperties);
        birthday_.clear();
        phones_.clear();
        told_.clear();
        labels_.clear();
        ageNotes_.clear();
        adrCount_ = labelCount_ = 0;
    }

    // The card's VERSION: in 4.0 a phone is a URI unless it says otherwise.
    void version(std::string_view version) { version4_ = version == "4.0"; }

    void problem(Problem problem) { entry_.problems.push_back(std::move(problem)); }
    void change(std::string what) { entry_.changes.push_back(std::move(what)); }

    // A line that is no property: left out, and told; the card is kept from the rest.
    void skip(size_t line)
    {
        if (!skippedLine_) skippedLine_ = line;
        change(textf("строка %s без двоеточия между свойством и значением пропущена", {IntToStr(line)}));
    }

    // What gives the name, the phone or the age is held; the rest, but a fallback name,
    // is told as left behind. A value that cannot be decoded costs only its property,
    // told: the card is refused only when nothing else gives it the name, or the phone,
    // that the property would have given.
    void add(const Property& property)
    {
        if (property.is("FN") && !haveFn_) {
            if (!decoded(property, &nameProblem_)) return;
            haveFn_ = true;
            entry_.nameLine = property.line;
            unescape(text_, entry_.name);
        } else if (property.is("N") && !haveN_) {
            if (!decoded(property, &nameProblem_)) return;
            haveN_ = true;
            nLine_ = property.line;
            n_.assign(text_);
        } else if (property.is("TEL")) {
            addPhone(property);
        } else if (property.is("X-NOTEBOOK-AGE") && !haveAge_) {
            // Without it the age is the birthday's, when there is one.
            if (!decoded(property, nullptr)) return;
            haveAge_ = true;
            readAge(entry_, text_, property.line);
        } else if (property.is("BDAY") && !haveBirthday_) {
            haveBirthday_ = true;
            yearOmitted_ = property.param(kOmitYearParameter) != nullptr;
            if (decoded(property, nullptr)) birthday_.assign(Trim(text_));
            tell(property);
        } else {
            if (readable(property)) addFallbackName(property);
            tell(property);
        }
    }

    const ImportedEntry& finish(const CalendarDay& today)
    {
        if (entry_.name.empty() && haveN_) {
            entry_.name = joinedName(n_);
            entry_.nameLine = nLine_;
        }
        const bool namedByFallback = entry_.name.empty() && !fallbackName_.empty();
        if (namedByFallback) {
            entry_.name = fallbackName_;
            entry_.nameLine = fallbackLine_;
            change(textf("нет FN и N, имя взято из %s", {kFallbackNameProperties[fallbackRank_]}));
        }
        // A name or a phone that could not be read refuses the card only when nothing
        // else gave one.
        if (entry_.name.empty() && nameProblem_) problem(*nameProblem_);
        if (Trim(entry_.phone).empty() && phoneProblem_) problem(*phoneProblem_);
        // What is left of a card whose lines were not all read must still say who it is.
        if (skippedLine_ && entry_.name.empty() && entry_.phone.empty())
            problem({skippedLine_, _("строка без двоеточия между свойством и значением, а без неё в карточке "
                                     "нет ни имени, ни телефона")});
        if (!haveAge_ && !birthday_.empty()) {
            std::string why;
            entry_.age = ageFromBirthday(birthday_, today, why, yearOmitted_);
            if (!entry_.age) change(unknownAge(birthday_, why));
        }
        finishLeftBehind(namedByFallback);
        return entry_;
    }

private:
    // The value decoded into text_; else the property is told as left out, and its
    // problem kept in held, when given and nothing is held yet, for the card's refusal.
    bool decoded(const Property& property, std::optional<Problem>* held, bool noted = true)
    {
        std::string note;
        ignored_.clear();
        if (decodedValue(property, scratch_, text_, ignored_, noted ? &note : nullptr)) {
            if (!note.empty()) change(std::move(note));
            return true;
        }
        change(textf("строка %s, %s — свойство пропущено", {IntToStr(property.line), ignored_.front().what}));
        if (held && !*held) *held = std::move(ignored_.front());
        return false;
    }

    // Whether a property the book does not hold, but may name or count, has a value that
    // can be read (told when not). A value that is no text for the book (a photo, a key
    // or a sound in base64) is named, never decoded, and one never looked at is not
    // asked about.
    bool readable(const Property& property)
    {
        if (Trim(property.value).empty()) return true;
        const std::string_view* encoding = property.param("ENCODING");
        if (encoding && (sameLetters(*encoding, "B") || sameLetters(*encoding, "BASE64"))) return true;
        const PropertyRole role = propertyRole(property.name);  // the fallback names are told ones
        if (!role.told || role.kind == LeftBehindKind::Photo) return true;
        return decoded(property, nullptr, false);
    }

    // The best phone by its kind, among preferred ones the lowest PREF=n (vCard 4.0);
    // the first of the best. The other numbers are kept beside it, to tell those the book
    // does not get.
    void addPhone(const Property& property)
    {
        // A number that cannot be read is none: the next best is stored in its place.
        if (!decoded(property, &phoneProblem_, false)) return;
        const PhoneKind kind = kindOf(property);
        const int rank = static_cast<int>(kind) * 1000 + (kind == PhoneKind::Preferred ? preference(property) : 0);
        const bool best = !phoneRank_ || rank < *phoneRank_;
        if (best) {
            if (phoneRank_ && !Trim(entry_.phone).empty()) phones_.emplace_back(entry_.phoneLine, entry_.phone);
            phoneRank_ = rank;
            entry_.phoneLine = property.line;
        } else if (Trim(property.value).empty()) {
            return;
        }
        std::string& number = best ? entry_.phone : number_;
        unescape(text_, number);
        // A URI ("tel:+7-916-555-00-11") gives the number after its scheme. Text is the
        // phone as written, "tel:" and all: a book's phone may well begin so.
        if (phoneIsUri(property, version4_) && startsWithLetters(number, "tel:")) number.erase(0, 4);
        if (!best && !Trim(number).empty()) phones_.emplace_back(property.line, number);
    }


    // vCard 4.0's PREF=1 to 100, 1 the most preferred; a bare mark counts as 1.
    static int preference(const Property& property)
    {
        const std::string_view* pref = property.param("PREF");
        const auto value = pref ? TryStrToInt(*pref) : std::nullopt;
        return value && *value >= 1 && *value <= 100 ? *value : 1;
    }

    static PhoneKind kindOf(const Property& property)
    {
        bool fax = false, preferred = property.param("PREF") != nullptr, mobile = false;
        property.forEachListed("TYPE", [&](std::string_view word) {
            const PhoneTypeWord type = phoneTypeWord(word);
            if (!type.known) return;
            fax |= type.kind == PhoneKind::FaxOrPager;
            preferred |= type.kind == PhoneKind::Preferred;
            mobile |= type.kind == PhoneKind::Mobile;
        });
        return fax ? PhoneKind::FaxOrPager : preferred ? PhoneKind::Preferred
                                          : mobile     ? PhoneKind::Mobile
                                                       : PhoneKind::Voice;
    }

    // NICKNAME, ORG, EMAIL: the first of the best, kept only while there may be no name.
    void addFallbackName(const Property& property)
    {
        for (size_t rank = 0; rank < fallbackRank_; ++rank) {
            if (!property.is(kFallbackNameProperties[rank])) continue;
            std::vector<Problem> ignored;  // a name that cannot be had is no name
            if (!decodedValue(property, scratch_, text_, ignored)) return;
            // ORG is "company;department", NICKNAME a list: the first of each.
            std::string name;
            unescape(firstComponent(text_), name);
            if (Trim(name).empty()) return;
            fallbackName_.assign(Trim(name));
            fallbackRank_ = rank;
            fallbackLine_ = property.line;
            return;
        }
    }

    // A property the book does not hold, with a value, counted by its kind (and named).
    // A card's addresses are its ADRs, or its LABELs when it has more of them: a LABEL is
    // the text of an ADR beside it as it goes on an envelope.
    void tell(const Property& property)
    {
        if (Trim(property.value).empty()) return;
        const PropertyRole role = propertyRole(property.name);
        if (!role.told || (role.groups && onlyEveryonesGroup(property.value))) return;
        const bool label = role.kind == LeftBehindKind::Address && property.is("LABEL");
        if (role.kind == LeftBehindKind::Address)
            ++(label ? labelCount_ : adrCount_);
        else
            ++entry_.leftBehind[role.kind];
        // This program's own note of the age (VCardWriter), beside the age the book holds
        // (known at the end).
        constexpr std::string_view ageNote = kAgeNote;
        if (role.kind == LeftBehindKind::Note && property.value.starts_with(ageNote) &&
            TryStrToInt(property.value.substr(ageNote.size())))
            ageNotes_.push_back(property.line);
        if (itemize_) (label ? labels_ : told_).emplace_back(property.line, item(property, role.kind));
    }

    LeftBehindItem item(const Property& property, LeftBehindKind kind)
    {
        LeftBehindItem item{kind, kind == LeftBehindKind::Other ? property.shownName() : std::string(), {}};
        if (kind == LeftBehindKind::Photo) return item;
        // A value that is no text (a key, a sound in base64 or a data: URI) is named, not shown.
        ignored_.clear();
        std::string_view text;
        if (!decodedValue(property, scratch_, text, ignored_) || startsWithLetters(text, "data:")) return item;
        const std::string_view* type = property.param("VALUE");
        if (type && sameLetters(*type, "binary")) return item;
        if ((kind == LeftBehindKind::Address && property.is("ADR")) || kind == LeftBehindKind::Organization)
            item.value = joinedComponents(text);
        else
            unescape(text, item.value);
        return item;
    }

    // Takes back what was told of a property after all, with its item.
    void untell(size_t line, LeftBehindKind kind)
    {
        --entry_.leftBehind[kind];
        if (itemize_)
            std::erase_if(told_, [&](const auto& told) { return told.first == line && told.second.kind == kind; });
    }

    void finishLeftBehind(bool namedByFallback)
    {
        // The numbers beside the stored one, each once.
        sameNumbers_.clear();
        if (!phones_.empty() && !Trim(entry_.phone).empty()) sameNumbers_.push_back(sameNumberKey(entry_.phone));
        std::sort(phones_.begin(), phones_.end());  // a best one put aside came after later ones
        for (const auto& [line, number] : phones_) {
            std::string key = sameNumberKey(number);
            if (std::find(sameNumbers_.begin(), sameNumbers_.end(), key) != sameNumbers_.end()) continue;
            sameNumbers_.push_back(std::move(key));
            ++entry_.leftBehind[LeftBehindKind::Phone];
            if (itemize_) told_.emplace_back(line, LeftBehindItem{LeftBehindKind::Phone, {}, number});
        }
        entry_.leftBehind[LeftBehindKind::Address] += std::max(adrCount_, labelCount_);
        if (itemize_ && labelCount_ > adrCount_) {
            std::erase_if(told_, [](const auto& told) { return told.second.kind == LeftBehindKind::Address; });
            for (auto& label : labels_) told_.push_back(std::move(label));
        }
        // What gave the name is in the book.
        if (namedByFallback)
            untell(fallbackLine_, propertyRole(kFallbackNameProperties[fallbackRank_]).kind);
        if (haveAge_)
            for (const size_t line : ageNotes_) untell(line, LeftBehindKind::Note);
        if (!itemize_) return;
        for (auto& told : told_) entry_.leftBehindItems.push_back(std::move(told.second));
    }

    ImportedEntry entry_;
    bool haveFn_ = false, haveN_ = false, haveAge_ = false, haveBirthday_ = false, yearOmitted_ = false;
    bool version4_ = false;
    std::optional<int> phoneRank_;
    // The problem of the first name, and of the first phone, that could not be read.
    std::optional<Problem> nameProblem_, phoneProblem_;
    std::string n_, birthday_, scratch_, fallbackName_;
    size_t fallbackRank_ = 0;
    std::string_view text_;  // the value decoded last, in the property or in scratch_
    size_t nLine_ = 0, fallbackLine_ = 0, skippedLine_ = 0;
    // What is left behind, as it comes: the numbers, with their lines; the pieces named
    // (the LABELs apart), with their lines; the lines of the book's own notes of the age.
    const bool itemize_;
    std::vector<std::pair<size_t, std::string>> phones_;
    std::vector<std::pair<size_t, LeftBehindItem>> told_, labels_;
    std::vector<size_t> ageNotes_;
    std::vector<std::string> sameNumbers_;
    std::vector<Problem> ignored_;
    std::string number_;
    uint64_t adrCount_ = 0, labelCount_ = 0;
};

// Whether the line opens or closes a card, blanks after it allowed.
bool bounding(std::string_view line)
{
    line = Trim(line);
    return sameLetters(line, "BEGIN:VCARD") || sameLetters(line, "END:VCARD");
}

// Whether the line is nothing but quoted-printable codes ("=D0=9F", with the ";" of a
// structured value): the rest of a value broken without a soft break.
bool quotedPrintableCodes(std::string_view line)
{
    if (line.size() < 3 || line[0] != '=') return false;
    auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); };
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == ';') continue;
        if (line[i] != '=' || i + 2 >= line.size() || !hex(line[i + 1]) || !hex(line[i + 2])) return false;
        i += 2;
    }
    return true;
}

} // namespace

bool opensCard(std::string_view line)
{
    return startsWithLetters(line, "BEGIN:VCARD");
}

void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take, const PropertySeen& seen,
                bool nameLeftBehind)
{
    std::string_view line, more;
    std::string joined;  // a line put together from several
    // Decided once for the file: values without CHARSET= that are not UTF-8 are in it.
    const std::string codePage = oddLinesCodePage(in);
    Property property;
    property.fileCharset = codePage;
    Card card(nameLeftBehind);
    bool inCard = false, version21 = false, versionKnown = false;
    size_t cardLine = 0;
    auto folded = [&] {
        const int next = in.peekByte();
        return next == ' ' || next == '\t';
    };
    while (in.next(line)) {
        const size_t lineNumber = in.lineNumber();
        // A folded line goes on after a line end and a blank. vCard 3.0 and 4.0 take out
        // the line end and the blank; 2.1 folds as e-mail headers do, where the blank
        // stays.
        if (folded()) {
            joined.assign(in.line());
            while (folded() && in.next(more)) joined.append(version21 ? more : more.substr(1));
            line = joined;
        } else {
            line = in.line();
        }
        if (line.empty()) continue;
        bool parsed = parseContentLine(line, property);
        // Quoted-printable breaks its long lines softly: "=" at the end, the rest below.
        const std::string_view* encoding = parsed ? property.param("ENCODING") : nullptr;
        if (encoding && sameLetters(*encoding, "QUOTED-PRINTABLE") && property.value.ends_with('=')) {
            if (line.data() != joined.data()) joined.assign(line);
            while (joined.back() == '=' && in.next(more)) {
                joined.pop_back();
                // A soft break before the card's end, or a next card's start, breaks
                // nothing: the line is the card's own.
                if (bounding(more)) {
                    in.giveAgain();
                    break;
                }
                joined.append(more);
            }
            line = joined;
            parsed = parseContentLine(joined, property);
        }
        // Old phones break a long quoted-printable value over lines without the soft
        // break: a next line of nothing but =XX codes goes on with the value. The line is
        // kept in joined first, since reading on may move what the reader holds.
        size_t continued = 0;
        if (encoding && sameLetters(*encoding, "QUOTED-PRINTABLE")) {
            if (line.data() != joined.data()) joined.assign(line);
            while (in.next(more)) {
                if (!quotedPrintableCodes(more)) {
                    in.giveAgain();
                    break;
                }
                joined.append(more);
                continued = in.lineNumber();
            }
            line = joined;
            parsed = parseContentLine(joined, property);
        }
        property.line = lineNumber;
        const bool begin = parsed && property.is("BEGIN") && sameLetters(Trim(property.value), "VCARD");
        const bool end = parsed && property.is("END") && sameLetters(Trim(property.value), "VCARD");
        if (inCard && begin) {
            // A card that another opens before it ends is refused on its own: what was
            // read of it is never given to the next one.
            ImportedEntry unfinished = card.finish(today);
            unfinished.problems.push_back(
                {cardLine, textf("карточка не закончена строкой END:VCARD: строка %s открывает следующую",
                                 {IntToStr(lineNumber)})});
            take(unfinished);
            inCard = false;
        }
        if (!inCard) {
            if (begin) {
                inCard = true;
                version21 = versionKnown = false;
                cardLine = lineNumber;
                card.start(lineNumber);
                if (seen) seen(property, line, in.lineNumber());
                continue;
            }
            ImportedEntry stray;
            stray.line = lineNumber;
            stray.problems.push_back({lineNumber, _("строка вне карточки vCard (BEGIN:VCARD … END:VCARD)")});
            take(stray);
            continue;
        }
        // VERSION comes first in a card; once it is seen, no other line is asked.
        if (!versionKnown && parsed && property.is("VERSION")) {
            versionKnown = true;
            version21 = property.value == "2.1";
            card.version(Trim(property.value));
        }
        if (continued == lineNumber + 1)
            card.change(textf("строка %s продолжает значение quoted-printable без мягкого переноса и "
                              "присоединена к нему",
                              {IntToStr(continued)}));
        else if (continued)
            card.change(textf("строки %s–%s продолжают значение quoted-printable без мягкого переноса и "
                              "присоединены к нему",
                              {IntToStr(lineNumber + 1), IntToStr(continued)}));
        if (seen && parsed) seen(property, line, in.lineNumber());
        if (end) {
            take(card.finish(today));
            inCard = false;
        } else if (!parsed) {
            // Old phones break a long name over two lines without the soft break: what
            // the line meant to say is unknown, and the card is kept without it.
            card.skip(lineNumber);
        } else {
            card.add(property);
        }
    }
    if (inCard) {
        ImportedEntry unfinished = card.finish(today);
        unfinished.problems.push_back({cardLine, _("карточка не закончена строкой END:VCARD")});
        take(unfinished);
    }
}
