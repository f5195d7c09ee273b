// POSIX file systems keep neither security descriptors nor streams: the
// extraction passes their blocks over.
#include "platform/ntfs_access.h"

bool NtfsAccess::available() { return false; }

bool NtfsAccess::enablePrivilege(const char*) { return false; }

bool NtfsAccess::setSecurity(const char*, const wchar_t*, uint32_t, const uint8_t*, size_t) { return false; }

void NtfsAccess::restoreTimes(const char*, const wchar_t*, uint64_t, uint64_t, uint64_t) {}
