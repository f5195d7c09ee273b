#pragma once
// Service blocks that follow an extracted file and carry more of it (security
// data, streams). Applied only right after the file or folder was produced.
#include "extract/extract_options.h"

class Archive;

void applyServiceBlock(ExtractOptions& options, Archive& archive, const char* name, const wchar_t* nameW);
