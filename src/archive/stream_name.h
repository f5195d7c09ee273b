#pragma once
// Names of alternate data streams as archives store them: UTF-16
// little-endian units in the service data of an "STM" block, starting with
// the ':' that joins them to the file's path (":name", or ":name:$DATA").
#include <cstddef>

struct FileHeader;

// Longest stream path the extraction builds: the file's path and the stored
// name together stay below this many units.
constexpr size_t kStreamPathLimit = 1026;

// Units of the stored name: serviceData bytes / 2, an odd last byte left out.
size_t storedStreamLength(const FileHeader& header);
// Copies as many of the stored units as fit with a terminator; returns the number copied.
size_t storedStreamName(const FileHeader& header, wchar_t* units, size_t capacity);

// The suffix to append to the file's path, ":name", when the stored name
// addresses a data stream of that file and nothing else: one leading ':', a
// non-empty name with no separator, ':', control or wildcard character, no
// leading '$', no trailing '.' or ' ' (the system would strip them and could
// reach the main stream), no device name; an explicit ":$DATA" type is
// allowed and dropped. False for any other name.
bool safeStreamSuffix(const wchar_t* stored, size_t count, wchar_t* suffix, size_t capacity);
