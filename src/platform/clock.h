#pragma once
#include <cstdint>

// A monotonic millisecond tick count.
uint32_t tickCountMs();  // wraps; compare differences only
