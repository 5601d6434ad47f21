#include "ExchangeTest.h"
#include "NotContactsFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::string_literals;

namespace {

using ImportCommand = Exchange;

// The day of the year shifted by days, as BDAY writes it, years back.
std::string dayYearsBack(int years, int days, bool dashes)
{
    std::time_t now = std::time(nullptr);
    std::tm day{};
    ::localtime_r(&now, &day);
    // This may run past the end of the month; mktime below brings it back into range, so 31
    // January plus 1 becomes 1 February.
    day.tm_mday += days;
    // At noon, a clock change of an hour cannot move the result to a neighbouring day.
    day.tm_hour = 12;
    std::mktime(&day);
    char text[16];
    // The years come off after mktime has settled the date. With years 30 and days 1 the thirtieth
    // birthday is tomorrow, so the age expected today is still 29.
    std::snprintf(text, sizeof text, dashes ? "%04d-%02d-%02d" : "%04d%02d%02d",
                  day.tm_year + 1900 - years, day.tm_mon + 1, day.tm_mday);
    return text;
}

// One input file with the whole outcome of importing it. Both output streams are compared in full,
// so a new warning or summary line must be entered here too.
struct Fixture {
    const char* what;
    std::string fileName, bytes;
    std::string book;          // what the import must append
    std::string summary;       // stdout after its first line
    std::string warnings = ""; // stderr
};

std::vector<Fixture> fixtures()
{
    return {
        {"a phone's vCard 2.1: quoted-printable UTF-8 and Windows-1251, soft line breaks, bare types",
         "phone.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2;=D0=9F=D1=91=D1=82=D1=80;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2 =D0=9F=D1=91=D1=82=D1=80 =D0=A1=D0=B5=D1=80=D0=B3=D0=B5=D0=B5=\r\n"
         "=D0=B2=D0=B8=D1=87\r\n"
         "TEL;CELL:+79161234567\r\n"
         "TEL;HOME;PREF:84951234567\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;ENCODING=QUOTED-PRINTABLE;CHARSET=WINDOWS-1251:=D1=E8=E4=EE=F0=EE=E2;=C8=E2=E0=ED;;;\r\n"
         "TEL;CELL;VOICE:8 916 111-22-33\r\n"
         "END:VCARD\r\n",
         entry("Петров Пётр Сергеевич", "84951234567", 0) + entry("Сидоров Иван", "8 916 111-22-33", 0),
         "Из них без возраста (записан возраст 0): 2\n"
         "Не перенесено в книжку: других телефонов 1\n"},
        {"a vCard 3.0: folded lines, item groups, parameters in any case, several TELs and a preferred one",
         "contacts.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:3.0\r\n"
         "PRODID:-//Apple Inc.//iPhone OS 17.0//EN\r\n"
         "N:Кузнецова;Мария;Ивановна;;\r\n"
         "FN:Кузнецова Мария\r\n"
         "  Ивановна\r\n"
         "item1.TEL;type=CELL;type=VOICE:+7 903 000-11-22\r\n"
         "item2.TEL;type=WORK;type=pref:+7 495 222-3344\r\n"
         "item2.X-ABLabel:_$!<Work>!$_\r\n"
         "NOTE:Любит\\, чай\\; и кофе\r\n"
         "X-NOTEBOOK-AGE:41\r\n"
         "END:VCARD\r\n"
         "begin:vcard\r\n"
         "version:3.0\r\n"
         "fn:\r\n"
         "n:Орлов;Олег;;;\r\n"
         "tel:1\r\n"
         "TEL;TYPE=HOME,PREF:2\r\n"
         "end:vcard\r\n"
         "BEGIN:VCARD\r\n"
         "VERSION:3.0\r\n"
         "FN:Смит\\, Джон \\; \\\\ д\r\n"
         "\tр\r\n"
         "X-NOTEBOOK-AGE:-3\r\n"
         "END:VCARD\r\n",
         entry("Кузнецова Мария Ивановна", "+7 495 222-3344", 41) + entry("Орлов Олег", "2", 0) +
             entry("Смит, Джон ; \\ др", "", -3),
         "Из них без возраста (записан возраст 0): 1\n"
         "Не перенесено в книжку: других телефонов 2, заметок 1\n"},
        {"a vCard 4.0: tel URIs, PREF=1, birthdays with and without a year, LF line ends",
         "export.vcf",
         "BEGIN:VCARD\n"
         "VERSION:4.0\n"
         "FN:Анна Белова\n"
         "TEL;VALUE=uri;TYPE=\"voice,cell\":tel:+7-916-555-00-11\n"
         "TEL;VALUE=uri;PREF=1;TYPE=home:tel:+7-495-555-0022\n"
         "BDAY:" + dayYearsBack(30, 0, false) + "\n"
         "END:VCARD\n"
         "BEGIN:VCARD\n"
         "VERSION:4.0\n"
         "FN:Завтра Именинник\n"
         "BDAY:" + dayYearsBack(30, 1, true) + "\n"
         "END:VCARD\n"
         "BEGIN:VCARD\n"
         "VERSION:4.0\n"
         "FN:Без Года\n"
         "BDAY:--0415\n"
         "END:VCARD\n",
         entry("Анна Белова", "+7-495-555-0022", 30) + entry("Завтра Именинник", "", 29) +
             entry("Без Года", "", 0),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n"
         "Не перенесено в книжку: других телефонов 1, дней рождения (оставлен только возраст) 3\n",
         "notebook-import: export.vcf:13: предупреждение: дата рождения «--0415» без года: возраст неизвестен; "
         "записано как «Без Года», телефон «», возраст 0\n"},
        {"a vCard 2.1 folded as e-mail headers are, where the blank stays (3.0 takes it out)", "fold.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Нина\r\n Ёлкина\r\nTEL;CELL:123\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Нина\r\n Ёлкина\r\nTEL;CELL:123\r\nEND:VCARD\r\n",
         entry("Нина Ёлкина", "123", 0) + entry("НинаЁлкина", "123", 0),
         "Из них без возраста (записан возраст 0): 2\n"},
        {"a spreadsheet's CSV: byte-order mark, semicolons, header in any case, quotes, an extra column",
         "table.csv",
         "\xEF\xBB\xBF" "фио;ТЕЛЕФОН;Возраст;Комментарий\r\n"
         "\"Лебедев; Лев\";+7 999 1112233;33;друг\r\n"
         "Соколова Ольга;;$1F;\r\n"
         "\r\n"
         "Пусто;;;\r\n"
         "\"С \"\"кавычками\"\"\";1; 7;\r\n",
         entry("Лебедев; Лев", "+7 999 1112233", 33) + entry("Соколова Ольга", "", 31) +
             entry("Пусто", "", 0) + entry("С \"кавычками\"", "1", 7),
         "Из них без возраста (записан возраст 0): 1\n"
         "Не перенесено в книжку: прочих свойств 1\n"},
        {"a Windows-1251 CSV with tabs and English names in another order",
         "old.csv",
         "Age\tName\tPhone\n" + windows1251("25\tГусев Гусь\t12-34\n-1\tЁлкин\t\n"),
         entry("Гусев Гусь", "12-34", 25) + entry("Ёлкин", "", -1), ""},
    };
}

TEST_F(ImportCommand, ReadsTheShapesRealExportersWrite)
{
    // One record is there beforehand, to show that the import appends and does not replace.
    const std::string before = entry("Был", "0", 1);
    for (const Fixture& f : fixtures()) {
        SCOPED_TRACE(f.what);
        // Written afresh for each fixture, so records from the round before do not pile up.
        writeFile(kBookFileName, before);
        writeFile(f.fileName, f.bytes);
        const CommandResult result = importFiles({f.fileName});
        // Warnings do not change the exit code: the birthday without a year still ends in 0.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, f.warnings);
        EXPECT_EQ(readFile(kBookFileName), before + f.book);
        // A record takes 80 bytes, so the expected count comes from the size: two cards give 160 /
        // 80 = 2.
        EXPECT_EQ(result.out, "В книжку NoteBook.dat записано записей: " +
                                  std::to_string(f.book.size() / 80) + "\n" + f.summary);
    }
}

TEST_F(ImportCommand, SeveralFilesGoToTheBookInOneAppendInTheOrderGiven)
{
    std::vector<std::string> names;
    std::string expected;
    // Every file is written before the command runs once with all the names. The expected book is
    // the fixtures' records joined in that same order.
    for (const Fixture& f : fixtures()) {
        writeFile(f.fileName, f.bytes);
        names.push_back(f.fileName);
        expected += f.book;
    }
    const CommandResult result = importFiles(names);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    // No book existed before, so this also shows that the import creates one.
    EXPECT_EQ(readFile(kBookFileName), expected);
}

// Contacts as phones, iCloud, a CardDAV server, Google and Outlook write them, rich in
// what the book cannot hold: the summary counts it by kind, and --verbose names it
// contact by contact.
struct LeftBehindFixture {
    const char* what;
    std::string fileName, bytes;
    std::string summary;   // stdout after its first line
    std::string warnings;  // stderr without --verbose
    std::string named;     // what --verbose adds to it
};

std::vector<LeftBehindFixture> leftBehindFixtures()
{
    const std::string left = "Не перенесено в книжку: ";
    const std::string said = "notebook-import: ";
    return {
        {"an iPhone's vCard 3.0: grouped numbers with their labels, one of them the stored number written "
         "otherwise, two e-mail addresses, an address, a birthday, a note, a folded photo, other properties, "
         "Google's group of everyone; then a card with nothing more than the book holds",
         "iphone.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:3.0\r\n"
         "PRODID:-//Apple Inc.//iPhone OS 17.4//EN\r\n"
         "N:Петров;Пётр;Ильич;;\r\n"
         "FN:Петров Пётр Ильич\r\n"
         "ORG:ООО Ромашка;Бухгалтерия;\r\n"
         "TITLE:Бухгалтер\r\n"
         "EMAIL;type=INTERNET;type=HOME;type=pref:petrov@example.org\r\n"
         "EMAIL;type=INTERNET;type=WORK:p.petrov@romashka.example\r\n"
         "item1.TEL;type=CELL;type=VOICE;type=pref:+79120001122\r\n"
         "item1.X-ABLabel:_$!<Mobile>!$_\r\n"
         "TEL;type=HOME;type=VOICE:8 (495) 111-22-33\r\n"
         "item2.TEL:+7 (912) 000-11-22\r\n"
         "item2.X-ABLabel:_$!<Other>!$_\r\n"
         "item3.TEL:8 800 555-35-35\r\n"
         "item3.X-ABLabel:дача\r\n"
         "item4.ADR;type=HOME;type=pref:;;ул. Ленина\\, д. 1\\, кв. 2;Москва;;101000;Россия\r\n"
         "item4.X-ABADR:ru\r\n"
         "NOTE:Любит чай\\, не кофе.\\nЗвонить после 18:00\r\n"
         "BDAY;value=date:1985-07-19\r\n"
         "item5.URL;type=pref:https://petrov.example\r\n"
         "item5.X-ABLabel:_$!<HomePage>!$_\r\n"
         "X-SOCIALPROFILE;type=telegram:x-apple:petrov_p\r\n"
         "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsL\r\n"
         " DBkSEw8UHRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
         "CATEGORIES:myContacts\r\n"
         "UID:3f1c-petrov\r\n"
         "REV:2024-03-01T10:00:00Z\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Орлов;Олег;;;\r\nFN:Орлов Олег\r\nTEL;type=CELL:123\r\nEND:VCARD\r\n",
         "Из них без возраста (записан возраст 0): 1\n" + left +
             "других телефонов 2, адресов эл. почты 2, почтовых адресов 1, дней рождения (оставлен только "
             "возраст) 1, заметок 1, организаций 1, фотографий 1, прочих свойств 3\n",
         "",
         said + "iphone.vcf:1: «Петров Пётр Ильич»: не перенесено в книжку: телефон «8 (495) 111-22-33», "
                "телефон «8 800 555-35-35», адрес эл. почты «petrov@example.org», адрес эл. почты "
                "«p.petrov@romashka.example», почтовый адрес «ул. Ленина, д. 1, кв. 2, Москва, 101000, Россия», "
                "дата рождения «1985-07-19», заметка «Любит чай, не кофе. / Звонить после 18:00», организация "
                "«ООО Ромашка, Бухгалтерия», фотография, TITLE «Бухгалтер», URL «https://petrov.example», "
                "X-SOCIALPROFILE «x-apple:petrov_p»\n"},
        {"a CardDAV server's vCard 4.0: phones as URIs, an address with its LABEL parameter, a birthday "
         "without a year, a photo as a data: URI folded, KIND, LF line ends",
         "server.vcf",
         "BEGIN:VCARD\n"
         "VERSION:4.0\n"
         "KIND:individual\n"
         "UID:urn:uuid:4fbe8971-0bc3-424c-9c26-36c3e1eff6b1\n"
         "FN:Анна Белова\n"
         "N:Белова;Анна;;;\n"
         "TEL;VALUE=uri;PREF=1;TYPE=\"cell,voice\":tel:+7-916-555-0011\n"
         "TEL;VALUE=uri;TYPE=work:tel:+7-495-555-0022\n"
         "item1.TEL;VALUE=uri:tel:+7-495-555-0033\n"
         "item1.X-ABLabel:Мастерская\n"
         "EMAIL;TYPE=work:anna@example.org\n"
         "ADR;TYPE=home;LABEL=\"ул. Мира, 5\\nКазань\":;;ул. Мира\\, 5;Казань;;420000;Россия\n"
         "BDAY:--0704\n"
         "NOTE:Подруга по институту\n"
         "ORG:Казанский университет\n"
         "PHOTO:data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk\n"
         " YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\n"
         "IMPP:xmpp:anna@jabber.example\n"
         "X-MASTODON:@anna@mastodon.example\n"
         "END:VCARD\n",
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n" +
             left +
             "других телефонов 2, адресов эл. почты 1, почтовых адресов 1, дней рождения (оставлен только "
             "возраст) 1, заметок 1, организаций 1, фотографий 1, прочих свойств 2\n",
         said + "server.vcf:1: предупреждение: дата рождения «--0704» без года: возраст неизвестен; записано как "
                "«Анна Белова», телефон «+7-916-555-0011», возраст 0\n",
         said + "server.vcf:1: «Анна Белова»: не перенесено в книжку: телефон «+7-495-555-0022», телефон "
                "«+7-495-555-0033», адрес эл. почты «anna@example.org», почтовый адрес «ул. Мира, 5, Казань, "
                "420000, Россия», дата рождения «--0704», заметка «Подруга по институту», организация «Казанский "
                "университет», фотография, IMPP «xmpp:anna@jabber.example», X-MASTODON «@anna@mastodon.example»\n"},
        {"a phone's vCard 2.1: quoted-printable UTF-8 broken softly, an address with its LABEL (one address), "
         "a note in Windows-1251, a photo in base64 on the lines below, the phone's own id; then a card "
         "named by its first e-mail address",
         "phone.vcf",
         "BEGIN:VCARD\r\n"
         "VERSION:2.1\r\n"
         "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=A1=D0=B8=D0=B4=D0=BE=D1=80=D0=BE=D0=B2;=D0=98=D0=B2=D0=B0"
         "=D0=BD;;;\r\n"
         "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=98=D0=B2=D0=B0=D0=BD =D0=A1=D0=B8=D0=B4=D0=BE=D1=80=D0=BE"
         "=D0=B2\r\n"
         "TEL;CELL;PREF:+79161234567\r\n"
         "TEL;HOME:84957654321\r\n"
         "item1.TEL;WORK:84950001122\r\n"
         "item1.X-ABLabel:Склад\r\n"
         "EMAIL;INTERNET:sidorov@example.ru\r\n"
         "ADR;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;=D1=83=D0=BB. =D0=93=D0=B0=D0=B3=D0=B0=\r\n"
         "=D1=80=D0=B8=D0=BD=D0=B0, 7;=D0=A2=D1=83=D0=BB=D0=B0;;300000;\r\n"
         "LABEL;HOME;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D1=83=D0=BB. =D0=93=D0=B0=D0=B3=D0=B0=D1=80=D0=B8"
         "=D0=BD=D0=B0, 7=0D=0A=D0=A2=D1=83=D0=BB=D0=B0 300000\r\n"
         "BDAY:19900102\r\n"
         "NOTE;CHARSET=WINDOWS-1251;ENCODING=QUOTED-PRINTABLE:=EA=EE=E4 =E4=EE=EC=EE=F4=EE=ED=E0 12\r\n"
         "PHOTO;ENCODING=BASE64;TYPE=JPEG:\r\n"
         " /9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcGBQgHBwcJCQgKDBQNDAsLDBkSEw8U\r\n"
         " HRofHh0aHBwgJC4nICIsIxwcKDcpLDAxNDQ0Hyc5PTgyPC4zNDL/wAALCAABAAEBAREA\r\n"
         "\r\n"
         "X-IRMC-LUID:000200000123\r\n"
         "X-SONYERICSSON-DST:1\r\n"
         "END:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nEMAIL;INTERNET;PREF:boss@example.com\r\nEMAIL;INTERNET:boss@home.example\r\n"
         "TEL;WORK:112\r\nEND:VCARD\r\n",
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n" +
             left +
             "других телефонов 2, адресов эл. почты 2, почтовых адресов 1, дней рождения (оставлен только "
             "возраст) 1, заметок 1, фотографий 1, прочих свойств 1\n",
         said + "phone.vcf:22: предупреждение: нет FN и N, имя взято из EMAIL; записано как «boss@example.com», "
                "телефон «112», возраст 0\n",
         said + "phone.vcf:1: «Иван Сидоров»: не перенесено в книжку: телефон «84957654321», телефон "
                "«84950001122», адрес эл. почты «sidorov@example.ru», почтовый адрес «ул. Гагарина, 7, Тула, "
                "300000», дата рождения «19900102», заметка «код домофона 12», фотография, X-SONYERICSSON-DST "
                "«1»\n" +
             said + "phone.vcf:22: «boss@example.com»: не перенесено в книжку: адрес эл. почты «boss@home.example»\n"},
        {"Google Contacts' CSV: e-mail addresses and numbers joined in a cell, an address whole and in parts, "
         "notes over lines, a photo's link, groups beside everyone's, the labels and the name to file under",
         "google.csv",
         "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,Name Prefix,"
         "Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization Department,Birthday,Notes,"
         "Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,E-mail 2 - Label,E-mail 2 - Value,Phone 1 - Label,"
         "Phone 1 - Value,Phone 2 - Label,Phone 2 - Value,Address 1 - Label,Address 1 - Formatted,"
         "Address 1 - Street,Address 1 - City,Address 1 - PO Box,Address 1 - Region,Address 1 - Postal Code,"
         "Address 1 - Country,Address 1 - Extended Address,Website 1 - Label,Website 1 - Value\r\n"
         "Иван,,Петров,,,,,,Ваня,Петров Иван,ООО Ромашка,инженер,,1985-07-19,\"Позвонить\r\nв пятницу\","
         "https://lh3.googleusercontent.com/contacts/AG6tpzE,* myContacts ::: Друзья,* Home,ivan@example.org ::: "
         "ivan.petrov@example.org,Work,petrov@romashka.example,Mobile,8 912 000-11-22,Work ::: Home,"
         "+7 495 111-22-33 ::: 8 912 000-11-22,Home,\"ул. Ленина, 1\r\nМосква\r\n101000\",\"ул. Ленина, 1\","
         "Москва,,,101000,,,Profile,https://ivan.example\r\n"
         "Мария,,Сидорова,,,,,,,,,,,,,,* myContacts,,,,,Mobile,8 903 000-00-01,,,,,,,,,,,,,\r\n",
         "Из них без возраста (записан возраст 0): 1\n" + left +
             "других телефонов 1, адресов эл. почты 3, почтовых адресов 1, дней рождения (оставлен только "
             "возраст) 1, заметок 1, организаций 1, фотографий 1, прочих свойств 4\n",
         "",
         said + "google.csv:2: «Петров Иван»: не перенесено в книжку: телефон «+7 495 111-22-33», адрес эл. почты "
                "«ivan@example.org», адрес эл. почты «ivan.petrov@example.org», адрес эл. почты "
                "«petrov@romashka.example», почтовый адрес «ул. Ленина, 1 / Москва / 101000», дата рождения "
                "«1985-07-19», заметка «Позвонить / в пятницу», организация «ООО Ромашка», фотография, Nickname "
                "«Ваня», Labels «* myContacts ::: Друзья», Organization Title «инженер», Website 1 - Value "
                "«https://ivan.example»\n"},
        {"Outlook's CSV: two addresses in parts, the e-mail's type and shown name, what Outlook writes for "
         "nothing (0/0/00, Unspecified) and for itself (initials, priority, sensitivity)",
         "outlook.csv",
         "\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\",\"Department\",\"Job Title\","
         "\"Business Street\",\"Business City\",\"Business Postal Code\",\"Business Country/Region\","
         "\"Home Street\",\"Home City\",\"Home Postal Code\",\"Home Country/Region\",\"Business Phone\","
         "\"Home Phone\",\"Mobile Phone\",\"Anniversary\",\"Birthday\",\"E-mail Address\",\"E-mail Type\","
         "\"E-mail Display Name\",\"Gender\",\"Initials\",\"Notes\",\"Priority\",\"Private\",\"Sensitivity\","
         "\"Web Page\"\r\n"
         "\"\",\"Анна\",\"Сергеевна\",\"Кузнецова\",\"\",\"ООО Рога и копыта\",\"Бухгалтерия\",\"Главный бухгалтер\","
         "\"ул. Тверская, 1\",\"Москва\",\"125009\",\"Россия\",\"ул. Мира, 5\",\"Казань\",\"420000\",\"\","
         "\"+7 (495) 111-22-33\",\"8 843 000-00-00\",\"8 916 222-33-44\",\"0/0/00\",\"7/19/1985\","
         "\"anna@example.ru\",\"SMTP\",\"Анна Кузнецова (anna@example.ru)\",\"Unspecified\",\"А.С.К.\","
         "\"Подарок: книги\",\"Normal\",\"False\",\"Normal\",\"www.example.ru\"\r\n",
         left + "других телефонов 2, адресов эл. почты 1, почтовых адресов 2, дней рождения (оставлен только "
                "возраст) 1, заметок 1, организаций 1, прочих свойств 3\n",
         "",
         said + "outlook.csv:2: «Кузнецова Анна Сергеевна»: не перенесено в книжку: телефон «+7 (495) 111-22-33», "
                "телефон «8 843 000-00-00», адрес эл. почты «anna@example.ru», почтовый адрес «ул. Тверская, 1, "
                "Москва, 125009, Россия», почтовый адрес «ул. Мира, 5, Казань, 420000», дата рождения «7/19/1985», "
                "заметка «Подарок: книги», организация «ООО Рога и копыта», Department «Бухгалтерия», Job Title "
                "«Главный бухгалтер», Web Page «www.example.ru»\n"},
    };
}

TEST_F(ImportCommand, WhatTheBookCannotHoldIsCountedAndWithVerboseNamedContactByContact)
{
    for (const LeftBehindFixture& f : leftBehindFixtures()) {
        SCOPED_TRACE(f.what);
        writeFile(f.fileName, f.bytes);
        std::filesystem::remove(kBookFileName);
        const CommandResult quiet = importFiles({f.fileName});
        EXPECT_EQ(quiet.exitCode, 0);
        const std::string stored = quiet.out.substr(0, quiet.out.find('\n') + 1);
        EXPECT_EQ(quiet.out.substr(stored.size()), f.summary);
        EXPECT_EQ(quiet.err, f.warnings) << "named without --verbose";
        for (const char* verbose : {"--verbose", "-v"}) {
            SCOPED_TRACE(verbose);
            std::filesystem::remove(kBookFileName);
            const CommandResult named = importFiles({verbose, f.fileName});
            EXPECT_EQ(named.exitCode, 0);
            EXPECT_EQ(named.out, quiet.out);
            EXPECT_EQ(named.err, f.warnings + f.named);
        }
    }
}

// Only what is stored is counted: not a refused contact, not one left out as empty, not
// one the book has already or that comes again in the files.
TEST_F(ImportCommand, RefusedEmptyAndRepeatedContactsAreNotCounted)
{
    writeFile("mixed.vcf",
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Новый\r\nTEL:1\r\nEMAIL:new@example.org\r\nEND:VCARD\r\n"
              "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + repeated("Я", 60) +
                  "\r\nEMAIL:bad@example.org\r\nNOTE:отвергнут\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:только заметка\r\nURL:https://example.org\r\nEND:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Был\r\nTEL:0\r\nX-NOTEBOOK-AGE:1\r\nEMAIL:old@example.org\r\n"
                  "END:VCARD\r\n"
                  "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Новый\r\nTEL:1\r\nTEL:2\r\nEND:VCARD\r\n");
    const std::string refusal = "notebook-import: mixed.vcf:9: ФИО длиннее 59 знаков (60)\n"
                                "notebook-import: mixed.vcf:13: предупреждение: нет ни имени, ни телефона, ни "
                                "возраста; запись пропущена\n";
    const std::string newOne =
        "notebook-import: mixed.vcf:1: «Новый»: не перенесено в книжку: адрес эл. почты «new@example.org»\n";
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string out, err;
    } cases[] = {
        {"the good one stored, the rest left out",
         {"--skip-invalid", "--verbose", "mixed.vcf"},
         0,
         "В книжку NoteBook.dat записано записей: 1\n"
         "Из них без возраста (записан возраст 0): 1\n"
         "Не перенесено в книжку: адресов эл. почты 1\n"
         "Пропущено повторов (уже есть в книжке или в файлах): 2\n"
         "Пропущено пустых записей: 1\n"
         "Пропущено ошибочных записей: 1\n",
         refusal + newOne},
        {"the repeats stored too",
         {"--skip-invalid", "--allow-duplicates", "--verbose", "mixed.vcf"},
         0,
         "В книжку NoteBook.dat записано записей: 3\n"
         "Из них без возраста (записан возраст 0): 2\n"
         "Не перенесено в книжку: других телефонов 1, адресов эл. почты 2\n"
         "Пропущено пустых записей: 1\n"
         "Пропущено ошибочных записей: 1\n",
         refusal + newOne +
             "notebook-import: mixed.vcf:18: «Был»: не перенесено в книжку: адрес эл. почты «old@example.org»\n"
             "notebook-import: mixed.vcf:25: «Новый»: не перенесено в книжку: телефон «2»\n"},
        {"nothing stored, since one is refused", {"--verbose", "mixed.vcf"}, 1, "",
         refusal + "notebook-import: ошибочных записей: 1; в книжку NoteBook.dat ничего не записано "
                   "(--skip-invalid записал бы верные)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(kBookFileName, entry("Был", "0", 1));
        const CommandResult result = importFiles(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

// Cards that must not be stored: their lines after BEGIN and VERSION, which of them the
// problem is reported on (1 the first), and what is said.
struct BadCard {
    // Each line must end in a line feed, since fileWithBadCards() counts those to number the cards
    // that follow.
    std::string lines;
    size_t reportedLine;
    std::string message;
};

// Several cases sit one step past a limit: 60 characters of name against 59, 16 of phone against
// 15, and 2147483648 against the largest 32-bit integer. The phone with an extension has 28
// characters as written and 19 once its blanks, hyphens, brackets and dot are left out, which is
// the number the message gives.
const BadCard kBadCards[] = {
    {"FN:" + repeated("Я", 60) + "\r\n", 1, "ФИО длиннее 59 знаков (60)"},
    {"FN:a\r\nTEL:1234567890123456\r\n", 2, "Телефон длиннее 15 знаков (16)"},
    {"FN:a\r\nTEL:+7 (912) 345-67-89 доб. 1234\r\n", 2, "Телефон длиннее 15 знаков (19)"},
    {"FN:a\r\nTEL:😀\r\n", 2, "Телефон: знака «😀» (U+1F600) нет в кодировке Windows-1251"},
    {"FN:a\\nb\r\n", 1, "ФИО: управляющий символ U+000A"},
    {"FN:\xFF\r\n", 1, "ФИО: неверный байт 0xFF в кодировке UTF-8"},
    {"FN:a\r\nX-NOTEBOOK-AGE:12a\r\n", 2, "возраст «12a» не целое число от -2147483648 до 2147483647"},
    {"FN:a\r\nX-NOTEBOOK-AGE:2147483648\r\n", 2, "возраст «2147483648» не целое число от -2147483648 до 2147483647"},
    {"FN;ENCODING=BASE64:0JA=\r\n", 1, "FN: кодирование BASE64 не поддерживается"},
    {"FN;CHARSET=X-NONE:a\r\n", 1, "FN: кодировка X-NONE не поддерживается"},
};

// Two good cards, at the edges of what fits, around the bad ones. Each bad card's line.
std::string fileWithBadCards(std::vector<std::pair<size_t, std::string>>& reported)
{
    std::string file = "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + repeated("Ё", 59) + "\r\nTEL:123456789012345\r\nEND:VCARD\r\n";
    size_t line = 6;
    for (const BadCard& bad : kBadCards) {
        // Here line is the card's BEGIN and line + 1 its VERSION. For the first bad card that
        // gives 6 + 1 + 1 = 8, the line of its FN.
        reported.emplace_back(line + 1 + bad.reportedLine, bad.message);
        file += "BEGIN:VCARD\r\nVERSION:3.0\r\n" + bad.lines + "END:VCARD\r\n";
        // Three lines for BEGIN, VERSION and END, plus the card's own. The \\n in one of the names
        // is a backslash and a letter, so it is not counted as a line.
        line += 3 + static_cast<size_t>(std::count(bad.lines.begin(), bad.lines.end(), '\n'));
    }
    // The lowest 32-bit integer is still a valid age. Standing last, this card also shows that
    // reading goes on after all the bad ones.
    file += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Последний\r\nX-NOTEBOOK-AGE:-2147483648\r\nEND:VCARD\r\n";
    return file;
}

// The records of the two good cards in fileWithBadCards(); a change to either card has to be made
// here as well. The first has no age, hence its 0.
std::string goodOfBadFile()
{
    return entry(repeated("Ё", 59), "123456789012345", 0) + entry("Последний", "", -2147483648);
}

// Where the cards' problems must be listed, each on the line of its card, in file order.
void expectEveryBadCardListed(const std::string& err, const std::vector<std::pair<size_t, std::string>>& reported)
{
    // Each search starts where the last match ended, so messages in the wrong order fail even if
    // all are present.
    size_t from = 0;
    for (const auto& [line, message] : reported) {
        // The file name is fixed here, so callers must write their file as bad.vcf.
        const std::string expected = "notebook-import: bad.vcf:" + std::to_string(line) + ": " + message + "\n";
        const size_t at = err.find(expected, from);
        EXPECT_NE(at, std::string::npos) << expected << "in:\n" << err;
        // After a miss the position stays where it was, and the remaining messages are still
        // looked for.
        if (at != std::string::npos) from = at + expected.size();
    }
}

TEST_F(ImportCommand, OneBadEntryMeansNothingIsStoredAndEveryBadOneIsListed)
{
    std::vector<std::pair<size_t, std::string>> reported;
    writeFile("bad.vcf", fileWithBadCards(reported));
    // The four extra bytes are an incomplete record. A refused import must leave even these alone,
    // while a successful one cuts them off.
    const std::string before = entry("Был", "0", 1) + "tail";
    writeFile(kBookFileName, before);

    const CommandResult result = importFiles({"bad.vcf"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    expectEveryBadCardListed(result.err, reported);
    EXPECT_NE(result.err.find("ошибочных записей: " + std::to_string(std::size(kBadCards)) +
                              "; в книжку NoteBook.dat ничего не записано"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(readFile(kBookFileName), before);

    // The same import again with no book in the folder: a refusal must not leave an empty one
    // behind.
    std::filesystem::remove(kBookFileName);
    EXPECT_EQ(importFiles({"bad.vcf"}).exitCode, 1);
    EXPECT_FALSE(std::filesystem::exists(kBookFileName)) << "a refused import created the book";
}

TEST_F(ImportCommand, SkippingInvalidEntriesStoresTheGoodOnesAndListsTheBad)
{
    std::vector<std::pair<size_t, std::string>> reported;
    writeFile("bad.vcf", fileWithBadCards(reported));
    const std::string before = entry("Был", "0", 1) + "tail";
    writeFile(kBookFileName, before);

    const CommandResult result = importFiles({"--skip-invalid", "bad.vcf"});
    // Skipped entries do not count as failure once the option is given, though they are still
    // listed on stderr.
    EXPECT_EQ(result.exitCode, 0);
    expectEveryBadCardListed(result.err, reported);
    // Two records are stored, and the first of them has no age, which makes the 1 in the second
    // line.
    EXPECT_EQ(result.out, "В книжку NoteBook.dat записано записей: 2\n"
                          "Из них без возраста (записан возраст 0): 1\n"
                          "Пропущено ошибочных записей: " + std::to_string(std::size(kBadCards)) + "\n");
    // The incomplete tail is cut before the new records, as an addition does.
    EXPECT_EQ(readFile(kBookFileName), entry("Был", "0", 1) + goodOfBadFile());
}

TEST_F(ImportCommand, FilesThatAreNotWhatTheySeemAreRefusedWithTheirLine)
{
    // One file name serves vCard and CSV alike, so the kind has to be told from the content. Where
    // a card is never closed, the line given is that of its BEGIN, 2 here because of the blank
    // line before it, and not the end of the file.
    const struct {
        const char* what;
        std::string bytes, message;
    } cases[] = {
        {"a line outside the cards", "BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nstray\r\n",
         "in.txt:4: строка вне карточки vCard (BEGIN:VCARD … END:VCARD)"},
        {"a card never closed", "\r\nBEGIN:VCARD\r\nFN:a\r\n", "in.txt:2: карточка не закончена строкой END:VCARD"},
        {"a card that is nothing but a line without a colon",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nnonsense\r\nEND:VCARD\r\n",
         "in.txt:3: строка без двоеточия между свойством и значением, а без неё в карточке нет ни имени, ни "
         "телефона"},
        {"a broken quoted-printable", "BEGIN:VCARD\r\nFN;ENCODING=QUOTED-PRINTABLE:=Z1\r\nEND:VCARD\r\n",
         "in.txt:2: FN: неверная запись quoted-printable"},
        {"a CSV header without a name column", "Телефон,Возраст\r\n1,2\r\n",
         "in.txt:1: в заголовке нет столбца с именем (ФИО, name, First Name, Фамилия, FN…): первая строка файла "
         "CSV называет столбцы"},
        {"a CSV row with a bad age", "name,age\r\nok,1\r\nbad,1.5\r\n",
         "in.txt:3: возраст «1.5» не целое число от -2147483648 до 2147483647"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("in.txt", c.bytes);
        const CommandResult result = importFiles({"in.txt"});
        EXPECT_EQ(result.exitCode, 1);
        // Only the first line is compared, as more may follow it. With no line feed at all, npos +
        // 1 wraps to 0, the text is empty and the check fails as it should.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "notebook-import: " + c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(kBookFileName));
    }
}

// An image or a program picked by mistake is told as what it is, not as a CSV file
// without a name column; contacts in text of any encoding are read as before.
TEST_F(ImportCommand, AFileThatIsNoContactsIsToldForWhatItIs)
{
    for (const NotContactsFile& f : notContactsFiles()) {
        SCOPED_TRACE(f.what);
        writeFile(f.fileName, f.bytes);
        writeFile("good.csv", "name\nГоша\n");
        const CommandResult result = importFiles({"good.csv", f.fileName});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                  "notebook-import: " + f.fileName + ": файл не похож на контакты (vCard или CSV): " + f.kind + "\n");
        EXPECT_FALSE(std::filesystem::exists(kBookFileName));
        std::filesystem::remove(f.fileName);
    }
    for (const auto& [what, bytes] : contactsTextFiles()) {
        SCOPED_TRACE(what);
        std::filesystem::remove(kBookFileName);
        writeFile("in.txt", bytes);
        const CommandResult result = importFiles({"in.txt"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(kBookFileName), entry("Иван", "1", 0));
    }
}

TEST_F(ImportCommand, AFailedWriteLeavesTheBookAsItWasAndSaysWhy)
{
    const std::string before = entry("Один", "1", 1) + entry("Два", "2", 2);
    writeFile("in.csv", "name,phone,age\nТри,3,3\nЧетыре,4,4\nПять,5,5\n");
    // The book holds 160 bytes and three new records would make it 400. A limit of 200 leaves room
    // for half a record, 160 for nothing and 161 for a single byte.
    for (const rlim_t limit : {rlim_t{200}, rlim_t{160}, rlim_t{161}}) {
        SCOPED_TRACE(limit);
        writeFile(kBookFileName, before);
        const CommandResult result = importFiles({"in.csv"}, limit);
        // Going over the file size limit raises SIGXFSZ, which ends a process by default. The
        // command has to outlive the signal for the write to fail with EFBIG, the error expected
        // below.
        EXPECT_EQ(result.exitCode, 1) << "killed by SIGXFSZ instead of reporting it?";
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("notebook-import: Запись не добавлена в файл NoteBook.dat: ") +
                                  std::strerror(EFBIG) + "\n");
        // Under the limits of 200 and 161 some bytes of a new record can reach the file before the
        // error, and none of them may remain.
        EXPECT_EQ(readFile(kBookFileName), before);
    }
}

TEST_F(ImportCommand, AnUnreadableFileStopsTheImportBeforeAnythingIsStored)
{
    writeFile("good.csv", "name\nГоша\n");
    // The good file comes first, so its entry is at hand when the second cannot be read, and still
    // it must not be stored. --skip-invalid excuses bad entries, not a file that cannot be opened.
    const CommandResult result = importFiles({"--skip-invalid", "good.csv", "missing.vcf"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, std::string("notebook-import: Не удалось прочитать файл missing.vcf: ") +
                              std::strerror(ENOENT) + "\n");
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}

// A quote that never closes takes in no more than its own row: that row is refused on
// the line where the quote opened, and the lines after it are rows again.
TEST_F(ImportCommand, AnUnclosedQuoteRefusesOnlyItsOwnRow)
{
    const std::string untilTheEnd = "кавычка не закрыта до конца файла; строки после этой прочитаны как отдельные записи";
    // Past 16 MiB of text a quote counts as not closed: rows enough to go beyond it.
    std::string manyRows;
    // Counts the generated rows; times 80 it gives the size of the book expected below.
    size_t many = 0;
    for (; manyRows.size() <= (size_t{16} << 20) + 100; ++many)
        manyRows += "Имя " + std::to_string(many) + "," + std::to_string(many) + "\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string err;     // whole
        // Left empty for the 16 MiB case alone, whose book is too large to spell out and is
        // checked by its size.
        std::string book;    // what is appended
    } cases[] = {
        {"a quote opened in the second row",
         "name,phone\nA,1\n\"Открыто,2\nB,3\nC,4\n",
         "notebook-import: in.csv:3: " + untilTheEnd + "\n",
         entry("A", "1", 0) + entry("B", "3", 0) + entry("C", "4", 0)},
        {"a quote opened in the phone, in the last row", "name,phone\nA,1\nB,\"2\n",
         "notebook-import: in.csv:3: " + untilTheEnd + "\n", entry("A", "1", 0)},
        {"a row with a line break in a quoted field, then a quote on its second line that never closes",
         "name,phone,notes\nA,1,\"две\nстроки\",\"открыто\nB,2,\"\"\"\"\nC,3\n",
         "notebook-import: in.csv:3: " + untilTheEnd + "\n", entry("B", "2", 0) + entry("C", "3", 0)},
        {"quoted fields that do close still hold line breaks, CR LF among them",
         "name,phone,notes\r\nA,1,\"раз\r\nдва\r\n\r\nтри\"\r\n\"B\",\"2\",\"\"\"\"\r\n",
         "", entry("A", "1", 0) + entry("B", "2", 0)},
        {"a quote that goes past 16 MiB", "name,phone\n\"Открыто,1\n" + manyRows,
         "notebook-import: in.csv:2: кавычка не закрыта и через 16 МиБ текста; строки после этой прочитаны как "
         "отдельные записи\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the records of the case before would stay in front of the new ones.
        std::filesystem::remove(kBookFileName);
        writeFile("in.csv", c.bytes);
        const CommandResult result = importFiles({"--skip-invalid", "in.csv"});
        EXPECT_EQ(result.exitCode, 0);
        if (c.book.empty()) {  // the rows after a quote that went too far: all of them
            EXPECT_EQ(result.err, c.err);
            // All the generated rows are stored and the one with the open quote is not, so nothing
            // after the quote was swallowed.
            EXPECT_EQ(std::filesystem::file_size(kBookFileName), many * 80);
            EXPECT_EQ(readFile(kBookFileName).substr(0, 160), entry("Имя 0", "0", 0) + entry("Имя 1", "1", 0));
            continue;
        }
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(readFile(kBookFileName), c.book);
        const size_t refused = c.err.empty() ? 0 : 1;
        // The one case without a refusal stores two rows, and so is checked by its count of stored
        // records instead.
        EXPECT_NE(result.out.find(refused ? "Пропущено ошибочных записей: 1\n" : "записей: 2\n"), std::string::npos)
            << result.out;
    }

    // Without --skip-invalid nothing is stored, and the row is named all the same.
    std::filesystem::remove(kBookFileName);
    writeFile("in.csv", "name,phone\nA,1\n\"Открыто,2\nB,3\n");
    const CommandResult result = importFiles({"in.csv"});
    EXPECT_EQ(result.exitCode, 1);
    // The summary of refused entries follows on later lines and is checked separately.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), "notebook-import: in.csv:3: " + untilTheEnd + "\n");
    EXPECT_NE(result.err.find("ошибочных записей: 1;"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}

// The file's encoding is decided once; a field that is not text in it refuses its entry,
// named with its line, its field, the byte and the encoding, and is never read in
// another encoding that garbles the rest.
TEST_F(ImportCommand, AFieldThatIsNotTextInTheFilesEncodingRefusesItsEntry)
{
    // A first MiB of ASCII sends the look through the whole file.
    std::string ascii = "name,phone\n";
    while (ascii.size() < (size_t{1} << 20) + 100) ascii += "Ivan Ivanov,123\n";
    // The header is counted too, so the row after the ASCII part is line asciiLines + 1 and the
    // one after that asciiLines + 2.
    const size_t asciiLines = static_cast<size_t>(std::count(ascii.begin(), ascii.end(), '\n'));
    const auto line = [](size_t n) { return "in.csv:" + std::to_string(n) + ": "; };
    // 0xD0 opens a two-byte character that never comes; 0xE0 may not be followed by 0x80 in UTF-8;
    // 0x98 is a byte Windows-1251 leaves unassigned. The note column is not imported, yet a bad
    // byte in it still refuses the row. The bytes CF E5 F2 F0 would read as Cyrillic in
    // Windows-1251, but a card naming no charset is held to UTF-8.
    const struct {
        const char* what;
        std::string bytes;
        std::string refusal;  // the first line of stderr
        std::string lastStored;  // the last record stored with --skip-invalid
    } cases[] = {
        {"a stray byte in UTF-8 after a first MiB of ASCII", ascii + "Петров,1\nIvan \xFF,2\n",
         line(asciiLines + 2) + "ФИО: неверный байт 0xFF в кодировке UTF-8", entry("Петров", "1", 0)},
        {"a UTF-8 file cut in the middle of a character after a first MiB of ASCII",
         ascii + "Петров,1\nСидоров,\xD0", line(asciiLines + 2) +
         "Телефон: обрывается посреди символа в кодировке UTF-8 (байт 0xD0)", entry("Петров", "1", 0)},
        {"a short UTF-8 file with a broken three-byte sequence", "name,phone\nЯн,1\nIvan \xE0\x80\x80,2\n",
         line(3) + "ФИО: неверный байт 0xE0 в кодировке UTF-8", entry("Ян", "1", 0)},
        {"a stray byte in the age column of UTF-8", "ФИО,Возраст\nПетров,3\xFF\nЯн,4\n",
         line(2) + "столбец «Возраст»: неверный байт 0xFF в кодировке UTF-8", entry("Ян", "", 4)},
        {"a byte Windows-1251 does not have, in a column not read",
         "name;phone;note\r\n" + windows1251("Петров;1;ок\r\nСидоров;2;") + "\x98\r\n",
         line(3) + "столбец «note»: неверный байт 0x98 в кодировке WINDOWS-1251", entry("Петров", "1", 0)},
        {"a vCard without a charset: its text is UTF-8",
         "BEGIN:VCARD\r\nFN:Петров\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:\xCF\xE5\xF2\xF0\r\nEND:VCARD\r\n",
         line(5) + "ФИО: неверный байт 0xCF в кодировке UTF-8", entry("Петров", "", 0)},
        {"a vCard whose text is not in its charset",
         "BEGIN:VCARD\r\nFN;CHARSET=WINDOWS-1251:\xCF\xE5\xF2\xF0\xEE\xE2\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nFN;CHARSET=WINDOWS-1251:\x98\r\nEND:VCARD\r\n",
         line(5) + "FN: значение не читается как текст в кодировке WINDOWS-1251", entry("Петров", "", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        writeFile("in.csv", c.bytes);
        // The plain run comes first and leaves no book, so the second run on the same file also
        // starts without one.
        CommandResult result = importFiles({"in.csv"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')), "notebook-import: " + c.refusal);
        EXPECT_FALSE(std::filesystem::exists(kBookFileName));
        result = importFiles({"--skip-invalid", "in.csv"});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string book = readFile(kBookFileName);
        // Must stop the test here: with a shorter book the subtraction below would wrap around and
        // substr would throw.
        ASSERT_GE(book.size(), 80u);
        // Only the last record is compared, because the files with a first MiB of ASCII store more
        // than 65,000 rows before it.
        EXPECT_EQ(book.substr(book.size() - 80), c.lastStored);
        EXPECT_NE(result.out.find("Пропущено ошибочных записей: 1\n"), std::string::npos) << result.out;
    }
}

// Old phone software on Windows writes its cards in Windows-1251 and names no CHARSET:
// the code page of the file's lines that are not UTF-8 is decided once, as a CSV file's,
// and every value without CHARSET= that is not UTF-8 is read in it; a value with one
// keeps its own.
TEST_F(ImportCommand, ACardWithoutCharsetIsReadInTheFilesEncoding)
{
    const auto card = [](const std::string& lines) { return "BEGIN:VCARD\r\nVERSION:2.1\r\n" + lines + "END:VCARD\r\n"; };
    const struct {
        const char* what;
        std::string bytes, book;
    } cases[] = {
        {"Russian and Ukrainian names in Windows-1251",
         windows1251(card("N:Їжакевич;Ґрицько;;;\r\nFN:Ґрицько Їжакевич\r\nTEL;CELL:+380440001122\r\n") +
                     card("FN:Євгенія Ігнатенко\r\nTEL:1\r\n") + card("FN:Пётр Щукин\r\nTEL:2\r\n")),
         entry("Ґрицько Їжакевич", "+380440001122", 0) + entry("Євгенія Ігнатенко", "1", 0) +
             entry("Пётр Щукин", "2", 0)},
        {"a value in quoted-printable UTF-8 among plain Windows-1251 ones",
         card("N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=84=D0=B2=D0=B0;;;;\r\nTEL:1\r\n") +
             windows1251(card("FN:Ірина Сірко\r\nN:Сірко;Ірина;;;\r\nTEL:2\r\n")),
         entry("Єва", "1", 0) + entry("Ірина Сірко", "2", 0)},
        {"a value in UTF-8 that says so, among more in Windows-1251",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8:Ґанна\r\nTEL:1\r\nEND:VCARD\r\n" +
             windows1251(card("FN:Ірина Сірко\r\nN:Сірко;Ірина;;;\r\nTEL:2\r\n") +
                         card("FN:Олег Їжак\r\nN:Їжак;Олег;;;\r\nTEL:3\r\n")),
         entry("Ґанна", "1", 0) + entry("Ірина Сірко", "2", 0) + entry("Олег Їжак", "3", 0)},
        {"a card in UTF-8 stays UTF-8", card("FN:Євгенія Ігнатенко\r\nTEL:1\r\n"),
         entry("Євгенія Ігнатенко", "1", 0)},
        {"a card in KOI8-R", inCharset("KOI8-R", card("N:Щукина;Ольга;;;\r\nFN:Ольга Щукина\r\nTEL:3\r\n")),
         entry("Ольга Щукина", "3", 0)},
        {"a card changed elsewhere: a UTF-8 line without CHARSET beside Windows-1251 ones",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Ірина Сірко\r\n" +
             windows1251("N:Сірко;Ірина;;;\r\nORG:Київ\r\nTEL:2\r\nEND:VCARD\r\n"),
         entry("Ірина Сірко", "2", 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        writeFile("cards.vcf", c.bytes);
        const CommandResult result = importFiles({"cards.vcf"});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(readFile(kBookFileName), c.book);
    }
}

// A value that cannot be decoded costs its property, told with its line; the card is
// refused only when nothing else gives it the name, or the phone, the property held.
TEST_F(ImportCommand, AValueThatCannotBeDecodedCostsOnlyItsProperty)
{
    const auto stored = [](const std::string& what, const std::string& name, const std::string& phone) {
        return "notebook-import: in.vcf:1: предупреждение: " + what + " — свойство пропущено; записано как «" + name +
               "», телефон «" + phone + "», возраст 0\n";
    };
    const struct {
        const char* what;
        std::string lines;  // after BEGIN, from line 2
        std::string book;   // empty: refused
        std::string err;    // its first line
    } cases[] = {
        {"a quoted-printable soft break before a folded line, in a NOTE",
         "VERSION:2.1\r\nFN:Иван\r\nTEL:1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:=D0=90=\r\n =D0=91\r\n",
         entry("Иван", "1", 0), stored("строка 5, NOTE: неверная запись quoted-printable", "Иван", "1")},
        {"a broken code in an ADR", "VERSION:3.0\r\nFN:Иван\r\nTEL:1\r\nADR;ENCODING=QUOTED-PRINTABLE:;;=Z1;;\r\n",
         entry("Иван", "1", 0), stored("строка 5, ADR: неверная запись quoted-printable", "Иван", "1")},
        {"an EMAIL in a charset no one knows", "VERSION:3.0\r\nEMAIL;CHARSET=X-NONE:a@b.c\r\nFN:Иван\r\nTEL:1\r\n",
         entry("Иван", "1", 0), stored("строка 3, EMAIL: кодировка X-NONE не поддерживается", "Иван", "1")},
        {"a NOTE that is not text in its charset",
         "VERSION:2.1\r\nFN:Иван\r\nTEL:1\r\nNOTE;CHARSET=WINDOWS-1251:\x98\r\n", entry("Иван", "1", 0),
         stored("строка 5, NOTE: значение не читается как текст в кодировке WINDOWS-1251", "Иван", "1")},
        {"a broken FN beside an N", "VERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:=Z1\r\nN:Петров;Иван;;;\r\nTEL:1\r\n",
         entry("Петров Иван", "1", 0), stored("строка 3, FN: неверная запись quoted-printable", "Петров Иван", "1")},
        {"a broken preferred TEL beside another",
         "VERSION:2.1\r\nFN:Иван\r\nTEL;PREF;ENCODING=QUOTED-PRINTABLE:=Z1\r\nTEL;CELL:2\r\n", entry("Иван", "2", 0),
         stored("строка 4, TEL: неверная запись quoted-printable", "Иван", "2")},
        {"a broken X-NOTEBOOK-AGE", "VERSION:3.0\r\nFN:Иван\r\nTEL:1\r\nX-NOTEBOOK-AGE;CHARSET=X-NONE:30\r\n",
         entry("Иван", "1", 0), stored("строка 5, X-NOTEBOOK-AGE: кодировка X-NONE не поддерживается", "Иван", "1")},
        {"the only FN broken, and no N", "VERSION:2.1\r\nFN;ENCODING=QUOTED-PRINTABLE:=Z1\r\nTEL:1\r\nNOTE:ок\r\n", "",
         "notebook-import: in.vcf:3: FN: неверная запись quoted-printable\n"},
        {"the only TEL broken", "VERSION:2.1\r\nFN:Иван\r\nTEL;CHARSET=X-NONE:1\r\n", "",
         "notebook-import: in.vcf:4: TEL: кодировка X-NONE не поддерживается\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        writeFile("in.vcf", "BEGIN:VCARD\r\n" + c.lines + "END:VCARD\r\n");
        const CommandResult result = importFiles({"in.vcf"});
        EXPECT_EQ(result.exitCode, c.book.empty() ? 1 : 0);
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.err);
        if (c.book.empty())
            EXPECT_FALSE(std::filesystem::exists(kBookFileName));
        else
            EXPECT_EQ(readFile(kBookFileName), c.book);
    }
}

// A file with no entries in it is told so, as a warning: nothing to store is no error.
TEST_F(ImportCommand, AFileWithoutEntriesIsToldSo)
{
    // The texts with NUL bytes need an explicit length or the s suffix; made from a plain literal,
    // the string would end at its first NUL.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"an empty file", ""},
        {"blanks and tabs", "  \n\t\r\n \r\n"},
        {"NUL bytes", std::string(1000, '\0')},
        {"lines of NUL bytes and blanks", std::string("\0\0\n \0\r\n\0", 8)},
        {"a UTF-8 byte-order mark alone", "\xEF\xBB\xBF"},
        {"a UTF-16 byte-order mark and blank lines", "\xFF\xFE\n\0\n\0"s},
        {"Excel's sep= line and nothing else", "sep=;\r\n\r\n"},
        {"a CSV header without rows", "name,phone\r\n\r\n"},
        {"a CSV header and rows of empty cells, as Google writes them", "name,phone\n,\n,\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        writeFile("empty.csv", c.bytes);
        writeFile("good.csv", "name\nГоша\n");
        // The empty file is given first, to show that it does not keep the next one from being
        // stored.
        const CommandResult result = importFiles({"empty.csv", "good.csv"});
        EXPECT_EQ(result.exitCode, 0);
        // This is the whole of stderr, so the good file must add nothing to it.
        EXPECT_EQ(result.err, "notebook-import: empty.csv: предупреждение: в файле нет записей\n");
        EXPECT_EQ(result.out.substr(0, result.out.find('\n')), "В книжку NoteBook.dat записано записей: 1");
        EXPECT_EQ(readFile(kBookFileName), entry("Гоша", "", 0));
    }
}

// A file of any size costs memory by the entries it holds, and a limit is told in words.
TEST_F(ImportCommand, AHugeFileIsReadAsAStream)
{
    constexpr uintmax_t k20GiB = uintmax_t{20} << 30;
    // Made as truncate makes it: no data stored, all of it NUL bytes.
    writeFile("big.csv", "");
    std::filesystem::resize_file("big.csv", k20GiB);
    CommandResult result = importFiles({"big.csv"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, "notebook-import: big.csv: предупреждение: в файле нет записей\n");

    // Rows, then 20 GiB of nothing: the rows' end is one line of NUL bytes, too long.
    writeFile("big.csv", "name,phone\nГоша,1\n");
    std::filesystem::resize_file("big.csv", k20GiB);
    result = importFiles({"big.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "notebook-import: Не удалось прочитать файл big.csv: строка 3 длиннее 16 МиБ; это не "
                          "похоже на файл vCard или CSV\n");
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}

// The command reads what it is given as a stream, as other commands do: a pipe from
// the shell's process substitution, and a FIFO that a program writes into. (The window
// refuses them: it must never wait on a file.)
TEST_F(ImportCommand, APipeOrAFifoIsReadAsAStream)
{
    CommandResult result = runCommand(
        "/bin/bash", {"-c", "exec \"$0\" <(printf 'name,phone,age\\nОля,5,30\\n')",
                      IMPORT_COMMAND});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(kBookFileName), entry("Оля", "5", 30));

    ASSERT_EQ(::mkfifo("fifo.csv", 0600), 0);
    // The writer waits for the command to open the FIFO, within a bound, so that a
    // command that never opens it fails the test rather than holds it.
    bool written = false;
    std::thread writer([&] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        int fd = -1;
        while (fd < 0 && std::chrono::steady_clock::now() < until) {
            fd = ::open("fifo.csv", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0) return;
        ::fcntl(fd, F_SETFL, 0);
        const std::string rows = "name,phone,age\nPeter,6,40\n";
        written = ::write(fd, rows.data(), rows.size()) == static_cast<ssize_t>(rows.size());
        ::close(fd);
    });
    result = importFiles({"fifo.csv"});
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(kBookFileName), entry("Оля", "5", 30) + entry("Peter", "6", 40));
}

#if !defined(__SANITIZE_ADDRESS__)
// Under a limit of address space that two million entries do not fit in (the sanitizer's
// shadow memory would not start under one).
TEST_F(ImportCommand, RunningOutOfMemoryIsToldInWords)
{
    std::string rows = "name,phone\n";
    for (int i = 0; i < 2000000; ++i) rows += std::to_string(i) + ",1\n";
    writeFile("many.csv", rows);
    const CommandResult result =
        runCommand("/bin/sh", {"-c", "ulimit -v 200000 && exec \"$0\" \"$@\"", IMPORT_COMMAND, "many.csv"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.rfind("notebook-import: Недостаточно памяти, чтобы прочитать файл many.csv (записей "
                               "прочитано: ",
                               0),
              0u)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(kBookFileName));
}
#endif

TEST_F(ImportCommand, ABadCommandLineExitsWithTwoAndSaysWhy)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "не указан ни один файл для импорта"},
        {{"--skip-invalid"}, "не указан ни один файл для импорта"},
        {{"--format", "csv", "a.csv"}, "неизвестный параметр «--format»"},
        {{"a.csv", "--book"}, "у параметра «--book» нет значения"},
    };
    for (const auto& [args, message] : cases) {
        const CommandResult result = importFiles(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "notebook-import: " + message + "\nПодробнее: notebook-import --help\n");
    }
    const CommandResult help = importFiles({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    for (const char* option : {"--skip-invalid", "--book", "--verbose", "vCard", "CSV"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(importFiles({"-V"}).out.rfind("notebook-import", 0), 0u);
}

} // namespace
