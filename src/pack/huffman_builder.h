#pragma once
// Code lengths and canonical codes for the writer's Huffman tables. The
// lengths are optimal for the given frequencies under a length limit; codes
// are assigned canonically (shorter codes first, within one length by symbol
// number), which is the order in which the decoder's tables expect them.
#include <cstdint>

// Fills lengths[0..count-1] (0 for symbols with frequency 0). A single used
// symbol gets length 1. maxLength is raised when 2^maxLength cannot hold
// every used symbol; it never exceeds 15. Returns the longest length given.
int buildCodeLengths(const uint32_t* freqs, int count, int maxLength, uint8_t* lengths);

// codes[i] holds the code of symbol i in its low lengths[i] bits.
void assignCanonicalCodes(const uint8_t* lengths, int count, uint16_t* codes);
