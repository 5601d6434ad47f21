// How the exchange reads a file's text: its lines and line ends, its Unicode forms, the
// character sets iconv converts, and the encoding of a CSV file decided once for it.
// Each file is written byte by byte into a fresh folder.

#include "Charsets.h"
#include "TempDir.h"
#include "runtime/SysUtils.h"
#include "text/Charset.h"
#include "text/FileEncoding.h"
#include "text/InputLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <iconv.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::string_literals;

namespace {

// What InputLines reads at a time: the cases that put a line end or a character across
// the end of a read place it here.
constexpr size_t kBlock = 1 << 20;

struct Reading {
    std::vector<std::string> lines;
    std::vector<size_t> numbers;
    std::string error;  // what next() threw, if it did
};

Reading readAll(const std::string& name)
{
    Reading reading;
    try {
        InputLines in(name);
        std::string_view line;
        while (in.next(line)) {
            reading.lines.emplace_back(line);
            reading.numbers.push_back(in.lineNumber());
        }
    } catch (const EInOutError& e) {
        reading.error = e.Message;
    }
    return reading;
}

std::vector<size_t> oneTo(size_t count)
{
    std::vector<size_t> numbers(count);
    for (size_t i = 0; i < count; ++i) numbers[i] = i + 1;
    return numbers;
}

// Bytes given through a pipe, as the standard input gives them, by a thread that writes
// them in small pieces of an odd size: the reads end wherever the pipe has got to.
class Pipe {
public:
    Pipe(std::string bytes, size_t piece)
    {
        std::signal(SIGPIPE, SIG_IGN);  // a reader that stops early fails the writer only
        if (::pipe(fds_) != 0) throw std::runtime_error("no pipe");
        writer_ = std::thread([this, bytes = std::move(bytes), piece] {
            for (size_t at = 0; at < bytes.size();) {
                const ssize_t n = ::write(fds_[1], bytes.data() + at, std::min(piece, bytes.size() - at));
                if (n <= 0) break;
                at += static_cast<size_t>(n);
            }
            ::close(fds_[1]);
        });
    }
    ~Pipe()
    {
        ::close(fds_[0]);
        writer_.join();
    }
    // A name InputLines opens as it opens a file, and reads as it reads the standard input.
    std::string name() const { return "/dev/fd/" + std::to_string(fds_[0]); }

private:
    int fds_[2] = {-1, -1};
    std::thread writer_;
};

using InputLinesTest = InTempDir;
using CsvEncodingTest = InTempDir;

} // namespace

TEST_F(InputLinesTest, EachLineEndEndsOneLineAndLinesAreNumberedAsShown)
{
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"LF", "a\nb\n", {"a", "b"}},
        {"CR LF", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone, as old Macintosh programs write", "a\rb\r", {"a", "b"}},
        {"CR CR LF, as the iPhone's exports of iOS 5 and 6 write: one line end",
         "BEGIN:VCARD\r\r\nFN:a\r\r\nEND:VCARD\r\r\n", {"BEGIN:VCARD", "FN:a", "END:VCARD"}},
        {"all of them mixed", "a\nb\r\nc\rd\r\r\ne", {"a", "b", "c", "d", "e"}},
        {"no line end after the last line", "a\nb", {"a", "b"}},
        {"empty lines where they are", "a\n\nb\r\n\r\nc\r\rd\r\r\n\r\r\ne",
         {"a", "", "b", "", "c", "", "d", "", "e"}},
        {"CR CR not before LF: two line ends", "a\r\rb", {"a", "", "b"}},
        {"CR CR CR LF: a CR, then CR CR LF", "a\r\r\r\nb", {"a", "", "b"}},
        {"LF CR: a line end each", "a\n\rb", {"a", "", "b"}},
        {"nothing but line ends", "\r\n\n\r", {"", "", ""}},
        {"an empty file", "", {}},
        {"a CR at the very end", "a\r", {"a"}},
        {"a UTF-8 byte-order mark is dropped", "\xEF\xBB\xBF" "a\r\nb", {"a", "b"}},
        {"blanks and tabs stay where they are (folding is the vCard's)", " a\r\n\tb ", {" a", "\tb "}},
        {"a NUL byte is a byte like any other", "a\0b\nc"s, {"a\0b"s, "c"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("lines.txt", c.bytes);
        const Reading reading = readAll("lines.txt");
        EXPECT_EQ(reading.error, "");
        EXPECT_EQ(reading.lines, c.lines);
        EXPECT_EQ(reading.numbers, oneTo(c.lines.size()));
    }
}

// The byte after a CR is in the next read when the CR ends a read: each line end is put
// so that its bytes fall on either side of the end of the first block.
TEST_F(InputLinesTest, LineEndAcrossTheEndOfARead)
{
    for (const std::string end : {"\n", "\r\n", "\r", "\r\r\n"}) {
        for (size_t at = kBlock - 3; at <= kBlock; ++at) {
            SCOPED_TRACE("line end " + std::to_string(end.size()) + " bytes long, starting at block end " +
                         std::to_string(static_cast<long>(at) - static_cast<long>(kBlock)));
            const std::string first = "first";
            const std::string filler(at - first.size() - 1, 'x');
            writeFile("lines.txt", first + "\n" + filler + end + "next" + end + "last");
            InputLines in("lines.txt");
            std::string_view line;
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, first);
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line.size(), filler.size());
            EXPECT_EQ(in.peekByte(), 'n');
            EXPECT_EQ(in.line(), filler);  // where peekByte() may have moved it
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, "next");
            EXPECT_EQ(in.lineNumber(), 3u);
            ASSERT_TRUE(in.next(line));
            EXPECT_EQ(line, "last");
            EXPECT_FALSE(in.next(line));
        }
    }
}

TEST_F(InputLinesTest, LinesLongerThanARead)
{
    const std::string longLine(3 * kBlock + 5, 'y');
    writeFile("long.txt", "a\r\n" + longLine + "\r\r\nb\r" + longLine);
    const Reading reading = readAll("long.txt");
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(reading.lines, (std::vector<std::string>{"a", longLine, "b", longLine}));
    EXPECT_EQ(reading.numbers, oneTo(4));
}

// Memory stays bounded on a file that has no line end, or no other line end than CRs.
TEST_F(InputLinesTest, TheLongestLineAndNoLongerAndAFileOfCRs)
{
    const std::string longest(InputLines::kLongestLine, 'z');
    writeFile("longest.txt", "first\n" + longest + "\nlast");
    Reading reading = readAll("longest.txt");
    EXPECT_EQ(reading.error, "");
    ASSERT_EQ(reading.lines.size(), 3u);
    EXPECT_EQ(reading.lines[1].size(), longest.size());

    const std::string refused = "Не удалось прочитать файл longer.txt: строка 2 длиннее 16 МиБ; "
                                "это не похоже на файл vCard или CSV";
    const struct {
        const char* what;
        std::string after;  // what follows the longest line
    } longer[] = {
        {"one byte longer, then a line end", "z\n"},
        {"one byte longer, then the end of the file", "z"},
        {"twice as long, and no line end", longest},
    };
    for (const auto& c : longer) {
        SCOPED_TRACE(c.what);
        writeFile("longer.txt", "first\n" + longest + c.after);
        reading = readAll("longer.txt");
        EXPECT_EQ(reading.error, refused);
        EXPECT_EQ(reading.lines, std::vector<std::string>{"first"});
    }

    writeFile("crs.txt", std::string(3 * kBlock + 1, '\r'));
    InputLines in("crs.txt");
    std::string_view line;
    size_t count = 0;
    while (in.next(line)) {
        ASSERT_TRUE(line.empty());
        ++count;
    }
    EXPECT_EQ(count, 3 * kBlock + 1);
    EXPECT_EQ(in.lineNumber(), count);
}

// A file made large with truncate is NUL bytes that the system does not store: it has no
// lines, and is not read through. NUL bytes that are written are bytes like any other.
TEST_F(InputLinesTest, AFileTheSystemStoresNothingForHasNoLines)
{
    writeFile("sparse.txt", "");
    std::filesystem::resize_file("sparse.txt", uintmax_t{20} << 30);
    Reading reading = readAll("sparse.txt");
    EXPECT_EQ(reading.error, "");
    EXPECT_TRUE(reading.lines.empty());

    writeFile("zeros.txt", std::string(3 * kBlock, '\0') + "\na");
    reading = readAll("zeros.txt");
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(reading.lines, (std::vector<std::string>{std::string(3 * kBlock, '\0'), "a"}));

    // Lines, then a hole: the hole is one line of NUL bytes, refused as too long.
    writeFile("tail.txt", "a\nb\n");
    std::filesystem::resize_file("tail.txt", uintmax_t{20} << 30);
    reading = readAll("tail.txt");
    EXPECT_EQ(reading.error, "Не удалось прочитать файл tail.txt: строка 3 длиннее 16 МиБ; "
                             "это не похоже на файл vCard или CSV");
    EXPECT_EQ(reading.lines, (std::vector<std::string>{"a", "b"}));
}

// The vCard reader looks at the byte after each line for a folded continuation, and the
// import gives its first line back after looking at it.
TEST_F(InputLinesTest, PeekByteAndGiveAgainAfterEachLineEnd)
{
    for (const std::string end : {"\n", "\r\n", "\r", "\r\r\n"}) {
        SCOPED_TRACE("line end of " + std::to_string(end.size()) + " bytes, first " +
                     std::to_string(static_cast<unsigned char>(end[0])));
        writeFile("card.vcf", "\xEF\xBB\xBF" "BEGIN" + end + " folded" + end + "\tmore" + end + "END");
        InputLines in("card.vcf");
        std::string_view line;
        EXPECT_EQ(in.peekByte(), 'B');  // before the first line, after the mark
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, "BEGIN");
        EXPECT_EQ(in.peekByte(), ' ');
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, " folded");
        EXPECT_EQ(in.peekByte(), '\t');
        in.giveAgain();
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, " folded");
        EXPECT_EQ(in.lineNumber(), 2u);
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, "\tmore");
        EXPECT_EQ(in.peekByte(), 'E');
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, "END");
        EXPECT_EQ(in.lineNumber(), 4u);
        EXPECT_EQ(in.peekByte(), -1);
        EXPECT_FALSE(in.next(line));
    }
}

TEST_F(InputLinesTest, UnicodeFilesAreReadAsUtf8Lines)
{
    const std::string text = "ФИО,Телефон\r\nЁлкин Пётр 😀,+7 912\n\nЩука\r\r\nlast";
    const std::vector<std::string> lines{"ФИО,Телефон", "Ёлкин Пётр 😀,+7 912", "", "Щука", "last"};
    const struct {
        const char* what;
        std::string bytes;
        const char* decodedFrom;  // "" when the lines are the file's own bytes
        bool byItsMark;
    } cases[] = {
        {"UTF-16LE with its mark", inCharset("UTF-16LE", "\uFEFF" + text), "UTF-16LE", true},
        {"UTF-16BE with its mark", inCharset("UTF-16BE", "\uFEFF" + text), "UTF-16BE", true},
        {"UTF-16LE without a mark", inCharset("UTF-16LE", text), "UTF-16LE", true},
        {"UTF-16BE without a mark", inCharset("UTF-16BE", text), "UTF-16BE", true},
        {"UTF-32LE with its mark", inCharset("UTF-32LE", "\uFEFF" + text), "UTF-32LE", true},
        {"UTF-32BE with its mark", inCharset("UTF-32BE", "\uFEFF" + text), "UTF-32BE", true},
        {"UTF-8 with its mark", "\uFEFF" + text, "", true},
        {"UTF-8 without a mark", text, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("unicode.csv", c.bytes);
        const Reading reading = readAll("unicode.csv");
        EXPECT_EQ(reading.error, "");
        EXPECT_EQ(reading.lines, lines);
        EXPECT_EQ(reading.numbers, oneTo(lines.size()));
        InputLines in("unicode.csv");
        std::string_view line;
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(in.decodedFrom(), c.decodedFrom);
        EXPECT_EQ(in.isUtf8ByItsMark(), c.byItsMark);
    }
}

// Zero bytes only in ASCII characters: a Russian file is mostly letters, and few of its
// characters (blanks, commas, digits, line ends) have them.
TEST_F(InputLinesTest, MostlyCyrillicUtf16WithoutAMark)
{
    for (const char* code : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(code);
        writeFile("names.csv", inCharset(code, "ФИО\r\nИванов Иван Иванович\r\nЩербакова Людмила Святославовна"));
        const Reading reading = readAll("names.csv");
        EXPECT_EQ(reading.error, "");
        EXPECT_EQ(reading.lines, (std::vector<std::string>{"ФИО", "Иванов Иван Иванович",
                                                           "Щербакова Людмила Святославовна"}));
    }
}

// A character of two UTF-16 units cut by the end of a read, lines of characters that
// grow when they become UTF-8 longer than a read, and a pipe that gives the text in
// pieces of odd sizes.
TEST_F(InputLinesTest, UnicodeCharactersAcrossTheEndOfARead)
{
    for (const char* code : {"UTF-16LE", "UTF-16BE"}) {
        // The mark takes two bytes, each character below two: the one that ends the
        // filler lies at the end of the first block, then the emoji's two units.
        for (const size_t fillerChars : {(kBlock - 6) / 2, (kBlock - 4) / 2, (kBlock - 2) / 2}) {
            SCOPED_TRACE(std::string(code) + ", emoji starts at block end " +
                         std::to_string(static_cast<long>(2 + 2 * fillerChars) - static_cast<long>(kBlock)));
            const std::string filler(fillerChars, 'a');
            writeFile("cut.txt", inCharset(code, "\uFEFF" + filler + "😀\r\nПётр"));
            const Reading reading = readAll("cut.txt");
            EXPECT_EQ(reading.error, "");
            EXPECT_EQ(reading.lines, (std::vector<std::string>{filler + "😀", "Пётр"}));
        }
    }

    std::string japanese;
    for (int i = 0; i < 300000; ++i) japanese += "日本語";
    const std::string text = "氏名\r\n" + japanese + "\r\nПётр\n";
    const std::vector<std::string> lines{"氏名", japanese, "Пётр"};
    writeFile("japanese.txt", inCharset("UTF-16LE", "\uFEFF" + text));
    Reading reading = readAll("japanese.txt");
    EXPECT_EQ(reading.error, "");
    EXPECT_EQ(reading.lines, lines);

    for (const char* code : {"UTF-16LE", "UTF-16BE", "UTF-32BE"}) {
        SCOPED_TRACE(std::string("through a pipe, ") + code);
        const Pipe pipe(inCharset(code, "\uFEFF" + text), 4093);
        reading = readAll(pipe.name());
        EXPECT_EQ(reading.error, "");
        EXPECT_EQ(reading.lines, lines);
    }
}

TEST_F(InputLinesTest, TextThatIsNotItsEncodingIsRefusedNamingTheLine)
{
    const std::string le = inCharset("UTF-16LE", "\uFEFFab\r\ncd");
    std::string manyLines = "\uFEFF";
    for (int i = 0; i < 300000; ++i) manyLines += "ab\r\n";
    const struct {
        const char* what;
        std::string bytes;
        size_t linesBefore;  // read before the one that fails
        std::string why;
    } cases[] = {
        {"an odd byte at the end", le + "e", 1, "строка 2 обрывается посреди символа UTF-16LE"},
        {"a low surrogate alone", le + "\x00\xDC"s + inCharset("UTF-16LE", "e\r\nf"), 1,
         "строка 2 не читается как текст UTF-16LE"},
        {"a high surrogate before an ordinary character", le + "\x3D\xD8"s + "e\0"s, 1,
         "строка 2 не читается как текст UTF-16LE"},
        {"a high surrogate at the very end", le + "\x3D\xD8", 1,
         "строка 2 обрывается посреди символа UTF-16LE"},
        {"right after a CR that ends a line", inCharset("UTF-16LE", "\uFEFFab\r") + "\x00\xDC"s, 1,
         "строка 2 не читается как текст UTF-16LE"},
        {"on the first line", "\xFF\xFE\x00\xDC"s, 0, "строка 1 не читается как текст UTF-16LE"},
        {"UTF-16BE without a mark", inCharset("UTF-16BE", "abcdefgh\ncd\n") + "\xDC\x00"s, 2,
         "строка 3 не читается как текст UTF-16BE"},
        {"UTF-32LE beyond U+10FFFF", inCharset("UTF-32LE", "\uFEFFab\n") + "\x00\x00\x11\x00"s, 1,
         "строка 2 не читается как текст UTF-32LE"},
        {"after many blocks of lines", inCharset("UTF-16LE", manyLines) + "\x00\xDC"s, 300000,
         "строка 300001 не читается как текст UTF-16LE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("broken.txt", c.bytes);
        const Reading reading = readAll("broken.txt");
        EXPECT_EQ(reading.error, "Не удалось прочитать файл broken.txt: " + c.why);
        EXPECT_EQ(reading.lines.size(), c.linesBefore);
    }
}

// The peek after a line may be the first to meet what cannot be read: it is the next
// line's, and the vCard reader peeks after every line.
TEST_F(InputLinesTest, PeekByteMeetsTextThatIsNotItsEncoding)
{
    writeFile("broken.vcf", inCharset("UTF-16LE", "\uFEFFBEGIN:VCARD\r\n") + "\x00\xDC"s);
    InputLines in("broken.vcf");
    std::string_view line;
    ASSERT_TRUE(in.next(line));
    EXPECT_EQ(line, "BEGIN:VCARD");
    try {
        in.peekByte();
        ADD_FAILURE() << "peekByte() read what is not UTF-16";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message, "Не удалось прочитать файл broken.vcf: строка 2 не читается как текст UTF-16LE");
    }
}

TEST(Charset, ConvertsWhatIconvKnowsAndRefusesWhatIsNotInIt)
{
    const std::string russian = "Щербаков Пётр, ёлка";
    const std::string japanese = "山田太郎、電話";
    std::string euros;
    for (int i = 0; i < 1000; ++i) euros += "€";  // one byte each, three in UTF-8
    const struct {
        const char* what;
        std::string name, bytes;
        bool converted;
        std::string text;  // what is appended when converted
    } cases[] = {
        {"KOI8-R", "KOI8-R", inCharset("KOI8-R", russian), true, russian},
        {"KOI8-U", "KOI8-U", inCharset("KOI8-U", "Ґанна Їжак"), true, "Ґанна Їжак"},
        {"CP866 by its DOS name", "CP866", inCharset("CP866", russian), true, russian},
        {"IBM866, the same by another name", "IBM866", inCharset("CP866", russian), true, russian},
        {"ISO-8859-5", "ISO-8859-5", inCharset("ISO-8859-5", russian), true, russian},
        {"Windows-1251 in small letters", "windows-1251", inCharset("CP1251", russian), true, russian},
        {"Shift_JIS", "Shift_JIS", inCharset("SHIFT_JIS", japanese), true, japanese},
        {"ISO-2022-JP, whose shift back ends the text", "ISO-2022-JP", inCharset("ISO-2022-JP", japanese), true,
         japanese},
        {"Windows-1258, which holds the last letter back for a mark that may follow", "CP1258",
         inCharset("CP1258", "Văn Anh"), true, "Văn Anh"},
        {"UTF-8", "UTF-8", russian, true, russian},
        {"text three times as long in UTF-8", "CP1251", inCharset("CP1251", euros), true, euros},
        {"nothing", "KOI8-R", "", true, ""},
        {"a name iconv does not know", "KOI8-Z", "abc", false, ""},
        {"no name", "", "abc", false, ""},
        {"a byte Windows-1251 does not have", "CP1251", "ab\x98", false, ""},
        {"Shift_JIS cut inside a character", "SHIFT_JIS", inCharset("SHIFT_JIS", "山田").substr(0, 3), false, ""},
        {"UTF-8 that is not", "UTF-8", "\xD0\xD0", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out = "before:";
        EXPECT_EQ(charset::toUtf8(c.name, c.bytes, out), c.converted);
        EXPECT_EQ(out, "before:" + c.text);
        EXPECT_EQ(charset::known(c.name), c.converted || c.name == "CP1251" || c.name == "SHIFT_JIS" ||
                                              c.name == "UTF-8");
    }
    EXPECT_FALSE(charset::known("KOI8-Z"));
    EXPECT_FALSE(charset::known(""));
}

// Where bytes stop being text in a set, and how the user is told it.
TEST(Charset, TellsTheFirstByteThatIsNotText)
{
    const struct {
        const char* what;
        std::string name, bytes;
        std::optional<size_t> at;  // nullopt: all text
        bool cut;
        std::string told;
    } cases[] = {
        {"UTF-8 throughout", "UTF-8", "Петров", std::nullopt, false, ""},
        {"a byte no UTF-8 has", "UTF-8", "Пе\xFFтров", 4, false, "неверный байт 0xFF в кодировке UTF-8"},
        {"a continuation byte alone", "UTF-8", "ab\x80", 2, false, "неверный байт 0x80 в кодировке UTF-8"},
        {"a lead byte before a letter", "UTF-8", "\xD0" "a", 0, false, "неверный байт 0xD0 в кодировке UTF-8"},
        {"an overlong sequence", "UTF-8", "a\xE0\x80\x80", 1, false, "неверный байт 0xE0 в кодировке UTF-8"},
        {"a surrogate", "UTF-8", "\xED\xA0\x80", 0, false, "неверный байт 0xED в кодировке UTF-8"},
        {"a character the end cuts", "UTF-8", "Ян\xD0", 4, true,
         "обрывается посреди символа в кодировке UTF-8 (байт 0xD0)"},
        {"a byte Windows-1251 does not have", "WINDOWS-1251", "\xCF\x98", 1, false,
         "неверный байт 0x98 в кодировке WINDOWS-1251"},
        {"Shift_JIS cut inside a character", "SHIFT_JIS", inCharset("SHIFT_JIS", "山田").substr(0, 3), 2, true,
         "обрывается посреди символа в кодировке SHIFT_JIS (байт 0x93)"},
        {"a long text with the flaw far in it", "UTF-8", std::string(10000, 'a') + "\xFF", 10000, false,
         "неверный байт 0xFF в кодировке UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto flaw = charset::firstFlaw(c.name, c.bytes);
        ASSERT_EQ(flaw.has_value(), c.at.has_value());
        if (!flaw) continue;
        EXPECT_EQ(flaw->at, *c.at);
        EXPECT_EQ(flaw->cut, c.cut);
        EXPECT_EQ(charset::flawText(c.name, c.bytes, *flaw), c.told);
    }
}

// The converter for a name is kept between calls: what one call left behind (a character
// begun, a shift not taken back) must not reach the next.
TEST(Charset, EachConversionStartsAfresh)
{
    // ISO-2022-JP shifts to two-byte characters with ESC $ B and back with ESC ( B.
    const std::string shiftedIn = inCharset("ISO-2022-JP", "山田").substr(0, 5);  // the shift, one character
    std::string out;
    EXPECT_TRUE(charset::toUtf8("ISO-2022-JP", shiftedIn, out));
    EXPECT_EQ(out, "山");
    out.clear();
    EXPECT_TRUE(charset::toUtf8("ISO-2022-JP", "abc", out));
    EXPECT_EQ(out, "abc");
    EXPECT_FALSE(charset::toUtf8("ISO-2022-JP", shiftedIn + "\xFF\xFF", out));
    EXPECT_EQ(out, "abc");
    EXPECT_TRUE(charset::toUtf8("ISO-2022-JP", "def", out));
    EXPECT_EQ(out, "abcdef");

    // More names than are kept open at once, then the first again.
    for (int round = 0; round < 2; ++round)
        for (const char* name : {"CP1251", "KOI8-R", "CP866", "ISO-8859-5", "KOI8-U", "CP1252", "CP1250",
                                 "ISO-8859-1", "ISO-8859-2", "ISO-8859-7", "CP437", "CP850", "MAC-CYRILLIC",
                                 "IBM855", "CP1253", "CP1254", "CP1255", "CP1256", "CP1257", "CP1258",
                                 "ISO-8859-3", "ISO-8859-4", "ISO-8859-6", "ISO-8859-8", "ISO-8859-9",
                                 "ISO-8859-10", "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16",
                                 "KOI8-RU", "CP852", "CP855", "TIS-620", "EUC-JP", "SHIFT_JIS"}) {
            out.clear();
            ASSERT_TRUE(charset::toUtf8(name, "Abc", out)) << name;
            EXPECT_EQ(out, "Abc");
        }
}

TEST_F(CsvEncodingTest, DecidedOnceForTheWholeFile)
{
    const std::string russian = "ФИО,Телефон,Возраст\r\n"
                                "Иванов Иван Иванович,+7 912 345-67-89,34\r\n"
                                "Петрова Мария Сергеевна,+7 495 123-45-67,28\r\n"
                                "Сидоров Пётр Алексеевич,8 (343) 210-11-22,51\r\n";
    // Short files on which uchardet alone names a code page of another alphabet, or none.
    const std::string oneRow = "ФИО\nИванов Иван Иванович\n";
    const std::string capitals = "ФИО;Телефон\r\nЖУКОВ Юрий;123\r\nЩЕРБАКОВ Олег;456\r\n";
    const std::string japanese = "氏名,電話番号\r\n山田太郎,090-1234-5678\r\n鈴木花子,03-1234-5678\r\n";
    const std::string german = "Name,Telefon\r\nMüller Jürgen,0171 1234567\r\nGroß Käthe,030 5556677\r\n";
    // Whole names in capitals under an English header: the capitals of Windows-1251 are
    // the small letters of KOI8-R and the other way round, so only the shape of the
    // words tells.
    const std::string allCapitals = "\"First Name\",\"Last Name\",\"Mobile Phone\"\r\n\"ЛЕВ\",\"ЖУКОВ\",\"123\"\r\n";
    const std::string oneStray = "First Name,Last Name,Notes,Mobile Phone\r\nОлег,Жуков,caf\xE9,333\r\n"
                                 "Иван,Иванов,,444\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string encoding;  // "" for any that reads the text back
        std::string text;      // the text the bytes are in that encoding
    } cases[] = {
        {"UTF-8", russian, "UTF-8", russian},
        {"ASCII", "name,phone\r\nJohn Smith,555 1234\r\n", "UTF-8", ""},
        {"an empty file", "", "UTF-8", ""},
        {"Windows-1251", inCharset("CP1251", russian), "WINDOWS-1251", russian},
        {"KOI8-R", inCharset("KOI8-R", russian), "KOI8-R", russian},
        {"CP866", inCharset("CP866", russian), "IBM866", russian},
        {"Shift_JIS", inCharset("SHIFT_JIS", japanese), "SHIFT_JIS", japanese},
        {"one row of Windows-1251", inCharset("CP1251", oneRow), "WINDOWS-1251", oneRow},
        {"one row of KOI8-R", inCharset("KOI8-R", oneRow), "KOI8-R", oneRow},
        {"one row of CP866", inCharset("CP866", oneRow), "IBM866", oneRow},
        {"surnames in capitals, Windows-1251", inCharset("CP1251", capitals), "WINDOWS-1251", capitals},
        {"surnames in capitals, KOI8-R", inCharset("KOI8-R", capitals), "KOI8-R", capitals},
        {"surnames in capitals, CP866", inCharset("CP866", capitals), "IBM866", capitals},
        {"German in Windows-1252 is not made Russian", inCharset("CP1252", german), "", german},
        {"a name in capitals, Windows-1251", inCharset("CP1251", allCapitals), "WINDOWS-1251", allCapitals},
        {"a name in capitals, KOI8-R", inCharset("KOI8-R", allCapitals), "KOI8-R", allCapitals},
        {"UTF-8 with one stray byte stays UTF-8: only that field is refused", oneStray, "UTF-8", ""},
        {"a UTF-8 mark decides, whatever follows", "\uFEFF" + inCharset("CP1251", russian), "UTF-8", ""},
        {"UTF-16 is read as UTF-8", inCharset("UTF-16LE", "\uFEFF" + russian), "UTF-8", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("book.csv", c.bytes);
        InputLines in("book.csv");
        const std::string encoding = csvEncoding(in);
        if (!c.encoding.empty()) {
            EXPECT_EQ(encoding, c.encoding);
        }
        if (!c.text.empty()) {
            std::string text;
            EXPECT_TRUE(charset::toUtf8(encoding, c.bytes, text));
            EXPECT_EQ(text, c.text);
        }
    }
}

// A start of UTF-8 beyond ASCII decides; a start of plain ASCII sends the look through
// all of a regular file, block by block; either way the reading is where it was.
TEST_F(CsvEncodingTest, TheStartOrTheWholeOfARegularFile)
{
    std::string utf8 = "name,phone\r\n", ascii = "name,phone\r\n";
    while (utf8.size() < kBlock + kBlock / 2) utf8 += "Иванов Иван Иванович,+7 912 345-67-89\r\n";
    while (ascii.size() < kBlock + kBlock / 2) ascii += "Ivanov Ivan,+7 912 345-67-89\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string encoding;
    } cases[] = {
        {"UTF-8 throughout", utf8, "UTF-8"},
        {"a Windows-1251 row after a first MiB of Russian UTF-8: its row is refused later",
         utf8 + inCharset("CP1251", "Петров Пётр,8 343 210\r\n"), "UTF-8"},
        {"a Windows-1251 row after a first MiB of ASCII", ascii + inCharset("CP1251", "Петров Пётр,8 343 210\r\n"),
         "WINDOWS-1251"},
        {"a KOI8-R row after a first MiB of ASCII", ascii + inCharset("KOI8-R", "Петров Пётр,8 343 210\r\n"),
         "KOI8-R"},
        {"UTF-8 after a first MiB of ASCII", ascii + "Петров Пётр,8 343 210\r\n", "UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("book.csv", c.bytes);
        InputLines in("book.csv");
        std::string_view line;
        ASSERT_TRUE(in.next(line));
        in.giveAgain();
        EXPECT_EQ(csvEncoding(in), c.encoding);
        ASSERT_TRUE(in.next(line));
        EXPECT_EQ(line, "name,phone");
        EXPECT_EQ(in.lineNumber(), 1u);
    }

    // A character that the blocks of the look cut in two is still UTF-8; one that the
    // end of the file cuts is not.
    for (const std::string character : {"ё", "€", "😀"}) {
        for (size_t before = 1; before < character.size(); ++before) {
            SCOPED_TRACE(character + " with " + std::to_string(before) + " bytes in the first block");
            const std::string start(kBlock - before, 'a');
            writeFile("cut.csv", start + character + "\n");
            InputLines whole("cut.csv");
            EXPECT_EQ(csvEncoding(whole), "UTF-8");
            writeFile("cut.csv", start + character.substr(0, before));
            InputLines cut("cut.csv");
            EXPECT_NE(csvEncoding(cut), "UTF-8");
        }
    }
}

// A byte or two that is not text in a file's encoding is the fault of its field, not a
// sign of another encoding: UTF-8 stays UTF-8 wherever its characters are (in the first
// MiB or after it), and a code page stays that code page.
TEST_F(CsvEncodingTest, AFlawedFieldDoesNotChangeTheEncoding)
{
    std::string ascii = "name,phone\r\n";
    while (ascii.size() < kBlock + kBlock / 2) ascii += "Ivanov Ivan,+7 912 345-67-89\r\n";
    const std::string russian = "ФИО;Телефон;Заметка\r\nИванов Иван Иванович;+7 912 345-67-89;друг\r\n"
                                "Петрова Мария;+7 495 123-45-67;\r\n";
    const struct {
        const char* what;
        std::string bytes;
        std::string encoding;
    } cases[] = {
        {"a stray byte in UTF-8 after a first MiB of ASCII", ascii + "Петров Пётр,\xFF\r\n", "UTF-8"},
        {"UTF-8 cut in a character at the end, after a first MiB of ASCII", ascii + "Петров Пётр,\xD0", "UTF-8"},
        {"a stray byte before the UTF-8, after a first MiB of ASCII", ascii + "\xFF,1\r\nПетров Пётр,2\r\n",
         "UTF-8"},
        {"a short file with a broken three-byte sequence", "name,phone\r\nЯн,1\r\nIvan \xE0\x80\x80,2\r\n",
         "UTF-8"},
        {"Windows-1251 with a byte it does not have", inCharset("CP1251", russian) + "Сидоров;1;\x98\r\n",
         "WINDOWS-1251"},
        {"Windows-1251 with such a byte, after a first MiB of ASCII",
         ascii + inCharset("CP1251", "Петров Пётр,1\r\nСидоров,2\r\n") + "\x98\r\n", "WINDOWS-1251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("book.csv", c.bytes);
        InputLines in("book.csv");
        EXPECT_EQ(csvEncoding(in), c.encoding);
    }
    const Pipe pipe("name,phone\r\nЯн,1\r\nIvan \xE0\x80\x80,2\r\n", 7);
    InputLines in(pipe.name());
    EXPECT_EQ(csvEncoding(in), "UTF-8");
}

// Of a pipe, what is read ahead is all there is to look at.
TEST_F(CsvEncodingTest, APipe)
{
    const std::string russian = "ФИО,Телефон\r\nИванов Иван Иванович,+7 912 345-67-89\r\n"
                                "Петрова Мария Сергеевна,+7 495 123-45-67\r\n";
    const struct {
        const char* what;
        std::string bytes;
        const char* encoding;
    } cases[] = {
        {"UTF-8", russian, "UTF-8"},
        {"KOI8-R", inCharset("KOI8-R", russian), "KOI8-R"},
        {"Windows-1251", inCharset("CP1251", russian), "WINDOWS-1251"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Pipe pipe(c.bytes, 7);
        InputLines in(pipe.name());
        EXPECT_FALSE(in.canReadAt());
        EXPECT_EQ(csvEncoding(in), c.encoding);
        std::string_view line;
        size_t count = 0;
        while (in.next(line)) ++count;
        EXPECT_EQ(count, 3u);
    }
}
