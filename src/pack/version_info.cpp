/*
 * Builds the bytes of a version resource from KEY=VALUE fields: numeric FileVersion and
 * ProductVersion go into the fixed info, and every field goes into one string table. Node writes a
 * node's head when constructed and its length when destroyed, so nested scopes shape the tree. An
 * inner Node must end before a sibling starts, or the parent's length would come out wrong. A
 * finished resource over 65,535 bytes is rejected.
 */
#include "pack/version_info.h"

#include <utility>

#include "pack/pe_bytes.h"
#include "platform/charset.h"

namespace {

// Accepted keys, compared exactly and case-sensitively, and listed in this order when a key is
// unknown.
const char* const kKeys[] = {"ProductName",    "CompanyName",     "FileDescription", "FileVersion",
                             "ProductVersion", "LegalCopyright", "OriginalFilename"};

// US English and the UTF-16 code page: the string table's name and the
// translation that points at it.
constexpr uint16_t kLanguage = 0x0409;
constexpr uint16_t kCodePage = 1200;
constexpr uint16_t kTextValue = 1, kBinaryValue = 0;

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOsNtWindows32 = 0x00040004;
constexpr uint32_t kFileTypeApp = 1;
// Thirteen 32-bit values, matching the fixed array written under the root.
constexpr size_t kFixedInfoSize = 52;
constexpr size_t kMaxResourceSize = 0xFFFF;

// Strict UTF-8: no overlong forms, surrogates or code points past U+10FFFF.
bool toUtf16(const std::string& text, std::u16string& out) {
    // decodeUtf8 gives the sequence length, and kSmallest rejects overlong forms: a two-byte form
    // must give at least 0x80. U+1F600 becomes the surrogate pair 0xD83D, 0xDE00.
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end) {
        uint32_t code = 0;
        const size_t length = decodeUtf8(p, end, code);
        static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (length == 0 || code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000)) return false;
        if (code >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        p += length;
    }
    return true;
}

void pad4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

// UTF-16 little-endian text, always followed by a zero unit as its terminator.
void appendText(std::vector<uint8_t>& out, const std::u16string& text) {
    for (char16_t unit : text) {
        out.push_back(static_cast<uint8_t>(unit));
        out.push_back(static_cast<uint8_t>(unit >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

// Every node of the resource has the same head: its length, the length of
// its value (in characters for text, in bytes otherwise), the value's kind
// and a NUL-terminated key, padded to 32 bits. The value and the children
// follow, each child aligned to 32 bits; the length covers all of it.
class Node {
public:
    // Padding comes first, so start is taken again at the aligned head. The six head bytes hold
    // the length (left for the destructor), the value length and the kind; the key is then padded
    // so the value starts aligned.
    Node(std::vector<uint8_t>& out, const char16_t* key, uint16_t valueLength, uint16_t kind)
        : out(out), start(out.size()) {
        pad4(out);
        start = out.size();
        out.resize(start + 6);
        writeLe16(&out[start + 2], valueLength);
        writeLe16(&out[start + 4], kind);
        appendText(out, key);
        pad4(out);
    }
    // The length covers everything appended since start, including children. Lengths past 0xFFFF
    // wrap here, which is why versionInfoResource discards output that large.
    ~Node() { writeLe16(&out[start], static_cast<uint16_t>(out.size() - start)); }
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

private:
    std::vector<uint8_t>& out;
    size_t start;
};

void appendLe32(std::vector<uint8_t>& out, uint32_t value) {
    out.resize(out.size() + 4);
    writeLe32(&out[out.size() - 4], value);
}

}  // namespace

// Splits at the first '=', so the value may itself contain '='. The field is filled even when the
// key is rejected.
std::string parseVersionField(const std::string& argument, VersionField& field) {
    const size_t equals = argument.find('=');
    if (equals == std::string::npos) return "expected KEY=VALUE, not \"" + argument + "\"";
    field.key = argument.substr(0, equals);
    field.value = argument.substr(equals + 1);
    for (const char* key : kKeys)
        if (field.key == key) return "";
    std::string known;
    for (const char* key : kKeys) known += std::string(known.empty() ? "" : ", ") + key;
    return "unknown key \"" + field.key + "\" (known: " + known + ")";
}

// Each part takes at most five digits; a sixth digit or a trailing '.' fails. "1.2" gives
// 0x0001000200000000, and a fifth part fails because the loop stops after four.
bool parseNumericVersion(const std::string& text, uint64_t& version) {
    version = 0;
    size_t parts = 0, i = 0;
    while (parts < 4) {
        uint32_t number = 0;
        const size_t first = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - first < 5)
            number = number * 10 + static_cast<uint32_t>(text[i++] - '0');
        if (i == first || number > 0xFFFF) return false;
        version |= static_cast<uint64_t>(number) << (48 - 16 * parts++);
        if (i == text.size()) return true;
        if (text[i++] != '.') return false;
    }
    return false;
}

// The last numeric FileVersion or ProductVersion wins, and non-numeric values leave the number
// alone. The product version copies the file version only when no numeric ProductVersion is
// present.
VersionResource versionInfoResource(const std::vector<VersionField>& fields) {
    VersionResource result;
    uint64_t fileVersion = 0, productVersion = 0;
    bool productGiven = false;
    for (const VersionField& field : fields) {
        uint64_t number = 0;
        if (field.key == "FileVersion" && parseNumericVersion(field.value, number)) fileVersion = number;
        if (field.key == "ProductVersion" && parseNumericVersion(field.value, number)) {
            productVersion = number;
            productGiven = true;
        }
    }
    if (!productGiven) productVersion = fileVersion;
    std::vector<std::pair<std::u16string, std::u16string>> texts;
    for (const VersionField& field : fields) {
        std::u16string key, value;
        // Every field, duplicates included, enters the string table in the given order; on a
        // failure data stays empty.
        if (!toUtf16(field.key, key) || !toUtf16(field.value, value)) {
            result.error = "the value of " + field.key + " is not UTF-8 text";
            return result;
        }
        texts.emplace_back(std::move(key), std::move(value));
    }

    std::vector<uint8_t>& out = result.data;
    {
        Node root(out, u"VS_VERSION_INFO", kFixedInfoSize, kBinaryValue);
        const uint32_t fixed[13] = {kFixedSignature,
                                    kFixedStructVersion,
                                    static_cast<uint32_t>(fileVersion >> 32),
                                    static_cast<uint32_t>(fileVersion),
                                    static_cast<uint32_t>(productVersion >> 32),
                                    static_cast<uint32_t>(productVersion),
                                    kFileFlagsMask,
                                    0,
                                    kOsNtWindows32,
                                    kFileTypeApp,
                                    0,
                                    0,
                                    0};
        for (uint32_t value : fixed) appendLe32(out, value);
        {
            // "040904b0" is the language 0x0409 and the code page 1200 (0x04B0) in hex. This scope
            // closes the table and StringFileInfo before VarFileInfo begins, so their lengths end
            // there.
            Node stringInfo(out, u"StringFileInfo", 0, kTextValue);
            Node table(out, u"040904b0", 0, kTextValue);
            for (const auto& [key, value] : texts) {
                // A string's value length counts UTF-16 units including the terminator.
                Node string(out, key.c_str(), static_cast<uint16_t>(value.size() + 1), kTextValue);
                appendText(out, value);
            }
        }
        // These nodes end in reverse order at the closing brace: translation, then varInfo, then
        // root, so the root's length covers all of them.
        Node varInfo(out, u"VarFileInfo", 0, kTextValue);
        Node translation(out, u"Translation", 4, kBinaryValue);
        // Language in the low word and code page in the high word, giving 0x04B00409.
        appendLe32(out, kLanguage | static_cast<uint32_t>(kCodePage) << 16);
    }
    // Every length in the resource is 16 bits wide.
    if (out.size() > kMaxResourceSize) {
        result.data.clear();
        result.error = "the version texts are too long (the resource may hold 65,535 bytes)";
    }
    return result;
}
