/*
 * Writes an installer author's branding into a copy of the installer module and checks that the
 * result still works as an installer. readPicture and the icon step parse the given files. Version
 * fields and the elevation level are collected into one ModuleBrand, which brandModule applies to
 * the module bytes. Every failure prints a message on stderr and returns an exit code. After
 * branding, the module must stay short enough for the installer's archive search, and it must hold
 * nothing that looks like a message block.
 */
#include "cli/installer_brand.h"

#include <fstream>
#include <iterator>

#include "archive/archive.h"
#include "archive/block_format.h"
#include "core/exit_codes.h"
#include "core/message_table.h"
#include "pack/bmp_file.h"
#include "pack/module_branding.h"
#include "platform/terminal.h"

namespace {

const char* executionLevelOf(const std::string& elevation) {
    if (elevation == "user") return "asInvoker";
    if (elevation == "highest") return "highestAvailable";
    // Any other value, such as "admin", gives the level that requires administrator rights.
    return "requireAdministrator";
}

// The largest picture file read: 4096 by 4096 pixels of 24 bits with its
// headers. Any larger file cannot be a picture that is accepted.
constexpr size_t kMaxPictureFile = size_t(kMaxPictureSide) * kMaxPictureSide * 3 + 4096;

// The side picture of --picture into the brand; 0, or the exit code after a
// message naming the file.
int readPicture(const std::string& path, ModuleBrand& brand) {
    // kNoPicture removes the side picture without opening any file.
    if (path == kNoPicture) {
        brand.picture = PictureChange::Remove;
        return ExitSuccess;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        printText(stderr, "ulk: cannot open %s\n", path.c_str());
        return ExitOpen;
    }
    std::vector<uint8_t> file;
    char chunk[65536];
    // Reading stops as soon as the buffer passes the limit. A huge file therefore costs at most
    // one extra 64 KiB chunk before the size check below rejects it.
    while (file.size() <= kMaxPictureFile && in.read(chunk, sizeof chunk).gcount() > 0)
        file.insert(file.end(), chunk, chunk + in.gcount());
    // Only bad() signals a read error; the fail and eof bits set by the last short read are the
    // normal end of the file.
    if (in.bad()) {
        printText(stderr, "ulk: cannot read %s\n", path.c_str());
        return ExitOpen;
    }
    if (file.size() > kMaxPictureFile) {
        printText(stderr, "ulk: %s: larger than any picture an installer can carry (%lu bytes)\n", path.c_str(),
                  static_cast<unsigned long>(kMaxPictureFile));
        return ExitFatal;
    }
    BmpContents picture = parseBmpFile(file);
    if (!picture.error.empty()) {
        printText(stderr, "ulk: %s: %s\n", path.c_str(), picture.error.c_str());
        return ExitFatal;
    }
    brand.picture = PictureChange::Replace;
    brand.pictureResource = std::move(picture.resource);
    return ExitSuccess;
}

}  // namespace

int brandInstallerModule(const AddOptions& options, std::vector<uint8_t>& module) {
    // With no branding option given, the module is left byte for byte as it was.
    if (options.icon.empty() && options.picture.empty() && options.versionInfo.empty() && options.elevation.empty())
        return ExitSuccess;
    ModuleBrand brand;
    if (!options.picture.empty())
        if (const int read = readPicture(options.picture, brand); read != ExitSuccess) return read;
    if (!options.icon.empty()) {
        std::ifstream in(options.icon, std::ios::binary);
        if (!in) {
            printText(stderr, "ulk: cannot open %s\n", options.icon.c_str());
            return ExitOpen;
        }
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        IcoContents icon = parseIcoFile(file);
        if (!icon.error.empty()) {
            printText(stderr, "ulk: %s: %s\n", options.icon.c_str(), icon.error.c_str());
            return ExitFatal;
        }
        brand.icon = std::move(icon.images);
    }
    for (const std::string& argument : options.versionInfo) {
        VersionField field;
        const std::string error = parseVersionField(argument, field);
        if (!error.empty()) {
            printText(stderr, "ulk: --version-info: %s\n", error.c_str());
            return ExitFatal;
        }
        brand.versionFields.push_back(field);
    }
    // An empty elevation leaves executionLevel as brandModule's default.
    if (!options.elevation.empty()) brand.executionLevel = executionLevelOf(options.elevation);
    const std::string error = brandModule(module, brand);
    if (!error.empty()) {
        printText(stderr, "ulk: cannot brand %s: %s\n", options.sfxModule.c_str(), error.c_str());
        return ExitFatal;
    }
    // The picture alone fits, but with the rest of the module it may not:
    // the message names the file that made it too large.
    if (brand.picture == PictureChange::Replace && module.size() > kSfxMarkerSearchEnd - kMarkerSize) {
        printText(stderr,
                  "ulk: %s: with this picture the module is %lu bytes; the installer finds its archive only within "
                  "its first %lu bytes\n",
                  options.picture.c_str(), static_cast<unsigned long>(module.size()),
                  static_cast<unsigned long>(kSfxMarkerSearchEnd));
        return ExitFatal;
    }
    // Images and texts are the author's bytes: none of them may look like the
    // start of a message block or of an archive to the module's searches.
    if (findMessageBlock(module.data(), module.size()) >= 0) {
        printText(stderr, "ulk: the icon, picture or version texts hold bytes the installer would take for a message block\n");
        return ExitFatal;
    }
    return ExitSuccess;
}

bool installerPrefixFindable(const std::vector<uint8_t>& prefix) {
    // Tests every offset at which a whole marker fits; a prefix shorter than a marker is not
    // scanned at all.
    for (size_t i = 0; i + kMarkerSize <= prefix.size(); i++) {
        if (isArchiveMarker(&prefix[i])) {
            printText(stderr, "ulk: the module holds bytes that the installer would take for its archive\n");
            return false;
        }
    }
    // The same size rule as after branding, applied to module plus message block: the archive that
    // follows must start where the search still reaches.
    if (prefix.size() > kSfxMarkerSearchEnd - kMarkerSize) {
        printText(stderr,
                  "ulk: the module is %lu bytes; the installer finds its archive only within its first %lu bytes\n",
                  static_cast<unsigned long>(prefix.size()), static_cast<unsigned long>(kSfxMarkerSearchEnd));
        return false;
    }
    return true;
}
