#pragma once
// The raw bytes of one block header as read from the archive, decrypted when
// headers are encrypted. Fields are taken at a read position; a field that
// would extend past the bytes obtained yields zeros and marks the buffer as
// overrun, so a header whose sizes lie can never make the reader use bytes it
// did not read.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"

class File;
class AesDecryptor;

class HeaderBuffer {
public:
    HeaderBuffer(File& file, AesDecryptor* decryptor) : file(file), decryptor(decryptor) {}

    // Appends up to count bytes of the header; returns the number obtained.
    size_t read(size_t count);

    uint8_t get1();
    uint16_t get2();
    uint32_t get4();
    void getBytes(uint8_t* destination, size_t count);
    void skip(size_t count);

    size_t dataSize() const { return obtained; }
    size_t position() const { return readPos; }
    size_t remaining() const { return readPos < obtained ? obtained - readPos : 0; }
    bool overrun() const { return overran; }
    // Bytes decrypted beyond dataSize (the filler of an encrypted header).
    size_t filler() const { return decrypted > obtained ? decrypted - obtained : 0; }
    // The last n bytes decrypted (n <= decrypted), or nullptr.
    const uint8_t* decryptedTail(size_t n) const { return n <= decrypted ? bytes.data() + decrypted - n : nullptr; }
    const uint8_t* data() const { return bytes.data(); }

    // Check value over offset 2 up to end (dataSize when end is 0).
    uint16_t check(size_t end = 0) const;

private:
    File& file;
    AesDecryptor* decryptor;
    GrowArray<uint8_t> bytes;
    size_t obtained = 0;   // header bytes available to the fields
    size_t decrypted = 0;  // bytes decrypted so far (whole 16-byte units)
    size_t readPos = 0;
    bool overran = false;
};
