#pragma once
// The message block of a file: the module's own, or a translation beside it.
#include "core/message_table.h"

// Finds the block in the file and loads it. A name without a folder is looked
// for beside modulePath; a name with a folder is opened through its wide
// twin when one is given. Nothing is reported: without a usable block the
// table stays empty.
void loadMessageBlock(MessageTable& table, const char* fileName, const char* modulePath,
                      const wchar_t* fileNameW = nullptr);
