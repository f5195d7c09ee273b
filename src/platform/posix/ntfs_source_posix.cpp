/*
 * Reports no security block and visits no streams on POSIX.
 */
#include "platform/ntfs_source.h"

bool readFileSecurity(const char*, GrowArray<uint8_t>&) { return false; }

void listFileStreams(const char*, StreamVisitor, void*) {}
