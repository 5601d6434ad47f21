/*
 * Derived fixtures call InTempDir::SetUp before their first writeFile, because relative names
 * resolve against the folder it enters.
 */
#pragma once
// Tests run in a fresh empty folder of their own, since the book lives in the
// working directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

class InTempDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        original_ = std::filesystem::current_path();
        std::string pattern = (base_ / "notebook-test-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so pattern holds the real path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }

    void TearDown() override
    {
        // Leaves the folder before it is deleted.
        std::filesystem::current_path(original_);
        std::error_code ignored;
        // Gives the owner back rights a test may have taken away, since remove_all needs them.
        // Errors in cleaning up do not fail the test.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir_, ignored);
    }

    static void writeFile(const std::string& name, const std::string& bytes)
    {
        // The temporary stream closes at the end of the statement, so the bytes can be read back
        // at once.
        std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
    }

    static std::string readFile(const std::string& name)
    {
        std::ifstream in(name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Where the test's folder is made.
    std::filesystem::path base_ = std::filesystem::temp_directory_path();
    std::filesystem::path dir_;

private:
    std::filesystem::path original_;
};
