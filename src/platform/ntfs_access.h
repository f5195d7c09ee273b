#pragma once
// The NTFS extras of a file as the extraction applies them: its security
// descriptor and its alternate data streams. Windows of the NT family has
// both; other systems have neither, and tests install a recording layer in
// the system's place.
#include <cstddef>
#include <cstdint>

class File;

// Parts of a security descriptor to apply.
constexpr uint32_t kOwnerSecurity = 0x1;
constexpr uint32_t kGroupSecurity = 0x2;
constexpr uint32_t kDaclSecurity = 0x4;
constexpr uint32_t kSaclSecurity = 0x8;

class NtfsAccess {
public:
    virtual ~NtfsAccess() = default;

    // True where files carry security descriptors and streams.
    virtual bool available();
    // Enables one privilege of the process token; true only when the token
    // really holds it afterwards.
    virtual bool enablePrivilege(const char* privilege);
    // Applies a self-relative descriptor of size bytes; false when the system refuses.
    virtual bool setSecurity(const char* name, const wchar_t* nameW, uint32_t information, const uint8_t* descriptor,
                             size_t size);
    // Creates the stream file at its "file:stream" path; a failure is
    // reported like File::createWithReport.
    virtual bool createStream(File& stream, const char* path, const wchar_t* pathW);
    // Sets a file's creation, access and write times back to raw system values.
    virtual void restoreTimes(const char* name, const wchar_t* nameW, uint64_t creation, uint64_t access,
                              uint64_t write);
};

NtfsAccess& ntfsAccess();
// Installs a replacement for the rest of the process; nullptr restores the system's.
void setNtfsAccess(NtfsAccess* access);
