#pragma once
// ulk a --sfx with --icon, --picture, --version-info and --elevation: the
// author's brand on the copy of the module that starts the installer.
#include <cstdint>
#include <vector>

#include "cli/ulk_options.h"

// --picture none: the installer shows no side picture.
constexpr const char* kNoPicture = "none";

// Applies the options' brand to the module's bytes; 0, or the exit code after
// a message on stderr (2 for a malformed icon or picture, one that makes the
// module too large, an unknown key or a module that cannot be branded, 6 for
// an icon or picture file that cannot be read).
int brandInstallerModule(const AddOptions& options, std::vector<uint8_t>& module);

// The module part of an installer (module and message block) must leave the
// archive findable: the module looks for the archive's marker in its first
// 524,279 bytes and stops its search for a message block at the first one.
// False (after a message on stderr) when it would not.
bool installerPrefixFindable(const std::vector<uint8_t>& prefix);
