// Path and SavePath: the default destination and its remembered form.
#include <cstring>

#include "platform/installer_services.h"
#include "script/installer_actions.h"
#include "script/script.h"
#include "script/sfx_settings.h"

namespace {

constexpr size_t kPathCapacity = 1024;

// The registry value name of a default path: ':', '\' and '/' become '%', so
// that every default destination keeps a value of its own.
void formValueName(const char* path, char* name) {
    size_t i = 0;
    for (; path[i] != 0 && i < kPathCapacity - 1; i++)
        name[i] = path[i] == ':' || path[i] == '\\' || path[i] == '/' ? '%' : path[i];
    name[i] = 0;
}

// Appends text to path (kPathCapacity bytes); false, path unchanged, when it does not fit.
bool appendPath(char* path, const char* text) {
    const size_t length = std::strlen(path);
    if (length + std::strlen(text) >= kPathCapacity) return false;
    std::strcpy(path + length, text);
    return true;
}

}  // namespace

void loadSavedDestination(const SfxSettings& settings, char* path) {
    if (!settings.savePath) return;
    char name[kPathCapacity];
    formValueName(path, name);
    char remembered[kPathCapacity];
    if (readRememberedValue(name, remembered, sizeof remembered)) std::strcpy(path, remembered);
}

bool saveDestination(const SfxSettings& settings, const char* destination, char* valueName) {
    if (!settings.savePath || settings.defaultPath[0] == 0) return false;
    char name[kPathCapacity];
    formValueName(settings.defaultPath, name);
    if (!writeRememberedValue(name, destination)) return false;
    if (valueName != nullptr) std::strcpy(valueName, name);
    return true;
}

void resolveDefaultPath(SfxSettings& settings, ScriptWindow* window, const char* value) {
    const char* text = value[0] == '"' ? value + 1 : value;
    char result[kPathCapacity] = {};
    if (text[0] == '.' && text[1] == '\\') {
        appendPath(result, text + 2);
    } else if (text[0] == '\\' || (text[0] != 0 && text[1] == ':')) {
        appendPath(result, text);
    } else {
        if (readProgramFilesFolder(result, sizeof result)) {
            const size_t length = std::strlen(result);
            if (length != 0 && result[length - 1] != '\\' && !appendPath(result, "\\")) result[0] = 0;
        } else {
            result[0] = 0;
        }
        // A destination too long for the buffer falls back to the text alone.
        if (!appendPath(result, text)) {
            result[0] = 0;
            appendPath(result, text);
        }
    }
    const char* lastQuote = std::strrchr(result, '"');
    if (lastQuote != nullptr && lastQuote[1] == 0) result[lastQuote - result] = 0;

    std::strcpy(settings.defaultPath, result);
    loadSavedDestination(settings, result);
    if (window == nullptr) return;
    window->setDestination(result);
    window->addDestinationChoice(settings.defaultPath);
    if (std::strcmp(result, settings.defaultPath) != 0) window->addDestinationChoice(result);
}
