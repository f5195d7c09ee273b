/*
 * Converts between byte vectors and lowercase hex for the crypt tests: fromHex reads two digits
 * per byte and ignores a trailing odd digit, and toHex writes each byte's high digit first.
 */
#pragma once
// Hex helpers shared by the crypt tests.
#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string toHex(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; i++) {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 15];
    }
    return text;
}

inline std::string toHex(const std::vector<uint8_t>& data) { return toHex(data.data(), data.size()); }
