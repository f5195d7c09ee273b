#pragma once
// The version resource (RT_VERSION 1) of an installer: the strings that the
// file's properties and download scanners show, and the fixed numbers that
// programs compare. Built from --version-info KEY=VALUE arguments.
#include <cstdint>
#include <string>
#include <vector>

struct VersionField {
    std::string key;
    std::string value;  // UTF-8
};

// Splits KEY=VALUE and checks the key against the keys the installer may
// carry. Empty on success, otherwise what is wrong (for the user).
std::string parseVersionField(const std::string& argument, VersionField& field);

// "1.2.3.4" (one to four numbers of 0..65535; missing ones are 0) as the
// fixed file info's 64-bit form, major part highest. False for any other text.
bool parseNumericVersion(const std::string& text, uint64_t& version);

// The resource: fixed file info (file version from FileVersion, product
// version from ProductVersion or else FileVersion, when they are numeric) and
// one US English, UTF-16 string table holding exactly the given fields. A
// value that is not valid UTF-8 gives an empty result and an error.
struct VersionResource {
    std::vector<uint8_t> data;
    std::string error;
};
VersionResource versionInfoResource(const std::vector<VersionField>& fields);
