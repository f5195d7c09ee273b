// The message layer and the HTML view's fallback on real windows (Windows
// only, needs a display: run by tests/e2e/messages_ui.sh under Wine and Xvfb).
// A dialog laid out like the start dialog is built in memory; its procedure
// calls the message layer first, as every dialog of the module does.
//
//   test_ui                 run the tests
//   test_ui --show MODE DIR show the dialog translated, scaled or rtl, write
//                           DIR/ready, and wait for DIR/done (screenshots)
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/message_table.h"
#include "pack/message_texts.h"
#include "ui/html_view.h"
#include "ui/message_layer.h"

namespace {

// Passed to dialogHook as the context and used in every keyOf call, so the keys the tests build
// match the ones the hook looks up; changing one without the other leaves every dialog
// untranslated.
const char kDialogName[] = "STARTDLG";

// A dialog template in memory: header, then items, each DWORD-aligned.
class TemplateBuilder {
public:
    // Writes the DLGTEMPLATE header, then the menu, class and caption words, then the point size
    // and face name that DS_SETFONT requires after the caption. The resize value-initializes the
    // new words, so cdit, x, y and the extended style start at zero.
    TemplateBuilder(const char* caption, short width, short height) {
        // DLGTEMPLATE is 18 bytes, so the header takes 9 words.
        words.resize(sizeof(DLGTEMPLATE) / 2);
        auto* header = reinterpret_cast<DLGTEMPLATE*>(words.data());
        header->style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        header->cx = width;
        header->cy = height;
        words.push_back(0);  // no menu
        words.push_back(0);  // default class
        text(caption);
        words.push_back(8);
        text("MS Sans Serif");
    }

    // Appends one control: the fixed DLGITEMTEMPLATE part, then 0xFFFF with a predefined class
    // ordinal, the caption and an empty creation-data count. Each control bumps the header's cdit,
    // so the system creates exactly the controls added.
    void item(WORD classOrdinal, const char* caption, WORD id, DWORD style, short x, short y, short cx, short cy) {
        // Every item must start on a 4-byte boundary; with 2-byte words, an odd word count means
        // the end sits 2 bytes past a boundary, and one zero word aligns it.
        if (words.size() % 2) words.push_back(0);
        const size_t at = words.size();
        words.resize(at + sizeof(DLGITEMTEMPLATE) / 2);
        auto* entry = reinterpret_cast<DLGITEMTEMPLATE*>(words.data() + at);
        entry->style = WS_CHILD | WS_VISIBLE | style;
        entry->x = x;
        entry->y = y;
        entry->cx = cx;
        entry->cy = cy;
        entry->id = id;
        // In the template format, 0xFFFF says the next word is the ordinal of a predefined class
        // rather than a class name.
        words.push_back(0xFFFF);
        words.push_back(classOrdinal);
        text(caption);
        words.push_back(0);  // no creation data
        // The header is cast again from data() because the push_backs above may have reallocated
        // the vector; entry is stale past this point.
        ++reinterpret_cast<DLGTEMPLATE*>(words.data())->cdit;
    }

    // The pointer stays valid only until the next item call, which may reallocate.
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words.data()); }

private:
    // Template strings are zero-terminated UTF-16; each byte is widened to one unit. The unsigned
    // char cast keeps bytes above 0x7F from sign-extending into 0xFFxx.
    void text(const char* s) {
        for (; *s != 0; ++s) words.push_back(static_cast<unsigned char>(*s));
        words.push_back(0);
    }
    std::vector<WORD> words;
};

// Ordinals of the predefined Button, Edit and Static classes in the dialog template format.
constexpr WORD kButton = 0x80, kEdit = 0x81, kStatic = 0x82;

// The hook runs for every message before anything else, so it sees WM_INITDIALOG with all children
// already created. Returning TRUE there lets the system set the default focus; every other message
// is reported unhandled.
INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM, LPARAM) {
    dialogHook(dialog, message, kDialogName);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

// The start dialog's texts and layout (dialog units).
HWND createStartDialog() {
    TemplateBuilder t("Zorvex self-extracting archive", 347, 224);
    // Labels use id 0xFFFF, so the tests find them by text with labelWithText instead of
    // GetDlgItem.
    t.item(kStatic, "&Destination folder", 0xFFFF, 0, 75, 147, 84, 8);
    t.item(kButton, "Bro&wse...", 102, BS_PUSHBUTTON, 278, 156, 60, 14);
    // Id 103, a read-only multiline edit, is the placeholder the HtmlView test hands to showHtml.
    t.item(kEdit, "", 103, ES_MULTILINE | ES_READONLY | WS_BORDER | WS_VSCROLL, 75, 9, 264, 131);
    t.item(kStatic, "Installation progress", 0xFFFF, 0, 75, 175, 84, 8);
    // Ids 1 and 2 are IDOK and IDCANCEL, which the tests read back with GetDlgItem.
    t.item(kButton, "Install", 1, BS_DEFPUSHBUTTON, 211, 207, 60, 14);
    t.item(kButton, "Cancel", 2, BS_PUSHBUTTON, 278, 207, 60, 14);
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.get(), nullptr, dialogProc, 0);
}

// messageKey fills the 9-byte buffer; the string is built up to its first zero byte.
std::string keyOf(char kind, const char* context, const char* text) {
    char key[9];
    messageKey(kind, context, text, key);
    return key;
}

// Loads a block built by the tooling from the given entries, placed in a
// file after some module bytes, the way the module finds its own.
void loadBlock(const std::string& entries) {
    // Releasing first keeps one test's entries from leaking into the next. The ASSERT below
    // returns only from this helper, not from the calling test.
    releaseModuleMessages();
    MessageBlockResult built = buildMessageBlock(entries);
    ASSERT_EQ(built.error, "");
    char folder[MAX_PATH];
    // GetTempPathA ends its result with a backslash, so the file name is appended directly.
    GetTempPathA(sizeof folder, folder);
    const std::string path = std::string(folder) + "messages_ui_test.bin";
    {
        // Scoped so the stream is flushed and closed before loadModuleMessages opens the file.
        std::ofstream out(path, std::ios::binary);
        // Bytes come both before and after the block, so the loader must find it inside the file
        // rather than at either end.
        out << std::string(4096, 'M') << built.block << "Ul" << "k!\x1a\x07" << std::string(64, 'A');
    }
    loadModuleMessages(path.c_str());
    // The file is deleted right after loading, so everything the layer needs has been read by
    // then.
    DeleteFileA(path.c_str());
}

// Cancel gets no entry, so TranslatesCaptionAndControls can check that untranslated texts keep
// their English.
std::string translatedEntries() {
    return keyOf(kDialogText, kDialogName, "Zorvex self-extracting archive") + "=\"Selbstentpackendes Archiv\"\n" +
           keyOf(kDialogText, kDialogName, "Install") + "=\"Installieren\"\n" +
           keyOf(kDialogText, kDialogName, "&Destination folder") + "=\"&Zielordner\"\n";
}

std::string entriesFor(const std::string& mode) {
    // The entry is keyed by empty text under the dialog context. With "150*100",
    // ScaleEntryWidensDialogAndControls expects width times 1.5 and height unchanged.
    if (mode == "scaled") return keyOf(kDialogText, kDialogName, "") + "=\"150*100\"\n";
    // The entry keyed "LTR"/"LTR" with value "RTL" turns on WS_EX_LAYOUTRTL. The translations are
    // kept so the mirrored dialog can be checked for text too.
    if (mode == "rtl") return translatedEntries() + keyOf(kDialogText, "LTR", "LTR") + "=\"RTL\"\n";
    // "translated" and any unknown --show mode get the translations alone.
    return translatedEntries();
}

std::string windowText(HWND window) {
    char text[1024];
    GetWindowTextA(window, text, sizeof text);
    return text;
}

// Walks the dialog's direct children in z-order and returns the first whose text matches exactly,
// or null.
HWND labelWithText(HWND dialog, const char* text) {
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT))
        if (windowText(child) == text) return child;
    return nullptr;
}

}  // namespace

TEST(MessageLayer, TranslatesCaptionAndControls) {
    loadBlock(entriesFor("translated"));
    HWND dialog = createStartDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowText(dialog), "Selbstentpackendes Archiv");
    EXPECT_EQ(windowText(GetDlgItem(dialog, 1)), "Installieren");
    EXPECT_EQ(windowText(GetDlgItem(dialog, 2)), "Cancel");
    EXPECT_NE(labelWithText(dialog, "&Zielordner"), nullptr);
    // No direction entry is loaded, so the dialog must not be mirrored.
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    DestroyWindow(dialog);
}

TEST(MessageLayer, ScaleEntryWidensDialogAndControls) {
    releaseModuleMessages();
    // Built after releasing and before loading, so this dialog keeps the template's own size to
    // compare against.
    HWND plain = createStartDialog();
    loadBlock(entriesFor("scaled"));
    HWND scaled = createStartDialog();
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(scaled, nullptr);
    RECT a, b;
    GetClientRect(plain, &a);
    GetClientRect(scaled, &b);
    // With 1.5 times the width, a 520-pixel client should come out at about 780; the 2-pixel slack
    // allows for rounding in the conversion.
    EXPECT_NEAR(b.right, a.right * 3 / 2, 2);
    EXPECT_NEAR(b.bottom, a.bottom, 2);
    // Only width and height differences are compared, so the two dialogs' screen positions don't
    // matter.
    GetWindowRect(GetDlgItem(plain, 1), &a);
    GetWindowRect(GetDlgItem(scaled, 1), &b);
    EXPECT_NEAR(b.right - b.left, (a.right - a.left) * 3 / 2, 2);
    EXPECT_NEAR(b.bottom - b.top, a.bottom - a.top, 2);
    DestroyWindow(plain);
    DestroyWindow(scaled);
}

TEST(MessageLayer, DirectionEntryMirrorsDialogs) {
    loadBlock(entriesFor("rtl"));
    HWND dialog = createStartDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    EXPECT_EQ(windowText(GetDlgItem(dialog, 1)), "Installieren");
    DestroyWindow(dialog);
}

TEST(MessageLayer, WithoutBlockEverythingStaysEnglish) {
    releaseModuleMessages();
    // A path that does not exist must leave the layer without a block and must not fail the
    // dialog.
    loadModuleMessages("C:\\no\\such\\module.exe");
    HWND dialog = createStartDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(windowText(dialog), "Zorvex self-extracting archive");
    EXPECT_EQ(windowText(GetDlgItem(dialog, 1)), "Install");
    EXPECT_EQ(GetWindowLongPtrA(dialog, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
    DestroyWindow(dialog);
}

// Without a usable browser control the text lands in the placeholder as
// plain text; a second text replaces the first.
TEST(HtmlView, FallbackShowsReadablePlainText) {
    // Released so the dialog keeps its English texts whatever an earlier test loaded.
    releaseModuleMessages();
    HWND dialog = createStartDialog();
    ASSERT_NE(dialog, nullptr);
    HWND placeholder = GetDlgItem(dialog, 103);
    HtmlView view;
    // The trailing "</b>" makes the text count as markup. The style is dropped, &nbsp; and runs of
    // blanks fold to one blank, </p> ends a paragraph with an empty line, and <br> breaks the
    // line. CR LF inside markup becomes a blank, and "&amp" without a semicolon stays literal.
    showHtml(view, placeholder, GetModuleHandleA(nullptr),
             "<style>p{color:red}</style><p>License &nbsp; terms</p>Line one<br>Line\r\ntwo &amp more</b>");
    if (view.loaded) {
        EXPECT_NE(view.window, nullptr);
        // GTEST_SKIP returns from the test, so the fallback checks below run only without a
        // browser control.
        GTEST_SKIP() << "a browser control is present; the fallback is not taken";
    }
    EXPECT_EQ(view.window, nullptr);
    EXPECT_NE(GetWindowLongPtrA(placeholder, GWL_STYLE) & WS_VISIBLE, 0);
    EXPECT_EQ(windowText(placeholder), "License terms\r\n\r\nLine one\r\nLine two &amp more");
    // No markup here, so line breaks are kept, the double CR LF collapses to one, and the blanks
    // fold. The placeholder text is replaced, not appended to.
    showHtml(view, placeholder, GetModuleHandleA(nullptr), "Plain words\r\n\r\nsecond   paragraph");
    EXPECT_EQ(windowText(placeholder), "Plain words\r\nsecond paragraph");
    // destroyView is called before releaseView.
    destroyView(view);
    releaseView(view);
    DestroyWindow(dialog);
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--show") == 0) {
        const std::string mode = argv[2], folder = argv[3];
        // The ASSERT in loadBlock runs outside any test here; on a bad block it only returns
        // early, and the dialog is shown without translations.
        loadBlock(entriesFor(mode));
        HWND dialog = createStartDialog();
        if (dialog == nullptr) return 1;
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        // Written after UpdateWindow, so the dialog has been painted when "ready" appears. The
        // file carries the caption, letting the script see which texts were loaded.
        std::ofstream(folder + "\\ready") << windowText(dialog);
        const DWORD start = GetTickCount();
        // Waits until "done" exists or 60000 ms pass. The unsigned DWORD difference stays right
        // across a GetTickCount wraparound.
        while (GetFileAttributesA((folder + "\\done").c_str()) == INVALID_FILE_ATTRIBUTES &&
               GetTickCount() - start < 60000) {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(20);
        }
        DestroyWindow(dialog);
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
