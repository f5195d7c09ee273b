#pragma once
// Names of the volumes of a multi-volume archive, derived textually from the
// name of the current one. Two schemes exist: new numbering counts a digit run
// inside the name (name.part1.ulk, name.part2.ulk, ...); old numbering keeps
// the name and counts the extension (name.ulk, name.u00, name.u01, ...).
#include <cstddef>

constexpr size_t kVolumeNameSize = 1024;

// Changes name (a kVolumeNameSize buffer) in place into the next volume's
// name. False, with the name unchanged, when the result would not fit.
bool deriveNextVolumeName(char* name, bool oldNumbering);

// Index of the last digit of the volume number (new numbering); 0 when the
// name holds no digit.
size_t findVolumeNumber(const char* name);
