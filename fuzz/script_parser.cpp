// The installer script parser on arbitrary text: every line, value and
// parameter stays within its 4095 characters, a block within 65535 bytes and
// within its whole lines, and the walk over the text always ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/script_keywords.h"
#include "script/script_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* script = text.c_str();
    const char* end = script + std::strlen(script);
    static ScriptLine line;
    const char* cursor = script;
    size_t lines = 0;
    while (const char* next = readScriptCommand(cursor, line)) {
        if (next <= cursor || next > end) abort();  // each line moves forward, never past the end
        if (std::strlen(line.name) >= kScriptLineCapacity || std::strlen(line.value) >= kScriptLineCapacity) abort();
        for (const char* parameter : line.parameter)
            if (std::strlen(parameter) > std::strlen(line.value)) abort();
        if (line.overlong && (line.name[0] != 0 || line.value[0] != 0)) abort();
        findKeyword(line.name);
        char* block = readTextBlock(next);
        if (block != nullptr) {
            const size_t length = std::strlen(block);
            if (length >= kTextBlockCapacity) abort();
            if (length != 0 && (length < 2 || block[length - 2] != '\r' || block[length - 1] != '\n')) abort();
        }
        std::free(block);
        cursor = next;
        if (++lines > size + 1) abort();
    }
    return 0;
}
