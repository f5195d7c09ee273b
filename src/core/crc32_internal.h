#pragma once
// The two implementations behind crc32Update, visible so that tests and
// benchmarks can compare them on one machine. Same contract as crc32Update.
#include <cstddef>
#include <cstdint>

uint32_t crc32UpdateTable(uint32_t reg, const void* data, size_t size);

// Folding with carry-less multiplication; call only when
// crc32HardwareAvailable() says the processor has the instructions.
uint32_t crc32UpdateFolded(uint32_t reg, const void* data, size_t size);
bool crc32HardwareAvailable();
