#pragma once
// A fresh temporary folder for one test, removed with everything in it.
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    fs::path path;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};
