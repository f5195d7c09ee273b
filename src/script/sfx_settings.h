#pragma once
// Settings of one self-extractor run: filled from the command line and, later,
// from the installer script in the archive comment.
struct SfxSettings {
    int silentMode = 0;         // 1 when the silent switch was given
    bool silentSwitch = false;  // the switch was on the command line
    bool tempMode = false;      // extraction into a temporary folder
};

SfxSettings& sfxSettings();
