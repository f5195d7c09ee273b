#pragma once
// The command-line tool's messages about an archive or input it cannot use:
// the catalogue's texts with the name and the system's reason.
#include <cstdint>

// "Cannot open NAME: REASON".
void reportCannotOpen(const char* name, const char* reason);
// The same with the system's words for the error value of the failed open.
void reportCannotOpen(const char* name, uint32_t systemError);
// "NAME: The archive is either in unknown format or damaged".
void reportNotAnArchive(const char* name);
