#pragma once
// The descriptive text of the start dialog and the license text are shown in
// an HtmlView laid over a placeholder control; without a usable browser
// control the text goes into the placeholder as plain text.
#include <windows.h>

struct HtmlSite;
struct IWebBrowser2;

struct HtmlView {
    HINSTANCE instance = nullptr;
    HWND window = nullptr;
    HtmlSite* site = nullptr;
    IWebBrowser2* browser = nullptr;
    const char* text = nullptr;
    bool oleInitialised = false;
    bool loaded = false;
};

// The text becomes visible either in the browser or in the placeholder.
void showHtml(HtmlView& view, HWND placeholder, HINSTANCE instance, const char* text);
// Destroys the view window, if there is one.
void destroyView(HtmlView& view);
// At process end: uninitialises OLE when this view initialised it.
void releaseView(HtmlView& view);
