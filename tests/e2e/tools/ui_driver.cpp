// A small Win32 program that drives the installer's dialogs from shell
// scripts under Wine. Each run does one verb on one top-level window and ends
// with an exit code the script can test:
//   0  done (and what was asked for is printed on stdout)
//   1  the window or control did not appear, or the condition did not hold,
//      before the timeout
//   2  usage error
//   3  the control exists but the action is not possible (disabled button,
//      message not answered)
//
// Windows are named by their exact caption, or by "class:NAME" for a window
// class. Only visible top-level windows count, so a dialog that runs hidden
// (silent mode) is "not there". Control ids are decimal.
//
// Texts are read with WM_GETTEXT through SendMessageTimeout: the installer
// pumps one message at a time while it extracts, so a read may wait a little,
// but never forever. Buttons are pressed by posting WM_COMMAND to their
// dialog, after checking that the button is enabled as a user would see it:
// a posted press never blocks on a handler that runs a whole extraction.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum Outcome { Done = 0, TimedOut = 1, Usage = 2, NotPossible = 3 };

DWORD timeoutMs = 10000;
DWORD pollMs = 50;
const UINT sendTimeoutMs = 5000;

struct WindowQuery {
    std::string caption;
    std::string className;  // set when the name was "class:NAME"
    HWND found = nullptr;
};

WindowQuery parseWindowName(const char* name) {
    WindowQuery query;
    if (std::strncmp(name, "class:", 6) == 0) query.className = name + 6;
    else query.caption = name;
    return query;
}

std::string windowText(HWND window) {
    char buffer[65536];
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, sendTimeoutMs, &length))
        return std::string();
    buffer[length < sizeof buffer ? length : sizeof buffer - 1] = 0;
    return buffer;
}

std::string windowClass(HWND window) {
    char name[256];
    int length = GetClassNameA(window, name, sizeof name);
    return std::string(name, length > 0 ? length : 0);
}

// A top-level caption is kept by the window system itself, so it can be read
// without waiting on the window's thread.
std::string caption(HWND window) {
    char buffer[1024];
    int length = GetWindowTextA(window, buffer, sizeof buffer);
    return std::string(buffer, length > 0 ? length : 0);
}

BOOL CALLBACK matchTopLevel(HWND window, LPARAM parameter) {
    WindowQuery& query = *reinterpret_cast<WindowQuery*>(parameter);
    if (!IsWindowVisible(window)) return TRUE;
    bool match = query.className.empty() ? caption(window) == query.caption
                                         : lstrcmpiA(windowClass(window).c_str(), query.className.c_str()) == 0;
    if (!match) return TRUE;
    query.found = window;
    return FALSE;
}

HWND findWindowNow(const char* name) {
    WindowQuery query = parseWindowName(name);
    EnumWindows(matchTopLevel, reinterpret_cast<LPARAM>(&query));
    return query.found;
}

// Polls until `ready` says yes or the timeout passes.
template <typename Ready>
bool waitFor(Ready ready) {
    DWORD start = GetTickCount();
    for (;;) {
        if (ready()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        Sleep(pollMs);
    }
}

HWND waitWindow(const char* name) {
    HWND window = nullptr;
    waitFor([&] { return (window = findWindowNow(name)) != nullptr; });
    if (window == nullptr) std::fprintf(stderr, "ui_driver: no visible window \"%s\"\n", name);
    return window;
}

HWND waitControl(HWND dialog, int id) {
    HWND control = nullptr;
    waitFor([&] { return (control = GetDlgItem(dialog, id)) != nullptr; });
    if (control == nullptr) std::fprintf(stderr, "ui_driver: no control %d\n", id);
    return control;
}

// The text a user would edit: for a combo box with an edit field, the field.
HWND editPart(HWND control) {
    if (lstrcmpiA(windowClass(control).c_str(), "ComboBox") != 0) return control;
    HWND edit = FindWindowExA(control, nullptr, "Edit", nullptr);
    return edit != nullptr ? edit : control;
}

void printControl(HWND control) {
    RECT rect;
    GetWindowRect(control, &rect);
    std::string text = windowText(control);
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    std::printf("%d\t%s\t%s\t%s\t%ld,%ld,%ld,%ld\t%s\n", GetDlgCtrlID(control), windowClass(control).c_str(),
                IsWindowEnabled(control) ? "enabled" : "disabled", IsWindowVisible(control) ? "visible" : "hidden",
                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, text.c_str());
}

BOOL CALLBACK printChild(HWND control, LPARAM dialog) {
    if (GetParent(control) == reinterpret_cast<HWND>(dialog)) printControl(control);
    return TRUE;
}

// Presses a button of a dialog the way a click would reach its handler.
int press(HWND dialog, int id) {
    HWND button = waitControl(dialog, id);
    if (button == nullptr) return TimedOut;
    if (!IsWindowEnabled(button)) {
        std::fprintf(stderr, "ui_driver: control %d is disabled\n", id);
        return NotPossible;
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    return Done;
}

int usage() {
    std::fputs(
        "usage: ui_driver [-t MS] VERB WINDOW [ARGS]\n"
        "  wait WINDOW                   wait until the window is visible; print its caption\n"
        "  wait-gone WINDOW              wait until no such window is visible\n"
        "  when WINDOW                   print the time (ms since 1970) the window became visible\n"
        "  list WINDOW                   one line per control: id class state visibility rect text\n"
        "  rect WINDOW                   the window's screen rectangle: x y width height\n"
        "  get WINDOW ID                 print the control's text\n"
        "  set WINDOW ID TEXT            set the control's text (a combo box's edit field)\n"
        "  items WINDOW ID               print the entries of a combo box's list\n"
        "  enabled WINDOW ID             print 1 or 0\n"
        "  wait-text WINDOW ID TEXT      wait until the control's text contains TEXT\n"
        "  press-after-text WINDOW ID TEXT BUTTON [MS]\n"
        "                                once the control shows TEXT, wait MS (default 0) and press\n"
        "                                BUTTON, all in this run (no program start in between)\n"
        "  wait-enabled WINDOW ID        wait until the control is enabled\n"
        "  click WINDOW ID               press an enabled button\n"
        "  answer WINDOW ID              print a message box's text, then press its button ID\n"
        "WINDOW is an exact caption or class:NAME; the timeout (default 10000 ms) applies\n"
        "to every wait.\n",
        stderr);
    return Usage;
}

int controlId(const char* text) {
    char* end = nullptr;
    long id = std::strtol(text, &end, 10);
    return (end != text && *end == 0) ? static_cast<int>(id) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    if (arg + 1 < argc && std::strcmp(argv[arg], "-t") == 0) {
        timeoutMs = static_cast<DWORD>(std::strtoul(argv[arg + 1], nullptr, 10));
        arg += 2;
    }
    if (argc - arg < 2) return usage();
    const std::string verb = argv[arg];
    const char* windowName = argv[arg + 1];
    const int rest = argc - arg - 2;
    char** args = argv + arg + 2;

    if (verb == "wait-gone") {
        if (waitFor([&] { return findWindowNow(windowName) == nullptr; })) return Done;
        std::fprintf(stderr, "ui_driver: window \"%s\" still visible\n", windowName);
        return TimedOut;
    }

    if (verb == "when") {
        // For the start-up benchmark: the wall-clock time, in milliseconds
        // since 1970, at which the window was first seen visible.
        pollMs = 2;
        HWND seen = waitWindow(windowName);
        if (seen == nullptr) return TimedOut;
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER ticks;
        ticks.LowPart = now.dwLowDateTime;
        ticks.HighPart = now.dwHighDateTime;
        const unsigned long long unixEpochIn100ns = 116444736000000000ULL;
        std::printf("%llu\n", (ticks.QuadPart - unixEpochIn100ns) / 10000);
        return Done;
    }

    HWND window = waitWindow(windowName);
    if (window == nullptr) return TimedOut;

    if (verb == "wait") {
        std::printf("%s\n", caption(window).c_str());
        return Done;
    }
    if (verb == "list") {
        EnumChildWindows(window, printChild, reinterpret_cast<LPARAM>(window));
        return Done;
    }
    if (verb == "rect") {
        RECT rect;
        GetWindowRect(window, &rect);
        std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return Done;
    }

    if (rest < 1) return usage();
    const int id = controlId(args[0]);
    if (id < 0) return usage();

    if (verb == "click") return press(window, id);
    if (verb == "answer") {
        // A message box keeps its text in a static control with id 0xFFFF.
        HWND text = GetDlgItem(window, 0xFFFF);
        if (text != nullptr) std::printf("%s\n", windowText(text).c_str());
        return press(window, id);
    }

    HWND control = waitControl(window, id);
    if (control == nullptr) return TimedOut;

    if (verb == "get") {
        std::printf("%s\n", windowText(editPart(control)).c_str());
        return Done;
    }
    if (verb == "set" && rest == 2) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(editPart(control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[1]),
                                 SMTO_ABORTIFHUNG, sendTimeoutMs, &ignored))
            return NotPossible;
        return Done;
    }
    if (verb == "items") {
        // Asked in UTF-16: Wine passes a list entry between processes in
        // that form whichever variant the caller used.
        DWORD_PTR count = 0;
        SendMessageTimeoutW(control, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, sendTimeoutMs, &count);
        for (DWORD_PTR i = 0; i < count && count != static_cast<DWORD_PTR>(CB_ERR); ++i) {
            wchar_t item[4096] = {};
            DWORD_PTR length = 0;
            SendMessageTimeoutW(control, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, sendTimeoutMs, &length);
            if (length >= sizeof item / sizeof item[0]) continue;
            SendMessageTimeoutW(control, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item), SMTO_ABORTIFHUNG,
                                sendTimeoutMs, &length);
            char narrow[8192] = {};
            WideCharToMultiByte(CP_ACP, 0, item, -1, narrow, sizeof narrow, nullptr, nullptr);
            std::printf("%s\n", narrow);
        }
        return Done;
    }
    if (verb == "enabled") {
        std::printf("%d\n", IsWindowEnabled(control) ? 1 : 0);
        return Done;
    }
    if (verb == "wait-enabled") {
        if (waitFor([&] { return IsWindowEnabled(control) != FALSE; })) return Done;
        std::fprintf(stderr, "ui_driver: control %d stays disabled\n", id);
        return TimedOut;
    }
    if (verb == "press-after-text" && (rest == 3 || rest == 4)) {
        // Cancel in the middle of a running extraction: starting a second
        // program under Wine takes longer than extracting a few hundred MB.
        const char* wanted = args[1];
        const int button = controlId(args[2]);
        if (button < 0) return usage();
        if (!waitFor([&] { return windowText(editPart(control)).find(wanted) != std::string::npos; })) {
            std::fprintf(stderr, "ui_driver: control %d never showed \"%s\"\n", id, wanted);
            return TimedOut;
        }
        if (rest == 4) Sleep(static_cast<DWORD>(std::strtoul(args[3], nullptr, 10)));
        return press(window, button);
    }
    if (verb == "wait-text" && rest == 2) {
        const char* wanted = args[1];
        if (waitFor([&] { return windowText(editPart(control)).find(wanted) != std::string::npos; })) return Done;
        std::fprintf(stderr, "ui_driver: control %d never showed \"%s\"; it shows:\n%s\n", id, wanted,
                     windowText(editPart(control)).c_str());
        return TimedOut;
    }
    return usage();
}
