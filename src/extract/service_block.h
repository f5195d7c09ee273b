#pragma once
// Service blocks that follow an extracted file and carry more of it: its
// security descriptor ("ACL") and its alternate data streams ("STM", one
// block per stream). Applied only right after the file or folder was
// produced; when testing, and where the system has no such data, their
// names and data are checked and nothing is applied.
#include "extract/extract_options.h"

class Archive;

// What the service blocks of one run remember: the security and restore
// privileges are asked for once, and the notice that nothing can be applied
// here is shown once.
struct ServiceBlockMemory {
    bool privilegesTried = false;
    bool securityPrivilegeHeld = false;
    bool skipNoticeShown = false;
};

void applyServiceBlock(ServiceBlockMemory& memory, ExtractOptions& options, Archive& archive, const char* name,
                       const wchar_t* nameW);
