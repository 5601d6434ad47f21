/*
 * Turns an entry's index into a made-up person by pure arithmetic, so no random state passes from
 * one entry to the next. The index is hashed, the hash is split into surname, sex, father and
 * given name, and further hashes of it give phone and age. The book is then built in memory, as
 * raw records and as UTF-8 text, and a file is written where its size on disk differs.
 */
#include "BookGenerator.h"

#include "runtime/Cp1251.h"

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace {

// These end in -ов, -ев, -ёв or -ин, so a woman's form needs just an added а: Иванов, Иванова. A
// surname in -ский would come out wrong.
constexpr std::u16string_view kSurnames[] = {
    u"Иванов", u"Смирнов", u"Кузнецов", u"Попов", u"Васильев", u"Петров", u"Соколов",
    u"Михайлов", u"Новиков", u"Фёдоров", u"Морозов", u"Волков", u"Алексеев", u"Лебедев",
    u"Семёнов", u"Егоров", u"Павлов", u"Козлов", u"Степанов", u"Николаев", u"Орлов",
    u"Андреев", u"Макаров", u"Никитин", u"Захаров", u"Зайцев", u"Соловьёв", u"Борисов",
    u"Яковлев", u"Григорьев", u"Романов", u"Воробьёв", u"Сергеев", u"Кузьмин", u"Фролов",
    u"Александров", u"Дмитриев", u"Королёв", u"Гусев", u"Киселёв", u"Ильин", u"Максимов",
    u"Поляков", u"Сорокин", u"Виноградов", u"Ковалёв", u"Белов", u"Медведев", u"Антонов",
    u"Тарасов", u"Жуков", u"Баранов", u"Филиппов", u"Комаров", u"Давыдов", u"Беляев",
    u"Герасимов", u"Богданов", u"Осипов", u"Сидоров", u"Матвеев", u"Титов", u"Марков",
    u"Миронов", u"Крылов", u"Куликов", u"Карпов", u"Власов", u"Мельников", u"Денисов",
    u"Гаврилов", u"Тихонов", u"Казаков", u"Афанасьев", u"Данилов", u"Савельев", u"Тимофеев",
    u"Фомин", u"Чернов", u"Абрамов", u"Мартынов", u"Ефимов", u"Федотов", u"Щербаков",
    u"Назаров", u"Калинин", u"Исаев", u"Чернышёв", u"Быков", u"Маслов", u"Родионов",
    u"Коновалов", u"Лазарев", u"Воронин", u"Климов", u"Филатов", u"Пономарёв", u"Голубев",
    u"Кудрявцев", u"Прохоров", u"Наумов", u"Потапов", u"Журавлёв", u"Овчинников", u"Трофимов",
    u"Леонов", u"Соболев", u"Ермаков", u"Колесников", u"Гончаров", u"Емельянов", u"Никифоров",
    u"Грачёв", u"Котов", u"Гришин", u"Ефремов", u"Архипов", u"Громов", u"Кириллов",
    u"Малышев", u"Панов", u"Моисеев", u"Румянцев", u"Акимов", u"Кондратьев", u"Бирюков",
};

struct Given {
    std::u16string_view name;
    std::u16string_view patronymicRoot;  // the father's name that makes the patronymic
};

// A root must take both -ич and -на unchanged: Юрьев gives Юрьевич and Юрьевна. A name such as
// Илья, with Ильич and Ильинична, does not fit.
constexpr Given kMen[] = {
    {u"Александр", u"Александров"}, {u"Сергей", u"Сергеев"},   {u"Дмитрий", u"Дмитриев"},
    {u"Андрей", u"Андреев"},        {u"Алексей", u"Алексеев"}, {u"Максим", u"Максимов"},
    {u"Евгений", u"Евгеньев"},      {u"Иван", u"Иванов"},      {u"Михаил", u"Михайлов"},
    {u"Артём", u"Артёмов"},         {u"Николай", u"Николаев"}, {u"Владимир", u"Владимиров"},
    {u"Павел", u"Павлов"},          {u"Роман", u"Романов"},    {u"Олег", u"Олегов"},
    {u"Виктор", u"Викторов"},       {u"Юрий", u"Юрьев"},       {u"Игорь", u"Игорев"},
    {u"Константин", u"Константинов"}, {u"Пётр", u"Петров"},   {u"Григорий", u"Григорьев"},
    {u"Борис", u"Борисов"},         {u"Фёдор", u"Фёдоров"},    {u"Степан", u"Степанов"},
};

constexpr std::u16string_view kWomen[] = {
    u"Анна", u"Мария", u"Елена", u"Ольга", u"Наталья", u"Татьяна", u"Ирина", u"Светлана",
    u"Екатерина", u"Юлия", u"Анастасия", u"Дарья", u"Людмила", u"Галина", u"Валентина",
    u"Надежда", u"Ксения", u"Вера", u"Любовь", u"Софья", u"Алёна", u"Полина", u"Зоя", u"Нина",
};

// SplitMix64: a fixed, fully specified sequence, unlike the standard distributions.
uint64_t mix(uint64_t x)
{
    // Unsigned arithmetic wraps by definition, so overflow here is harmless and repeatable. The
    // addition keeps index 0 from hashing to 0.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Treats bits as a mixed-radix number: the remainder chooses, and the quotient stays in the
// caller's variable for the next choice. With 24 items, 250 picks item 10 and leaves 10.
template <class T, size_t N>
const T& pick(const T (&list)[N], uint64_t& bits)
{
    const T& chosen = list[bits % N];
    bits /= N;
    return chosen;
}

// Takes bits by value, so the caller's hash is untouched. The order of the draws is part of the
// result: swapping two changes the generated names.
std::u16string fullName(uint64_t bits)
{
    std::u16string name(pick(kSurnames, bits));
    const bool woman = bits & 1;
    bits >>= 1;
    const Given& father = pick(kMen, bits);
    // The father's name in -ов/-ев, then -ич or -на: Иванович, Ивановна.
    const std::u16string_view root = father.patronymicRoot;
    if (woman) {
        name += u"а ";
        name += pick(kWomen, bits);
        name += u' ';
        name += root;
        name += u"на";
    } else {
        name += u' ';
        name += pick(kMen, bits).name;
        name += u' ';
        name += root;
        name += u"ич";
    }
    return name;
}

// Takes decimal digits from the low end: 1234 with count 2 gives "43" and leaves 12.
std::string digits(uint64_t& bits, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += static_cast<char>('0' + bits % 10);
        bits /= 10;
    }
    return out;
}

std::string phone(uint64_t bits)
{
    const unsigned style = bits % 4;
    bits /= 4;
    switch (style) {
    case 0: return digits(bits, 3) + "-" + digits(bits, 2) + "-" + digits(bits, 2);
    case 1: return "8-9" + digits(bits, 2) + "-" + digits(bits, 3) + "-" + digits(bits, 2) + "-" + digits(bits, 2);
    case 2: return "+79" + digits(bits, 9);
    default: return "(812)" + digits(bits, 3) + "-" + digits(bits, 4);
    }
}

// Writes one or two bytes a character, so text must stay below U+0800, as the Cyrillic letters
// here do. И, U+0418, becomes D0 98.
std::string utf8(std::u16string_view text)
{
    std::string out;
    for (char16_t ch : text) {
        if (ch < 0x80) {
            out += static_cast<char>(ch);
        } else {
            out += static_cast<char>(0xC0 | (ch >> 6));
            out += static_cast<char>(0x80 | (ch & 0x3F));
        }
    }
    return out;
}

// Compares sizes, not contents: after a change to the generator that keeps the sizes, the old
// files must be deleted by hand to be made again.
void writeIfChanged(const std::filesystem::path& path, uint64_t size,
                    const std::function<void(std::ofstream&)>& write)
{
    std::error_code error;
    if (std::filesystem::file_size(path, error) == size && !error) return;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    write(out);
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

} // namespace

NoteRecord generatedRecord(uint64_t index)
{
    // The name uses this hash directly; age and phone rehash it, so neither reuses the remainders
    // that chose the name.
    const uint64_t bits = mix(index);
    const std::u16string name = fullName(bits);
    const auto fio = cp1251::fromUnicode(name);
    if (!fio) throw std::logic_error("a generated name is not Windows-1251");
    // The cast comes before the subtraction, so a remainder below 5 goes negative instead of
    // wrapping: 3 becomes -2.
    const int32_t age = static_cast<int32_t>(mix(bits) % 126) - 5;  // -5 to 120
    return makeRecord(*fio, phone(mix(bits ^ 0x5555)), age);
}

GeneratedBook generateBook(const std::string& folder, uint64_t count, int everyoneAged)
{
    std::filesystem::create_directories(folder);
    // The whole content is built even when both files are kept, since the expected text size and
    // somePhone come from it.
    std::vector<NoteRecord> records(count);
    std::string text;
    for (uint64_t i = 0; i < count; ++i) {
        NoteRecord& record = records[i];
        record = generatedRecord(i);
        if (everyoneAged >= 0) record.vozr = everyoneAged;
        // Reads the name back from the record, so the text holds what the book stores.
        text += utf8(cp1251::toUnicode(fieldText(record.fio)));
        text += '\t';
        text += fieldText(record.tel);
        text += '\t';
        text += std::to_string(record.vozr);
        text += '\n';
    }
    GeneratedBook book;
    book.book = folder + "/NoteBook.dat";
    book.textFile = folder + "/book.txt";
    book.somePhone = count ? std::string(fieldText(records[count / 2].tel)) : std::string();
    // The vector is one contiguous block, so the file is the structs' bytes in index order, with
    // no header.
    writeIfChanged(book.book, count * sizeof(NoteRecord), [&](std::ofstream& out) {
        out.write(reinterpret_cast<const char*>(records.data()),
                  static_cast<std::streamsize>(count * sizeof(NoteRecord)));
    });
    writeIfChanged(book.textFile, text.size(), [&](std::ofstream& out) { out << text; });
    return book;
}
