// The executor: every pass walks the whole script and lets the commands of
// its phase act. Text blocks are not stepped over, so a block line that is
// itself a command acts like any other line.
#include "script/script.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "script/installer_actions.h"
#include "script/script_keywords.h"
#include "script/script_line.h"
#include "script/sfx_settings.h"

namespace {

// Text: joins the parts of every Text command with "<br>".
void appendHtmlText(SfxSettings& settings, const char* text) {
    const size_t old = settings.htmlText != nullptr ? std::strlen(settings.htmlText) : 0;
    const char* separator = old != 0 ? "<br>" : "";
    const size_t added = std::strlen(separator) + std::strlen(text);
    char* grown = static_cast<char*>(std::realloc(settings.htmlText, old + added + 1));
    if (grown == nullptr) return;  // the text keeps what it had
    std::strcpy(grown + old, separator);
    std::strcat(grown + old, text);
    settings.htmlText = grown;
}

// A copy of text in place of the one owned; on failure the old one stays.
void replaceText(char*& owned, const char* text) {
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (copy == nullptr) return;
    std::strcpy(copy, text);
    std::free(owned);
    owned = copy;
}

void setSilentMode(SfxSettings& settings, const char* value) {
    if (settings.silentMode == SilentHidden) return;  // the silent switch, or Silent=1, is final
    settings.silentMode = value[0] >= '0' && value[0] <= '9' ? value[0] - '0' : SilentLocked;
}

void setOverwrite(SfxSettings& settings, const char* value) {
    switch (value[0]) {
    case 0:
    case '1': settings.overwriteAll = true, settings.skipAll = false; break;
    case '0': settings.overwriteAll = false, settings.skipAll = false; break;
    case '2': settings.overwriteAll = false, settings.skipAll = true; break;
    default: break;
    }
}

// AppId and its companions: the whole value, cut to the field.
void setIdentityField(char* field, size_t size, const char* value) {
    const size_t length = std::min(std::strlen(value), size - 1);
    std::memcpy(field, value, length);
    field[length] = 0;
}

// One command of the current phase; next is the position after its line,
// where a block that belongs to it starts.
void runCommand(const ScriptContext& context, ScriptWindow* window, ScriptKeyword keyword, ScriptLine& line,
                const char* next, ScriptPhase phase) {
    SfxSettings& settings = context.settings;
    switch (keyword) {
    case KeySilent: setSilentMode(settings, line.value); break;
    case KeyOverwrite: setOverwrite(settings, line.value); break;
    case KeySavePath: settings.savePath = true; break;
    case KeyTitle:
        if (window != nullptr) window->setCaption(line.value);
        break;
    case KeyPath: resolveDefaultPath(settings, window, line.value); break;
    case KeyText:
        if (line.hasValue) {
            appendHtmlText(settings, line.value);
        } else {
            char* block = readTextBlock(next);
            appendHtmlText(settings, block != nullptr ? block : "");
            std::free(block);
        }
        break;
    case KeyLicense:
        if (line.value[0] != 0) replaceText(settings.licenseCaption, line.value);
        std::free(settings.licenseText);
        settings.licenseText = readTextBlock(next);
        break;
    case KeyTempMode:
        if (phase == PhaseSettings) {
            settings.tempMode = true;
            if (settings.silentMode == SilentInteractive) settings.silentMode = SilentLocked;
        } else {
            prepareTempFolder(settings, window, line.value, line.parameter[0], line.parameter[1]);
        }
        break;
    case KeyPresetup:
    case KeySetup: runProgram(context, window, line.value, keyword == KeyPresetup); break;
    case KeyDelete: deleteMatches(line.value); break;
    case KeyAppId: setIdentityField(settings.app.id, sizeof settings.app.id, line.value); break;
    case KeyAppName: setIdentityField(settings.app.name, sizeof settings.app.name, line.value); break;
    case KeyAppVersion: setIdentityField(settings.app.version, sizeof settings.app.version, line.value); break;
    case KeyAppPublisher:
        setIdentityField(settings.app.publisher, sizeof settings.app.publisher, line.value);
        break;
    case KeyAppUrl: setIdentityField(settings.app.url, sizeof settings.app.url, line.value); break;
    case KeyAppIcon: setIdentityField(settings.app.icon, sizeof settings.app.icon, line.value); break;
    case KeyShortcut: {
        char relative[1024];
        const char place = createShortcut(line.parameter[0], line.parameter[1], line.parameter[2], line.parameter[3],
                                          line.parameter[4], line.parameter[5], relative);
        if (place != 0 && context.shortcuts != nullptr) context.shortcuts->shortcutSaved(place, relative);
        break;
    }
    default: break;
    }
}

}  // namespace

void runScript(const ScriptContext& context, ScriptWindow* window, const char* script, ScriptPhase phase) {
    if (script == nullptr || script[0] == 0) return;
    // About 32 KB: the heap keeps it off the stack of the dialog procedures.
    ScriptLine* line = static_cast<ScriptLine*>(std::malloc(sizeof(ScriptLine)));
    if (line == nullptr) return;
    const char* cursor = script;
    while ((cursor = readScriptCommand(cursor, *line)) != nullptr) {
        const ScriptKeyword keyword = findKeyword(line->name);
        if (keyword != KeyNone && actsInPhase(keyword, phase)) runCommand(context, window, keyword, *line, cursor, phase);
    }
    std::free(line);
}
