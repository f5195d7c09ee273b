#pragma once
// The security descriptor of the elevated installer's temporary folder.
//
// An elevated installer extracts its Setup program into that folder and then
// starts it with administrator rights, so nobody without those rights may
// change anything in it between the two. Under split tokens the user's other,
// non-elevated processes carry the same user SID, so an entry for the user
// would let any of them swap the program: the list names the administrators
// and SYSTEM only (the non-elevated token holds the administrators only as a
// deny-only group). The owner is set to the administrators too, because an
// owner may always rewrite the list; inheritance is cut so that nothing from
// the temporary folder's parent applies, and both entries are inherited by
// every file and folder created inside.
#include <cstddef>
#include <cstdint>

// A 20-byte head, the owner SID (16), the list head (8) and two entries (24, 20).
constexpr size_t kAdminOnlyDescriptorSize = 88;

// The descriptor in self-relative form, as the system reads it from memory.
// Returns its size, 0 when capacity is too small.
size_t adminOnlyFolderDescriptor(uint8_t* output, size_t capacity);
