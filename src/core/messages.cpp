/*
 * Maps message numbers to display text. catalogueText finds the English text in a fixed table, and
 * user services may replace it. loadText then checks that the text is a format printf may see,
 * translates it through the process-wide message table under the string-table kind, and keeps the
 * translation only when its conversions match the English ones. Each result goes into the next of
 * a ring of static buffers, so the function carries state from one call to the next.
 */
#include "core/messages.h"

#include <cstring>

#include "core/format_signature.h"
#include "core/message_table.h"
#include "core/user_services.h"

namespace {

struct CatalogueEntry {
    int number;
    const char* text;
};

// Searched one entry at a time by number; numbers without an entry, such as 122 or 516, give the
// empty string.
const CatalogueEntry kCatalogue[] = {
    {100, "Select destination folder"},
    {101, "Extracting %s"},
    {102, "Skipping %s"},
    {103, "Unexpected end of archive"},
    {104, "The file \"%s\" header is corrupt"},
    {105, "The archive comment header is corrupt"},
    {106, "The archive comment is corrupt"},
    {107, "Not enough memory"},
    {108, "Unknown method in %s"},
    {109, "Cannot open %s"},
    {110, "Cannot create %s"},
    {111, "Cannot create folder %s"},
    {112, "CRC failed in the encrypted file %s (wrong password ?)"},
    {113, "CRC failed in %s"},
    {114, "Packed data CRC failed in %s"},
    {115, "Wrong password for %s"},
    {116, "Write error in the file %s. Probably the disk is full"},
    {117, "Read error in the file %s"},
    {118, "File close error"},
    {119, "The required volume is absent"},
    {120, "The archive is either in unknown format or damaged"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {124, "The archive header is corrupt"},
    {125, "Close"},
    {126, "Error"},
    {127, "Errors encountered while performing the operation\nLook at the information window for more details"},
    {128, "bytes"},
    {129, "modified on"},
    {130, "folder is not accessible"},
    {131, "Some files could not be created.\nPlease close all applications, reboot Windows and restart this installation"},
    {132, "Some installation files are corrupt.\nPlease download a fresh copy and retry the installation"},
    {133, "All files"},
    {150, "<ul><li>Press <b>Install</b> button to start extraction.</li><br><br>"},
    {151, "<li>Use <b>Browse</b> button to select the destination"},
    {152, "folder from the folders tree. It can be also entered"},
    {153, "manually.</lI><br><br>"},
    {154, "<lI>If the destination folder does not exist, it will be"},
    {155, "created automatically before extraction.</lI></ul>"},
    {156, "Uninstall %s"},
    {157, "Remove %s and all the files it installed?"},
    {158, "Removing %s"},
    {159, "%s will be removed at the next restart"},
    {160, "Cannot remove %s"},
    {161, "No uninstall record in %s"},
    {162, "The uninstall record is damaged (%s): nothing was removed"},
    {163, "The uninstall record belongs to %s: nothing was removed"},
    {164, "Skipped %s: a link stands in its path"},
    {165, "%s is in use.\nClose the program that holds it and press Retry"},
    {166, "Version %s of %s is installed, which is newer than this one (%s).\nInstall over it?"},
    {167, "%s was removed"},
    {1140, "Security data and streams are not restored on this system"},
};

// Eight buffers let up to eight results be used together, for instance as arguments of one
// writeLine, before the first is overwritten.
constexpr int kRotatingBuffers = 8;
// Room for the longest text translate hands out, plus its NUL.
constexpr size_t kTextCapacity = kMaxTranslation + 1;

}  // namespace

const char* catalogueText(int number) {
    for (const auto& entry : kCatalogue)
        if (entry.number == number) return entry.text;
    return "";
}

// Callers hand the result to printf with the arguments of the English text,
// so a translation must consume the same arguments in the same order, or it
// could read past them (or, with %n, write through one). A translation that
// differs falls back to the English text; an English text no printf should
// see gives the empty text, which no caller turns into a line.
const char* loadText(int number) {
    static char buffers[kRotatingBuffers][kTextCapacity];
    static int next = 0;
    // The index moves before use: the first call fills buffer 1, and the ninth call reuses it.
    next = (next + 1) % kRotatingBuffers;
    char* out = buffers[next];
    // Cleared first, so the early return below hands back the empty text.
    out[0] = 0;
    const char* english = userServices().ownText(number, catalogueText(number));
    if (!formatSignature(english).valid) return out;
    // String-table texts carry no context, so the key comes from kind 's' and the English text
    // alone.
    translate(messageTable(), out, kTextCapacity, english, nullptr, kStringTableText);
    // An empty MessageTable has no block, so this second call only copies the English text into
    // out, cut to 255 characters.
    if (!sameConversions(english, out)) translate(MessageTable{}, out, kTextCapacity, english, nullptr, kStringTableText);
    return out;
}
