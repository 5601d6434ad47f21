// The core's messages in the language the desktop asks for, and the files it writes the
// same in every language. Each language is a child process that chooses it as the
// programs do at their start, from the environment, with the catalogue of the build.

#include "TempDir.h"
#include "exchange/BookExport.h"
#include "exchange/BookImport.h"
#include "runtime/SystemCalls.h"
#include "runtime/Translation.h"
#include "store/BookChange.h"
#include "store/NoteFile.h"
#include "sync/BookSync.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Texts = std::vector<std::string>;

// What work returns, as a child whose LANG is lang (and nothing above it) made it.
Texts inLanguage(const char* lang, const std::function<Texts()>& work)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {"no pipe"};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", lang, 1);
        chooseLanguage();
        Texts texts;
        try {
            texts = work();
        } catch (const std::exception& e) {
            texts = {std::string("unexpected: ") + e.what()};
        }
        std::string bytes;
        for (const std::string& text : texts) bytes += std::to_string(text.size()) + ":" + text;
        sys::writeAll(pipeEnds[1], bytes.data(), bytes.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string bytes;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << lang;
    Texts texts;
    for (size_t at = 0; at < bytes.size();) {
        const size_t colon = bytes.find(':', at);
        const size_t size = std::stoul(bytes.substr(at, colon - at));
        texts.push_back(bytes.substr(colon + 1, size));
        at = colon + 1 + size;
    }
    return texts;
}

std::string messageOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

constexpr CalendarDay kToday{2026, 7, 19};

class CoreMessagesLanguage : public InTempDir {};

} // namespace

TEST_F(CoreMessagesLanguage, TheCoresMessagesComeInTheLanguageAskedForAndInTheDesignedRussianOtherwise)
{
    writeFile("stray.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nNICKNAME:Петя\r\nTEL:123\r\nEMAIL:p@example.org\r\n"
                           "END:VCARD\r\nhello\r\n");
    writeFile("image.vcf", "\x89PNG\r\n\x1A\n");
    const std::string noFile = std::strerror(ENOENT), noSpace = std::strerror(ENOSPC), io = std::strerror(EIO);
    const auto work = [] {
        Texts told;
        ImportBatch batch;
        told.push_back(messageOf([&] { importFile("missing.vcf", kToday, batch); }));
        importFile("stray.vcf", kToday, batch);
        importFile("image.vcf", kToday, batch);
        for (const ImportBatch::Message& message : batch.messages) told.push_back(message.text);
        told.push_back(batch.leftBehindSummary());
        appendRecord(makeRecord("Сидоров", "555", 40));
        told.push_back(messageOf([] { exportBookTo(kBookFileName, ExportFormat::Csv, "/dev/full"); }));
        ReadRecord stale{0, makeRecord("Сидоров", "555", 41)};
        told.push_back(messageOf([&] { replaceRecord(stale, makeRecord("Сидоров", "556", 40)); }));
        sys::injectFault(1, sys::Fault::Fail, EIO);
        told.push_back(messageOf([] { appendRecord(makeRecord("Петров", "777", 30)); }));
        sys::injectFault(0, sys::Fault::None);
        told.push_back(messageOf([] { requireBook("other.dat"); }));
        return told;
    };
    const struct {
        const char* lang;
        Texts expected;
    } cases[] = {
        {"ru_RU.UTF-8",
         {"Не удалось прочитать файл missing.vcf: " + noFile,
          "stray.vcf:1: предупреждение: нет FN и N, имя взято из NICKNAME; записано как «Петя», телефон «123», "
          "возраст 0",
          "stray.vcf:7: строка вне карточки vCard (BEGIN:VCARD … END:VCARD)",
          "image.vcf: файл не похож на контакты (vCard или CSV): это изображение PNG",
          "Не перенесено в книжку: адресов эл. почты 1",
          "Не удалось записать /dev/full: " + noSpace,
          "Книжка изменилась после того, как список был показан. Нажмите «Считать» и повторите.",
          "Не удалось открыть для записи файл NoteBook.dat: " + io,
          "Файл other.dat не существует"}},
        {"en_US.UTF-8",
         {"Could not read the file missing.vcf: " + noFile,
          "stray.vcf:1: warning: no FN and N, the name was taken from NICKNAME; stored as “Петя”, phone “123”, "
          "age 0",
          "stray.vcf:7: a line outside a vCard card (BEGIN:VCARD … END:VCARD)",
          "image.vcf: the file does not look like contacts (vCard or CSV): it is a PNG image",
          "Not carried into the book: e-mail addresses (1)",
          "Could not write /dev/full: " + noSpace,
          "The book has changed since the list was shown. Press “Read” and try again.",
          "Could not open the file NoteBook.dat for writing: " + io,
          "The file other.dat does not exist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        std::filesystem::remove(kBookFileName);
        const Texts told = inLanguage(c.lang, work);
        ASSERT_EQ(told.size(), c.expected.size());
        for (size_t i = 0; i < told.size(); ++i) EXPECT_EQ(told[i], c.expected[i]);
    }
}

TEST_F(CoreMessagesLanguage, ExportsAndASyncRoundWriteTheSameBytesInEveryLanguage)
{
    // A book already paired with its folder, so that both rounds below start from the
    // same state, and a round that has something to do: an entry added in the book, a
    // card come from another device, and one that holds no contact.
    appendRecords(std::vector{makeRecord("Иванов Иван", "+79001234567", 35), makeRecord("Smith", "555", 0)});
    std::filesystem::create_directory("cards");
    syncBook(kBookFileName, "cards");
    const std::vector<std::string> langs = {"ru_RU.UTF-8", "en_US.UTF-8"};
    for (const std::string& lang : langs) {
        std::filesystem::create_directory(lang);
        std::filesystem::copy(kBookFileName, lang + "/" + kBookFileName);
        std::filesystem::copy("cards", lang + "/cards", std::filesystem::copy_options::recursive);
        writeFile(lang + "/cards/phone.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-1\r\nFN:Петров Пётр\r\n"
                                             "TEL:777\r\nEND:VCARD\r\n");
        writeFile(lang + "/cards/nothing.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-2\r\nEND:VCARD\r\n");
    }
    std::map<std::string, Texts> told;
    for (const std::string& lang : langs)
        told[lang] = inLanguage(lang.c_str(), [&] {
            const std::string book = lang + "/" + kBookFileName;
            appendRecords(std::vector{makeRecord("Сидоров", "555", 40)}, book.c_str());
            exportBookTo(book, ExportFormat::VCard, lang + "/book.vcf");
            exportBookTo(book, ExportFormat::Csv, lang + "/book.csv");
            const SyncReport report = syncBook(book, lang + "/cards");
            return report.messages;
        });

    // Every file of the two trees, byte for byte: the book, the exports, the cards and the
    // sync's state.
    std::map<std::string, std::string> files[2];
    for (size_t i = 0; i < langs.size(); ++i)
        for (const auto& entry : std::filesystem::recursive_directory_iterator(langs[i]))
            if (entry.is_regular_file())
                files[i][std::filesystem::relative(entry.path(), langs[i]).string()] = readFile(entry.path());
    EXPECT_GT(files[0].size(), 6u);
    EXPECT_EQ(files[0], files[1]);
    EXPECT_TRUE(files[0]["book.csv"].starts_with("\xEF\xBB\xBF" "ФИО,Телефон,Возраст\r\n"));
    EXPECT_NE(files[0]["book.vcf"].find("NOTE:Возраст: 35"), std::string::npos);

    // The round's report is the user's: in the language asked for.
    EXPECT_EQ(told["ru_RU.UTF-8"], Texts{"ru_RU.UTF-8/cards/nothing.vcf:1: предупреждение: нет ни имени, ни "
                                         "телефона, ни возраста; запись пропущена"});
    EXPECT_EQ(told["en_US.UTF-8"],
              Texts{"en_US.UTF-8/cards/nothing.vcf:1: warning: no name, no phone and no age; the entry was skipped"});
}
