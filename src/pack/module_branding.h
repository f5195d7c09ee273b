#pragma once
// An installer's brand on a copy of the module: the author's icon in place
// of icon group 100, the author's side picture in place of bitmap 101 (or
// none), the author's version resource, and the execution level
// the manifest asks Windows for. The module's resource section is rebuilt;
// everything else of the module stays as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "pack/ico_file.h"
#include "pack/version_info.h"

constexpr uint16_t kModuleIconGroup = 100;
constexpr uint16_t kModulePicture = 101;

enum class PictureChange { Keep, Replace, Remove };

struct ModuleBrand {
    std::vector<IconImage> icon;              // empty: the module's own
    PictureChange picture = PictureChange::Keep;
    std::vector<uint8_t> pictureResource;     // with Replace: an RT_BITMAP resource (parseBmpFile)
    std::vector<VersionField> versionFields;  // empty: the module's own version resource
    std::string executionLevel;               // asInvoker, requireAdministrator, highestAvailable; empty: as built
};

// Applies the brand to the module's bytes. Empty on success, otherwise why
// not (for the user); the module is then unchanged.
std::string brandModule(std::vector<uint8_t>& module, const ModuleBrand& brand);

// The manifest with its requested execution level set to level: the level
// attribute of an existing requestedExecutionLevel is replaced, otherwise a
// trustInfo element is added before the closing assembly tag. False when the
// text has no such tag.
bool setExecutionLevel(std::string& manifest, const std::string& level);
