#include "extract/output_file.h"

#include <cstdio>
#include <cstring>

#include "core/error_accounting.h"
#include "core/user_services.h"
#include "platform/charset.h"
#include "platform/file.h"
#include "platform/fs_ops.h"
#include "platform/paths.h"

namespace {

constexpr size_t kNameSize = 1024;

// Applies a renamed answer: a bare name stays in the entry's folder, a name
// with a path replaces the whole destination. False when it does not fit.
bool applyRename(char* name, const char* answer) {
    char result[kNameSize];
    if (namePart(answer) == answer) {
        folderPart(name, result);
        if (std::strlen(result) + std::strlen(answer) >= kNameSize) return false;
        std::strcat(result, answer);
    } else {
        if (std::strlen(answer) >= kNameSize) return false;
        std::strcpy(result, answer);
    }
    toNativeSeparators(result);
    std::strcpy(name, result);
    return true;
}

// The temporary beside the file to replace: the archiver's own "__ulk_"
// prefix (never selected for extraction) and the first number under which
// nothing stands; a link planted under a name we could pick is skipped, never
// written through. The wide
// twin is made whenever the name has one, so that both name the same file.
bool createTemporary(File& file, const char* name, const wchar_t* nameW) {
    char temporary[kNameSize];
    wchar_t temporaryW[kNameSize];
    char folder[kNameSize];
    folderPart(name, folder);
    wchar_t folderW[kNameSize];
    if (nameW != nullptr) {
        wideCopy(folderW, nameW);
        *namePart(folderW) = 0;
    }
    for (int number = 0; number < 1000; number++) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "__ulk_%d.tmp", number);
        if (std::strlen(folder) + std::strlen(suffix) >= kNameSize) return false;
        std::strcpy(temporary, folder);
        std::strcat(temporary, suffix);
        if (nameW != nullptr) {
            wchar_t suffixW[24];
            if (!toWide(suffix, suffixW, 24) || wideLength(folderW) + wideLength(suffixW) >= kNameSize) return false;
            wideCopy(temporaryW, folderW);
            wideAppend(temporaryW, suffixW);
        }
        const wchar_t* wide = nameW != nullptr ? temporaryW : nullptr;
        switch (file.createNew(temporary, wide)) {
        case File::NewFile::Created: return true;
        case File::NewFile::Taken: continue;
        case File::NewFile::Failed: return false;
        }
    }
    return false;
}

}  // namespace

bool commitReplacement(File& output, const char* name, const wchar_t* nameW) {
    const bool closed = output.close();
    const wchar_t* temporaryW = output.nameW()[0] != 0 ? output.nameW() : nullptr;
    if (closed && replaceFile(output.name(), temporaryW, name, nameW)) return true;
    removeFile(output.name(), temporaryW);
    return false;
}

OutputResult createOutputFile(File* file, char* name, wchar_t* nameW, uint32_t dosTime, uint64_t unpackedSize,
                              int overwriteMode) {
    bool triedShortName = false;
    bool replaceExisting = false;
    while (pathExists(name, nameW)) {
        if (!triedShortName) {
            triedShortName = true;
            if (fixShortNameConflict(name, nameW)) continue;
        }
        ReplaceDecision answer;
        char buffer[kNameSize];
        std::memcpy(buffer, name, kNameSize);
        buffer[kNameSize - 1] = 0;
        if (overwriteMode == OverwriteAlways) {
            clearAttributes(name, nameW);
            answer = ReplaceDecision::Replace;
        } else if (overwriteMode == OverwriteNever) {
            answer = ReplaceDecision::Skip;
        } else {
            answer = userServices().askOverwrite(buffer, uint32_t(unpackedSize), dosTime);
        }
        if (answer == ReplaceDecision::Replace) {
            replaceExisting = true;
            break;
        }
        if (answer == ReplaceDecision::Skip) return OutputResult::Declined;
        if (answer == ReplaceDecision::Rename) {
            buffer[kNameSize - 1] = 0;
            if (!applyRename(name, buffer)) return OutputResult::Failed;
            if (nameW != nullptr) nameW[0] = 0;
            continue;
        }
        fatalExit(ExitUserBreak);  // Cancel, or a question that could not be asked
    }
    const wchar_t* wide = nameW != nullptr && nameW[0] != 0 ? nameW : nullptr;
    if (replaceExisting && file != nullptr && !isFolderAttributes(getAttributes(name, wide)) &&
        createTemporary(*file, name, wide))
        return OutputResult::Replacing;
    if (file != nullptr && file->create(name, wide)) return OutputResult::Created;
    clearAttributes(name, wide);
    createFolderPath(name, wide, true);
    const bool made = file != nullptr ? file->create(name, wide) : removeFile(name, wide);
    return made ? OutputResult::Created : OutputResult::Failed;
}

bool fixShortNameConflict(const char* name, const wchar_t* nameW) {
    FoundEntry found;
    if (!findOne(name, nameW, found)) return false;
    if (found.name[0] == 0 || found.shortName[0] == 0) return false;
    const char* foundLong = namePart(found.name);
    if (equalsIgnoreCase(foundLong, found.shortName)) return false;  // the file found is the one meant
    if (!equalsIgnoreCase(namePart(name), found.shortName)) return false;

    char folder[kNameSize];
    folderPart(name, folder);
    char temporary[kNameSize];
    bool freeName = false;
    for (int number = 0; number < 10000; number += 123) {
        if (std::snprintf(temporary, sizeof temporary, "%srtmp%d", folder, number) >= int(sizeof temporary))
            return false;
        if (!pathExists(temporary, nullptr)) {
            freeName = true;
            break;
        }
    }
    if (!freeName) return false;
    char longPath[kNameSize];
    if (std::snprintf(longPath, sizeof longPath, "%s%s", folder, foundLong) >= int(sizeof longPath)) return false;
    if (std::rename(longPath, temporary) != 0) return false;
    // Holding the short name while the other file comes back makes the
    // system give that file a different alias.
    File placeholder;
    bool created = !pathExists(name, nullptr) && placeholder.create(name, nullptr);
    std::rename(temporary, longPath);
    if (created) {
        placeholder.close();
        placeholder.deleteFile();
    }
    return true;
}
