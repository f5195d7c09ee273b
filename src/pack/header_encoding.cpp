// Pieces of file headers that need more than plain fields: the extended time
// and the compact Unicode name that rides behind the 8-bit name.
#include <cstring>

#include "pack/archive_writer.h"

std::vector<uint8_t> encodeExtendedTime(const TimeValue times[4], const TimePrecision& precision) {
    const int8_t wanted[4] = {precision.mtime, precision.ctime, precision.atime, precision.archivingTime};
    std::vector<uint8_t> out(2);  // the flag word, filled in at the end
    unsigned flagWord = 0;
    for (int i = 0; i < 4; i++) {
        const TimeValue& time = times[i];
        if (wanted[i] < 0 || !time.isSet()) continue;
        const unsigned count = wanted[i] > 3 ? 3 : static_cast<unsigned>(wanted[i]);
        // DOS times keep even seconds; an odd one is restored by the +1 bit.
        const unsigned group = 8 | ((time.second & 1) ? 4 : 0) | count;
        flagWord |= group << ((3 - i) * 4);
        if (i != 0) {
            const uint32_t dos = time.toDosTime();
            for (int b = 0; b < 4; b++) out.push_back(static_cast<uint8_t>(dos >> (8 * b)));
        }
        const uint32_t remainder = time.remainder & 0xFFFFFF;
        for (unsigned j = 0; j < count; j++) out.push_back(static_cast<uint8_t>(remainder >> ((j + 3 - count) * 8)));
    }
    out[0] = static_cast<uint8_t>(flagWord);
    out[1] = static_cast<uint8_t>(flagWord >> 8);
    return out;
}

// Units equal to the 8-bit name's byte at the same position become runs;
// the rest are single units, with one high byte shared by the most common
// non-Latin-1 block.
std::vector<uint8_t> encodeUnicodeName(const std::vector<uint8_t>& oemName, const std::vector<uint16_t>& units) {
    unsigned highCounts[256] = {};
    for (uint16_t unit : units)
        if (unit > 0xFF) highCounts[unit >> 8]++;
    unsigned highByte = 0;
    for (unsigned h = 1; h < 256; h++)
        if (highCounts[h] > highCounts[highByte]) highByte = h;

    struct Op {
        unsigned code;
        uint8_t bytes[2];
        unsigned size;
    };
    std::vector<Op> ops;
    size_t k = 0;
    while (k < units.size()) {
        size_t run = 0;
        while (k + run < units.size() && k + run < oemName.size() && run < 0x7F + 2 &&
               units[k + run] == oemName[k + run])
            run++;
        if (run >= 2) {
            ops.push_back({3, {static_cast<uint8_t>(run - 2), 0}, 1});
            k += run;
            continue;
        }
        const uint16_t unit = units[k++];
        if (unit <= 0xFF)
            ops.push_back({0, {static_cast<uint8_t>(unit), 0}, 1});
        else if ((unit >> 8) == highByte)
            ops.push_back({1, {static_cast<uint8_t>(unit), 0}, 1});
        else
            ops.push_back({2, {static_cast<uint8_t>(unit), static_cast<uint8_t>(unit >> 8)}, 2});
    }
    std::vector<uint8_t> out{static_cast<uint8_t>(highByte)};
    for (size_t group = 0; group < ops.size(); group += 4) {
        uint8_t flagByte = 0;
        for (size_t i = 0; i < 4 && group + i < ops.size(); i++)
            flagByte |= static_cast<uint8_t>(ops[group + i].code << (6 - 2 * i));
        out.push_back(flagByte);
        for (size_t i = 0; i < 4 && group + i < ops.size(); i++)
            out.insert(out.end(), ops[group + i].bytes, ops[group + i].bytes + ops[group + i].size);
    }
    return out;
}
