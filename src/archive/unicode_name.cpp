#include "archive/unicode_name.h"

// The encoded form is a stream of 2-bit operation codes, four to a flag byte,
// each followed by its operand bytes. Runs (code 3) reuse the bytes of the
// 8-bit name at the same output position, optionally shifted by a correction
// and combined with the high byte given at the start.
void decodeUnicodeName(const uint8_t* nameField, size_t nameSize, const uint8_t* encoded, size_t encodedSize,
                       wchar_t* output, size_t capacity) {
    if (capacity == 0) return;
    size_t out = 0;
    if (encodedSize == 0) {
        output[0] = 0;
        return;
    }
    const unsigned highByte = encoded[0];
    size_t in = 1;
    unsigned flagByte = 0;
    int flagBits = 0;
    auto nameByte = [&](size_t k) -> unsigned { return k < nameSize ? nameField[k] : 0; };

    while (in < encodedSize && out < capacity) {
        if (flagBits == 0) {
            flagByte = encoded[in++];
            flagBits = 8;
        }
        const unsigned code = flagByte >> 6;
        if (code == 2) {
            if (encodedSize - in < 2) break;
            output[out++] = static_cast<wchar_t>(encoded[in] | (encoded[in + 1] << 8));
            in += 2;
        } else if (code == 3) {
            if (in >= encodedSize) break;
            const unsigned length = encoded[in++];
            if (length & 0x80) {
                if (in >= encodedSize) break;
                const unsigned correction = encoded[in++];
                for (unsigned n = (length & 0x7F) + 2; n > 0 && out < capacity; n--, out++)
                    output[out] = static_cast<wchar_t>((highByte << 8) | ((nameByte(out) + correction) & 0xFF));
            } else {
                for (unsigned n = length + 2; n > 0 && out < capacity; n--, out++)
                    output[out] = static_cast<wchar_t>(nameByte(out));
            }
        } else {
            if (in >= encodedSize) break;
            const unsigned b = encoded[in++];
            output[out++] = static_cast<wchar_t>(code == 1 ? (highByte << 8) | b : b);
        }
        flagByte = (flagByte << 2) & 0xFF;
        flagBits -= 2;
    }
    output[out < capacity ? out : capacity - 1] = 0;
}
