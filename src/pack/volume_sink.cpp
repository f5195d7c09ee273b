// Where the writer's bytes go: memory for tests, files (and volume files) for ulk.
#include <cstdio>
#include <cstring>
#include <string>

#include "pack/archive_writer.h"
#include "platform/file.h"

bool MemorySink::openVolume(unsigned) {
    volumes.emplace_back();
    return true;
}

bool MemorySink::write(const void* data, size_t size) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    volumes.back().insert(volumes.back().end(), bytes, bytes + size);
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

FileSink::~FileSink() { closeVolume(); }

bool FileSink::openVolume(unsigned index) {
    closeVolume();
    const std::string fileName = volumes ? volumeFileName(name, index, oldNumbering) : name;
    file = new File;
    if (!file->createWithReport(fileName.c_str(), nullptr)) {
        delete file;
        file = nullptr;
        return false;
    }
    written.push_back(fileName);
    return true;
}

bool FileSink::write(const void* data, size_t size) {
    if (file == nullptr) return false;
    file->write(data, size);
    return true;
}

bool FileSink::closeVolume() {
    if (file == nullptr) return true;
    // A finished volume is kept: it is no longer this run's file to delete.
    file->createdHere = false;
    bool ok = file->close();
    delete file;
    file = nullptr;
    return ok;
}
