// Lines, parameters and text blocks of the installer script.
#include "script/script_line.h"

#include <cstdlib>
#include <cstring>

#include "platform/environment.h"

namespace {

// The raw line: at most capacity - 1 characters are kept, the rest of the
// line is passed over. Returns the position after the line's end.
const char* copyLine(const char* cursor, char* output, size_t capacity, bool* cut) {
    size_t length = 0;
    *cut = false;
    const char* p = cursor;
    while (*p != 0 && *p != '\n' && *p != '\r') {
        if (length < capacity - 1)
            output[length++] = *p;
        else
            *cut = true;
        p++;
    }
    output[length] = 0;
    if (*p == '\n') {
        p++;
    } else if (*p == '\r') {
        p++;
        // The LF of a CR LF pair; after a lone CR this is the next line's first character.
        if (*p != 0) p++;
    }
    return p;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

const char* readScriptLine(const char* cursor, char* name, char* value, bool* hasValue, bool* overlong) {
    if (cursor == nullptr || *cursor == 0) return nullptr;
    bool cut = false;
    if (value == nullptr) {
        const char* next = copyLine(cursor, name, kScriptLineCapacity, &cut);
        if (overlong != nullptr) *overlong = cut;
        return next;
    }
    char line[kScriptLineCapacity];
    const char* next = copyLine(cursor, line, sizeof line, &cut);
    char* equals = std::strchr(line, '=');
    if (hasValue != nullptr) *hasValue = equals != nullptr;
    value[0] = 0;
    if (equals != nullptr) {
        *equals = 0;
        if (!cut && !expandEnvironment(equals + 1, value, kScriptLineCapacity)) cut = true;
    }
    // A cut command could act on a shortened value: such a line is no command.
    if (cut) {
        line[0] = 0;
        value[0] = 0;
    }
    std::memcpy(name, line, std::strlen(line) + 1);
    if (overlong != nullptr) *overlong = cut;
    return next;
}

const char* nextParameter(const char* cursor, char* output) {
    output[0] = 0;
    if (cursor == nullptr || *cursor == 0) return nullptr;
    size_t length = 0;
    bool inQuotes = false;
    const char* p = cursor;
    auto put = [&](char c) {
        if (length < kScriptLineCapacity - 1) output[length++] = c;
    };
    while (*p != 0) {
        const char c = *p;
        if (c == '"') {
            // "" at the very start, before a comma or the end, is an empty
            // quoted parameter: open and close below.
            const bool pair = p[1] == '"';
            const bool emptyQuoted = pair && p == cursor && !inQuotes && (p[2] == ',' || p[2] == 0);
            if (pair && !emptyQuoted) {
                put('"');
                p += 2;
                continue;
            }
            if (inQuotes) {
                inQuotes = false;
            } else if (std::strchr(p + 1, '"') != nullptr) {
                inQuotes = true;
            } else {
                put(c);  // a quote without a partner is an ordinary character
            }
            p++;
            continue;
        }
        if (c == ',' && !inQuotes) {
            p++;
            while (isBlank(*p)) p++;
            output[length] = 0;
            return p;
        }
        put(c);
        p++;
    }
    output[length] = 0;
    return p;
}

const char* readScriptCommand(const char* cursor, ScriptLine& line) {
    const char* next = readScriptLine(cursor, line.name, line.value, &line.hasValue, &line.overlong);
    if (next == nullptr) return nullptr;
    const char* parameter = line.value;
    for (char* output : line.parameter) parameter = nextParameter(parameter, output);
    return next;
}

char* readTextBlock(const char* cursor) {
    char* text = static_cast<char*>(std::malloc(kTextBlockCapacity));
    if (text == nullptr) return nullptr;
    size_t length = 0;
    text[0] = 0;
    char line[kScriptLineCapacity];
    while ((cursor = readScriptLine(cursor, line, nullptr, nullptr)) != nullptr) {
        if (length == 0 && line[0] == '{') continue;
        if (line[0] == '}') break;
        size_t lineLength = std::strlen(line);
        // Whole lines only: a block that grows past its buffer ends there.
        if (length + lineLength + 2 >= kTextBlockCapacity) break;
        std::memcpy(text + length, line, lineLength);
        length += lineLength;
        while (length > 0 && text[length - 1] == ' ') length--;
        text[length++] = '\r';
        text[length++] = '\n';
        text[length] = 0;
    }
    return text;
}
