#pragma once
// A small self-relative security descriptor for the NTFS tests: owner and
// group S-1-1-0, no system list, and an access list with one entry that
// allows everything to S-1-1-0.
#include <cstdint>
#include <vector>

// Layout: head 0..19, owner SID 20..31, group SID 32..43, access list 44..71
// (its one entry at 52..71).
inline std::vector<uint8_t> sampleDescriptor() {
    return {
        1, 0, 0x04, 0x80,              // revision, padding, control: list present, self-relative
        20, 0, 0, 0, 32, 0, 0, 0,      // owner at 20, group at 32
        0, 0, 0, 0, 44, 0, 0, 0,       // no system list, access list at 44
        1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  // S-1-1-0
        1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,  // S-1-1-0
        2, 0, 28, 0, 1, 0, 0, 0,       // list: revision 2, size 28, one entry
        0, 0, 20, 0, 0xFF, 0x01, 0x1F, 0x00,  // allowed, size 20, all file rights
        1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,   // S-1-1-0
    };
}
