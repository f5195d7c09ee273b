#pragma once
// Archives as bytes: a temporary file for the reader, and builders for
// hand-made headers whose check is computed here.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/crc32.h"

using Bytes = std::vector<uint8_t>;

inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The marker, spelled out here only (tests are not part of the module).
inline const Bytes kMarker = {0x55, 0x6C, 0x6B, 0x21, 0x1A, 0x07, 0x00};

// A header with the given head fields and body; headerSize is the real size
// unless given, and the check is correct unless told otherwise.
inline Bytes makeHeader(uint8_t type, uint16_t flags, const Bytes& body, int headerSize = -1, bool badCheck = false) {
    Bytes h = {0, 0, type, uint8_t(flags), uint8_t(flags >> 8), 0, 0};
    h.insert(h.end(), body.begin(), body.end());
    unsigned size = headerSize < 0 ? unsigned(h.size()) : unsigned(headerSize);
    h[5] = uint8_t(size);
    h[6] = uint8_t(size >> 8);
    uint32_t check = crc32Of(h.data() + 2, h.size() - 2) & 0xFFFF;
    if (badCheck) check ^= 1;
    h[0] = uint8_t(check);
    h[1] = uint8_t(check >> 8);
    return h;
}

inline Bytes le16(unsigned v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

inline Bytes mainHeader(uint16_t flags = 0) { return makeHeader(0x73, flags, {0, 0, 0, 0, 0, 0}); }
inline Bytes endHeader() { return makeHeader(0x7B, 0, {}); }

// A stored file block with the given name field and data size.
inline Bytes fileBlock(const Bytes& name, uint32_t packed, uint16_t flags = 0, const Bytes& tail = {},
                       uint8_t type = 0x74) {
    Bytes body = le32(packed) + le32(packed) + Bytes{2} + le32(0) + le32(0x52CF645C) + Bytes{29, 0x30} +
                 le16(unsigned(name.size())) + le32(0x20) + name + tail;
    return makeHeader(type, flags, body);
}

class TempArchive {
public:
    explicit TempArchive(const Bytes& bytes, const std::string& suffix = ".ulk") {
        static int counter = 0;
        path = (std::filesystem::temp_directory_path() /
                ("ulk_archive_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + suffix))
                   .string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    ~TempArchive() { std::remove(path.c_str()); }
    const char* name() const { return path.c_str(); }
    std::string path;
};
