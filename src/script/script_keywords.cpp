// Keyword lookup in table order, and the phases of each command.
#include "script/script_keywords.h"

#include "platform/charset.h"

namespace {

// A phase's bit is 1 shifted by its enum value, so PhaseDialog (0) is 0x01 and PhaseSettings (7)
// is 0x80.
constexpr unsigned bit(ScriptPhase phase) { return 1u << phase; }
// All eight phase bits set, so Silent and Overwrite act in every pass.
constexpr unsigned kEveryPhase = 0xFF;

struct KeywordInfo {
    const char* name;
    unsigned phases;
};

// Rows must follow the ScriptKeyword order, since findKeyword returns a row's index as the
// keyword; a phases mask of 0, as for ExtSign, is found but never acts.
const KeywordInfo kKeywords[kKeywordCount] = {
    {"Delete", bit(PhaseDelete)},
    {"Text", bit(PhaseDialog)},
    {"Title", bit(PhaseDialog)},
    {"Path", bit(PhaseDialog)},
    {"Silent", kEveryPhase},
    {"Overwrite", kEveryPhase},
    {"Setup", bit(PhaseSetup)},
    {"TempMode", bit(PhaseSettings) | bit(PhaseTempFolder)},
    {"License", bit(PhaseLicense)},
    {"Presetup", bit(PhasePresetup)},
    {"ExtSign", 0},
    {"Shortcut", bit(PhaseShortcuts)},
    {"SavePath", bit(PhaseSettings)},
    {"AppId", bit(PhaseSettings)},
    {"AppName", bit(PhaseSettings)},
    {"AppVersion", bit(PhaseSettings)},
    {"AppPublisher", bit(PhaseSettings)},
    {"AppUrl", bit(PhaseSettings)},
    {"AppIcon", bit(PhaseSettings)},
};

}  // namespace

ScriptKeyword findKeyword(const char* name) {
    for (int i = 0; i < kKeywordCount; i++)
        if (equalsIgnoreCase(name, kKeywords[i].name)) return static_cast<ScriptKeyword>(i);
    return KeyNone;
}

const char* keywordName(ScriptKeyword keyword) {
    return keyword >= 0 && keyword < kKeywordCount ? kKeywords[keyword].name : "";
}

// KeyNone (-1) or an out-of-range phase gives false before the table is read; TempMode in
// PhaseTempFolder (1) tests 0x02 against 0x82 and acts.
bool actsInPhase(ScriptKeyword keyword, ScriptPhase phase) {
    return keyword >= 0 && keyword < kKeywordCount && phase >= 0 && phase <= PhaseSettings &&
           (kKeywords[keyword].phases & bit(phase)) != 0;
}

const char* phaseName(ScriptPhase phase) {
    // Indexed by enum value, not by the order the passes run in.
    static const char* const names[] = {"PhaseDialog",  "PhaseTempFolder", "PhaseDelete",    "PhaseLicense",
                                        "PhaseSetup",   "PhasePresetup",   "PhaseShortcuts", "PhaseSettings"};
    return phase >= 0 && phase <= PhaseSettings ? names[phase] : "";
}
