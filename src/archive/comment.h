#pragma once
// The archive comment (a "CMT" service block, the installer script) and the
// unpacking of service-block data into memory or into a file.
#include <cstddef>
#include <cstdint>

#include "core/grow_array.h"

class Archive;
class File;

// What reading the installer script found. A damaged comment is told apart
// from a missing one so that an installer never runs with defaults its
// author did not write.
// CommentLocked: the comment is encrypted and no password was given.
enum CommentStatus : int { CommentAbsent = 0, CommentPresent = 1, CommentDamaged = 2, CommentLocked = 3 };

// Reads the comment of the archive at path. On success *text receives a new
// NUL-terminated copy (free it with std::free) and *length its length in
// bytes; otherwise both are left as they were. CommentDamaged: a "CMT" block
// exists but its data cannot be read (header check, unknown method, encrypted
// without a password, unpacking or CRC failure): an installer never runs
// without the script its author wrote.
CommentStatus readArchiveComment(const char* path, char** text, size_t* length, const wchar_t* pathW = nullptr);

// The comment of an archive opened with openArchive, as 8-bit text. True when
// a non-empty comment was read.
bool readComment(Archive& archive, GrowArray<char>& comment);

// readComment telling why there is no text: absent (none, an empty one, or
// the older form that is not decoded), locked (encrypted, and the archive has
// no password) or damaged (as for readArchiveComment).
CommentStatus readCommentWithStatus(Archive& archive, GrowArray<char>& comment);

// Unpacks the data of the current service block into memory (when no file is
// given) or into the file. True on success.
bool unpackServiceData(Archive& archive, GrowArray<uint8_t>* memory, File* file);
