#pragma once
// The shape of a self-relative security descriptor as stored in an "ACL"
// block. The system finds the descriptor's parts through offsets and sizes
// inside it and is never told its length, so a descriptor is handed over
// only when every part lies within the bytes read from the archive.
#include <cstddef>
#include <cstdint>

// No descriptor is larger: a 20-byte head, two SIDs of at most 68 bytes and
// two access lists of at most 65,535 bytes each.
constexpr size_t kMaxSecurityDescriptor = 20 + 2 * 68 + 2 * 65535;

bool isValidSecurityDescriptor(const uint8_t* data, size_t size);
