/*
 * Process-wide settings and module records, each built on first request.
 */
#include "script/sfx_settings.h"

SfxSettings& sfxSettings() {
    static SfxSettings settings;
    return settings;
}

ModuleState& moduleState() {
    static ModuleState state;
    return state;
}
