// Identity checks shared by the run and ulk script-check.
#include "script/app_identity.h"

#include <cstring>

bool isValidAppId(const char* id) {
    const size_t length = std::strlen(id);
    // The id must leave a byte for the terminator in AppIdentity::id.
    if (length == 0 || length >= sizeof AppIdentity{}.id) return false;
    for (const char* p = id; *p != 0; p++) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!plain && std::strchr("._-{}+", c) == nullptr) return false;
    }
    return true;
}

namespace {

constexpr int kVersionParts = 4;
constexpr int kPartDigits = 9;

// The numbers of a version; false when it is not one.
bool splitVersion(const char* text, unsigned long parts[kVersionParts]) {
    for (int i = 0; i < kVersionParts; i++) parts[i] = 0;
    int part = 0;
    int digits = 0;
    // A dot or the end of the text is accepted only after a digit, so "", ".1", "1." and "1..2"
    // fail, and so does a fifth number. Nine digits keep each part below 10^9.
    for (const char* p = text;; p++) {
        if (*p >= '0' && *p <= '9') {
            if (++digits > kPartDigits) return false;
            parts[part] = parts[part] * 10 + static_cast<unsigned long>(*p - '0');
        } else if ((*p == '.' || *p == 0) && digits > 0) {
            if (*p == 0) return true;
            if (++part == kVersionParts) return false;
            digits = 0;
        } else {
            return false;
        }
    }
}

}  // namespace

bool isValidAppVersion(const char* version) {
    unsigned long parts[kVersionParts];
    return splitVersion(version, parts);
}

int compareAppVersions(const char* a, const char* b) {
    unsigned long left[kVersionParts], right[kVersionParts];
    if (!splitVersion(a, left) || !splitVersion(b, right)) return 0;
    for (int i = 0; i < kVersionParts; i++)
        if (left[i] != right[i]) return left[i] < right[i] ? -1 : 1;
    return 0;
}

