#pragma once
// Reading a file's NTFS extras for the writer: its security descriptor and
// the names of its alternate data streams. Only Windows keeps them; the
// POSIX backend finds none.
#include <cstdint>

#include "core/grow_array.h"

// The owner, group and access list of the file as a self-relative descriptor.
bool readFileSecurity(const char* path, GrowArray<uint8_t>& descriptor);

// Calls visit with the name of every data stream besides the main one,
// without the leading ':' and the ":$DATA" type.
using StreamVisitor = void (*)(void* context, const wchar_t* name);
void listFileStreams(const char* path, StreamVisitor visit, void* context);
