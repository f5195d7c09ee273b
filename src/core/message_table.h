#pragma once
// The message block: translations of every text the program shows, placed in
// the self-extractor's file before the archive. Texts are looked up by a key
// computed from their English form; the block can also rescale dialogs and
// switch them to right-to-left layout. An empty table translates nothing.
#include <cstddef>
#include <cstdint>

struct MessageTable {
    char* blockText = nullptr;  // processed block: escapes resolved, entries separated by form feeds
    int blockSize = 0;
    bool rightToLeft = false;
};

// The process-wide table, empty until a block is loaded.
MessageTable& messageTable();

// Kinds of translated text: the first part of the key.
constexpr char kStringTableText = 's';
constexpr char kDialogText = '$';

// Longest translation handed out; longer entries are cut.
constexpr size_t kMaxTranslation = 255;
// How much of the file a block may span from the start of its marker.
constexpr size_t kMaxBlockBytes = 65536;

// CRC-32 of kind, context (may be nullptr) and text, as 8 lowercase hex
// digits and a NUL in key.
void messageKey(char kind, const char* context, const char* text, char key[9]);

// Writes the translation of source, or a copy of it, into destination (room
// for size bytes, always terminated). Destination and source may be the same
// buffer.
void translate(const MessageTable& table, char* destination, size_t size, const char* source, const char* context,
               char kind);

// Turns the raw bytes of a block (from its marker on) into the processed
// form, in place: stops at the first NUL, resolves escapes, turns CR and LF
// into form feeds and terminates the result. Returns its length.
size_t processMessageBlock(char* bytes, size_t count);

// Takes over a processed block (allocated with std::malloc) and decides the
// direction from its direction entry.
void adoptMessageBlock(MessageTable& table, char* blockText, size_t blockSize);

// Reads count bytes at offset of a file or buffer: the number read, or -1.
using MessageBlockReadAt = int64_t (*)(void* source, int64_t offset, uint8_t* buffer, size_t count);
// Finds the block in the source and loads it. Nothing is reported: without a
// usable block the table stays empty. (driver/message_file.h reads a file.)
void loadMessageBlockFrom(MessageTable& table, MessageBlockReadAt readAt, void* source);

// Offset of the block's marker within the first bytes of a file, searched as
// loadMessageBlockFrom does (reads of 8,192 bytes overlapping by 16, at most 64),
// or -1 when there is none before the archive. For the file and for buffers.
int64_t findMessageBlock(const uint8_t* data, size_t size);

void releaseMessageTable(MessageTable& table);

// Scale percentages are clamped to this range: a dialog shrunk to its frame
// or blown past the screen hides its prompts.
constexpr int kMinScalePercent = 50;
constexpr int kMaxScalePercent = 400;

// Percentages of a dialog's scale entry ("120*110"), each clamped to
// kMinScalePercent..kMaxScalePercent; both 100 without one.
struct DialogScale {
    int x = 100;
    int y = 100;
    bool scaling() const { return x != 100 || y != 100; }
};
DialogScale dialogScale(const MessageTable& table, const char* dialogName);

// The same from a file image in memory (fuzzing, tests).
void loadMessageBlockFromBytes(MessageTable& table, const uint8_t* data, size_t size);
