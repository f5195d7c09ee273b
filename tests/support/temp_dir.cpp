#include "support/temp_dir.h"

#include <random>
#include <system_error>

TempDir::TempDir() {
    // The random part keeps test programs that run at the same time apart.
    std::random_device random;
    for (;;) {
        fs::path candidate = fs::temp_directory_path() / ("ulk-test-" + std::to_string(random()));
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            path = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files and folders must not stop the clean-up.
    for (auto& entry : fs::recursive_directory_iterator(path, ignored))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}
