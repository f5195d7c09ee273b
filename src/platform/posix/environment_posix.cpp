// %NAME% expansion over getenv, with the rules of the Windows call: a name
// runs to the next '%'; an undefined name, or a '%' without a partner, stays
// literally and the scan goes on after it.
#include "platform/environment.h"

#include <cstdlib>
#include <cstring>

bool expandEnvironment(const char* source, char* output, size_t capacity) {
    size_t length = 0;
    auto append = [&](const char* text, size_t count) {
        if (count >= capacity - length) return false;
        std::memcpy(output + length, text, count);
        length += count;
        return true;
    };
    const char* p = source;
    while (*p != 0) {
        const char* start = std::strchr(p, '%');
        if (start == nullptr) start = p + std::strlen(p);
        bool fits = append(p, static_cast<size_t>(start - p));
        p = start;
        if (fits && *p == '%') {
            const char* end = std::strchr(p + 1, '%');
            const char* defined = nullptr;
            if (end != nullptr && end > p + 1) {
                char name[1024];
                const size_t nameLength = static_cast<size_t>(end - p - 1);
                if (nameLength < sizeof name) {
                    std::memcpy(name, p + 1, nameLength);
                    name[nameLength] = 0;
                    defined = std::getenv(name);
                }
            }
            if (defined != nullptr) {
                fits = append(defined, std::strlen(defined));
                p = end + 1;
            } else if (end != nullptr) {
                fits = append(p, static_cast<size_t>(end - p));  // "%NAME", the closing '%' may open the next
                p = end;
            } else {
                fits = append(p, std::strlen(p));
                p += std::strlen(p);
            }
        }
        if (!fits) {
            if (capacity > 0) output[0] = 0;
            return false;
        }
    }
    output[length] = 0;
    return true;
}
