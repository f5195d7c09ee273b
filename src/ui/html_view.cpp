// The HTML text view: a child window laid over a placeholder control, with the
// system's browser control embedded in place and the text loaded into its
// document from a memory stream. Any failure on the way (no browser control,
// an old system, no document within the wait, a rejected stream) leaves
// `loaded` false, and the text goes into the placeholder as plain text.
//
// While waiting for the document the view pumps window messages, so a dialog
// handler may run meanwhile and even destroy the view window; every step after
// a pump checks that the browser is still there.
#include "ui/html_view.h"

#include <commctrl.h>
#include <exdisp.h>
#include <ocidl.h>
#include <ole2.h>

#include <cstdlib>
#include <cstring>

#include "platform/fs_ops.h"
#include "ui/html_site.h"
#include "uitext/html_text.h"

namespace {

const char kClassName[] = "UlkHtmlClassName";
constexpr UINT kClassStyle = CS_DBLCLKS | CS_OWNDC | CS_SAVEBITS;
constexpr DWORD kDocumentWaitMs = 10000;
// The first build number of the system that reads UTF-8 documents.
constexpr DWORD kFirstUtf8Build = 1998;
constexpr size_t kBomSize = 3;

HtmlView* viewOf(HWND window) { return reinterpret_cast<HtmlView*>(GetWindowLongPtrA(window, GWLP_USERDATA)); }

template <typename Interface>
Interface* query(IUnknown* object, REFIID iid) {
    void* out = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(iid, &out))) return nullptr;
    return static_cast<Interface*>(out);
}

void pumpOne() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

bool usesUtf8() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info)) return true;
    return !(info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS && (info.dwBuildNumber & 0xFFFF) < kFirstUtf8Build);
}

// Re-encodes the ANSI document in block as UTF-8 after a byte-order mark. On
// failure the charset name is spoilt, so that the browser does not read the
// ANSI text as UTF-8.
void encodeUtf8(char* block, size_t capacity, long charsetAt) {
    const int length = static_cast<int>(std::strlen(block));
    wchar_t* wide = static_cast<wchar_t*>(std::malloc(sizeof(wchar_t) * (length + 1)));
    const int wideLength = wide != nullptr ? MultiByteToWideChar(CP_ACP, 0, block, length, wide, length + 1) : 0;
    const int needed = wideLength > 0 ? WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr) : 0;
    int written = 0;
    if (needed > 0 && static_cast<size_t>(needed) + kBomSize < capacity)
        written = WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, block + kBomSize, needed, nullptr, nullptr);
    std::free(wide);
    if (written > 0) {
        std::memcpy(block, "\xEF\xBB\xBF", kBomSize);
        block[kBomSize + written] = 0;
    } else {
        block[charsetAt] = '_';
    }
}

// Waits for the browser's document and loads the stream into it.
bool loadStream(HtmlView& view, IStream* stream) {
    const DWORD start = GetTickCount();
    IDispatch* document = nullptr;
    for (;;) {
        if (view.browser == nullptr) return false;
        if (SUCCEEDED(view.browser->get_Document(&document)) && document != nullptr) break;
        if (GetTickCount() - start >= kDocumentWaitMs) return false;
        pumpOne();
        Sleep(1);
    }
    bool loaded = false;
    if (IPersistStreamInit* persist = query<IPersistStreamInit>(document, IID_IPersistStreamInit)) {
        loaded = SUCCEEDED(persist->InitNew()) && SUCCEEDED(persist->Load(stream));
        persist->Release();
    }
    document->Release();
    return loaded;
}

void loadDocument(HtmlView& view) {
    if (view.browser == nullptr || view.text == nullptr) return;
    VARIANT empty;
    VariantInit(&empty);
    BSTR blank = SysAllocString(L"about:blank");
    if (blank == nullptr) return;
    // A browser that refuses even the empty page will not produce a
    // document either: fall back now instead of waiting for one.
    const HRESULT navigated = view.browser->Navigate(blank, &empty, &empty, &empty, &empty);
    SysFreeString(blank);
    if (FAILED(navigated)) return;

    const size_t capacity = htmlBufferSize(std::strlen(view.text));
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, capacity);
    if (memory == nullptr) return;
    char* block = static_cast<char*>(GlobalLock(memory));
    const bool utf8 = usesUtf8();
    const long charsetAt = block != nullptr ? buildHtmlDocument(view.text, block, capacity, utf8) : -1;
    if (charsetAt >= 0 && utf8) encodeUtf8(block, capacity, charsetAt);
    const size_t size = block != nullptr ? std::strlen(block) : 0;
    if (block != nullptr) GlobalUnlock(memory);
    if (charsetAt < 0) {
        GlobalFree(memory);
        return;
    }
    // The stream reads the document's length, not the whole block.
    IStream* stream = nullptr;
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &stream))) {
        GlobalFree(memory);
        return;
    }
    ULARGE_INTEGER length;
    length.QuadPart = size;
    stream->SetSize(length);
    view.loaded = loadStream(view, stream);
    stream->Release();
}

void adviseEvents(HtmlSite* site, IUnknown* control) {
    IConnectionPointContainer* container = query<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
    if (container == nullptr) return;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point != nullptr) {
        point->Advise(static_cast<IDispatch*>(site), &site->eventCookie);
        point->Release();
    }
    container->Release();
}

void unadviseEvents(HtmlSite* site, IUnknown* control) {
    if (site->eventCookie == 0) return;
    IConnectionPointContainer* container = query<IConnectionPointContainer>(control, IID_IConnectionPointContainer);
    if (container == nullptr) return;
    IConnectionPoint* point = nullptr;
    if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, &point)) && point != nullptr) {
        point->Unadvise(site->eventCookie);
        point->Release();
    }
    site->eventCookie = 0;
    container->Release();
}

// The browser control shows documents through the system's HTML document
// engine ("htmlfile"). Without it the control is created but never yields a
// document, and the view would wait out its whole bound for nothing.
bool documentEngineAvailable() {
    CLSID id;
    if (FAILED(CLSIDFromProgID(L"htmlfile", &id))) return false;
    IClassFactory* factory = nullptr;
    if (FAILED(CoGetClassObject(id, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                reinterpret_cast<void**>(&factory))) ||
        factory == nullptr)
        return false;
    factory->Release();
    return true;
}

void embedBrowser(HtmlView& view, HWND window) {
    const int nt = ntMajorVersion();
    if (nt >= 1 && nt <= 4) return;
    if (!documentEngineAvailable()) return;
    view.window = window;
    HtmlSite* site = HtmlSite::create(window);
    if (site == nullptr) return;
    view.site = site;

    CLSID id;
    if (FAILED(CLSIDFromProgID(L"Shell.Explorer", &id))) return;
    void* control = nullptr;
    if (FAILED(CoCreateInstance(id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown, &control)) ||
        control == nullptr)
        return;
    site->control = static_cast<IUnknown*>(control);
    IOleObject* object = query<IOleObject>(site->control, IID_IOleObject);
    if (object != nullptr) object->SetClientSite(site);
    if (IPersistStreamInit* persist = query<IPersistStreamInit>(site->control, IID_IPersistStreamInit)) {
        persist->InitNew();
        persist->Release();
    }
    if (object != nullptr) {
        static const LONG kVerbs[] = {OLEIVERB_INPLACEACTIVATE, OLEIVERB_SHOW, OLEIVERB_UIACTIVATE};
        for (LONG verb : kVerbs)
            object->DoVerb(verb, nullptr, site, 0, window, &site->positionRect);
        object->Release();
    }
    view.browser = query<IWebBrowser2>(site->control, IID_IWebBrowser2);
    if (view.browser == nullptr) return;
    view.browser->put_Offline(VARIANT_TRUE);
    view.browser->put_Silent(VARIANT_TRUE);
    view.browser->put_RegisterAsDropTarget(VARIANT_FALSE);
    adviseEvents(site, site->control);
    loadDocument(view);
}

void closeControl(HtmlSite* site) {
    if (site->control == nullptr) return;
    unadviseEvents(site, site->control);
    if (IOleObject* object = query<IOleObject>(site->control, IID_IOleObject)) {
        object->Close(OLECLOSE_NOSAVE);
        object->SetClientSite(nullptr);
        object->Release();
    }
    if (IOleInPlaceObject* inPlace = query<IOleInPlaceObject>(site->control, IID_IOleInPlaceObject)) {
        inPlace->UIDeactivate();
        inPlace->InPlaceDeactivate();
        inPlace->Release();
    }
    site->control->Release();
    site->control = nullptr;
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        SetWindowLongPtrA(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
        break;
    case WM_CREATE:
        if (HtmlView* view = viewOf(window)) embedBrowser(*view, window);
        break;
    case WM_SIZE:
        if (HtmlView* view = viewOf(window); view != nullptr && view->site != nullptr) {
            HtmlSite* site = view->site;
            site->positionRect = RECT{0, 0, LOWORD(lParam), HIWORD(lParam)};
            if (IOleInPlaceObject* inPlace = query<IOleInPlaceObject>(site->control, IID_IOleInPlaceObject)) {
                inPlace->SetObjectRects(&site->positionRect, &site->positionRect);
                inPlace->Release();
            }
        }
        break;
    case WM_DESTROY:
        if (HtmlView* view = viewOf(window)) {
            if (view->browser != nullptr) view->browser->Release();
            view->browser = nullptr;
            if (view->site != nullptr) {
                closeControl(view->site);
                view->site->Release();
                view->site = nullptr;
            }
            if (view->window == window) view->window = nullptr;
            SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void registerViewClass(HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.style = kClassStyle;
    windowClass.lpfnWndProc = viewProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = kClassName;
    RegisterClassA(&windowClass);  // already registered after the first text
}

// The text as plain text in the placeholder. Without memory for the
// conversion the text goes in as it is.
void showPlainText(HWND placeholder, const char* text) {
    const size_t capacity = htmlBufferSize(std::strlen(text));
    char* buffer = static_cast<char*>(std::malloc(capacity));
    char* plain = nullptr;
    if (buffer != nullptr) {
        std::strcpy(buffer, text);
        if (!looksLikeHtml(buffer)) toHtml(buffer, capacity);
        plain = toPlainText(buffer);
    }
    SetWindowTextA(placeholder, plain != nullptr ? plain : text);
    std::free(plain);
    std::free(buffer);
}

}  // namespace

void showHtml(HtmlView& view, HWND placeholder, HINSTANCE instance, const char* text) {
    if (text == nullptr) text = "";
    if (!view.oleInitialised && SUCCEEDED(OleInitialize(nullptr))) {
        InitCommonControls();
        view.oleInitialised = true;
    }
    view.instance = instance;
    view.loaded = false;
    ShowWindow(placeholder, SW_HIDE);
    registerViewClass(instance);
    view.text = text;

    HWND parent = GetParent(placeholder);
    RECT r{};
    GetWindowRect(placeholder, &r);
    MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&r), 2);
    destroyView(view);
    HWND window = CreateWindowExA(0, kClassName, nullptr, WS_CHILD, r.left + 1, r.top, r.right - r.left - 2,
                                  r.bottom - r.top, parent, nullptr, instance, &view);
    if (window != nullptr) {
        view.window = window;
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    if (!view.loaded) {
        destroyView(view);
        ShowWindow(placeholder, SW_SHOW);
        showPlainText(placeholder, text);
    }
    view.text = nullptr;
}

void destroyView(HtmlView& view) {
    if (view.window != nullptr && IsWindow(view.window)) DestroyWindow(view.window);
    view.window = nullptr;
}

void releaseView(HtmlView& view) {
    if (view.oleInitialised) OleUninitialize();
    view.oleInitialised = false;
}
