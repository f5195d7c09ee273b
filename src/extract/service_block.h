#pragma once
// Service blocks that follow an extracted file and carry more of it: its
// security descriptor ("ACL") and its alternate data streams ("STM", one
// block per stream). Applied only right after the file or folder was
// produced; when testing, and where the system has no such data, their
// names and data are checked and nothing is applied.
#include "extract/extract_options.h"

class Archive;

void applyServiceBlock(ExtractOptions& options, Archive& archive, const char* name, const wchar_t* nameW);
void applySecurity(Archive& archive, const char* name, const wchar_t* nameW);
void applyStream(Archive& archive, const char* name, const wchar_t* nameW);
// Enables the security and restore privileges once per process.
void enablePrivileges();

// Forgets the privilege set-up and the notice, as in a new process (tests).
void resetServiceBlockState();
