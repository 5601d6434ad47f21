// A card changed where the book changed its entry: the cards that phones and servers
// write, rich in what the book does not hold, each corrected in its name, its phone, its
// age and all three, and compared line by line with the original.

#include "CardText.h"
#include "Charsets.h"
#include "TempDir.h"
#include "exchange/BookImport.h"
#include "exchange/CardEdit.h"
#include "exchange/VCardWriter.h"
#include "store/NoteRecord.h"
#include "text/TextBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr CalendarDay kToday{2026, 7, 1};

// An iPhone's card as iCloud and Nextcloud keep it: the preferred number in a group
// with its label, a second number, e-mail, an address, a birthday, a note, a small
// photo folded over lines, a property of another program.
const std::string kPhone30 =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\n"
    "N:Петров;Пётр;;;\r\n"
    "FN:Петров Пётр\r\n"
    "ORG:ООО «Ромашка»;\r\n"
    "item1.TEL;type=pref:+7 912 000-11-22\r\n"
    "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
    "TEL;type=HOME;type=VOICE:+7 343 222-33-44\r\n"
    "EMAIL;type=INTERNET;type=HOME:petrov@example.org\r\n"
    "ADR;type=HOME:;;ул. Ленина\\, 1;Екатеринбург;;620000;Россия\r\n"
    "BDAY:1980-03-15\r\n"
    "NOTE:Друг семьи\\, звонить вечером\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYE\r\n"
    " BAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQD\r\n"
    "X-SOCIALPROFILE;type=telegram:x-apple:petrov\r\n"
    "UID:phone-1\r\n"
    "END:VCARD\r\n";

// The same contact as a vCard 4.0 server writes it: phones as URIs, LF line ends.
const std::string kServer40 =
    "BEGIN:VCARD\n"
    "VERSION:4.0\n"
    "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\n"
    "FN:Петров Пётр\n"
    "N:Петров;Пётр;;;\n"
    "TEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+7-912-000-11-22\n"
    "TEL;VALUE=uri;TYPE=home:tel:+7-343-222-33-44\n"
    "EMAIL;TYPE=home:petrov@example.org\n"
    "ADR;TYPE=home:;;ул. Ленина\\, 1;Екатеринбург;;620000;Россия\n"
    "BDAY:19800315\n"
    "NOTE:Друг семьи\n"
    "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\n"
    "X-CUSTOM-THING;X-PARAM=1:значение\n"
    "END:VCARD\n";

// An Android phone's 2.1 export: quoted-printable UTF-8 names, bare parameters, a photo
// in base64 closed by a blank line.
const std::string kAndroid21 =
    "BEGIN:VCARD\r\n"
    "VERSION:2.1\r\n"
    "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2;=D0=9F=D1=91=D1=82=D1=80;;;\r\n"
    "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2 =D0=9F=D1=91=D1=82=D1=80\r\n"
    "TEL;CELL;PREF:+79120001122\r\n"
    "TEL;HOME:+73432223344\r\n"
    "EMAIL;HOME:petrov@example.org\r\n"
    "BDAY:1980-03-15\r\n"
    "NOTE;ENCODING=QUOTED-PRINTABLE:=D0=94=D1=80=D1=83=D0=B3\r\n"
    "PHOTO;ENCODING=BASE64;JPEG:/9j/4AAQSkZJRgABAQEASABIAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYE\r\n"
    " BAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwSExIQEw8QEBD/2wBDAQMDAwQD\r\n"
    "\r\n"
    "X-ANDROID-CUSTOM:vnd.android.cursor.item/nickname;Петя;1;;;;;;;;;;;;;\r\n"
    "END:VCARD\r\n";

std::string cp1251(const std::string& utf8)
{
    return inCharset("WINDOWS-1251", utf8);
}

struct Fields {
    std::string name, phone;  // UTF-8; empty: as the card has it
    int age = -1;             // -1: as the card has it
};

class CardEdit : public InTempDir {
protected:
    // The entry the import makes of the card.
    static NoteRecord readAs(const std::string& file)
    {
        ImportBatch batch;
        importFile(file, kToday, batch);
        EXPECT_EQ(batch.records.size(), 1u);
        return batch.records.empty() ? NoteRecord{} : batch.records.front();
    }

    static NoteRecord corrected(const NoteRecord& was, const Fields& fields)
    {
        return makeRecord(fields.name.empty() ? fieldText(was.fio) : cp1251(fields.name),
                          fields.phone.empty() ? fieldText(was.tel) : cp1251(fields.phone),
                          fields.age < 0 ? was.vozr : fields.age);
    }
};

} // namespace

TEST_F(CardEdit, OnlyTheLinesOfWhatTheBookChangedDiffer)
{
    const struct {
        const char* what;
        const std::string& card;
        Fields fields;
        std::vector<std::pair<std::string, std::string>> lines;
    } cases[] = {
        {"3.0: the name; N gets the new parts, its group and order kept", kPhone30,
         {"Петров Пётр Иванович", "", -1},
         {{"N:Петров;Пётр;;;\r\n", "N:Петров;Пётр;Иванович;;\r\n"},
          {"FN:Петров Пётр\r\n", "FN:Петров Пётр Иванович\r\n"}}},
        {"3.0: the phone; the grouped TEL keeps its group and type, its label stays", kPhone30,
         {"", "+7 912 555-66", -1},
         {{"item1.TEL;type=pref:+7 912 000-11-22\r\n", "item1.TEL;type=pref:+7 912 555-66\r\n"}}},
        {"3.0: the age; the book's age is added and the birthday's year follows it", kPhone30,
         {"", "", 47},
         {{"BDAY:1980-03-15\r\n", "BDAY:1979-03-15\r\n"},
          {"UID:phone-1\r\nEND:VCARD\r\n", "UID:phone-1\r\nX-NOTEBOOK-AGE:47\r\nEND:VCARD\r\n"}}},
        {"3.0: all three", kPhone30,
         {"Петров Пётр Иванович", "+7 912 555-66", 47},
         {{"N:Петров;Пётр;;;\r\n", "N:Петров;Пётр;Иванович;;\r\n"},
          {"FN:Петров Пётр\r\n", "FN:Петров Пётр Иванович\r\n"},
          {"item1.TEL;type=pref:+7 912 000-11-22\r\n", "item1.TEL;type=pref:+7 912 555-66\r\n"},
          {"BDAY:1980-03-15\r\n", "BDAY:1979-03-15\r\n"},
          {"UID:phone-1\r\nEND:VCARD\r\n", "UID:phone-1\r\nX-NOTEBOOK-AGE:47\r\nEND:VCARD\r\n"}}},
        {"4.0: the name, its lines ended as the file ends them, LF", kServer40,
         {"Петров Пётр Иванович", "", -1},
         {{"FN:Петров Пётр\n", "FN:Петров Пётр Иванович\n"},
          {"N:Петров;Пётр;;;\n", "N:Петров;Пётр;Иванович;;\n"}}},
        {"4.0: the phone is still a URI with its quoted type and preference", kServer40,
         {"", "+79125556677", -1},
         {{"TEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+7-912-000-11-22\n",
           "TEL;VALUE=uri;TYPE=\"cell,voice\";PREF=1:tel:+79125556677\n"}}},
        {"4.0: the age, a basic-form birthday keeps its form", kServer40,
         {"", "", 40},
         {{"BDAY:19800315\n", "BDAY:19860315\n"},
          {"X-CUSTOM-THING;X-PARAM=1:значение\nEND:VCARD\n",
           "X-CUSTOM-THING;X-PARAM=1:значение\nX-NOTEBOOK-AGE:40\nEND:VCARD\n"}}},
        {"4.0: a long name folded, each fold ended as the file ends its lines", kServer40,
         {"Петров-Водкин Кузьма Сергеевич Младший", "", -1},
         {{"FN:Петров Пётр\n", "FN:Петров-Водкин Кузьма Сергеевич Младший\n"},
          {"N:Петров;Пётр;;;\n", "N:Петров-Водкин;Кузьма;Сергеевич Младший;\n ;\n"}}},
        {"2.1: the name in UTF-8 unencoded, the rest of the card untouched", kAndroid21,
         {"Петров Пётр Иванович", "", -1},
         {{"N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2;=D0=9F=D1=91=D1=82=D1=80;;;\r\n",
           "N;CHARSET=UTF-8:Петров;Пётр;Иванович;;\r\n"},
          {"FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2 =D0=9F=D1=91=D1=82=D1=80\r\n",
           "FN;CHARSET=UTF-8:Петров Пётр Иванович\r\n"}}},
        {"2.1: the preferred mobile number, its bare parameters kept", kAndroid21,
         {"", "+79125556677", -1},
         {{"TEL;CELL;PREF:+79120001122\r\n", "TEL;CELL;PREF:+79125556677\r\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("card.vcf", c.card);
        const NoteRecord was = readAs("card.vcf");
        const NoteRecord now = corrected(was, c.fields);
        const std::optional<EditedCard> edit = editCard("card.vcf", was, now, kToday);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->bytes, withLines(c.card, c.lines));
        // The card now says what the book says.
        writeFile("edited.vcf", edit->bytes);
        const NoteRecord reread = readAs("edited.vcf");
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(&reread), sizeof reread),
                  std::string_view(reinterpret_cast<const char*>(&now), sizeof now));
    }
}

TEST_F(CardEdit, ANumberTheBookStoredCompactedIsNoChange)
{
    writeFile("card.vcf", kPhone30);
    const NoteRecord was = readAs("card.vcf");
    ASSERT_EQ(fieldText(was.tel), "+79120001122");  // "+7 912 000-11-22" is longer than the field
    const std::optional<EditedCard> edit = editCard("card.vcf", was, was, kToday);
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit->changed());
    EXPECT_EQ(edit->bytes, kPhone30);
}

TEST_F(CardEdit, ACardTheBookWroteComesOutAsTheExportWritesIt)
{
    VCardWriter writer;
    const std::pair<NoteRecord, NoteRecord> corrections[] = {
        {makeRecord(cp1251("Петров Пётр"), "+79120001122", 46), makeRecord(cp1251("Петров Пётр Иванович"), "+79120001122", 46)},
        {makeRecord(cp1251("Петров Пётр"), "+79120001122", 46), makeRecord(cp1251("Петров Пётр"), "", 47)},
        {makeRecord(cp1251("Петров Пётр"), "", 46), makeRecord(cp1251("Сидоров"), "8-912-1", 0)},
    };
    for (const auto& [before, after] : corrections) {
        TextBuffer card, fresh;
        writer.append(card, before, "notebook-1a2b-7");
        writer.append(fresh, after, "notebook-1a2b-7");
        writeFile("card.vcf", std::string(card.view()));
        const std::optional<EditedCard> edit = editCard("card.vcf", readAs("card.vcf"), after, kToday);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->bytes, fresh.view());
    }
}

TEST_F(CardEdit, ABirthdayNoYearGivesTheAgeLosesItsYearAndIsTold)
{
    const struct {
        const char* what;
        const char* bday;  // the card's BDAY line
        int age;
        const char* becomes;  // the BDAY line after, empty when it is gone
        const char* note;     // what the edit tells, empty for nothing
    } cases[] = {
        {"a birthday later in the year", "BDAY:1980-12-31\r\n", 30, "BDAY:1995-12-31\r\n",
         "день рождения «1980-12-31» стал «1995-12-31», чтобы давать возраст 30"},
        {"with a time", "BDAY;VALUE=date-time:1980-03-15T00:00:00Z\r\n", 50,
         "BDAY;VALUE=date-time:1976-03-15T00:00:00Z\r\n",
         "день рождения «1980-03-15T00:00:00Z» стал «1976-03-15T00:00:00Z», чтобы давать возраст 50"},
        {"a Russian Outlook date", "BDAY:15.03.1980\r\n", 20, "BDAY:15.03.2006\r\n",
         "день рождения «15.03.1980» стал «15.03.2006», чтобы давать возраст 20"},
        {"29 February, and the year that gives the age has none", "BDAY:1980-02-29\r\n", 45,
         "BDAY:--0229\r\n", "день рождения «1980-02-29» записан без года («--0229»): ни один год не даёт возраста 45"},
        {"already the age the book says", "BDAY:1980-03-15\r\n", 46, "BDAY:1980-03-15\r\n", ""},
        {"no year: nothing to contradict", "BDAY:--0315\r\n", 46, "BDAY:--0315\r\n", ""},
        {"Apple's year left out", "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-15\r\n", 30,
         "BDAY;X-APPLE-OMIT-YEAR=1604:1604-03-15\r\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = std::string("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Петров\r\nX-NOTEBOOK-AGE:1\r\n") +
                                 c.bday + "END:VCARD\r\n";
        writeFile("card.vcf", card);
        const NoteRecord was = readAs("card.vcf");
        const std::optional<EditedCard> edit = editCard("card.vcf", was, corrected(was, {"", "", c.age}), kToday);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->bytes, withLines(card, {{"X-NOTEBOOK-AGE:1\r\n", "X-NOTEBOOK-AGE:" + std::to_string(c.age) + "\r\n"},
                                                {c.bday, c.becomes}}));
        EXPECT_EQ(edit->notes, std::string(c.note).empty() ? std::vector<std::string>{}
                                                            : std::vector<std::string>{c.note});
    }
}

TEST_F(CardEdit, WhatTheCardLackedIsAddedAndAPhoneEmptiedLeavesIt)
{
    // A card with only an organisation for a name and no phone: the import takes ORG.
    const std::string card = "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:Ромашка\r\nEMAIL:info@example.org\r\nEND:VCARD\r\n";
    writeFile("card.vcf", card);
    NoteRecord was = readAs("card.vcf");
    std::optional<EditedCard> edit =
        editCard("card.vcf", was, corrected(was, {"Ромашка ООО", "8-800-1", 3}), kToday);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->bytes, "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ромашка ООО\r\nN:Ромашка;ООО;;;\r\nTEL:8-800-1\r\n"
                           "ORG:Ромашка\r\nEMAIL:info@example.org\r\nX-NOTEBOOK-AGE:3\r\nEND:VCARD\r\n");

    writeFile("card.vcf", kPhone30);
    was = readAs("card.vcf");
    NoteRecord noPhone = was;
    std::memset(noPhone.tel, 0, sizeof noPhone.tel);
    edit = editCard("card.vcf", was, noPhone, kToday);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->bytes, withLines(kPhone30, {{"item1.TEL;type=pref:+7 912 000-11-22\r\n", ""}}));
}

TEST_F(CardEdit, ALineAddedNeverBecomesTheRestOfAQuotedPrintableValue)
{
    // An old phone ends its last value with a soft break right before END: a line added
    // there would be read as the rest of that value, so it goes before it.
    const std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Petrov\r\n"
                             "NOTE;ENCODING=QUOTED-PRINTABLE:=D0=94=D1=80=D1=83=D0=B3=\r\nEND:VCARD\r\n";
    writeFile("card.vcf", card);
    const NoteRecord was = readAs("card.vcf");
    const std::optional<EditedCard> edit = editCard("card.vcf", was, corrected(was, {"", "", 47}), kToday);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->bytes, withLines(card, {{"NOTE;", "X-NOTEBOOK-AGE:47\r\nNOTE;"}}));
    writeFile("edited.vcf", edit->bytes);
    EXPECT_EQ(readAs("edited.vcf").vozr, 47);
}

TEST_F(CardEdit, AFileThatIsNotOneReadableCardIsNotEdited)
{
    const std::string twoCards = kPhone30 + kPhone30;
    const std::string unfinished = kPhone30.substr(0, kPhone30.find("END:VCARD"));
    for (const std::string& bytes : {twoCards, unfinished}) {
        writeFile("card.vcf", bytes);
        const NoteRecord record = makeRecord("x", "1", 1);
        EXPECT_FALSE(editCard("card.vcf", record, makeRecord("y", "1", 1), kToday));
    }
}

TEST_F(CardEdit, AByteOrderMarkAndOddLineEndsStay)
{
    const std::string card = "\xEF\xBB\xBF" "BEGIN:VCARD\rVERSION:3.0\r\r\nFN:Петров\r\nNOTE:x\nEND:VCARD";
    writeFile("card.vcf", card);
    const NoteRecord was = readAs("card.vcf");
    const std::optional<EditedCard> edit = editCard("card.vcf", was, corrected(was, {"Сидоров", "", -1}), kToday);
    ASSERT_TRUE(edit);
    // The new N follows FN, and ends as FN does.
    EXPECT_EQ(edit->bytes, "\xEF\xBB\xBF" "BEGIN:VCARD\rVERSION:3.0\r\r\nFN:Сидоров\r\nN:Сидоров;;;;\r\nNOTE:x\nEND:VCARD");
}

// Old phone software on Windows writes its cards in Windows-1251 and names no CHARSET.
// Changed, such a card goes out in UTF-8 throughout, so that its new lines never make
// the old ones read in another encoding; it says the same in every other line, and reads
// as the entry it was changed for.
TEST_F(CardEdit, ACardInACodePageThatNothingNamesComesOutInUtf8)
{
    const struct {
        const char* what;
        std::string bytes, expected;
        Fields change;
    } cases[] = {
        {"a 2.1 card, its name corrected",
         cp1251("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Сірко;Ірина;;;\r\nFN:Ірина Сірко\r\nORG:Київ\r\n"
                "TEL;CELL:+380440001122\r\nNOTE;CHARSET=WINDOWS-1251:Подруга\r\nEND:VCARD\r\n"),
         // N no longer gives the name, and is written anew as the book reads a name.
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Ірина;Сірко-Їжак;;;\r\nFN;CHARSET=UTF-8:Ірина Сірко-Їжак\r\n"
         "ORG;CHARSET=UTF-8:Київ\r\nTEL;CELL:+380440001122\r\n" +
             cp1251("NOTE;CHARSET=WINDOWS-1251:Подруга\r\n") + "END:VCARD\r\n",
         {"Ірина Сірко-Їжак", "", -1}},
        {"a 3.0 card in KOI8-R with LF line ends, its phone corrected",
         inCharset("KOI8-R", "BEGIN:VCARD\nVERSION:3.0\nFN:Ольга Щукина\nN:Щукина;Ольга;;;\n"
                             "ADR;TYPE=home:;;ул. Ленина 1;Пермь;;;\nTEL:1\nEND:VCARD\n"),
         "BEGIN:VCARD\nVERSION:3.0\nFN:Ольга Щукина\nN:Щукина;Ольга;;;\nADR;TYPE=home:;;ул. Ленина 1;Пермь;;;\n"
         "TEL:+7 342 000\nEND:VCARD\n",
         {"", "+7 342 000", -1}},
        {"a 2.1 card with a quoted-printable value in its code page, its age corrected",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:=D1=E8=F0=EA=EE;=C8=F0=E8=ED=E0;;;\r\n" +
             cp1251("FN:Ірина Сірко\r\nTEL:1\r\nEND:VCARD\r\n"),
         "BEGIN:VCARD\r\nVERSION:2.1\r\n"
         "N;ENCODING=QUOTED-PRINTABLE;CHARSET=WINDOWS-1251:=D1=E8=F0=EA=EE;=C8=F0=E8=ED=E0;;;\r\n"
         "FN;CHARSET=UTF-8:Ірина Сірко\r\nTEL:1\r\nX-NOTEBOOK-AGE:30\r\nEND:VCARD\r\n",
         {"", "", 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("card.vcf", c.bytes);
        const NoteRecord was = readAs("card.vcf");
        const NoteRecord now = corrected(was, c.change);
        const std::optional<EditedCard> edit = editCard("card.vcf", was, now, kToday);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->bytes, c.expected);
        writeFile("edited.vcf", edit->bytes);
        const NoteRecord reread = readAs("edited.vcf");
        EXPECT_EQ(std::memcmp(&reread, &now, sizeof now), 0);
    }
}
