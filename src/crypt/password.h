#pragma once
// A password in a fixed buffer that wipes itself when it goes, so that no
// holder of one (the run's options, the extraction, an archive, a listing)
// has to remember to.
#include <cstddef>

class Password {
public:
    // Bytes held, terminator included: what the key derivation keeps of a
    // password, and what a password prompt may fill.
    static constexpr size_t kCapacity = 128;

    Password() = default;
    ~Password() { wipe(); }
    Password(const Password&) = delete;
    Password& operator=(const Password&) = delete;

    // False, with the old text kept, when text does not fit.
    bool assign(const char* text);
    // Zeroes the whole buffer in a way the compiler must keep.
    void wipe();

    bool empty() const { return data[0] == 0; }
    const char* text() const { return data; }
    // The kCapacity bytes a prompt writes the answer into.
    char* buffer() { return data; }

private:
    char data[kCapacity] = {};
};
