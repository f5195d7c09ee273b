/*
 * Builds an install's uninstall record while the run works and writes it out at the end. begin
 * copies the identity and the destination, strips trailing separators and converts the texts to
 * UTF-8; the recorder turns active only with a valid id, a safe root and a found archive offset.
 * aboutToCreate, fileWritten and shortcutSaved then add entries, each path made root-relative by
 * relativePath or dropped. finish runs once: it merges an older record of the same id and root,
 * copies the module up to its archive as the uninstaller, writes the record beside it, then the
 * registry entry. findStubLength has to be called before the work begins.
 */
#include "driver/install_recorder.h"

#include <cstring>

#include "archive/archive.h"
#include "driver/uninstall_run.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/installer_services.h"
#include "platform/text_format.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"

void InstallRecorder::begin(const AppIdentity& identity, const char* destination, bool machine, int64_t stubBytes) {
    // Cleared first so that a destination too long for root leaves the recorder inactive.
    isActive = false;
    stubLength = stubBytes;
    app = identity;
    if (std::strlen(destination) >= sizeof root) return;
    std::strcpy(root, destination);
    size_t length = std::strlen(root);
    while (length > 1 && isSeparator(root[length - 1])) root[--length] = 0;
    // An unsafe icon is dropped from both the record and the entry, which then falls back to the
    // uninstaller as its icon.
    if (!isSafeRecordPath(app.icon)) app.icon[0] = 0;
    const char* const texts[] = {app.id, app.name, app.version, app.publisher, app.url, app.icon};
    char* const fields[] = {record.app.id,        record.app.name, record.app.version,
                            record.app.publisher, record.app.url,  record.app.icon};
    const size_t sizes[] = {sizeof app.id,        sizeof app.name, sizeof app.version,
                            sizeof app.publisher, sizeof app.url,  sizeof app.icon};
    for (size_t i = 0; i < 6; i++) narrowToUtf8(texts[i], fields[i], sizes[i]);
    narrowToUtf8(root, record.root, sizeof record.root);
    record.machine = machine;
    // All three conditions must hold; a stubLength of 0 from findStubLength keeps the recorder
    // inactive.
    isActive = isValidAppId(app.id) && isSafeRecordRoot(record.root) && stubLength > 0;
}

bool InstallRecorder::relativePath(const char* name, const wchar_t* nameW, char* out, size_t capacity) const {
    char full[1024 * 3];
    if (nameW != nullptr && nameW[0] != 0)
        wideToUtf8(nameW, full, sizeof full);
    else
        narrowToUtf8(name, full, sizeof full);
    const char* rest = full;
    const size_t rootLength = std::strlen(record.root);
    // The separator check keeps "C:\AppX\f" from matching the root "C:\App".
    if (std::strncmp(full, record.root, rootLength) == 0 && isSeparator(full[rootLength])) {
        rest = full + rootLength + 1;
    } else {
        // Relative to the current directory, which the install made the destination.
        while (rest[0] == '.' && isSeparator(rest[1])) rest += 2;
    }
    // A false return makes callers skip the entry rather than record a path the uninstaller would
    // refuse.
    if (std::strlen(rest) >= capacity || !isSafeRecordPath(rest)) return false;
    std::strcpy(out, rest);
    return true;
}

// Every folder on the way to name (and name itself for a folder entry) that
// does not exist yet is one this install creates.
void InstallRecorder::aboutToCreate(const char* name, const wchar_t* nameW, bool isFolder) {
    (void)nameW;
    if (!isActive) return;
    char prefix[1024];
    const size_t length = std::strlen(name);
    // Names of 1024 characters or more are never recorded.
    if (length >= sizeof prefix) return;
    for (size_t i = 1; i <= length; i++) {
        // Stops at each separator and, for a folder, at the full name: "a\b\c.txt" tries "a" and
        // "a\b", while folder "a\b" tries "a" and "a\b".
        if (i < length ? !isSeparator(name[i]) : !isFolder) continue;
        std::memcpy(prefix, name, i);
        prefix[i] = 0;
        char relative[1024];
        // Tested before creation, so only folders that do not exist yet become this install's.
        if (!pathExists(prefix, nullptr) && relativePath(prefix, nullptr, relative, sizeof relative))
            record.addFolder(relative);
    }
}

void InstallRecorder::fileWritten(const char* name, const wchar_t* nameW, uint64_t size, uint32_t crc) {
    char relative[1024];
    if (isActive && relativePath(name, nameW, relative, sizeof relative)) record.addFile(relative, size, crc);
}

void InstallRecorder::shortcutSaved(char place, const char* relativeLink) {
    char link[1024];
    narrowToUtf8(relativeLink, link, sizeof link);
    // The link is converted even when inactive, but recorded only when active and safe.
    if (isActive && isSafeRecordPath(link)) record.addLink(place, link);
}

namespace {

// root + separator + name into out (1024 + 32 bytes).
void besideRoot(const char* root, const char* name, char* out) {
    std::strcpy(out, root);
    const size_t length = std::strlen(out);
    // No doubled separator when root already ends in one.
    if (length == 0 || !isSeparator(out[length - 1])) std::strncat(out, &kNativeSeparator, 1);
    std::strcat(out, name);
}

// The module's first length bytes: the program and its messages.
bool copyModuleStub(const char* modulePath, const wchar_t* modulePathW, int64_t length, const char* target) {
    File in, out;
    in.reportErrors = false;
    out.reportErrors = false;
    if (length <= 0 || !in.open(modulePath, modulePathW) || !out.create(target, nullptr)) return false;
    char buffer[16384];
    for (int64_t done = 0; done < length;) {
        const int64_t left = length - done;
        // Chunks of at most 16384 bytes: a length of 20000 reads 16384, then 3616.
        const size_t want = static_cast<size_t>(left < int64_t(sizeof buffer) ? left : int64_t(sizeof buffer));
        if (in.read(buffer, want) != int64_t(want)) return false;  // the half-made copy goes with out
        out.write(buffer, want);
        done += int64_t(want);
    }
    // Cleared only after every byte is written, so the finished copy stays while a short read
    // leaves a partial one to go with out.
    out.createdHere = false;
    return out.close();
}

bool writeRecordFile(const UninstallRecord& record, const char* name) {
    GrowArray<char> text;
    record.write(text);
    File out;
    out.reportErrors = false;
    if (!out.create(name, nullptr)) return false;
    out.write(text.data(), text.size());
    out.createdHere = false;
    return out.close();
}

}  // namespace

// Where the archive starts, found before the work (a cancelled run may not
// search an archive any more).
int64_t InstallRecorder::findStubLength(const char* modulePath, const wchar_t* modulePathW) {
    Archive archive;
    archive.reportErrors = false;
    // 0 when the module holds no archive, which keeps begin from activating.
    if (!archive.open(modulePath, modulePathW) || !archive.identifyArchive(false)) return 0;
    return archive.archiveOffset;
}

bool InstallRecorder::finish(const char* modulePath, const wchar_t* modulePathW) {
    // Nothing to do counts as success; isFinished makes a second call do nothing.
    if (!isActive || isFinished || record.empty()) return true;
    isFinished = true;
    char recordName[1100], uninstaller[1100];
    besideRoot(root, kRecordName, recordName);
    besideRoot(root, kUninstallerName, uninstaller);
    // The older install of the same application here: one uninstall removes both.
    {
        UninstallRecord older;
        RecordProblem problem;
        // Merged only when both the id and the root match, so another application's record is
        // replaced.
        if (readRecordFile(recordName, older, problem) && std::strcmp(older.app.id, record.app.id) == 0 &&
            std::strcmp(older.root, record.root) == 0)
            record.mergeOlder(older);
    }
    // The uninstaller and the record must both be written before any registry entry is made.
    if (!copyModuleStub(modulePath, modulePathW, stubLength, uninstaller)) return false;
    if (!writeRecordFile(record, recordName)) return false;

    uint64_t bytes = 0;
    // Only file entries count toward EstimatedSize, rounded up to kilobytes: 1500 bytes gives 2.
    for (size_t i = 0; i < record.count(); i++)
        if (record.item(i).kind == RecordKind::File) bytes += record.item(i).size;
    // The registry takes the texts as the script gave them (the narrow code page).
    char icon[1100], date[16];
    char uninstallCommand[1200], quietCommand[1200];
    besideRoot(root, app.icon[0] != 0 ? app.icon : kUninstallerName, icon);
    localDateText(date);
    formatText(uninstallCommand, sizeof uninstallCommand, "\"%s\" /UNINSTALL", uninstaller);
    formatText(quietCommand, sizeof quietCommand, "\"%s\" /UNINSTALL /S", uninstaller);
    const EntryValue values[] = {
        {"DisplayName", app.name[0] != 0 ? app.name : app.id, 0},
        {"DisplayVersion", app.version, 0},
        {"Publisher", app.publisher, 0},
        {"InstallLocation", root, 0},
        {"InstallDate", date, 0},
        {"UninstallString", uninstallCommand, 0},
        {"QuietUninstallString", quietCommand, 0},
        {"DisplayIcon", icon, 0},
        {"EstimatedSize", nullptr, static_cast<unsigned>((bytes + 1023) / 1024)},
        {"NoModify", nullptr, 1},
        {"NoRepair", nullptr, 1},
        {"URLInfoAbout", app.url, 0},
    };
    // URLInfoAbout is the last value, so a count of 11 leaves it out when there is no URL.
    writeUninstallEntry(record.machine, app.id, values, app.url[0] != 0 ? 12 : 11);
    return true;
}
