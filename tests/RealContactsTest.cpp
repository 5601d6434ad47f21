// The import on files in the shapes other programs really write: Google, Outlook and
// Thunderbird CSV, phones' CSV in UTF-16, old phones' vCards in KOI8-R, iPhone cards
// with CR CR LF line ends. Each contact ends stored as written, stored changed with a
// warning, or refused with a reason; never silently wrong.

#include "ExchangeTest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>

namespace {


// Full years today since the day, as the import counts them.
int yearsSince(int year, int month, int day)
{
    // Worked out at run time in local time, so the expected ages stay right as the years pass.
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    ::localtime_r(&now, &today);
    // tm_mon counts from 0 and tm_year from 1900, hence the two corrections.
    const int m = today.tm_mon + 1, d = today.tm_mday;
    // One year less until this year's birthday has come. For 1985-07-19, 18 July 2024 gives 38 and
    // 19 July 2024 gives 39.
    return today.tm_year + 1900 - year - (m > month || (m == month && d >= day) ? 0 : 1);
}

std::string age(int year, int month, int day)
{
    return std::to_string(yearsSince(year, month, day));
}

// The byte-order mark is added here by hand, so one helper serves both the file that has it and
// the file that leaves the encoding to be recognised.
std::string utf16le(const std::string& utf8, bool mark)
{
    return (mark ? std::string("\xFF\xFE") : std::string()) + inCharset("UTF-16LE", utf8);
}

// One complete line of stderr with its line end. Lines joined in file order can then be compared
// with the whole output, and a warning too many fails as surely as a missing one.
std::string warning(const std::string& where, const std::string& what)
{
    return "notebook-import: " + where + ": предупреждение: " + what + "\n";
}

// The tail of a warning about a changed entry: the values that went into the book, after any
// compacting or transliteration. The fixtures put the reasons before it, parted by semicolons.
std::string storedAs(const std::string& name, const std::string& phone, const std::string& age)
{
    return "записано как «" + name + "», телефон «" + phone + "», возраст " + age;
}

// One input file with all that its import must produce. The three results are compared whole, so a
// new fixture has to spell out each warning and summary line it causes.
struct Fixture {
    const char* what;
    std::string fileName, bytes;
    std::string book;      // what the import must append
    std::string warnings;  // stderr, whole
    std::string summary;   // stdout after the first line, whole
};

std::vector<Fixture> fixtures()
{
    const int y1 = yearsSince(1985, 7, 19), y2 = yearsSince(1990, 12, 1), y3 = yearsSince(1992, 3, 15);
    return {
        {"Google Contacts, current layout: name parts, numbered phones with labels, * for the preferred, ::: "
         "joining numbers, a birthday without a year, an organisation instead of a name",
         "google.csv",
         "First Name,Middle Name,Last Name,Phonetic First Name,Phonetic Middle Name,Phonetic Last Name,"
         "Name Prefix,Name Suffix,Nickname,File As,Organization Name,Organization Title,Organization Department,"
         "Birthday,Notes,Photo,Labels,E-mail 1 - Label,E-mail 1 - Value,Phone 1 - Label,Phone 1 - Value,"
         "Phone 2 - Label,Phone 2 - Value\r\n"
         "Иван,Иванович,Петров,,,,,,,,,,,1985-07-19,,,* myContacts,,,Mobile,+7 912 345-67-89,Work,"
         "+7 495 123-45-67\r\n"
         "Мария,,Сидорова,,,,,,,,,,,--03-08,,,* myContacts,* Home,maria@example.ru,Home,"
         "8 (495) 000-00-00 ::: 8 (495) 111-11-11,* Mobile,+7 000 000-00-00\r\n"
         ",,,,,,,,,,ООО Рога и копыта,,,,,,* myContacts,,,Work,+7 (812) 555-00-00,,\r\n"
         ",,,,,,,,,,,,,,,,,,,,,,\r\n",
         entry("Петров Иван Иванович", "+79123456789", y1) + entry("Сидорова Мария", "+70000000000", 0) +
             entry("ООО Рога и копыта", "+78125550000", 0),
         warning("google.csv:2", "телефон «+7 912 345-67-89» длиннее 15 знаков; " +
                                     storedAs("Петров Иван Иванович", "+79123456789", std::to_string(y1))) +
             warning("google.csv:3", "дата рождения «--03-08» без года: возраст неизвестен; телефон «+7 000 "
                                     "000-00-00» длиннее 15 знаков; " +
                                         storedAs("Сидорова Мария", "+70000000000", "0")) +
             warning("google.csv:4", "нет ФИО, имя взято из столбца «Organization Name»; телефон «+7 (812) "
                                     "555-00-00» длиннее 15 знаков; " +
                                         storedAs("ООО Рога и копыта", "+78125550000", "0")),
         "Из них без возраста (записан возраст 0): 2\n"
         "Из них записано с изменениями (см. предупреждения): 3\n"
         "Не перенесено в книжку: других телефонов 3, адресов эл. почты 1, "
         "дней рождения (оставлен только возраст) 2\n"},
        {"Google Contacts, older layout: a whole-name column when it is filled, phone types",
         "google-old.csv",
         "Name,Given Name,Additional Name,Family Name,Yomi Name,Given Name Yomi,Additional Name Yomi,"
         "Family Name Yomi,Name Prefix,Name Suffix,Initials,Nickname,Short Name,Maiden Name,Birthday,Gender,"
         "Location,Billing Information,Directory Server,Mileage,Occupation,Hobby,Sensitivity,Priority,Subject,"
         "Notes,Group Membership,E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,"
         "Phone 2 - Type,Phone 2 - Value\n"
         "Ольга Смирнова,Ольга,,Смирнова,,,,,,,,,,,1990-12-01,,,,,,,,,,,,* myContacts,,,Home,8-495-111-22-33,"
         "Mobile,8 916 000 11 22\n"
         ",Пётр,Петрович,Козлов,,,,,,,,,,,,,,,,,,,,,,,* myContacts,,,Mobile,+7 903 000-00-01 ::: +7 903 000-00-02,,\n",
         entry("Ольга Смирнова", "8 916 000 11 22", y2) + entry("Козлов Пётр Петрович", "+79030000001", 0),
         warning("google-old.csv:3", "телефон «+7 903 000-00-01» длиннее 15 знаков; " +
                                         storedAs("Козлов Пётр Петрович", "+79030000001", "0")),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n"
         "Не перенесено в книжку: других телефонов 2, дней рождения (оставлен только возраст) 1\n"},
        {"Outlook in English: every header quoted, a mobile over a home phone, a business phone over a fax, "
         "Outlook's 0/0/00 for no birthday",
         "outlook.csv",
         "\"First Name\",\"Middle Name\",\"Last Name\",\"Title\",\"Suffix\",\"Nickname\",\"E-mail Address\","
         "\"Home Phone\",\"Business Phone\",\"Mobile Phone\",\"Business Fax\",\"Company\",\"Birthday\"\r\n"
         "\"Анна\",\"Сергеевна\",\"Кузнецова\",\"\",\"\",\"\",\"anna@example.ru\",\"+7 (495) 111-22-33\",\"\","
         "\"+7 (916) 222-33-44\",\"\",\"\",\"7/19/1985\"\r\n"
         "\"Борис\",\"\",\"Орлов\",\"\",\"\",\"\",\"\",\"\",\"+7 (495) 777-88-99\",\"\",\"+7 (495) 777-88-00\","
         "\"\",\"0/0/00\"\r\n",
         entry("Кузнецова Анна Сергеевна", "+79162223344", y1) + entry("Орлов Борис", "+74957778899", 0),
         warning("outlook.csv:2", "телефон «+7 (916) 222-33-44» длиннее 15 знаков; " +
                                      storedAs("Кузнецова Анна Сергеевна", "+79162223344", std::to_string(y1))) +
             warning("outlook.csv:3", "телефон «+7 (495) 777-88-99» длиннее 15 знаков; " +
                                          storedAs("Орлов Борис", "+74957778899", "0")),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 2\n"
         "Не перенесено в книжку: других телефонов 2, адресов эл. почты 1, "
         "дней рождения (оставлен только возраст) 1\n"},
        {"Outlook in Russian, saved in Windows-1251 as Russian Windows does: the primary phone wins",
         "outlook-ru.csv",
         windows1251("\"Имя\",\"Отчество\",\"Фамилия\",\"Обращение\",\"Суффикс\",\"Адрес эл. почты\","
                     "\"Домашний телефон\",\"Рабочий телефон\",\"Мобильный телефон\",\"Основной телефон\","
                     "\"Рабочий факс\",\"Организация\",\"День рождения\"\r\n"
                     "\"Дмитрий\",\"Алексеевич\",\"Волков\",\"\",\"\",\"\",\"8 495 000-00-01\",\"8 495 000-00-02\","
                     "\"8 916 000-00-03\",\"8 800 000-00-04\",\"\",\"\",\"19.07.1985\"\r\n"
                     "\"Галина\",\"\",\"Ёжикова\",\"\",\"\",\"\",\"\",\"\",\"\",\"\",\"8 495 000-00-05\",\"\",\"0.0.00\"\r\n"),
         entry("Волков Дмитрий Алексеевич", "8 800 000-00-04", y1) + entry("Ёжикова Галина", "8 495 000-00-05", 0),
         "",
         "Из них без возраста (записан возраст 0): 1\n"
         "Не перенесено в книжку: других телефонов 3, дней рождения (оставлен только возраст) 1\n"},
        {"Thunderbird: the display name, the birthday in three columns, an e-mail for want of a name",
         "thunderbird.csv",
         "First Name,Last Name,Display Name,Nickname,Primary Email,Secondary Email,Screen Name,Work Phone,"
         "Home Phone,Fax Number,Pager Number,Mobile Number,Home Address,Home City,Birth Year,Birth Month,"
         "Birth Day,Notes\n"
         "Елена,Морозова,Елена Морозова,,elena@example.ru,,,,+7 495 000 00 05,,,,,,1992,3,15,\n"
         ",,,,boss@example.com,,,+1 (555) 010-0000,,+1 (555) 010-0001,,,,,,,,\n",
         entry("Елена Морозова", "+74950000005", y3) + entry("boss@example.com", "+15550100000", 0),
         warning("thunderbird.csv:2", "телефон «+7 495 000 00 05» длиннее 15 знаков; " +
                                          storedAs("Елена Морозова", "+74950000005", std::to_string(y3))) +
             warning("thunderbird.csv:3", "нет ФИО, имя взято из столбца «Primary Email»; телефон «+1 (555) "
                                          "010-0000» длиннее 15 знаков; " +
                                              storedAs("boss@example.com", "+15550100000", "0")),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 2\n"
         "Не перенесено в книжку: других телефонов 1, адресов эл. почты 1, "
         "дней рождения (оставлен только возраст) 1\n"},
        {"a phone's own CSV in UTF-16 with a byte-order mark: the general mobile over the general phone",
         "phone.csv",
         utf16le("Title,First name,Middle name,Last name,Birthday,General mobile,General phone,Home phone,Fax\r\n"
                 ",Сергей,,Новиков,19850719,+79161112233,84951112233,,\r\n"
                 ",,,,,,,,\r\n",
                 true),
         entry("Новиков Сергей", "+79161112233", y1), "",
         "Не перенесено в книжку: других телефонов 1, дней рождения (оставлен только возраст) 1\n"},
        {"the same CSV in UTF-16 without a byte-order mark", "phone-nomark.csv",
         utf16le("Title,First name,Middle name,Last name,Birthday,General mobile,General phone\r\n"
                 ",Сергей,,Новиков,,,84951112233\r\n",
                 false),
         entry("Новиков Сергей", "84951112233", 0), "", "Из них без возраста (записан возраст 0): 1\n"},
        {"a table made by hand, with the names of older Russian Outlook: a mobile column by another name, a "
         "birthday as most people write it, a phone column that is not understood and is told of",
         "handmade.csv",
         "Фамилия;Имя;Телефон переносной;Рабочий телефон;Дата рождения;Телефон 3\r\n"
         "Петров;Пётр;8 916 000-00-20;8 495 000-00-20;19.07.1985;111\r\n",
         entry("Петров Пётр", "8 916 000-00-20", y1),
         warning("handmade.csv:1", "столбцы, похожие на телефоны, не распознаны и не прочитаны: «Телефон 3»"),
         "Не перенесено в книжку: других телефонов 1, дней рождения (оставлен только возраст) 1, прочих свойств 1\n"},
        {"Thunderbird with only the year of birth", "year.csv",
         "First Name,Last Name,Phonetic Last Name,Birth Year\r\nЯн,Ли,,1930\r\n", entry("Ли Ян", "", 0),
         warning("year.csv:2", "дата рождения «1930-?-?» не распознана: возраст неизвестен; " +
                                   storedAs("Ли Ян", "", "0")),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n"
         "Не перенесено в книжку: дней рождения (оставлен только возраст) 1\n"},
        {"Excel's line naming the delimiter before the header", "excel.csv",
         "sep=;\r\nName;Mobile Phone\r\nЗоя Космодемьянская;8 916 000-00-21\r\n",
         entry("Зоя Космодемьянская", "8 916 000-00-21", 0), "", "Из них без возраста (записан возраст 0): 1\n"},
        {"columns named as vCard properties", "vcard-columns.csv",
         "FN,N,TEL;HOME,TEL;CELL,TEL;FAX,BDAY\n"
         ",Зайцев;Заяц;;;,84950000011,89160000011,,1990-12-01\n",
         entry("Зайцев Заяц", "89160000011", y2), "",
         "Не перенесено в книжку: других телефонов 1, дней рождения (оставлен только возраст) 1\n"},
    };
}

std::vector<Fixture> cardFixtures()
{
    const int y1 = yearsSince(1985, 7, 19);
    const std::string koi8 = inCharset("KOI8-R", "Фёдоров;Фёдор;;;");
    std::string koi8Printable;
    for (unsigned char c : inCharset("KOI8-R", "Фёдор Фёдоров")) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "=%02X", c);
        koi8Printable += c < 0x80 && c != '=' ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return {
        {"an old phone's vCard 2.1 in KOI8-R, raw and quoted-printable", "koi8.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=KOI8-R:" + koi8 + "\r\nTEL;CELL:+79160000006\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=KOI8-R;ENCODING=QUOTED-PRINTABLE:" + koi8Printable +
             "\r\nTEL;HOME:84950000006\r\nEND:VCARD\r\n",
         entry("Фёдоров Фёдор", "+79160000006", 0) + entry("Фёдор Фёдоров", "84950000006", 0), "",
         "Из них без возраста (записан возраст 0): 2\n"},
        {"an old phone's card as Radicale keeps it: the text made UTF-8, the label still WINDOWS-1251",
         "radicale.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=WINDOWS-1251:Смирнов Олег\r\nTEL:+78121234567\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=WINDOWS-1251:" + inCharset("WINDOWS-1251", "Смирнова Ольга") +
             "\r\nTEL:+78121234568\r\nEND:VCARD\r\n",
         entry("Смирнов Олег", "+78121234567", 0) + entry("Смирнова Ольга", "+78121234568", 0),
         warning("radicale.vcf:1", "FN: значение помечено CHARSET=WINDOWS-1251, но записано в UTF-8 и прочитано "
                                   "как UTF-8; " +
                                       storedAs("Смирнов Олег", "+78121234567", "0")),
         "Из них без возраста (записан возраст 0): 2\n"
         "Из них записано с изменениями (см. предупреждения): 1\n"},
        {"an iPhone's cards with CR CR LF line ends, Apple's year 1604 for a birthday without one",
         "iphone.vcf",
         "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nPRODID:-//Apple Inc.//iOS 6.1.3//EN\r\r\nN:Лебедев;Лев;;;\r\r\n"
         "FN:Лев Лебедев\r\r\nitem1.TEL;type=CELL;type=VOICE;type=pref:+7 (903) 000-00-07\r\r\n"
         "item1.X-ABLabel:_$!<Mobile>!$_\r\r\nBDAY;X-APPLE-OMIT-YEAR=1604:1604-07-19\r\r\nEND:VCARD\r\r\n"
         "BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nN:Белова;Анна;;;\r\r\nFN:Анна Белова\r\r\n"
         "TEL;type=HOME:8 495 000-00-07\r\r\nBDAY;value=date:1985-07-19\r\r\nEND:VCARD\r\r\n",
         entry("Лев Лебедев", "+79030000007", 0) + entry("Анна Белова", "8 495 000-00-07", y1),
         warning("iphone.vcf:1", "дата рождения «1604-07-19» без года: возраст неизвестен; телефон «+7 (903) "
                                 "000-00-07» длиннее 15 знаков; " +
                                     storedAs("Лев Лебедев", "+79030000007", "0")),
         "Из них без возраста (записан возраст 0): 1\n"
         "Из них записано с изменениями (см. предупреждения): 1\n"
         "Не перенесено в книжку: дней рождения (оставлен только возраст) 2\n"},
        {"which phone: PREF on a work number, CELL after HOME, only a FAX, a fax beside a voice number",
         "phones.vcf",
         "BEGIN:VCARD\nVERSION:3.0\nFN:Раз\nTEL;TYPE=CELL:89160000008\nTEL;TYPE=WORK,PREF:84950000008\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nFN:Два\nTEL;TYPE=HOME:84950000009\nTEL;TYPE=CELL:89160000009\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:3.0\nFN:Три\nTEL;TYPE=FAX:84950000010\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:2.1\nFN:Четыре\nTEL;FAX;PREF:84950000011\nTEL:84950000012\nEND:VCARD\n"
         "BEGIN:VCARD\nVERSION:4.0\nFN:Пять\nTEL;VALUE=uri;TYPE=pager:tel:111\n"
         "TEL;VALUE=uri;PREF=2;TYPE=voice:tel:222\nTEL;VALUE=uri;PREF=1;TYPE=cell:tel:333\nEND:VCARD\n",
         entry("Раз", "84950000008", 0) + entry("Два", "89160000009", 0) + entry("Три", "84950000010", 0) +
             entry("Четыре", "84950000012", 0) + entry("Пять", "333", 0),
         "", "Из них без возраста (записан возраст 0): 5\n"
         "Не перенесено в книжку: других телефонов 5\n"},
        {"birthdays that give no age: year 1604, a day in 2990, 1900-01-01, a date that is none; the book's "
         "own age as it stands",
         "birthdays.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Апель\r\nBDAY:1604-07-19\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Будущий\r\nBDAY:2990-01-01\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Заглушка\r\nBDAY:1900-01-01\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Когда-то\r\nBDAY:давно\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Точный\r\nBDAY:1985-07-19\r\nX-NOTEBOOK-AGE:422\r\nEND:VCARD\r\n",
         entry("Апель", "", 0) + entry("Будущий", "", 0) + entry("Заглушка", "", 0) + entry("Когда-то", "", 0) +
             entry("Точный", "", 422),
         warning("birthdays.vcf:1", "дата рождения «1604-07-19» без года: возраст неизвестен; " +
                                        storedAs("Апель", "", "0")) +
             warning("birthdays.vcf:6", "дата рождения «2990-01-01» позже сегодняшнего дня: возраст неизвестен; " +
                                            storedAs("Будущий", "", "0")) +
             warning("birthdays.vcf:11", "дата рождения «1900-01-01» даёт возраст " + age(1900, 1, 1) +
                                             ", вне 0–120: возраст неизвестен; " + storedAs("Заглушка", "", "0")) +
             warning("birthdays.vcf:16", "дата рождения «давно» не распознана: возраст неизвестен; " +
                                             storedAs("Когда-то", "", "0")),
         "Из них без возраста (записан возраст 0): 4\n"
         "Из них записано с изменениями (см. предупреждения): 4\n"
         "Не перенесено в книжку: дней рождения (оставлен только возраст) 5\n"},
        {"cards without a name: only ORG, only a phone, an empty card, a card of only a note",
         "nameless.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nORG:ООО Ромашка;Бухгалтерия\r\nTEL:84950000013\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:\r\nTEL:84950000014\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nNOTE:позвонить\r\nEND:VCARD\r\n",
         entry("ООО Ромашка", "84950000013", 0) + entry("", "84950000014", 0),
         warning("nameless.vcf:1", "нет FN и N, имя взято из ORG; " + storedAs("ООО Ромашка", "84950000013", "0")) +
             warning("nameless.vcf:6", "нет ФИО; " + storedAs("", "84950000014", "0")) +
             warning("nameless.vcf:11", "нет ни имени, ни телефона, ни возраста; запись пропущена") +
             warning("nameless.vcf:14", "нет ни имени, ни телефона, ни возраста; запись пропущена"),
         "Из них без возраста (записан возраст 0): 2\n"
         "Из них записано с изменениями (см. предупреждения): 2\n"
         "Пропущено пустых записей: 2\n"},
        {"names outside Windows-1251: ü, ø, Greek, Chinese, emoji; Russian letters beside them untouched",
         "names.vcf",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Hans Müller\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Søren Kierkegaard\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Αλέξανδρος Παπαδόπουλος\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:王小明\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Ёлкина Мама ❤️\r\nTEL:112\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:🎂\r\nEND:VCARD\r\n",
         entry("Hans Muller", "", 0) + entry("Soren Kierkegaard", "", 0) + entry("Alexandros Papadopoulos", "", 0) +
             entry("wang xiao ming", "", 0) + entry("Ёлкина Мама", "112", 0),
         warning("names.vcf:1", "в ФИО «Hans Müller» есть знаки не из кодировки Windows-1251; " +
                                    storedAs("Hans Muller", "", "0")) +
             warning("names.vcf:5", "в ФИО «Søren Kierkegaard» есть знаки не из кодировки Windows-1251; " +
                                        storedAs("Soren Kierkegaard", "", "0")) +
             warning("names.vcf:9", "в ФИО «Αλέξανδρος Παπαδόπουλος» есть знаки не из кодировки Windows-1251; " +
                                        storedAs("Alexandros Papadopoulos", "", "0")) +
             warning("names.vcf:13", "в ФИО «王小明» есть знаки не из кодировки Windows-1251; " +
                                         storedAs("wang xiao ming", "", "0")) +
             warning("names.vcf:17", "в ФИО «Ёлкина Мама ❤️» есть знаки не из кодировки Windows-1251; " +
                                         storedAs("Ёлкина Мама", "112", "0")) +
             warning("names.vcf:22", "в ФИО «🎂» нет букв, а телефона и возраста нет; запись пропущена"),
         "Из них без возраста (записан возраст 0): 5\n"
         "Из них записано с изменениями (см. предупреждения): 5\n"
         "Пропущено пустых записей: 1\n"},
        {"quoted-printable names broken over lines without the soft break, as old phones write them, "
         "between letters and in the middle of one; a plain line without a colon",
         "broken.vcf",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9F=D0=B5=D1=82\r\n"
         "=D1=80=D0=BE=D0=B2\r\nTEL;CELL:89160000015\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=D0=9A=D0=BE=D0\r\n"
         "=BB=D1=8F;=D0=AF\r\n=D0=BD;;;\r\nTEL;CELL:89160000016\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Иван\r\nПетрович\r\nTEL;CELL:89160000017\r\nEND:VCARD\r\n",
         entry("Петров", "89160000015", 0) + entry("Коля Ян", "89160000016", 0) + entry("Иван", "89160000017", 0),
         warning("broken.vcf:1", "строка 4 продолжает значение quoted-printable без мягкого переноса и "
                                 "присоединена к нему; " + storedAs("Петров", "89160000015", "0")) +
             warning("broken.vcf:7", "строки 10–11 продолжают значение quoted-printable без мягкого переноса и "
                                     "присоединены к нему; " + storedAs("Коля Ян", "89160000016", "0")) +
             warning("broken.vcf:14", "строка 17 без двоеточия между свойством и значением пропущена; " +
                                          storedAs("Иван", "89160000017", "0")),
         "Из них без возраста (записан возраст 0): 3\n"
         "Из них записано с изменениями (см. предупреждения): 3\n"},
    };
}

// Adds the table check to Exchange, so that the CSV and the vCard test run the same comparison on
// different fixtures.
class RealContacts : public Exchange {
protected:
    // Each file imported into a book of one entry: the book, the warnings and the summary.
    void expectImported(const std::vector<Fixture>& table);
};

void RealContacts::expectImported(const std::vector<Fixture>& table)
{
    // An entry already in the book shows that the import appends and leaves the earlier bytes
    // alone.
    const std::string before = entry("Был", "0", 1);
    for (const Fixture& f : table) {
        SCOPED_TRACE(f.what);
        // The book is put back for each fixture. Entries kept from an earlier file could count as
        // repeats and be left out.
        writeFile(kBookFileName, before);
        writeFile(f.fileName, f.bytes);
        const CommandResult result = importFiles({f.fileName});
        // Warnings and skipped empty records do not make the import fail; the fixtures contain
        // both.
        EXPECT_EQ(result.exitCode, 0);
        // Compared whole, so that the order of the warnings counts as well as their wording.
        EXPECT_EQ(result.err, f.warnings);
        // Compared inside EXPECT_TRUE, so that a failure prints the short message and not the
        // binary records.
        EXPECT_TRUE(readFile(kBookFileName) == before + f.book) << "the book differs";
        // A record takes 80 bytes, so the expected count comes from the expected book: the three
        // Google entries are 240 bytes and give 3.
        EXPECT_EQ(result.out, "В книжку NoteBook.dat записано записей: " + std::to_string(f.book.size() / 80) +
                                  "\n" + f.summary);
    }
}

// Tables: choosing among name, phone and birthday columns, and recognising the delimiter and the
// encoding.
TEST_F(RealContacts, CsvFromOtherProgramsIsReadContactByContact)
{
    expectImported(fixtures());
}

// Cards: choosing among properties, decoding their values, and telling one card's lines from the
// next one's.
TEST_F(RealContacts, CardsFromOtherProgramsAreReadContactByContact)
{
    expectImported(cardFixtures());
}

} // namespace

namespace {

// A phone as written → as stored, or the reason it is refused.
struct PhoneCase {
    const char* written;
    // Equal to the written form when nothing had to change; the test derives from that whether a
    // warning is due.
    const char* stored;   // nullptr: refused
    const char* refusal;  // the problem, after "file:line: "
};

// The limit counts characters, not bytes, and is applied first to the phone as written. "8 912 345
// 67 89" has exactly 15 and keeps its spaces; "+7.912.345.67.89" has 16 and loses its dots. Square
// brackets and slashes go as well. Letters stay, so "+7 (912) 345-67-89 доб. 123" still has 18
// characters after compacting and is refused with that number. "☎ 112" is short enough, but its
// sign is no separator and Windows-1251 lacks it.
const PhoneCase kPhones[] = {
    {"8-912-345-67-89", "8-912-345-67-89", nullptr},
    {"8 912 345 67 89", "8 912 345 67 89", nullptr},
    {"123456789012345", "123456789012345", nullptr},
    {"+7 (912) 345-67-89", "+79123456789", nullptr},
    {"+7 912 345-67-89", "+79123456789", nullptr},
    {"8 (912) 345-67-89", "89123456789", nullptr},
    {"+7.912.345.67.89", "+79123456789", nullptr},
    {"+49 / 30 / 1234-5678", "+493012345678", nullptr},
    {"[495] 123-45-67 (812)", "4951234567812", nullptr},
    {"+7\u00A0912\u00A0345-67-89", "+79123456789", nullptr},    // no-break spaces, as iPhones write
    {"+7 912 345\u201167\u201189", "+79123456789", nullptr},     // non-breaking hyphens
    {"1234567890123456", nullptr, "Телефон длиннее 15 знаков (16)"},
    {"+7 (912) 345-67-89 доб. 123", nullptr, "Телефон длиннее 15 знаков (18)"},
    {"☎ 112", nullptr, "Телефон: знака «☎» (U+260E) нет в кодировке Windows-1251"},
};

} // namespace

TEST_F(RealContacts, APhoneTooLongIsStoredWithoutItsSeparatorsOrRefused)
{
    for (const PhoneCase& c : kPhones) {
        SCOPED_TRACE(c.written);
        // Each phone starts without a book, so that the checks on the file below speak of this
        // phone alone.
        std::filesystem::remove(kBookFileName);
        writeFile("in.csv", std::string("name,phone\nИмя,\"") + c.written + "\"\n");
        const CommandResult result = importFiles({"in.csv"});
        if (!c.stored) {
            // The single entry was refused, so nothing is stored and the status is 1.
            EXPECT_EQ(result.exitCode, 1);
            // The first line alone is compared, because a closing message may follow it. If there
            // is no line end, find() gives npos, adding 1 wraps to 0, and the empty result fails
            // the comparison.
            EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1),
                      std::string("notebook-import: in.csv:2: ") + c.refusal + "\n");
            // A refused import must not leave even an empty book behind.
            EXPECT_FALSE(std::filesystem::exists(kBookFileName));
            continue;
        }
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(readFile(kBookFileName) == entry("Имя", c.stored, 0)) << "the book differs";
        // One side is made a std::string so that the characters are compared and not two pointers.
        const bool asWritten = std::string(c.written) == c.stored;
        // Checked both ways: a phone kept as written must pass in silence, and a changed one must
        // be warned of.
        EXPECT_EQ(result.err.empty(), asWritten) << result.err;
        if (!asWritten) {
            // The warning has to quote the phone as the file had it, so that the user can find it
            // there.
            EXPECT_NE(result.err.find(std::string("телефон «") + c.written + "»"), std::string::npos) << result.err;
        }
    }
}

TEST_F(RealContacts, ImportingTheSameContactsAgainAddsNothing)
{
    // A copy, since the vector that fixtures() returns is gone at the end of this line.
    const Fixture google = fixtures().front();
    writeFile(google.fileName, google.bytes);
    // The book's own copy of an entry may carry anything after a text's terminator.
    std::string dirty = entry("Петров Иван Иванович", "+79123456789", yearsSince(1985, 7, 19));
    // Inside the 60 bytes of the name. "Петров Иван Иванович" takes 20 of them, so byte 40 lies
    // well past its terminator and is not part of the text.
    dirty[40] = 'x';
    // Inside the phone, which starts at byte 60. "+79123456789" ends at byte 72 with its
    // terminator, so byte 74 is leftover as well. A repeat must be recognised by its texts, not by
    // comparing raw records.
    dirty[74] = 'y';
    writeFile(kBookFileName, dirty);

    CommandResult result = importFiles({google.fileName});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // The first of the three Google entries is the one already there, so the other two are added,
    // and the stored copy keeps its stray bytes.
    const std::string once = dirty + google.book.substr(80);
    EXPECT_TRUE(readFile(kBookFileName) == once) << "the first import stored a copy";
    // Just one repeat: the row of empty cells in the file is not counted among them.
    EXPECT_NE(result.out.find("Пропущено повторов (уже есть в книжке или в файлах): 1\n"), std::string::npos)
        << result.out;
    // This entry's phone would be compacted with a warning, but since nothing of it is stored
    // there is nothing to warn of.
    EXPECT_EQ(result.err.find("google.csv:2"), std::string::npos) << "a left-out entry was warned of";

    // The same file named twice: three entries each time make six repeats, and the whole output
    // must show that nothing was written.
    result = importFiles({google.fileName, google.fileName});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "В книжку NoteBook.dat записано записей: 0\n"
                          "Пропущено повторов (уже есть в книжке или в файлах): 6\n");
    // The other two contacts drew warnings when they were stored; as repeats they are silent too.
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(readFile(kBookFileName) == once) << "a repeated import changed the book";

    // The option turns the check off altogether, so all three entries are appended once more, the
    // first one included.
    result = importFiles({"--allow-duplicates", google.fileName});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(readFile(kBookFileName) == once + google.book) << "--allow-duplicates did not add them";
}

TEST_F(RealContacts, TheExitStatusSaysWhetherAnythingWasRefused)
{
    // Status 1 means that entries were refused and nothing was stored. With --skip-invalid one
    // good entry is enough for 0; without it one bad entry keeps the good ones out as well. Files
    // holding no entry at all give 0, since nothing in them was refused.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string bytes;
        int exitCode;
        // Number of records expected in the book, not bytes.
        size_t stored;
    } cases[] = {
        {"all refused, with --skip-invalid", {"--skip-invalid", "in.csv"}, "name,phone\nа,1234567890123456\n", 1, 0},
        {"some refused, with --skip-invalid", {"--skip-invalid", "in.csv"}, "name,phone\nа,1234567890123456\nб,1\n", 0, 1},
        {"some refused, all or nothing", {"in.csv"}, "name,phone\nа,1234567890123456\nб,1\n", 1, 0},
        {"a file of only a header", {"in.csv"}, "name,phone\n", 0, 0},
        {"a file of only blank lines", {"in.csv"}, "\n\r\n  \n", 0, 0},
        {"only an empty card", {"in.csv"}, "BEGIN:VCARD\nVERSION:3.0\nEND:VCARD\n", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(kBookFileName);
        // The name stays in.csv even for the case with a card. As a table its first line would
        // have no name column and be refused, so the 0 expected there means that the content
        // decides how it is read.
        writeFile("in.csv", c.bytes);
        const CommandResult result = importFiles(c.args);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // file_size() throws for a file that does not exist, so that is asked first, and a missing
        // book counts as 0 bytes.
        EXPECT_EQ(std::filesystem::exists(kBookFileName) ? std::filesystem::file_size(kBookFileName) : 0,
                  c.stored * 80);
    }
}

TEST_F(RealContacts, AHeaderThatCannotBeReadIsToldOnceForTheFile)
{
    // Each file has two rows of data under its header, so a complaint made per row would show up
    // twice.
    const struct {
        const char* what;
        std::string bytes, message;
    } cases[] = {
        {"no name column", "Phone,Age\n1,2\n3,4\n",
         "in.csv:1: в заголовке нет столбца с именем (ФИО, name, First Name, Фамилия, FN…): "
         "первая строка файла CSV называет столбцы"},
        {"phones that are not understood", "Name,Tel. privé,Téléphone portable\nа,1,2\nб,3,4\n",
         "in.csv:1: столбцы телефонов не распознаны: «Tel. privé», «Téléphone portable»"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("in.csv", c.bytes);
        // --skip-invalid leaves out single entries; a header that cannot be understood still
        // refuses the whole file.
        const CommandResult result = importFiles({"--skip-invalid", "in.csv"});
        EXPECT_EQ(result.exitCode, 1);
        // Compared whole: one message, and a closing line that counts 1 error, not 2.
        EXPECT_EQ(result.err, "notebook-import: " + c.message +
                                  "\nnotebook-import: ошибочных записей: 1; в книжку NoteBook.dat ничего не записано\n");
        EXPECT_FALSE(std::filesystem::exists(kBookFileName));
    }
}

// An outside reader, python3-vobject, on the same cards: where it reads a file, every name
// it finds that the book can hold as it is is a name in the book, and a card's only
// phone that fits is a phone in the book. So the cards are real vCard, and our reading
// of them (folding, quoted-printable, character sets, escapes) agrees with it.
TEST_F(RealContacts, AnOutsideReaderFindsTheSameNamesAndPhones)
{
    std::vector<std::string> notRead;
    for (const Fixture& f : cardFixtures()) {
        SCOPED_TRACE(f.what);
        writeFile(f.fileName, f.bytes);
        const CommandResult cards = runCommand(PYTHON3, {VOBJECT_CARDS, f.fileName});
        if (cards.exitCode == 3) {
            notRead.push_back(f.fileName);
            continue;
        }
        ASSERT_EQ(cards.exitCode, 0) << cards.err;
        std::vector<std::string> names, phones;
        for (size_t at = 0; at < f.book.size(); at += 80) {
            names.push_back(f.book.substr(at, f.book.find('\0', at) - at));
            phones.push_back(f.book.substr(at + 60, f.book.find('\0', at + 60) - at - 60));
        }
        std::istringstream lines(cards.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream split(line);
            for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
            std::string name, phone;
            try {
                name = fields.empty() ? "" : windows1251(fields[0]);
                phone = fields.size() == 2 ? windows1251(fields[1]) : "";
            } catch (const std::invalid_argument&) {
                continue;  // not for the book as it is: transliterated, checked above
            }
            if (!name.empty()) {
                EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << "vobject's FN: " << fields[0];
            }
            if (!phone.empty() && phone.size() <= 15 && phone.rfind("tel:", 0) != 0) {
                EXPECT_NE(std::find(phones.begin(), phones.end(), phone), phones.end()) << "vobject's TEL: " << fields[1];
            }
        }
    }
    // Old phones' KOI8-R and Windows-1251 are beyond it (it reads every file as UTF-8),
    // and so is the line an old phone broke.
    EXPECT_EQ(notRead, (std::vector<std::string>{"koi8.vcf", "radicale.vcf", "broken.vcf"}));
}

// Two cards never run into one: the second's phone or age never goes to the first, and
// its name is never lost.
TEST_F(RealContacts, CardsNeverRunIntoEachOther)
{
    const struct {
        const char* what;
        std::string bytes;
        std::string book;     // with --skip-invalid
        std::string refusal;  // the first line of stderr without it, "" when nothing is refused
    } cases[] = {
        {"blanks after END:VCARD",
         "BEGIN:VCARD\r\nFN:Первый\r\nTEL:111\r\nEND:VCARD \r\nBEGIN:VCARD\r\nFN:Второй\r\nTEL:222\r\nEND:VCARD\t\r\n",
         entry("Первый", "111", 0) + entry("Второй", "222", 0), ""},
        {"a soft line break on a card's last line",
         "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:Первый\r\nNOTE;ENCODING=QUOTED-PRINTABLE:hello=\r\nEND:VCARD\r\n"
         "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Два;Б\r\nTEL;CELL:222\r\nEND:VCARD\r\n",
         entry("Первый", "", 0) + entry("Два Б", "222", 0), ""},
        {"a card that the next one opens before it ends",
         "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Первый\r\nTEL;TYPE=CELL:111\r\n"
         "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL;TYPE=CELL:222\r\nFN:Второй\r\nBDAY:1980-01-01\r\nEND:VCARD\r\n",
         entry("Второй", "222", yearsSince(1980, 1, 1)),
         "notebook-import: in.vcf:1: карточка не закончена строкой END:VCARD: строка 5 открывает следующую\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("in.vcf", c.bytes);
        // Both runs need a book of their own: after a strict run that stored the cards, the second
        // run would find them as repeats.
        std::filesystem::remove(kBookFileName);
        const CommandResult strict = importFiles({"in.vcf"});
        EXPECT_EQ(strict.exitCode, c.refusal.empty() ? 0 : 1) << strict.err;
        // An empty refusal asks for no line on stderr at all, warnings included: without a line
        // end, npos + 1 wraps to 0 and the substring is empty.
        EXPECT_EQ(strict.err.substr(0, strict.err.find('\n') + 1), c.refusal);
        std::filesystem::remove(kBookFileName);
        const CommandResult skipping = importFiles({"--skip-invalid", "in.vcf"});
        // Zero even when a card was dropped, since another one was stored.
        EXPECT_EQ(skipping.exitCode, 0) << skipping.err;
        // The exact records show that each phone and age stayed with the name it belongs to.
        EXPECT_TRUE(readFile(kBookFileName) == c.book) << "the cards ran into each other";
    }
}
