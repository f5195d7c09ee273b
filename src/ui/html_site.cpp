// The site of the browser control. Ambient properties keep their defaults
// except the download control, which turns off scripts, plug-ins, frames,
// images and anything fetched; the browser's events come here too, and every
// navigation but the empty page and every new window is cancelled, so the
// text can neither run code nor lead the view away from it. Style sheets and
// fonts are not governed by the download control: the security manager of
// the site puts every URL but the in-memory document (the empty page) in the
// untrusted zone and refuses every action on it, so that a reference in the
// text to a share or a file cannot open a connection.
#include "ui/html_site.h"

#include <exdisp.h>
#include <exdispid.h>
#include <mshtmdid.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr LONG kDownloadControl = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS |
                                  DLCTL_NO_DLACTIVEXCTLS | DLCTL_NO_FRAMEDOWNLOAD | DLCTL_NO_BEHAVIORS |
                                  DLCTL_NO_CLIENTPULL | DLCTL_SILENT | DLCTL_FORCEOFFLINE;

// The by-reference boolean through which an event handler cancels.
VARIANT_BOOL* cancelArgument(DISPPARAMS* params) {
    for (UINT i = 0; params != nullptr && i < params->cArgs; ++i)
        if (params->rgvarg[i].vt == (VT_BYREF | VT_BOOL)) return params->rgvarg[i].pboolVal;
    return nullptr;
}

// The empty page, the in-memory document's URL (with a fragment at most).
bool isBlankPage(const wchar_t* url) {
    if (url == nullptr) return false;
    const wchar_t* blank = L"about:blank";
    while (*blank != 0 && *url == *blank) ++url, ++blank;
    return *blank == 0 && (*url == 0 || *url == L'#');
}

// Whether a BeforeNavigate2 goes to the empty page (its URL is the sixth
// argument from the end, a variant holding a string).
bool navigatesToBlankPage(DISPPARAMS* params) {
    if (params == nullptr || params->cArgs != 7) return false;
    const VARIANT& url = params->rgvarg[5];
    const VARIANT* value = url.vt == (VT_BYREF | VT_VARIANT) ? url.pvarVal : &url;
    if (value == nullptr || value->vt != VT_BSTR) return false;
    return isBlankPage(value->bstrVal);
}

}  // namespace

HtmlSite* HtmlSite::create(HWND host) {
    void* memory = std::malloc(sizeof(HtmlSite));
    return memory != nullptr ? ::new (memory) HtmlSite(host) : nullptr;
}

HRESULT HtmlSite::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
        *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleInPlaceSite)
        *out = static_cast<IOleInPlaceSite*>(this);
    else if (iid == IID_IOleInPlaceFrame)
        *out = static_cast<IOleInPlaceFrame*>(this);
    else if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2)
        *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IServiceProvider)
        *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IInternetSecurityManager)
        *out = static_cast<IInternetSecurityManager*>(this);
    else {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG HtmlSite::AddRef() { return static_cast<ULONG>(++refCount); }

ULONG HtmlSite::Release() {
    const LONG count = --refCount;
    if (count == 0) {
        if (control != nullptr) control->Release();
        control = nullptr;
        this->~HtmlSite();
        std::free(this);
    }
    return static_cast<ULONG>(count);
}

HRESULT HtmlSite::GetContainer(IOleContainer** container) {
    if (container != nullptr) *container = nullptr;
    return E_NOINTERFACE;
}

HRESULT HtmlSite::GetWindow(HWND* window) {
    if (window == nullptr) return E_POINTER;
    if (!IsWindow(hostWindow)) return S_FALSE;
    *window = hostWindow;
    return S_OK;
}

HRESULT HtmlSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                   LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr)
        return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame*>(this);
    AddRef();
    *document = nullptr;
    RECT client{};
    GetClientRect(hostWindow, &client);
    *position = client;
    *clip = client;
    info->cb = 20;
    info->fMDIApp = FALSE;
    info->hwndFrame = hostWindow;
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

HRESULT HtmlSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
    if (ids != nullptr && count > 0) ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT HtmlSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) {
    switch (id) {
    case DISPID_AMBIENT_DLCONTROL:
        if (result == nullptr) return E_POINTER;
        VariantInit(result);
        result->vt = VT_I4;
        result->lVal = kDownloadControl;
        return S_OK;
    case DISPID_BEFORENAVIGATE2:
        if (VARIANT_BOOL* cancel = cancelArgument(params))
            *cancel = navigatesToBlankPage(params) ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    case DISPID_NEWWINDOW2:
    case DISPID_NEWWINDOW3:
        if (VARIANT_BOOL* cancel = cancelArgument(params)) *cancel = VARIANT_TRUE;
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

HRESULT HtmlSite::QueryService(REFGUID service, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (service != SID_SInternetSecurityManager) return E_NOINTERFACE;
    return QueryInterface(iid, out);
}

HRESULT HtmlSite::MapUrlToZone(LPCWSTR url, DWORD* zone, DWORD) {
    if (zone == nullptr) return E_POINTER;
    if (isBlankPage(url)) return INET_E_DEFAULT_ACTION;
    *zone = URLZONE_UNTRUSTED;
    return S_OK;
}

HRESULT HtmlSite::ProcessUrlAction(LPCWSTR url, DWORD, BYTE* policy, DWORD policySize, BYTE*, DWORD, DWORD, DWORD) {
    if (isBlankPage(url)) return INET_E_DEFAULT_ACTION;
    if (policy != nullptr && policySize >= sizeof(DWORD)) {
        const DWORD disallow = URLPOLICY_DISALLOW;
        std::memcpy(policy, &disallow, sizeof disallow);
    } else if (policy != nullptr && policySize > 0) {
        policy[0] = URLPOLICY_DISALLOW;
    }
    return S_FALSE;
}

// A custom policy is never granted outside the in-memory document.
HRESULT HtmlSite::QueryCustomPolicy(LPCWSTR url, REFGUID, BYTE** policy, DWORD* policySize, BYTE*, DWORD, DWORD) {
    if (isBlankPage(url)) return INET_E_DEFAULT_ACTION;
    if (policy != nullptr) *policy = nullptr;
    if (policySize != nullptr) *policySize = 0;
    return E_ACCESSDENIED;
}
