// Placeholder view: the text goes into the placeholder as it stands.
#include "ui/html_view.h"

void showHtml(HtmlView&, HWND placeholder, HINSTANCE, const char* text) {
    SetWindowTextA(placeholder, text);
    ShowWindow(placeholder, SW_SHOW);
}

void destroyView(HtmlView& view) {
    if (view.window != nullptr) DestroyWindow(view.window);
    view.window = nullptr;
}

void releaseView(HtmlView&) {}

HtmlView*& startTextView() {
    static HtmlView* view = nullptr;
    return view;
}

HtmlView*& licenseTextView() {
    static HtmlView* view = nullptr;
    return view;
}
