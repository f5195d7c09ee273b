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

// The numbers tried for a fresh folder before giving up.
constexpr unsigned kMaxTempFolders = 10000;

// The folder name for number n in the system's temporary folder (the
// current directory when the system names none).
bool tempFolderName(unsigned n, char* name, size_t capacity) {
    char folder[1024];
    if (!systemTempFolder(folder, sizeof folder)) folder[0] = 0;
    const int written = std::snprintf(name, capacity, "%s%s%u", folder, kTempPrefix, n);
    return written > 0 && static_cast<size_t>(written) < capacity;
}

}  // namespace

void prepareTempFolder(SfxSettings& settings, ScriptWindow* window, const char* value, const char* p1,
                       const char* p2) {
    // Only a suggestion: Install creates the folder, and takes the next
    // number if this one is taken by then.
    char candidate[1024 + 16];
    for (unsigned n = 0; tempFolderName(n, candidate, sizeof candidate); n++)
        if (!pathExists(candidate, nullptr) || n + 1 == kMaxTempFolders) break;
    if (window != nullptr) window->setDestination(candidate);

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
    runState().cancel = CancelState::Requested;
    if (window != nullptr) window->endDialog(1);
}

bool enterTempFolder(SfxSettings& settings, char* destination, size_t capacity) {
    settings.createdTempFolder[0] = 0;
    const bool restricted = processIsElevated();
    char candidate[1024];
    for (unsigned n = 0; n < kMaxTempFolders && tempFolderName(n, candidate, sizeof candidate); n++) {
        const FreshFolder result = createFreshFolder(candidate, restricted);
        if (result == FreshFolder::NameTaken) continue;
        if (result == FreshFolder::Failed) return false;
        makeFullPath(candidate, candidate);
        if (std::strlen(candidate) >= sizeof settings.createdTempFolder || std::strlen(candidate) >= capacity)
            return false;
        std::strcpy(settings.createdTempFolder, candidate);
        // Swapped for a link between the create and here: not entered, and
        // not ours to remove.
        const uint32_t attributes = getAttributes(candidate, nullptr);
        if (!isFolderAttributes(attributes) || (attributes & kAttrReparsePoint) != 0 || !changeDirectory(candidate)) {
            settings.createdTempFolder[0] = 0;
            return false;
        }
        std::strcpy(destination, candidate);
        return true;
    }
    return false;
}

void removeTempFolder(SfxSettings& settings) {
    if (settings.createdTempFolder[0] == 0) return;
    char parent[1024];
    std::strcpy(parent, settings.createdTempFolder);
    cutNamePart(parent);
    // The current directory (the folder itself, after Install) cannot go.
    if (parent[0] != 0) changeDirectory(parent);
    // A program that ran from the folder can hold it for a moment after it
    // has ended (its current directory, a virus scanner reading the new
    // files): try again for about two seconds before leaving it.
    for (int attempt = 0; !deleteTree(settings.createdTempFolder) && attempt < 20; attempt++) pauseMilliseconds(100);
    settings.createdTempFolder[0] = 0;
}
