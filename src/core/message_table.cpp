// Lookup in the message block. The block is a run of entries separated by
// form feeds; an entry that translates reads key="text" and its text runs to
// the last quote of the entry, so escaped quotes inside it need no care.
#include "core/message_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crc32.h"

namespace {

// Raw CR and LF become this byte in processMessageBlock, so each source line is one entry, and a
// CRLF pair gives two separators in a row.
constexpr char kSeparator = '\f';
constexpr size_t kKeyDigits = 8;

// Copies at most size - 1 bytes and terminates, so size must be non-zero, which translate ensures.
// For size 4 and "hello" it writes "hel".
void copyBounded(char* destination, size_t size, const char* source) {
    size_t length = std::strlen(source);
    if (length >= size) length = size - 1;
    std::memmove(destination, source, length);
    destination[length] = 0;
}

// The translation text of the entry [entry, end) when it is one for key:
// [text, *textEnd). An entry without a closing quote never matches.
const char* matchEntry(const char* entry, const char* end, const char* key, const char** textEnd) {
    // At least ten bytes are needed: the eight key digits, '=' and the opening quote.
    if (end - entry < static_cast<ptrdiff_t>(kKeyDigits + 2)) return nullptr;
    if (std::memcmp(entry, key, kKeyDigits) != 0 || entry[kKeyDigits] != '=' || entry[kKeyDigits + 1] != '"')
        return nullptr;
    const char* text = entry + kKeyDigits + 2;
    // Scanning back from the end finds the last quote. The bound p > text lets an entry such as
    // key="" give an empty text that ends where it starts.
    for (const char* p = end; p > text; --p)
        if (p[-1] == '"') {
            *textEnd = p - 1;
            return text;
        }
    return nullptr;
}

// Decimal digits up to the first other character (none give 0), clamped.
int readPercent(const char* text) {
    int value = 0;
    // Accumulation stops once value reaches the maximum, so long digit runs cannot overflow:
    // "9999" gives 9, 99, 999, then stays at 999 and is clamped to 400.
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value < kMaxScalePercent) value = value * 10 + (*text - '0');
    // No digits, or "30", gives a value under the minimum and so 50.
    if (value < kMinScalePercent) return kMinScalePercent;
    return value < kMaxScalePercent ? value : kMaxScalePercent;
}

}  // namespace

MessageTable& messageTable() {
    static MessageTable table;
    return table;
}

void messageKey(char kind, const char* context, const char* text, char key[9]) {
    // The kind byte is hashed first, so the same text under 's' and '$' gets different keys.
    uint32_t reg = crc32Update(0xFFFFFFFFu, &kind, 1);
    if (context != nullptr) reg = crc32Update(reg, context, std::strlen(context));
    reg = crc32Update(reg, text, std::strlen(text));
    // The register is complemented before printing, and %08x pads to eight lowercase digits, which
    // with the NUL fills all nine bytes of key.
    std::snprintf(key, 9, "%08x", static_cast<unsigned>(~reg));
}

void translate(const MessageTable& table, char* destination, size_t size, const char* source, const char* context,
               char kind) {
    if (size == 0) return;
    if (table.blockText != nullptr) {
        char key[9];
        messageKey(kind, context, source, key);
        const char* entry = table.blockText;
        const char* blockEnd = entry + table.blockSize;
        // Entries are tried in block order and the first match wins, so of two entries with one
        // key only the earlier is used.
        while (entry < blockEnd) {
            const char* end = static_cast<const char*>(std::memchr(entry, kSeparator, blockEnd - entry));
            if (end == nullptr) end = blockEnd;
            const char* textEnd = nullptr;
            if (const char* text = matchEntry(entry, end, key, &textEnd)) {
                size_t length = static_cast<size_t>(textEnd - text);
                // The text is cut to 255 characters, then to the room in destination: a
                // 40-character text with size 16 gives 15 characters and the NUL.
                if (length > kMaxTranslation) length = kMaxTranslation;
                if (length >= size) length = size - 1;
                std::memcpy(destination, text, length);
                destination[length] = 0;
                return;
            }
            // The whole run of separators is skipped, so blank lines and CRLF pairs yield no empty
            // entries.
            entry = end;
            while (entry < blockEnd && *entry == kSeparator) ++entry;
        }
    }
    if (destination != source) copyBounded(destination, size, source);
}

size_t processMessageBlock(char* bytes, size_t count) {
    size_t out = 0;
    // Each step writes one byte for one or two bytes read, so out never passes in and the
    // conversion can run in place.
    for (size_t in = 0; in < count && bytes[in] != 0; ++in) {
        char c = bytes[in];
        if (c == '\\' && in + 1 < count) {
            char escaped = 0;
            switch (bytes[in + 1]) {
            case 'n': escaped = '\n'; break;
            case 'r': escaped = '\r'; break;
            case 't': escaped = '\t'; break;
            case '"': escaped = '"'; break;
            case '\\': escaped = '\\'; break;
            default: break;
            }
            // An escape not in the list keeps its backslash, and the next character is handled on
            // its own: "\x" stays "\x".
            if (escaped != 0) {
                bytes[out++] = escaped;
                ++in;
                continue;
            }
        }
        // Only raw line breaks separate entries; an escaped \n was written above and stays inside
        // its entry's text.
        if (c == '\r' || c == '\n') c = kSeparator;
        bytes[out++] = c;
    }
    bytes[out] = 0;
    return out;
}

void adoptMessageBlock(MessageTable& table, char* blockText, size_t blockSize) {
    // Any earlier block is freed first, so adopting a second block does not keep the first.
    releaseMessageTable(table);
    table.blockText = blockText;
    table.blockSize = static_cast<int>(blockSize);
    char direction[kMaxTranslation + 1];
    // The lookup reads the table just filled. Without a direction entry, translate copies "LTR"
    // back and the table stays left-to-right.
    translate(table, direction, sizeof direction, "LTR", "LTR", kDialogText);
    table.rightToLeft = std::strcmp(direction, "RTL") == 0;
}

void releaseMessageTable(MessageTable& table) {
    std::free(table.blockText);
    table = MessageTable{};
}

DialogScale dialogScale(const MessageTable& table, const char* dialogName) {
    DialogScale scale;
    char entry[kMaxTranslation + 1];
    translate(table, entry, sizeof entry, "", dialogName, kDialogText);
    const char* star = std::strchr(entry, '*');
    if (star == nullptr) return scale;
    // Each percentage is read up to its first non-digit: "120*110" gives 120 and 110.
    scale.x = readPercent(entry);
    scale.y = readPercent(star + 1);
    return scale;
}
