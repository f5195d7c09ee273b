#pragma once
// Unicode names stored beside an 8-bit name: the encoded form reuses the 8-bit
// name's bytes where it can (high byte + run copies), the rest are literal units.
#include <cstddef>
#include <cstdint>

// nameField: the whole name field (nameSize bytes); encoded points into it
// after the 8-bit name's NUL. Writes at most capacity units including the
// terminator. An operation whose bytes are missing at the end of the field ends
// the name there; nothing outside the field is read. Units are UTF-16 on
// every platform.
void decodeUnicodeName(const uint8_t* nameField, size_t nameSize, const uint8_t* encoded, size_t encodedSize,
                       wchar_t* output, size_t capacity);
