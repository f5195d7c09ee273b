#include "extract/service_block.h"

#include <cstdio>
#include <cstring>

#include "archive/archive.h"
#include "archive/comment.h"
#include "core/error_accounting.h"
#include "core/messages.h"
#include "archive/security_descriptor.h"
#include "archive/stream_name.h"
#include "platform/charset.h"
#include "platform/fs_ops.h"
#include "platform/ntfs_access.h"
#include "platform/paths.h"

namespace {

// How far a block goes: applied to the file, or only checked (testing, or a
// system without security data and streams).
enum class Reach { Apply, Check };

// The name a refused stream is reported under: the file's name, ':' and the
// stored name with anything unprintable shown as '?'.
void reportRefusedStream(const char* name, const wchar_t* stored, size_t count) {
    wchar_t shown[kStreamPathLimit];
    size_t n = 0;
    for (size_t i = 0; i < count && n + 1 < kStreamPathLimit; i++)
        shown[n++] = stored[i] < 0x20 || stored[i] == 0x7F ? L'?' : stored[i];
    shown[n] = 0;
    char narrow[4 * kStreamPathLimit];
    if (!toNarrow(shown, narrow, sizeof narrow)) std::strcpy(narrow, "?");
    char full[kNameCapacity + 4 * kStreamPathLimit];
    std::snprintf(full, sizeof full, "%s%s", name, narrow);
    createFailed(full);
    raiseError(ExitCreate);
}

void enablePrivileges(ServiceBlockMemory& memory) {
    if (memory.privilegesTried) return;
    memory.privilegesTried = true;
    NtfsAccess& ntfs = ntfsAccess();
    memory.securityPrivilegeHeld = ntfs.enablePrivilege("SeSecurityPrivilege");
    ntfs.enablePrivilege("SeRestorePrivilege");
}

void checkSecurity(ServiceBlockMemory& memory, Archive& archive, const char* name, const wchar_t* nameW, Reach reach) {
    const FileHeader& header = archive.serviceHeader;
    if (header.unpackedLow > kMaxSecurityDescriptor) {
        // Larger than any descriptor: its data is checked without holding it.
        if (unpackServiceData(archive, nullptr, nullptr)) {
            reportError(loadText(MsgSecurityDataMalformed), name);
            raiseError(ExitWarning);
        }
        return;
    }
    GrowArray<uint8_t> descriptor;
    if (!unpackServiceData(archive, &descriptor, nullptr)) return;
    // The system would refuse a malformed descriptor; it is never handed over.
    if (!isValidSecurityDescriptor(descriptor.data(), descriptor.size())) {
        reportError(loadText(MsgSecurityDataMalformed), name);
        raiseError(ExitWarning);
        return;
    }
    if (reach == Reach::Check) return;
    enablePrivileges(memory);
    uint32_t information = kOwnerSecurity | kGroupSecurity | kDaclSecurity;
    if (memory.securityPrivilegeHeld) information |= kSaclSecurity;
    if (!ntfsAccess().setSecurity(name, nameW, information, descriptor.data(), descriptor.size())) {
        reportError(loadText(MsgSecurityNotSet), name);
        raiseError(ExitWarning);
    }
}

// The stream file itself, with the target's read-only bit and
// times kept as they were.
void writeStream(Archive& archive, const char* name, const wchar_t* nameW, const wchar_t* pathW) {
    char path[4 * kStreamPathLimit];
    if (!toNarrow(pathW, path, sizeof path)) path[0] = 0;
    FoundEntry found;
    const bool targetFound = findOne(name, nameW, found);
    const bool readOnly = targetFound && (found.attributes & kAttrReadOnly) != 0;
    if (readOnly) setAttributes(name, nameW, found.attributes & ~kAttrReadOnly);
    {
        File stream;
        if (ntfsAccess().createStream(stream, path, pathW) && unpackServiceData(archive, nullptr, &stream))
            stream.close();
        // A stream whose data failed is still open and goes with the object.
    }
    if (targetFound) ntfsAccess().restoreTimes(name, nameW, found.rawCreation, found.rawAccess, found.rawWrite);
    if (readOnly) setAttributes(name, nameW, found.attributes);
}

void checkStream(Archive& archive, const char* name, const wchar_t* nameW, Reach reach) {
    // Base path: the wide name, else the narrow one converted. A name of one
    // character gets ".\" in front, or "a:" would read as a drive.
    wchar_t pathW[kStreamPathLimit + 2];
    wchar_t base[kNameCapacity];
    if (nameW != nullptr && nameW[0] != 0)
        wideCopy(base, nameW);
    else if (!toWide(name, base, kNameCapacity))
        base[0] = 0;
    size_t baseLength = wideLength(base);
    pathW[0] = 0;
    if (baseLength == 1) {
        const wchar_t dot[] = {L'.', wchar_t(kNativeSeparator), 0};
        wideCopy(pathW, dot);
        baseLength += 2;
    }
    wideAppend(pathW, base);

    const FileHeader& header = archive.serviceHeader;
    const size_t stored = storedStreamLength(header);
    if (baseLength + stored >= kStreamPathLimit) {
        reportError(loadText(MsgStreamNameTooLong), name);
        raiseError(ExitCrc);
        return;
    }
    wchar_t storedName[kStreamPathLimit];
    const size_t count = storedStreamName(header, storedName, kStreamPathLimit);
    wchar_t suffix[kStreamPathLimit];
    // A stored name that could address anything but a stream of this file
    // (another file, the main stream, a device) is refused.
    if (baseLength == 0 || isSeparator(int(base[wideLength(base) - 1])) ||
        !safeStreamSuffix(storedName, count, suffix, kStreamPathLimit)) {
        reportRefusedStream(name, storedName, count);
        return;
    }
    if (reach == Reach::Check) {
        unpackServiceData(archive, nullptr, nullptr);
        return;
    }
    wideAppend(pathW, suffix);
    writeStream(archive, name, nameW, pathW);
}

}  // namespace

void applyServiceBlock(ServiceBlockMemory& memory, ExtractOptions& options, Archive& archive, const char* name,
                       const wchar_t* nameW) {
    const char* service = archive.serviceHeader.fileName;
    const bool security = options.restoreSecurity && std::strcmp(service, "ACL") == 0;
    const bool stream = std::strcmp(service, "STM") == 0;
    if (!security && !stream) return;
    Reach reach = Reach::Apply;
    if (options.testMode()) {
        reach = Reach::Check;
    } else if (!ntfsAccess().available()) {
        // Nothing to apply here; the data is still checked, so that extracting
        // reports what testing reports.
        reach = Reach::Check;
        if (!memory.skipNoticeShown) addInfoLine(loadText(MsgNtfsNotRestored));
        memory.skipNoticeShown = true;
    }
    if (security)
        checkSecurity(memory, archive, name, nameW, reach);
    else
        checkStream(archive, name, nameW, reach);
}
