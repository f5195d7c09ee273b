/*
 * Keeps the NtfsAccess in force, the built-in one until setNtfsAccess installs another, and
 * creates streams through File's reporting create.
 */
#include "platform/ntfs_access.h"

#include "platform/file.h"

namespace {
NtfsAccess systemAccess;
NtfsAccess* current = &systemAccess;
}  // namespace

NtfsAccess& ntfsAccess() { return *current; }

void setNtfsAccess(NtfsAccess* access) { current = access != nullptr ? access : &systemAccess; }

bool NtfsAccess::createStream(File& stream, const char* path, const wchar_t* pathW) {
    return stream.createWithReport(path, pathW);
}
