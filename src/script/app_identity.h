#pragma once
// The application an installer installs, named by the script (AppId,
// AppName, AppVersion, AppPublisher, AppUrl, AppIcon): the key of its
// uninstall entry and what the system's list of programs shows. A run whose
// script names no id installs as before, with no record and no entry.
#include <cstddef>

struct AppIdentity {
    char id[128] = {};
    char name[256] = {};
    char version[64] = {};
    char publisher[256] = {};
    char url[512] = {};
    char icon[260] = {};  // a file among the installed ones, relative to the destination
};

// Whether an identity was given (an id; the rest is optional for the run).
inline bool hasIdentity(const AppIdentity& app) { return app.id[0] != 0; }

// An id a registry key name can carry safely and a file name too: 1 to 127
// ASCII letters, digits and ". _ - { } +".
bool isValidAppId(const char* id);
// A version of one to four dotted decimal numbers of at most nine digits.
bool isValidAppVersion(const char* version);
// Compares two versions number by number (a missing number is 0): < 0, 0 or
// > 0. A text that is no valid version compares as 0 (equal), so nothing is
// refused over an author's unusual numbering.
int compareAppVersions(const char* a, const char* b);
