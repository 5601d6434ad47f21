#include "TempDir.h"
#include "forms/Application.h"
#include "forms/HelpViewer.h"
#include "runtime/Translation.h"

#include <QString>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

// The program speaking the language LANGUAGE asks for, as it would have from its start;
// the language it spoke before is chosen again at the end, from the environment as it was.
class HelpLanguage : public InTempDir {
protected:
    void speak(const char* language)
    {
        if (!changed) {
            if (const char* value = std::getenv("LANGUAGE")) before = value;
            changed = true;
        }
        ::setenv("LANGUAGE", language, 1);
        chooseLanguage();
    }
    void TearDown() override
    {
        if (changed) {
            if (before) ::setenv("LANGUAGE", before->c_str(), 1);
            else ::unsetenv("LANGUAGE");
            chooseLanguage();
        }
        if (HelpViewer* viewer = Application->helpViewer()) viewer->close();
        InTempDir::TearDown();
    }
    static std::string helpTitle(int context)
    {
        Application->HelpContext(context);
        return Application->helpViewer()->title().toStdString();
    }
    bool changed = false;
    std::optional<std::string> before;  // LANGUAGE before the test, if it was set
};

TEST_F(HelpLanguage, EachLanguageOpensItsOwnHelpAndOneWithoutFallsBackToTheRussian)
{
    std::filesystem::copy_file(HELP_SOURCE_DIR "/MORVEL.HLP", "MORVEL.HLP");
    std::filesystem::create_directory("en");
    std::filesystem::copy_file(HELP_SOURCE_DIR "/en/MORVEL.HLP", "en/MORVEL.HLP");

    speak("en");
    ASSERT_EQ(language(), "en");
    EXPECT_EQ(helpTitle(1), "Notebook");
    EXPECT_EQ(helpTitle(3), "Finding by a piece of a name or phone");

    speak("ru");
    ASSERT_EQ(language(), "ru");
    EXPECT_EQ(helpTitle(1), "Записная книжка");

    // English without an English help file: the Russian one.
    speak("en");
    std::filesystem::remove_all("en");
    EXPECT_EQ(helpTitle(1), "Записная книжка");
}

} // namespace
