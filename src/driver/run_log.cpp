#include "driver/run_log.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"

bool RunLog::open(const char* name) {
    file.reportErrors = false;
    if (!file.create(name, nullptr)) return false;
    // A fatal exit closes it as it stands: what it says is what happened.
    file.createdHere = false;
    return true;
}

// Narrow text to UTF-8 through its wide form, a bounded piece at a time.
void RunLog::line(bool highlight, const char* text) {
    if (!file.isOpen()) return;
    static constexpr size_t kWide = 1100;
    wchar_t wide[kWide];
    if (!toWide(text, wide, kWide)) wide[0] = 0;
    char utf8[kWide * 3 + 4];
    char* out = utf8;
    if (highlight) *out++ = '!', *out++ = ' ';
    for (const wchar_t* p = wide; *p != 0; p++) {
        uint32_t code = static_cast<uint32_t>(*p);
        // A surrogate pair is one character.
        if (code >= 0xD800 && code < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (static_cast<uint32_t>(*++p) - 0xDC00);
        out = putUtf8(out, code);
    }
    *out++ = '\r';
    *out++ = '\n';
    file.write(utf8, static_cast<size_t>(out - utf8));
}

void RunLog::close(int exitCode) {
    if (!file.isOpen()) return;
    char text[32];
    std::snprintf(text, sizeof text, "Exit code: %d", exitCode);
    line(false, text);
    file.close();
}
