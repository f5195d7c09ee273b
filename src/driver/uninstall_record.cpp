/*
 * Reads, writes and indexes the uninstall record. The record is a tab-separated text: a fixed
 * first line, header lines, one line per folder, file or shortcut, and an end line counting the
 * lines before it. UninstallRecord keeps items with offsets into one character pool, and uses an
 * open-addressing table of item indexes plus one, so a repeated path updates its existing item.
 * parseRecord checks each line and refuses paths that could leave the destination; write emits the
 * same format back.
 */
#include "driver/uninstall_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "platform/charset.h"
#include "platform/safe_path.h"

namespace {

// parseRecord refuses any record whose first line differs from this exactly.
constexpr char kFirstLine[] = "ZorvexSFX-uninstall 1";
constexpr size_t kMaxLine = 4096;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Paths compare as Windows compares names: ASCII letters in any case.
bool samePath(const char* a, const char* b) {
    // The loop walks while the letters match. The result compares the first differing pair, which
    // are both terminators when the paths are equal.
    for (; *a != 0 && lowerAscii(*a) == lowerAscii(*b); a++, b++) {
    }
    return lowerAscii(*a) == lowerAscii(*b);
}

// A CRC-32 over kind, place and the ASCII-lowered path. The hash agrees with samePath, so paths
// that differ only in letter case land in the same chain.
uint32_t pathHash(RecordKind kind, char place, const char* path) {
    uint32_t reg = 0xFFFFFFFFu;
    const char head[2] = {static_cast<char>(kind), place};
    reg = crc32Update(reg, head, 2);
    for (const char* p = path; *p != 0; p++) {
        const char c = lowerAscii(*p);
        reg = crc32Update(reg, &c, 1);
    }
    return ~reg;
}

void appendText(GrowArray<char>& text, const char* part) { text.append(part, std::strlen(part)); }

// A value on one line: tabs and line ends would end its field.
void appendField(GrowArray<char>& text, const char* value) {
    for (const char* p = value; *p != 0; p++) text.push(*p == '\t' || *p == '\n' || *p == '\r' ? ' ' : *p);
}

void appendLine(GrowArray<char>& text, const char* tag, const char* value) {
    appendText(text, tag);
    text.push('\t');
    appendField(text, value);
    text.push('\n');
}

// Every name of path from start on is a plain name: none empty or over 255
// bytes, no control or wildcard character; what could reach a device, a
// stream or a parent folder is refused as it is for archived names.
bool namesAreSafe(const char* start) {
    // The archived-name check comes first; the loop then measures each name between separators.
    if (!isSafeArchivedName(start)) return false;
    size_t length = 0;
    for (const char* p = start;; p++) {
        if (*p == 0 || *p == '\\' || *p == '/') {
            // A doubled or trailing separator, as in a//b or a/, makes an empty name and fails.
            if (length == 0 || length > 255) return false;
            if (*p == 0) return true;
            length = 0;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr("*?\"<>|", c) != nullptr) return false;
        length++;
    }
}

// Decimal digits only, no overflow.
bool readNumber(const char* text, uint64_t& value) {
    value = 0;
    if (*text == 0) return false;
    for (; *text != 0; text++) {
        // The bound is checked before each digit, so value * 10 + digit can never wrap.
        if (*text < '0' || *text > '9' || value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + static_cast<uint64_t>(*text - '0');
    }
    return true;
}

bool readHex32(const char* text, uint32_t& value) {
    // Exactly eight hex digits in either case, as write prints them with %08x.
    if (std::strlen(text) != 8) return false;
    value = 0;
    for (; *text != 0; text++) {
        const char c = lowerAscii(*text);
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return true;
}

// Splits line at its tabs into at most count fields (the last keeps the rest).
int splitFields(char* line, char** fields, int count) {
    int found = 0;
    fields[found++] = line;
    // Splitting stops once count fields exist, so later tabs stay inside the last field.
    for (char* p = line; *p != 0 && found < count; p++)
        if (*p == '\t') {
            *p = 0;
            fields[found++] = p + 1;
        }
    return found;
}

bool copyField(char* out, size_t capacity, const char* value) {
    // Refuses a value that, with its terminator, does not fit in capacity.
    if (std::strlen(value) >= capacity) return false;
    std::strcpy(out, value);
    return true;
}

// Parses one line (its tag and fields) into the record; the reason on failure.
const char* readLine(char* line, UninstallRecord& record, int lineNumber, bool& ended) {
    char* field[4];
    // At most four fields are split off. Each tag then demands its exact field count, so extra
    // fields on a two-field line fail.
    const int fields = splitFields(line, field, 4);
    const char* tag = field[0];
    AppIdentity& app = record.app;
    struct TextTag {
        const char* tag;
        char* out;
        size_t capacity;
    } const texts[] = {{"name", app.name, sizeof app.name},
                       {"version", app.version, sizeof app.version},
                       {"publisher", app.publisher, sizeof app.publisher},
                       {"url", app.url, sizeof app.url}};
    for (const TextTag& text : texts)
        if (std::strcmp(tag, text.tag) == 0)
            return fields == 2 && copyField(text.out, text.capacity, field[1]) ? nullptr : "a text is too long";
    if (std::strcmp(tag, "id") == 0)
        return fields == 2 && isValidAppId(field[1]) && copyField(app.id, sizeof app.id, field[1]) ? nullptr
                                                                                                    : "the id is not valid";
    // An empty icon is allowed; otherwise the icon must be a relative plain path under the
    // destination.
    if (std::strcmp(tag, "icon") == 0)
        return fields == 2 && (field[1][0] == 0 || isSafeRecordPath(field[1])) &&
                       copyField(app.icon, sizeof app.icon, field[1])
                   ? nullptr
                   : "the icon is outside the destination";
    if (std::strcmp(tag, "root") == 0)
        return fields == 2 && isSafeRecordRoot(field[1]) && copyField(record.root, sizeof record.root, field[1])
                   ? nullptr
                   : "the destination is not a plain absolute path";
    if (std::strcmp(tag, "scope") == 0) {
        if (fields != 2 || (std::strcmp(field[1], "user") != 0 && std::strcmp(field[1], "machine") != 0))
            return "the scope is neither user nor machine";
        // Only the first letter is read, since the two accepted words differ there.
        record.machine = field[1][0] == 'm';
        return nullptr;
    }
    if (std::strcmp(tag, "saved") == 0)
        return fields == 2 && field[1][0] != 0 && std::strchr(field[1], '\\') == nullptr &&
                       copyField(record.savedValue, sizeof record.savedValue, field[1])
                   ? nullptr
                   : "the remembered-path value is not a plain name";
    if (std::strcmp(tag, "folder") == 0) {
        if (fields != 2 || !isSafeRecordPath(field[1])) return "a folder is outside the destination or no plain name";
        record.addFolder(field[1]);
        return nullptr;
    }
    if (std::strcmp(tag, "file") == 0) {
        uint64_t size = 0;
        uint32_t crc = 0;
        if (fields != 4 || !readNumber(field[1], size) || !readHex32(field[2], crc)) return "a file line is malformed";
        if (!isSafeRecordPath(field[3])) return "a file is outside the destination or no plain name";
        record.addFile(field[3], size, crc);
        return nullptr;
    }
    if (std::strcmp(tag, "link") == 0) {
        const size_t length = fields == 3 ? std::strlen(field[2]) : 0;
        // The place is one letter of P, S, T or D. The path must end in .lnk and have at least one
        // character before it, hence a length of at least 5.
        if (fields != 3 || std::strlen(field[1]) != 1 || std::strchr("PSTD", field[1][0]) == nullptr)
            return "a shortcut line is malformed";
        if (!isSafeRecordPath(field[2]) || length < 5 || !equalsIgnoreCase(field[2] + length - 4, ".lnk"))
            return "a shortcut is no .lnk file below its folder";
        record.addLink(field[1][0], field[2]);
        return nullptr;
    }
    if (std::strcmp(tag, "end") == 0) {
        uint64_t count = 0;
        if (fields != 2 || !readNumber(field[1], count) || count != static_cast<uint64_t>(lineNumber - 1))
            return "the record is cut or lines were added to it";
        ended = true;
        return nullptr;
    }
    return "a line of an unknown kind";
}

}  // namespace

void UninstallRecord::rehash() {
    // The table size is the smallest power of two from 64 up that is at least twice the item
    // count, keeping the load at or below one half.
    size_t size = 64;
    while (size < items.size() * 2) size *= 2;
    slots.resize(size);
    std::memset(slots.data(), 0, size * sizeof(uint32_t));
    for (size_t i = 0; i < items.size(); i++) {
        const RecordItem& it = items[i];
        // Linear probing is used. A slot holds the item index + 1, so 0 marks an empty slot.
        size_t slot = pathHash(it.kind, it.place, path(it)) & (size - 1);
        while (slots[slot] != 0) slot = (slot + 1) & (size - 1);
        slots[slot] = static_cast<uint32_t>(i + 1);
    }
}

long UninstallRecord::find(RecordKind kind, char place, const char* wanted) const {
    if (slots.empty()) return -1;
    const size_t mask = slots.size() - 1;
    // Probing stops at the first empty slot. Each candidate is confirmed by kind, place and a
    // case-blind path comparison.
    for (size_t slot = pathHash(kind, place, wanted) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        const RecordItem& it = items[slots[slot] - 1];
        if (it.kind == kind && it.place == place && samePath(path(it), wanted)) return static_cast<long>(slots[slot] - 1);
    }
    return -1;
}

void UninstallRecord::add(RecordKind kind, char place, const char* itemPath, uint64_t size, uint32_t crc) {
    const long found = find(kind, place, itemPath);
    // A path already recorded, in any letter case, keeps its place and first spelling; only its
    // size and CRC change.
    if (found >= 0) {
        items[static_cast<size_t>(found)].size = size;
        items[static_cast<size_t>(found)].crc = crc;
        return;
    }
    // The item stores the offset of its path in pool rather than a pointer.
    RecordItem it{kind, place, size, crc, static_cast<uint32_t>(pool.size())};
    // One separator, '\', whatever the system gave.
    for (const char* p = itemPath; *p != 0; p++) pool.push(*p == '/' ? '\\' : *p);
    pool.push(0);
    items.push(it);
    // When the push takes the load past one half, rehash grows the table. Otherwise the new item
    // is probed into place with its index + 1.
    if (items.size() * 2 > slots.size()) {
        rehash();
    } else {
        const size_t mask = slots.size() - 1;
        size_t slot = pathHash(kind, place, path(it)) & mask;
        while (slots[slot] != 0) slot = (slot + 1) & mask;
        slots[slot] = static_cast<uint32_t>(items.size());
    }
}

void UninstallRecord::addFile(const char* itemPath, uint64_t size, uint32_t crc) {
    add(RecordKind::File, 0, itemPath, size, crc);
}
void UninstallRecord::addFolder(const char* itemPath) { add(RecordKind::Folder, 0, itemPath, 0, 0); }
void UninstallRecord::addLink(char place, const char* itemPath) { add(RecordKind::Link, place, itemPath, 0, 0); }

// Items of the older record that are missing here are added with the older size and CRC. Items
// present in both keep this record's values, and the older saved value is used only when none is
// set.
void UninstallRecord::mergeOlder(const UninstallRecord& older) {
    for (size_t i = 0; i < older.count(); i++) {
        const RecordItem& it = older.item(i);
        if (find(it.kind, it.place, older.path(it)) < 0) add(it.kind, it.place, older.path(it), it.size, it.crc);
    }
    if (savedValue[0] == 0) std::strcpy(savedValue, older.savedValue);
}

// Writes header lines, then items in the order they were first added, then an end line with the
// count of lines written so far.
void UninstallRecord::write(GrowArray<char>& text) const {
    text.clear();
    appendText(text, kFirstLine);
    text.push('\n');
    int lines = 1;
    const struct {
        const char* tag;
        const char* value;
    } header[] = {{"id", app.id},   {"name", app.name}, {"version", app.version}, {"publisher", app.publisher},
                  {"url", app.url}, {"icon", app.icon}, {"root", root},           {"scope", machine ? "machine" : "user"},
                  {"saved", savedValue}};
    for (const auto& field : header) {
        // Empty optional texts are left out; id, root and scope are never empty here.
        if (field.value[0] == 0) continue;
        appendLine(text, field.tag, field.value);
        lines++;
    }
    char number[48];
    for (size_t i = 0; i < items.size(); i++) {
        const RecordItem& it = items[i];
        switch (it.kind) {
        case RecordKind::Folder: appendText(text, "folder\t"); break;
        case RecordKind::File:
            // The size is written in decimal and the CRC as eight lowercase hex digits, matching
            // readNumber and readHex32.
            std::snprintf(number, sizeof number, "file\t%llu\t%08x\t", static_cast<unsigned long long>(it.size),
                          static_cast<unsigned>(it.crc));
            appendText(text, number);
            break;
        case RecordKind::Link:
            std::snprintf(number, sizeof number, "link\t%c\t", it.place);
            appendText(text, number);
            break;
        }
        appendField(text, path(it));
        text.push('\n');
        lines++;
    }
    std::snprintf(number, sizeof number, "end\t%d\n", lines);
    appendText(text, number);
}

bool parseRecord(const char* text, size_t size, UninstallRecord& record, RecordProblem& problem) {
    problem = RecordProblem{};
    char line[kMaxLine + 1];
    bool ended = false;
    int number = 0;
    for (size_t at = 0; at < size;) {
        number++;
        // Anything after the end line fails, a blank line included.
        if (ended) {
            problem = {number, "lines follow the end of the record"};
            return false;
        }
        // Lines end at LF with an optional CR before it; every line, the last included, must end
        // in LF.
        const char* end = static_cast<const char*>(std::memchr(text + at, '\n', size - at));
        if (end == nullptr) {
            problem = {number, "the last line is cut"};
            return false;
        }
        size_t length = static_cast<size_t>(end - (text + at));
        const size_t next = at + length + 1;
        if (length > 0 && text[at + length - 1] == '\r') length--;
        // A line over kMaxLine bytes or holding a NUL is refused before it is copied into the
        // fixed buffer.
        if (length > kMaxLine || std::memchr(text + at, 0, length) != nullptr) {
            problem = {number, "a line is too long or holds a NUL byte"};
            return false;
        }
        std::memcpy(line, text + at, length);
        line[length] = 0;
        at = next;
        // The first line must match exactly and adds nothing to the record.
        if (number == 1) {
            if (std::strcmp(line, kFirstLine) != 0) {
                problem = {1, "no uninstall record of this version"};
                return false;
            }
            continue;
        }
        if (const char* why = readLine(line, record, number, ended)) {
            problem = {number, why};
            return false;
        }
    }
    if (!ended) problem = {number, "the record has no end line (it was cut)"};
    else if (!hasIdentity(record.app) || record.root[0] == 0) problem = {0, "the record names no id or destination"};
    else return true;
    return false;
}

// Accepts a relative path of 1 to 1023 bytes whose names are all plain. A leading separator is
// refused, which keeps the path below the root.
bool isSafeRecordPath(const char* path) {
    const size_t length = std::strlen(path);
    if (length == 0 || length >= 1024 || path[0] == '\\' || path[0] == '/') return false;
    return namesAreSafe(path);
}

// Accepts an absolute root in one of three forms: /names, a drive letter with a colon and
// backslash, or a \\server\share path. A third character of \, ? or . is refused.
bool isSafeRecordRoot(const char* path) {
    const size_t length = std::strlen(path);
    if (length < 1 || length >= 1024) return false;
    const char* names;
    if (path[0] == '/') {
        names = path + 1;
    } else if (((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' && path[2] == '\\') {
        names = path + 3;
    } else if (path[0] == '\\' && path[1] == '\\' && path[2] != '\\' && path[2] != '?' && path[2] != '.') {
        names = path + 2;  // \\server\share\...
    } else {
        return false;
    }
    if (*names == 0) return false;  // never a whole drive or file system
    // A separator at the end is allowed; names between must be plain.
    char copy[1024];
    std::strcpy(copy, names);
    const size_t namesLength = std::strlen(copy);
    // Only one trailing separator is removed; a second one leaves an empty name, and the check
    // fails.
    if (copy[namesLength - 1] == '\\' || copy[namesLength - 1] == '/') copy[namesLength - 1] = 0;
    return copy[0] != 0 && namesAreSafe(copy);
}
