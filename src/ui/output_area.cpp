// The text area's log: lines appended at the end, error lines bold and dark
// red, every following line back to the normal format.
#include <windows.h>
#include <richedit.h>

#include "ui/start_dialog.h"

static_assert(sizeof(CHARFORMATA) == 60, "the rich edit control expects the 60-byte format");

namespace {

// An offset beyond any real text length, so the selection collapses onto the end of the text.
constexpr LPARAM kEndOfText = 100000000;
constexpr COLORREF kErrorColour = RGB(160, 0, 0);

void setSelectionFormat(HWND area, CHARFORMATA& format) {
    SendMessageA(area, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
}

void moveToEnd(HWND area) { SendMessageA(area, EM_SETSEL, kEndOfText, kEndOfText); }

}  // namespace

void writeOutputLine(HWND area, bool highlight, const char* text) {
    moveToEnd(area);
    CHARFORMATA format = {};
    format.cbSize = sizeof format;
    // Starts from the default format; dwMask then limits the change to bold, plus colour for an
    // error line.
    SendMessageA(area, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    format.dwMask = CFM_BOLD;
    if (highlight) {
        // Turns off automatic colour so that crTextColor takes effect.
        format.dwEffects = (format.dwEffects | CFE_BOLD) & ~CFE_AUTOCOLOR;
        format.crTextColor = kErrorColour;
        format.dwMask |= CFM_COLOR;
    }
    setSelectionFormat(area, format);
    SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
    // The inserted text is now behind an empty selection at the end, so the next format applies
    // only to what is typed from here.
    moveToEnd(area);
    if (highlight) {
        // Back to automatic colour and not bold before the line break, so the next line starts in
        // the normal format.
        format.dwEffects = (format.dwEffects | CFE_AUTOCOLOR) & ~CFE_BOLD;
        setSelectionFormat(area, format);
    }
    SendMessageA(area, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\r\n"));
}
