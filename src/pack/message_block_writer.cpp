// Turns a translation file into the message block of an installer. The file
// is checked line by line so that a translator learns where a mistake is: an
// entry the module would silently ignore or cut is refused here.
#include <cstring>
#include <map>

#include "core/format_conversions.h"
#include "core/format_signature.h"
#include "core/message_table.h"
#include "pack/help_markup.h"
#include "pack/message_texts.h"

namespace {

// The block's first line; the module recognises it by its first 13 characters.
const char kBlockMarker[] = "***messages***";
// A key is exactly this many characters, so an entry line is at least this plus 3 long: the '=',
// the opening quote and the closing quote, which allows an empty translation.
constexpr size_t kKeyDigits = 8;

// Only lowercase hexadecimal is accepted, so a key written with 'A'..'F' is refused rather than
// matched case-insensitively.
bool isKeyDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool allDigits(const std::string& text) {
    // An empty part counts as not numeric, so scale entries such as "*110" or "120*" are refused.
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// The text as the module will see it: escapes resolved. Empty error on success.
std::string unescape(const std::string& quoted, std::string& text) {
    // The closing quote has already been cut off by the caller, so any '"' met here is a bare
    // quote inside the text; raw tabs pass, other control characters do not.
    for (size_t i = 0; i < quoted.size(); ++i) {
        const char c = quoted[i];
        if (c == '"') return "a quote inside the text must be written \\\"";
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') return "a control character inside the text";
        if (c != '\\') {
            text += c;
            continue;
        }
        // Advancing past the backslash and finding the end means nothing is left to escape.
        if (++i == quoted.size()) return "a backslash at the end of the text (write \\\\ for one)";
        switch (quoted[i]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '"': text += '"'; break;
        case '\\': text += '\\'; break;
        default: return std::string("unknown escape \\") + quoted[i];
        }
    }
    // An empty string signals success; text then holds the resolved characters appended to
    // whatever it held before.
    return "";
}

// Names what the module's formatter prints, from the table it prints by.
std::string unprintableConversion() {
    std::string letters, lengths;
    for (const FormatConversion& conversion : kFormatConversions) letters += std::string(" %") + conversion.letter;
    for (const FormatLengthPrefix& prefix : kFormatLengths) lengths += std::string(" ") + prefix.text;
    return "a conversion the module cannot print (it prints" + letters + ", the numbers with" + lengths +
           "; write %% for a percent sign)";
}

std::string checkValue(const TranslatableText& entry, const std::string& text) {
    // The length is checked on the unescaped text, so "\n" counts as one character.
    if (text.size() > kMaxTranslation) return "the translation is longer than 255 characters";
    // Catalogue texts are checked in order: printable conversions first, then the same conversions
    // as the English text, then help markup for help entries.
    if (entry.role == TextRole::Catalogue) {
        // The module prints these with the English text's arguments.
        if (!formatSignature(text.c_str()).valid) return unprintableConversion();
        if (!sameConversions(entry.english, text.c_str()))
            return "the conversions differ from those of the English text \"" + escapeMessageText(entry.english) +
                   "\" (the same ones in the same order; write %% for a percent sign)";
        if (isHelpText(entry.number)) {
            const std::string problem = helpMarkupProblem(text);
            if (!problem.empty()) return problem;
        }
    }
    if (entry.role == TextRole::DialogScale) {
        // For "120*110" star is 3, both sides are digits and each has at most 4 characters, which
        // also keeps std::stoi below any overflow before the range check.
        const size_t star = text.find('*');
        if (star == std::string::npos || !allDigits(text.substr(0, star)) || !allDigits(text.substr(star + 1)) ||
            star > 4 || text.size() - star - 1 > 4)
            return "a scale entry is two percentages such as 120*110";
        const int x = std::stoi(text.substr(0, star));
        const int y = std::stoi(text.substr(star + 1));
        if (x < kMinScalePercent || x > kMaxScalePercent || y < kMinScalePercent || y > kMaxScalePercent)
            return "a scale percentage is between " + std::to_string(kMinScalePercent) + " and " +
                   std::to_string(kMaxScalePercent);
    }
    // The comparison is exact, so "rtl" is refused.
    if (entry.role == TextRole::Direction && text != "RTL" && text != "LTR")
        return "the direction entry is RTL or LTR";
    return "";
}

// Checks one entry line; on success the entry goes into block.
std::string addEntry(const std::string& line, const std::map<std::string, const TranslatableText*>& known,
                     std::map<std::string, bool>& seen, std::string& block) {
    // Trailing blanks are trimmed here; the caller has already skipped the leading ones.
    size_t end = line.size();
    while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t')) --end;
    if (end < kKeyDigits + 3 || line[kKeyDigits] != '=' || line[kKeyDigits + 1] != '"' || line[end - 1] != '"')
        return "expected KEY=\"translation\" (or a # comment)";
    const std::string key = line.substr(0, kKeyDigits);
    for (char c : key)
        if (!isKeyDigit(c)) return "the key must be 8 lowercase hexadecimal digits";
    const auto found = known.find(key);
    if (found == known.end()) return "unknown key " + key + " (not in the template of this version)";
    if (seen[key]) return "a second translation of " + key;
    seen[key] = true;
    // The text lies between the opening quote at kKeyDigits + 1 and the closing quote: for
    // 0000000a="Hi", end is 13 and this takes 2 characters from 10, giving Hi.
    const std::string quoted = line.substr(kKeyDigits + 2, end - 1 - (kKeyDigits + 2));
    std::string text;
    std::string error = unescape(quoted, text);
    // An empty translation returns no error but adds nothing to the block, so the module falls
    // back to the English text; its key still counts as seen.
    if (!error.empty() || text.empty()) return error;  // an empty translation keeps the English text
    error = checkValue(*found->second, text);
    // The block keeps the escaped form as written, not the resolved text, with CRLF line ends.
    if (error.empty()) block += key + "=\"" + quoted + "\"\r\n";
    return error;
}

}  // namespace

MessageBlockResult buildMessageBlock(const std::string& translationFile) {
    std::map<std::string, const TranslatableText*> known;
    for (const TranslatableText& text : translatableTexts()) known.emplace(text.key, &text);
    std::map<std::string, bool> seen;
    std::string block = std::string(kBlockMarker) + "\r\n";
    size_t lineNumber = 0;
    // Lines are split on '\n'; a last line without a newline is still read, and start passing the
    // size ends the loop.
    for (size_t start = 0; start < translationFile.size();) {
        size_t end = translationFile.find('\n', start);
        if (end == std::string::npos) end = translationFile.size();
        std::string line = translationFile.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        // Removing a trailing '\r' lets files with CRLF line ends parse the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark is stripped only from the first line.
        if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        const size_t first = line.find_first_not_of(" \t");
        // Blank and comment lines are skipped but still counted, so reported line numbers match
        // the file.
        if (first == std::string::npos || line[first] == '#') continue;
        const std::string error = addEntry(line.substr(first), known, seen, block);
        // The first bad line stops the build and the result carries no block.
        if (!error.empty()) return {"", "line " + std::to_string(lineNumber) + ": " + error};
    }
    // The limit is checked before the terminating NUL is added, so that byte is not counted.
    if (block.size() > kMaxBlockBytes)
        return {"", "the message block would be " + std::to_string(block.size()) + " bytes; at most " +
                        std::to_string(kMaxBlockBytes) + " are read"};
    block += '\0';
    return {block, ""};
}
