#pragma once
// Whether an archive file holds all of itself, decided from block heads and
// sizes alone before anything is extracted: an installer cut short by an
// interrupted download must say so before it writes a single file.
#include <cstdint>

class File;

enum class Wholeness {
    Whole,       // every block fits the file, up to the end block
    Incomplete,  // cut short, trailing bytes after the end, or a size that cannot be
    Unknown,     // no archive found, or its headers are encrypted beyond what can be checked
};

// Walks the block heads from the main header, stepping over every block's
// data without reading it. A single archive must reach its end block, and
// after it may follow nothing but an appended code signature (with up to 7
// bytes of padding before it). A volume may also end without an end block, at
// a block boundary; the sizes of its parts must fit the file all the same.
// Encrypted headers cannot be walked without the password: only a file too
// short for the smallest encrypted end block counts as incomplete. Nothing is
// reported and the exit code is not changed.
Wholeness checkArchiveWhole(const char* name, const wchar_t* nameW);
Wholeness checkArchiveWhole(File& file);

// Where the certificate table of a signed Windows executable begins when it
// lies at the end of the file (as signing tools append it), or -1.
int64_t appendedSignatureStart(File& file, int64_t fileLength);
