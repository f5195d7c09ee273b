// Fuzzes the message block: search, processing and lookup over a file image.
// Besides memory safety it checks that the block never exceeds what may be
// read, that every translation is bounded and terminated, and that scale
// percentages stay in range. The input is taken as the module's file; a
// block made by the tooling is the usual seed.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/message_table.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const char* const kSources[][2] = {
    {nullptr, "Error"}, {"STARTDLG", "Install"}, {"STARTDLG", ""}, {"LTR", "LTR"}, {nullptr, ""},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MessageTable table;
    loadMessageBlockFromBytes(table, data, size);
    if (table.blockText == nullptr) return 0;
    check(table.blockSize >= 0 && static_cast<size_t>(table.blockSize) <= kMaxBlockBytes);
    check(table.blockText[table.blockSize] == 0);
    for (const auto& source : kSources) {
        const char kind = source[0] != nullptr ? kDialogText : kStringTableText;
        char out[kMaxTranslation + 8];
        std::memset(out, 0x55, sizeof out);
        translate(table, out, kMaxTranslation + 1, source[1], source[0], kind);
        check(std::strlen(out) <= kMaxTranslation);
        char small[4];
        translate(table, small, sizeof small, source[1], source[0], kind);
        check(std::strlen(small) < sizeof small);
    }
    const DialogScale scale = dialogScale(table, "STARTDLG");
    check(scale.x >= kMinScalePercent && scale.x <= kMaxScalePercent && scale.y >= kMinScalePercent &&
          scale.y <= kMaxScalePercent);
    releaseMessageTable(table);
    return 0;
}
