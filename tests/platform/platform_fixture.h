#pragma once
// A fresh folder per test below the system's temporary folder, with native
// names for the platform calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/paths.h"

// A wide (UTF-16) name from UTF-8 text, built with the platform's own decoder
// so that the tests do not depend on the C library's locale.
inline std::vector<wchar_t> wideOf(const std::string& utf8) {
    std::vector<wchar_t> units(utf8.size() + 1);
    utf8ToWide(utf8.c_str(), units.data(), units.size());
    return units;
}

// "Grüße_日本.txt", and the same as a path component for std::filesystem.
inline const std::string kUnicodeName = "Gr\xC3\xBC\xC3\x9F" "e_\xE6\x97\xA5\xE6\x9C\xAC.txt";
inline std::filesystem::path unicodePath(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        root = std::filesystem::temp_directory_path() /
               (std::string("ulk-platform-") + info->test_suite_name() + "-" + info->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(root, ignored);
    }
    std::string path(const std::string& relative) const { return (root / relative).string(); }
    void writeFile(const std::string& relative, const std::string& content) const {
        std::ofstream(root / relative, std::ios::binary) << content;
    }
    // The folder plus a native separator plus a UTF-8 tail, as a wide name.
    std::vector<wchar_t> widePath(const std::string& utf8Tail) const {
        return wideOf(root.string() + kNativeSeparator + utf8Tail);
    }
    std::filesystem::path root;
};
