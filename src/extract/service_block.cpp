#include "extract/service_block.h"

#include "archive/archive.h"

// Security descriptors and streams exist only on NTFS; this build passes the
// blocks over, as every system without them does.
void applyServiceBlock(ExtractOptions&, Archive&, const char*, const wchar_t*) {}
