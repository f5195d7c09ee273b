/*
 * Uninstalls from a record. loadUninstallRecord reads the record beside the uninstaller and
 * accepts it only when its root names the folder it lies in. removeInstalled then removes the
 * listed files and shortcuts through Removal, which counts each outcome in its RemovalResult. It
 * removes listed folders deepest first, and only when empty. After that it removes the remembered
 * value, the matching entry, the record and the uninstaller. When the uninstaller cannot delete
 * its own file, a copy started with /CLEANUP runs removeLeftUninstaller to finish the job.
 */
#include "driver/uninstall_run.h"

#include <cstdlib>
#include <cstring>

#include "core/error_accounting.h"
#include "core/exit_codes.h"
#include "core/messages.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/installer_services.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "core/user_services.h"

namespace {

// Bounds every path buffer here; joinPath refuses a result that would not fit.
constexpr size_t kPath = 1024;

// A path of the record in both forms the file system calls take.
struct SystemPath {
    char narrow[kPath];
    wchar_t wide[kPath];
};

// base (UTF-8) + separator + relative (UTF-8, '\' separated), native; false
// when it does not fit.
bool joinPath(const char* base, const char* relative, SystemPath& out) {
    char utf8[kPath * 3];
    const size_t baseLength = std::strlen(base);
    // Base, one separator and relative must stay below kPath with room for the terminator, checked
    // before anything is copied.
    if (baseLength + 1 + std::strlen(relative) >= kPath) return false;
    std::strcpy(utf8, base);
    // With an empty relative the base alone is converted; callers use this to put the root into
    // native form.
    if (relative[0] != 0) {
        if (baseLength == 0 || !isSeparator(utf8[baseLength - 1])) std::strcat(utf8, "\\");
        std::strcat(utf8, relative);
    }
    // Each character isSeparator accepts becomes kNativeSeparator, so "C:\Demo" and "bin\a.exe"
    // give "C:\Demo\bin\a.exe" in native form.
    for (char* p = utf8; *p != 0; p++)
        if (isSeparator(*p)) *p = kNativeSeparator;
    utf8ToWide(utf8, out.wide, kPath);
    // The result is toNarrow's: false when the wide form cannot be narrowed within kPath, and
    // callers then skip the item.
    return toNarrow(out.wide, out.narrow, kPath);
}

bool isLink(const SystemPath& path) {
    const uint32_t attributes = getAttributes(path.narrow, path.wide);
    // A path whose attributes cannot be read, such as a missing one, counts as no link.
    return attributes != kInvalidAttributes && (attributes & kAttrReparsePoint) != 0;
}

// Whether a link stands anywhere between base and base\relative, the item
// itself included: such an item is never followed.
bool linkOnTheWay(const char* base, const char* relative) {
    char prefix[kPath];
    const size_t length = std::strlen(relative);
    // i stops at each '\' and at the end, so "bin\sub\a.exe" checks "bin", "bin\sub" and
    // "bin\sub\a.exe"; base itself is not checked.
    for (size_t i = 1; i <= length && i < kPath; i++) {
        if (i < length && relative[i] != '\\') continue;
        std::memcpy(prefix, relative, i);
        prefix[i] = 0;
        SystemPath path;
        // A prefix that cannot be joined counts as a link, so the item is refused rather than
        // followed.
        if (!joinPath(base, prefix, path) || isLink(path)) return true;
    }
    return false;
}

// Trailing separators are trimmed, keeping at least one character. ASCII letters compare without
// case and any two separators match, so "C:\Demo\" equals "c:/demo"; other bytes must be
// identical.
bool samePathText(const char* a, const char* b) {
    size_t la = std::strlen(a), lb = std::strlen(b);
    while (la > 1 && isSeparator(a[la - 1])) la--;
    while (lb > 1 && isSeparator(b[lb - 1])) lb--;
    if (la != lb) return false;
    for (size_t i = 0; i < la; i++) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
        if (x != y && !(isSeparator(x) && isSeparator(y))) return false;
    }
    return true;
}

// The folder of path (no separator at its end) into out (kPath bytes).
void folderOf(const char* path, char* out) {
    folderPart(path, out);
    size_t length = std::strlen(out);
    while (length > 1 && isSeparator(out[length - 1])) out[--length] = 0;
}

// The file name beside path into out (kPath + 32 bytes).
void besidePath(const char* path, const char* name, char* out) {
    folderOf(path, out);
    // strncat appends exactly the one separator character; an empty folder gives the bare name.
    if (out[0] != 0) std::strncat(out, &kNativeSeparator, 1);
    std::strcat(out, name);
}

// Removes listed items for removeInstalled. silent and prompts decide whether a file in use is
// retried, and result collects the counts.
class Removal {
public:
    Removal(bool silent, UninstallPrompts& prompts) : silent(silent), prompts(prompts) {}

    // One file: removed, retried, scheduled or failed.
    void removeOne(const char* base, const char* relative) {
        SystemPath path;
        // A path too long to join is skipped and counted nowhere.
        if (!joinPath(base, relative, path)) return;
        // Checked before existence, so a link in the path is refused and counted even when the
        // item is gone; this ends as a warning exit.
        if (linkOnTheWay(base, relative)) {
            reportError(loadText(MsgLinkInPath), path.narrow);
            result.refused++;
            return;
        }
        if (!pathExists(path.narrow, path.wide)) return;  // gone already: nothing to do
        writeLine(loadText(MsgRemoving), path.narrow);
        for (;;) {
            // Attributes are cleared before each attempt so that a read-only file can be removed.
            clearAttributes(path.narrow, path.wide);
            if (removeFile(path.narrow, path.wide)) {
                result.removed++;
                return;
            }
            // A silent run never retries and goes straight to scheduling.
            if (silent || !askAgain(path.narrow)) break;
        }
        // Only when scheduling also fails is the file counted as failed, which makes
        // removeInstalled keep the record for another run.
        if (deleteAtRestart(path.narrow)) {
            addErrorLine(loadText(MsgRemovedAtRestart), path.narrow);
            result.scheduled++;
        } else {
            reportError(loadText(MsgCannotRemove), path.narrow);
            result.failed++;
        }
    }

    // The folders of relative below base, deepest first, each only when empty.
    static void removeEmptyParents(const char* base, const char* relative) {
        char folder[kPath];
        std::strcpy(folder, relative);
        // Each pass cuts off the last name: "Demo\Sub\Demo.lnk" tries "Demo\Sub", then "Demo";
        // base itself is never removed.
        for (char* cut = std::strrchr(folder, '\\'); cut != nullptr; cut = std::strrchr(folder, '\\')) {
            *cut = 0;
            SystemPath path;
            // Stops at the first parent that cannot be joined, is a link or is not removed (not
            // empty), since every folder above it still holds it.
            if (!joinPath(base, folder, path) || isLink(path) || !removeEmptyFolder(path.narrow, path.wide)) return;
        }
    }

    RemovalResult result;

private:
    bool askAgain(const char* name) {
        char text[1400];
        const char* format = loadText(MsgFileInUse);
        // A message that would not fit is never shown and counts as no retry.
        if (std::strlen(format) + std::strlen(name) >= sizeof text) return false;
        formatText(text, sizeof text, format, name);
        return prompts.askRetry(text);
    }

    bool silent;
    UninstallPrompts& prompts;
};

}  // namespace

bool readRecordFile(const char* name, UninstallRecord& record, RecordProblem& problem) {
    File file;
    file.reportErrors = false;
    // A file that cannot be opened gives length -1; reportErrors off keeps the failure quiet.
    const int64_t length = file.open(name, nullptr) ? file.length() : -1;
    if (length < 0 || length > kMaxRecordSize) {
        problem = {0, length < 0 ? "it cannot be read" : "it is too large"};
        return false;
    }
    // One byte more than the length, so an empty file still gets a buffer.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
    if (text == nullptr) outOfMemory();
    const bool read = file.read(text, static_cast<size_t>(length)) == length;
    const bool parsed = read && parseRecord(text, static_cast<size_t>(length), record, problem);
    if (!read) problem = {0, "it cannot be read"};
    std::free(text);
    return parsed;
}

bool loadUninstallRecord(const char* uninstallerPath, UninstallRecord& record) {
    char folder[kPath];
    // The uninstaller's folder is what the record's root must match.
    folderOf(uninstallerPath, folder);
    char name[kPath + 32];
    besidePath(uninstallerPath, kRecordName, name);
    if (!pathExists(name, nullptr)) {
        reportError(loadText(MsgNoUninstallRecord), folder);
        raiseError(ExitOpen);
        return false;
    }
    RecordProblem problem;
    if (!readRecordFile(name, record, problem)) {
        char why[300];
        formatText(why, sizeof why, "line %d: %s", problem.line, problem.why);
        reportError(loadText(MsgRecordDamaged), why);
        raiseError(ExitCrc);
        return false;
    }
    // A record is only ever about the folder it lies in: one that names
    // another folder was moved or forged.
    char rootNarrow[kPath];
    SystemPath root;
    // The root is put into native separators; a root that does not fit is compared as empty text.
    if (!joinPath(record.root, "", root)) root.narrow[0] = 0;
    std::strcpy(rootNarrow, root.narrow);
    if (!samePathText(rootNarrow, folder)) {
        reportError(loadText(MsgRecordElsewhere), rootNarrow);
        raiseError(ExitCrc);
        return false;
    }
    return true;
}

RemovalResult removeInstalled(const UninstallRecord& record, const char* uninstallerPath, bool silent,
                              UninstallPrompts& prompts) {
    Removal removal(silent, prompts);
    // The progress bar counts the record's items, files first.
    for (size_t i = 0; i < record.count(); i++) {
        const RecordItem& item = record.item(i);
        if (item.kind == RecordKind::File) removal.removeOne(record.root, record.path(item));
        // The total is twice the item count: the file pass reports 0 to 9 of 20 for 10 items and
        // the link pass 10 to 19.
        userServices().setProgress(record.count() * 2, i);
    }
    for (size_t i = 0; i < record.count(); i++) {
        const RecordItem& item = record.item(i);
        userServices().setProgress(record.count() * 2, record.count() + i);
        if (item.kind != RecordKind::Link) continue;
        static const char kPlaces[] = "PSTD";
        char special[kPath];
        char specialUtf8[kPath * 3];
        // The place letter's index in "PSTD" is the ShellFolder value: P 0, S 1, T 2, D 3.
        const ShellFolder folder = static_cast<ShellFolder>(std::strchr(kPlaces, item.place) - kPlaces);
        // A special folder with no path leaves the shortcut in place, counted nowhere.
        if (!shellFolderPath(folder, special, sizeof special)) continue;
        // joinPath takes UTF-8, so the special folder's native path is converted back.
        narrowToUtf8(special, specialUtf8, sizeof specialUtf8);
        removal.removeOne(specialUtf8, record.path(item));
        // Also removes the shortcut's folders below the special folder, once empty.
        Removal::removeEmptyParents(specialUtf8, record.path(item));
    }
    // Deepest first: a folder's path is longer than its parent's.
    GrowArray<size_t> folders;
    for (size_t i = 0; i < record.count(); i++)
        if (record.item(i).kind == RecordKind::Folder) folders.push(i);
    // Insertion sort by descending length: "bin\sub" (7) goes before "bin" (3), so a child is
    // tried before its parent.
    for (size_t a = 1; a < folders.size(); a++)
        for (size_t b = a; b > 0 && std::strlen(record.path(record.item(folders[b - 1]))) <
                                        std::strlen(record.path(record.item(folders[b])));
             b--) {
            const size_t swap = folders[b];
            folders[b] = folders[b - 1];
            folders[b - 1] = swap;
        }
    for (size_t i = 0; i < folders.size(); i++) {
        SystemPath path;
        const char* relative = record.path(record.item(folders[i]));
        // The result is ignored: a folder still holding a file the user added stays and is counted
        // nowhere.
        if (joinPath(record.root, relative, path) && !linkOnTheWay(record.root, relative))
            removeEmptyFolder(path.narrow, path.wide);
    }
    RemovalResult result = removal.result;
    // Returns before the remembered value, the entry, the record and the uninstaller go, so the
    // uninstall can run again with the same record.
    if (result.failed > 0) {
        raiseError(ExitWrite);
        return result;
    }
    // Scheduled or refused items only raise a warning; the cleanup below still runs.
    if (result.scheduled > 0 || result.refused > 0) raiseError(ExitWarning);
    if (record.savedValue[0] != 0) {
        char value[kPath];
        wchar_t wide[kPath];
        // A value that cannot be narrowed is left alone.
        utf8ToWide(record.savedValue, wide, kPath);
        if (toNarrow(wide, value, kPath)) deleteRememberedValue(value);
    }
    // Only the entry that points here: another install of the id stays.
    char id[sizeof record.app.id];
    std::strcpy(id, record.app.id);
    char location[kPath];
    SystemPath root;
    // The entry is deleted only when its InstallLocation equals this root under samePathText; a
    // failed read or another location keeps it.
    if (joinPath(record.root, "", root) && readUninstallEntry(record.machine, id, "InstallLocation", location, kPath) &&
        samePathText(location, root.narrow))
        deleteUninstallEntry(record.machine, id);

    char recordName[kPath + 32];
    besidePath(uninstallerPath, kRecordName, recordName);
    // The record goes first, and its removal result is not checked.
    removeFile(recordName, nullptr);
    if (removeFile(uninstallerPath, nullptr)) {
        result.uninstallerGone = true;
        // The root is removed only when empty, after the uninstaller is gone.
        removeEmptyFolder(root.narrow, nullptr);
    } else {
        char arguments[kPath + 16];
        // uninstallerGone then means the copy was started, not that the file is gone.
        formatText(arguments, sizeof arguments, "/CLEANUP=\"%s\"", uninstallerPath);
        result.uninstallerGone = startCopyOfProgram(uninstallerPath, arguments);
    }
    return result;
}

void removeLeftUninstaller(const char* uninstallerPath, const char* ownPath) {
    // The uninstaller ends right after starting this copy; 30 s is plenty.
    for (int attempt = 0; attempt < 300 && pathExists(uninstallerPath, nullptr); attempt++) {
        if (removeFile(uninstallerPath, nullptr)) break;
        pauseMilliseconds(100);
    }
    char folder[kPath];
    folderOf(uninstallerPath, folder);
    // Tried whether or not the file went; a folder still holding anything stays.
    removeEmptyFolder(folder, nullptr);
    // The copy and its folder go at the next restart where the system allows.
    char ownFolder[kPath];
    folderOf(ownPath, ownFolder);
    deleteAtRestart(ownPath);
    deleteAtRestart(ownFolder);
}
