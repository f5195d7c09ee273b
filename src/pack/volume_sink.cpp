// Where the writer's bytes go: memory for tests, files (and volume files) for ulk.
#include <cstdio>
#include <cstring>
#include <string>

#include "pack/archive_writer.h"
#include "core/error_accounting.h"
#include "platform/file.h"
#include "platform/fs_ops.h"

bool MemorySink::openVolume(unsigned) {
    volumes.emplace_back();
    return true;
}

bool MemorySink::write(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    volumes.back().insert(volumes.back().end(), bytes, bytes + size);
    return true;
}

bool MemorySink::patch(unsigned volume, uint64_t offset, const void* data, size_t size) {
    if (volume >= volumes.size() || offset + size > volumes[volume].size()) return false;
    std::memcpy(volumes[volume].data() + offset, data, size);
    return true;
}

bool MemorySink::rewind(unsigned volume, uint64_t offset) {
    if (volume >= volumes.size() || offset > volumes[volume].size()) return false;
    volumes.resize(volume + 1);
    volumes[volume].resize(static_cast<size_t>(offset));
    return true;
}

namespace {
// The position of the extension's dot in the name part, or npos.
size_t extensionDot(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    return dot;
}

bool isModuleExtension(const std::string& extension) {
    std::string lower;
    for (char c : extension) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "exe" || lower == "sfx";
}
}  // namespace

std::string volumeFileName(const std::string& name, unsigned index, bool oldNumbering) {
    const size_t dot = extensionDot(name);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (oldNumbering) {
        if (index == 0) return name;
        const unsigned number = index - 1;
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, "%c%02u", 'u' + number / 100, number % 100);
        return stem + "." + suffix;
    }
    // Later volumes of a module are plain archives: the reader turns exe/sfx into ulk.
    if (extension.empty() || (index > 0 && isModuleExtension(extension))) extension = "ulk";
    return stem + ".part" + std::to_string(index + 1) + "." + extension;
}

namespace {
// Names tried for one volume's temporary before giving up.
constexpr int kTemporaryNames = 1000;
}  // namespace

FileSink::FileSink(std::string name, bool volumes, bool oldNumbering)
    : name(std::move(name)), volumes(volumes), oldNumbering(oldNumbering) {}

// Files still held were never committed: deleting them removes the partial
// archive (the File deletes what it created).
FileSink::~FileSink() {
    for (File* volume : files) delete volume;
}

bool FileSink::openVolume(unsigned index) {
    closeVolume();
    const std::string fileName = volumes ? volumeFileName(name, index, oldNumbering) : name;
    const size_t slash = fileName.find_last_of("/\\");
    const size_t cut = slash == std::string::npos ? 0 : slash + 1;
    // Created anew beside the archive, under the first name nothing stands
    // under: a link planted there is never written through.
    const std::string stem = fileName.substr(0, cut) + "__ulk_" + fileName.substr(cut);
    std::string temporary;
    file = new File;
    File::NewFile created = File::NewFile::Taken;
    for (int number = 0; number < kTemporaryNames && created == File::NewFile::Taken; number++) {
        temporary = number == 0 ? stem + ".tmp" : stem + "." + std::to_string(number) + ".tmp";
        created = file->createNew(temporary.c_str(), nullptr);
    }
    if (created != File::NewFile::Created) {
        delete file;
        file = nullptr;
        // The message names the file the user asked for.
        raiseError(ExitCreate);
        createFailed(fileName.c_str());
        return false;
    }
    files.push_back(file);
    temporaries.push_back(temporary);
    written.push_back(fileName);
    return true;
}

bool FileSink::write(const void* data, size_t size) {
    if (file == nullptr) return false;
    file->write(data, size);
    return true;
}

bool FileSink::closeVolume() {
    file = nullptr;
    return true;
}

bool FileSink::commit() {
    file = nullptr;
    for (size_t i = 0; i < files.size(); i++) {
        File* volume = files[i];
        volume->createdHere = false;  // from here on the sink decides what stays
        if (!volume->close() || !replaceFile(temporaries[i].c_str(), nullptr, written[i].c_str(), nullptr)) {
            removeFile(temporaries[i].c_str(), nullptr);
            raiseError(ExitCreate);
            createFailed(written[i].c_str());
            return false;  // the later volumes are still open and go with the sink
        }
    }
    for (File* volume : files) delete volume;
    files.clear();
    return true;
}

bool FileSink::patch(unsigned volume, uint64_t offset, const void* data, size_t size) {
    if (volume >= files.size()) return false;
    File* target = files[volume];
    const int64_t end = target->tell();
    target->seek(static_cast<int64_t>(offset));
    target->write(data, size);
    target->seek(end);
    return true;
}

bool FileSink::rewind(unsigned volume, uint64_t offset) {
    if (volume >= files.size()) return false;
    while (files.size() > volume + 1) {
        File* dropped = files.back();
        dropped->close();
        removeFile(temporaries.back().c_str(), nullptr);
        delete dropped;
        files.pop_back();
        temporaries.pop_back();
        written.pop_back();
    }
    file = files[volume];
    file->seek(static_cast<int64_t>(offset));
    file->setLength(static_cast<int64_t>(offset));
    file->seek(static_cast<int64_t>(offset));
    return true;
}
