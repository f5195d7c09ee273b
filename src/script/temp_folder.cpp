// TempMode: a fresh UlkSFX<n> folder in the system's temporary folder as the
// destination, the script's question, and the removal at the end.
#include <cstdio>
#include <cstring>

#include "core/run_state.h"
#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "platform/paths.h"
#include "script/installer_actions.h"
#include "script/script.h"
#include "script/script_line.h"
#include "script/sfx_settings.h"

namespace {

constexpr char kTempPrefix[] = "UlkSFX";
constexpr size_t kPrefixLength = sizeof kTempPrefix - 1;

// "\n" in the question is a line break and "\\" one backslash. Steps by
// characters: a trail byte of a double-byte character may be a backslash.
void unescapeQuestion(char* text) {
    char* out = text;
    for (const char* p = text; *p != 0;) {
        if (p[0] == '\\' && (p[1] == 'n' || p[1] == '\\')) {
            *out++ = p[1] == 'n' ? '\n' : '\\';
            p += 2;
            continue;
        }
        const char* next = nextCharacter(p);
        while (p < next) *out++ = *p++;
    }
    *out = 0;
}

// Only the folders this mode makes: the prefix and nothing but digits.
bool isTempFolderName(const char* name) {
    if (!equalsIgnoreCaseN(name, kTempPrefix, kPrefixLength)) return false;
    const char* digits = name + kPrefixLength;
    if (*digits == 0) return false;
    for (; *digits != 0; digits++)
        if (*digits < '0' || *digits > '9') return false;
    return true;
}

}  // namespace

void prepareTempFolder(ScriptWindow* window, const char* value, const char* p1, const char* p2) {
    char folder[1024];
    if (!systemTempFolder(folder, sizeof folder)) folder[0] = 0;
    char candidate[1024 + 16];
    for (unsigned n = 0;; n++) {
        std::snprintf(candidate, sizeof candidate, "%s%s%u", folder, kTempPrefix, n);
        if (!pathExists(candidate, nullptr)) break;
    }
    if (window != nullptr) window->setDestination(candidate);

    SfxSettings& settings = sfxSettings();
    if (value[0] == 0 || settings.silentSwitch) return;
    char question[kScriptLineCapacity];
    char caption[kScriptLineCapacity] = {};
    std::strcpy(question, value);
    char* at = findCharacter(question, '@');
    if (std::strchr(value, ',') == nullptr && at != nullptr) {
        *at = 0;
        std::strcpy(caption, at + 1);
    }
    if (caption[0] == 0) {
        std::strcpy(question, p1);
        std::strcpy(caption, p2);
    }
    unescapeQuestion(question);
    if (window != nullptr && window->askYesNo(question, caption)) return;
    settings.tempQuestionDeclined = true;
    runState().cancelState = 1;
    if (window != nullptr) window->endDialog(1);
}

void removeTempFolder() {
    char current[1024];
    if (!currentDirectory(current, sizeof current)) return;
    if (sfxSettings().tempQuestionDeclined) return;
    if (!isTempFolderName(namePart(current))) return;
    if (!changeDirectory("..")) return;
    deleteTree(current);
}
