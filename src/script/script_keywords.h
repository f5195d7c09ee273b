#pragma once
// The keywords of the installer script and the phases each acts in. A
// module that lacks a keyword ignores its lines, so new ones come last.
#include "script/script.h"

enum ScriptKeyword : int {
    KeyDelete = 0,
    KeyText,
    KeyTitle,
    KeyPath,
    KeySilent,
    KeyOverwrite,
    KeySetup,
    KeyTempMode,
    KeyLicense,
    KeyPresetup,
    KeyExtSign,
    KeyShortcut,
    KeySavePath,
    KeyAppId,
    KeyAppName,
    KeyAppVersion,
    KeyAppPublisher,
    KeyAppUrl,
    KeyAppIcon,
    kKeywordCount,
    KeyNone = -1,
};

// The keyword a line name stands for: the whole name, any letter case,
// nothing trimmed. KeyNone for any other name.
ScriptKeyword findKeyword(const char* name);
// The keyword as the table spells it.
const char* keywordName(ScriptKeyword keyword);
// Whether the keyword's command acts in the phase (ExtSign acts in none).
bool actsInPhase(ScriptKeyword keyword, ScriptPhase phase);
// The phase's name ("PhaseDialog", ...).
const char* phaseName(ScriptPhase phase);
