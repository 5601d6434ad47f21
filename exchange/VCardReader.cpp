#include "VCardReader.h"

#include "EntryCheck.h"
#include "VCardProperty.h"

namespace {

// The properties of one card that make an entry, taken as they come.
class Card {
public:
    void start(size_t line)
    {
        entry_.clear();
        entry_.line = line;
        haveFn_ = haveN_ = havePhone_ = preferredPhone_ = haveAge_ = haveBirthday_ = false;
    }

    void problem(Problem problem) { entry_.problems.push_back(std::move(problem)); }

    void add(const Property& property)
    {
        if (property.is("FN") && !haveFn_) {
            haveFn_ = true;
            entry_.nameLine = property.line;
            if (decoded(property)) unescape(text_, entry_.name);
        } else if (property.is("N") && !haveN_) {
            haveN_ = true;
            nLine_ = property.line;
            if (decoded(property)) n_.assign(text_);
        } else if (property.is("TEL")) {
            // The first one marked preferred, else the first one.
            const bool preferred = property.lists("TYPE", "PREF") ||
                                   (property.param("PREF") && *property.param("PREF") == "1");
            if (havePhone_ && (preferredPhone_ || !preferred)) return;
            havePhone_ = true;
            preferredPhone_ = preferred;
            entry_.phoneLine = property.line;
            if (!decoded(property)) return;
            unescape(text_, entry_.phone);
            if (startsWithLetters(entry_.phone, "tel:")) entry_.phone.erase(0, 4);
        } else if (property.is("X-NOTEBOOK-AGE") && !haveAge_) {
            haveAge_ = true;
            if (decoded(property)) readAge(entry_, text_, property.line);
        } else if (property.is("BDAY") && !haveBirthday_) {
            haveBirthday_ = true;
            birthdayLine_ = property.line;
            if (decoded(property)) birthday_.assign(text_);
            else birthday_.clear();
        }
    }

    const ImportedEntry& finish(const CalendarDay& today)
    {
        if (entry_.name.empty() && haveN_) {
            entry_.name = joinedName(n_);
            entry_.nameLine = nLine_;
        }
        if (!haveAge_ && haveBirthday_ && !birthday_.empty()) {
            bool understood = true;
            entry_.age = yearsSince(birthday_, today, understood);
            if (!understood)
                problem({birthdayLine_, "дата рождения «" + birthday_ +
                                            "» не распознана: нужно ГГГГ-ММ-ДД или ГГГГММДД"});
        }
        return entry_;
    }

private:
    bool decoded(const Property& property)
    {
        return decodedValue(property, scratch_, text_, entry_.problems);
    }

    ImportedEntry entry_;
    bool haveFn_ = false, haveN_ = false, havePhone_ = false, preferredPhone_ = false;
    bool haveAge_ = false, haveBirthday_ = false;
    std::string n_, birthday_, scratch_;
    std::string_view text_;  // the value decoded last, in the property or in scratch_
    size_t nLine_ = 0, birthdayLine_ = 0;
};

} // namespace

bool opensCard(std::string_view line)
{
    return startsWithLetters(line, "BEGIN:VCARD");
}

void readVCards(InputLines& in, const CalendarDay& today,
                const std::function<void(const ImportedEntry&)>& take)
{
    std::string_view line, more;
    std::string joined;  // a line put together from several
    Property property;
    Card card;
    bool inCard = false;
    size_t cardLine = 0;
    auto folded = [&] {
        const int next = in.peekByte();
        return next == ' ' || next == '\t';
    };
    while (in.next(line)) {
        const size_t lineNumber = in.lineNumber();
        // A folded line goes on after a line end and a blank.
        if (folded()) {
            joined.assign(in.line());
            while (folded() && in.next(more)) joined.append(more.substr(1));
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
                joined.append(more);
            }
            parsed = parseContentLine(joined, property);
        }
        property.line = lineNumber;
        const bool begin = parsed && property.is("BEGIN") && sameLetters(property.value, "VCARD");
        const bool end = parsed && property.is("END") && sameLetters(property.value, "VCARD");
        if (!inCard) {
            if (begin) {
                inCard = true;
                cardLine = lineNumber;
                card.start(lineNumber);
                continue;
            }
            ImportedEntry stray;
            stray.line = lineNumber;
            stray.problems.push_back({lineNumber, "строка вне карточки vCard (BEGIN:VCARD … END:VCARD)"});
            take(stray);
            continue;
        }
        if (end) {
            take(card.finish(today));
            inCard = false;
        } else if (!parsed) {
            // Reported with the card, whose entry is then not stored: what the line
            // meant to say is unknown.
            card.problem({lineNumber, "строка без двоеточия между свойством и значением"});
        } else {
            card.add(property);
        }
    }
    if (inCard) {
        ImportedEntry unfinished = card.finish(today);
        unfinished.problems.push_back({cardLine, "карточка не закончена строкой END:VCARD"});
        take(unfinished);
    }
}
