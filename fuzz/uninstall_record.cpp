// The uninstall record's reader on arbitrary text. The uninstaller trusts
// what it accepts, so beyond "no crash": an accepted record names an id, a
// safe root and only safe relative paths, and writing it out and reading
// that again gives the same text (nothing the reader kept is lost or
// changed by a round trip, and a merge with itself adds nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/uninstall_record.h"

namespace {

void written(const UninstallRecord& record, GrowArray<char>& text) {
    text.clear();
    record.write(text);
}

bool same(const GrowArray<char>& a, const GrowArray<char>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    UninstallRecord record;
    RecordProblem problem;
    if (!parseRecord(reinterpret_cast<const char*>(data), size, record, problem)) {
        if (problem.why == nullptr || problem.why[0] == 0) abort();  // a refusal always says why
        return 0;
    }
    if (!hasIdentity(record.app) || !isSafeRecordRoot(record.root)) abort();
    for (size_t i = 0; i < record.count(); i++) {
        const RecordItem& item = record.item(i);
        if (!isSafeRecordPath(record.path(item))) abort();
        if (item.kind == RecordKind::Link && std::strchr("PSTD", item.place) == nullptr) abort();
    }

    GrowArray<char> first;
    written(record, first);
    UninstallRecord again;
    if (!parseRecord(first.data(), first.size(), again, problem)) abort();
    GrowArray<char> second;
    written(again, second);
    if (!same(first, second)) abort();

    again.mergeOlder(record);
    written(again, second);
    if (!same(first, second)) abort();
    return 0;
}
