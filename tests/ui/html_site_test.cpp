// The browser site's answers to the browser, without a browser: what the
// download control allows, and what the security manager that the site hands
// out through its service provider says about URLs other than the in-memory
// document (a share, a file, the web) and about the document itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <exdisp.h>
#include <mshtmdid.h>

#include "ui/html_site.h"

namespace {

// Owns the site made by HtmlSite::create and releases it when the scope ends, including when an
// ASSERT returns early.
struct SiteReference {
    HtmlSite* site = HtmlSite::create(nullptr);
    ~SiteReference() {
        if (site != nullptr) site->Release();
    }
};

TEST(HtmlSite, DownloadControlFetchesNothing) {
    SiteReference owner;
    ASSERT_NE(owner.site, nullptr);
    VARIANT value;
    VariantInit(&value);
    // The ambient download-control property is read through Invoke and must come back as a VT_I4
    // flag set.
    ASSERT_EQ(owner.site->Invoke(DISPID_AMBIENT_DLCONTROL, IID_NULL, 0, DISPATCH_PROPERTYGET, nullptr, &value,
                                 nullptr, nullptr),
              S_OK);
    ASSERT_EQ(value.vt, VT_I4);
    const LONG flags = value.lVal;
    // None of the image, video or background-sound download flags may be set.
    EXPECT_EQ(flags & (DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS), 0);
    const LONG required = DLCTL_NO_SCRIPTS | DLCTL_NO_JAVA | DLCTL_NO_RUNACTIVEXCTLS | DLCTL_NO_DLACTIVEXCTLS |
                          DLCTL_NO_FRAMEDOWNLOAD | DLCTL_FORCEOFFLINE;
    // Every listed flag for blocking scripts, Java, ActiveX and frame downloads, and for forcing
    // offline mode, must be present.
    EXPECT_EQ(flags & required, required);
}

TEST(HtmlSite, SecurityManagerRefusesEverythingButTheDocument) {
    SiteReference owner;
    ASSERT_NE(owner.site, nullptr);
    IServiceProvider* services = nullptr;
    ASSERT_EQ(owner.site->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)), S_OK);
    IInternetSecurityManager* manager = nullptr;
    ASSERT_EQ(services->QueryService(SID_SInternetSecurityManager, IID_IInternetSecurityManager,
                                     reinterpret_cast<void**>(&manager)),
              S_OK);
    // Preset to a non-null value to prove that a refused service clears the output pointer.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(services->QueryService(IID_IDispatch, IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    // A UNC share, file URLs, a web URL, a near-miss of about:blank and a null pointer. Each one
    // must map to the untrusted zone.
    const wchar_t* const foreign[] = {L"file://host/share/a.png", L"\\\\host\\share\\a.css", L"file:///C:/x.woff",
                                      L"http://example.invalid/", L"about:blankx", nullptr};
    const DWORD actions[] = {URLACTION_DOWNLOAD_MIN, URLACTION_HTML_FONT_DOWNLOAD, URLACTION_CROSS_DOMAIN_DATA,
                             URLACTION_SCRIPT_RUN};
    for (const wchar_t* url : foreign) {
        const std::wstring label = url != nullptr ? url : L"(none)";
        DWORD zone = URLZONE_LOCAL_MACHINE;
        EXPECT_EQ(manager->MapUrlToZone(url, &zone, 0), S_OK);
        EXPECT_EQ(zone, static_cast<DWORD>(URLZONE_UNTRUSTED));
        for (DWORD action : actions) {
            // The policy starts as ALLOW, so the DISALLOW check proves that the manager wrote it.
            // The call itself returns S_FALSE.
            DWORD policy = URLPOLICY_ALLOW;
            EXPECT_EQ(manager->ProcessUrlAction(url, action, reinterpret_cast<BYTE*>(&policy), sizeof policy, nullptr,
                                                0, PUAF_DEFAULT, 0),
                      S_FALSE);
            EXPECT_EQ(policy, static_cast<DWORD>(URLPOLICY_DISALLOW));
        }
    }
    // The in-memory document keeps the browser's own rules.
    DWORD zone = 0;
    // For about:blank, INET_E_DEFAULT_ACTION hands both the zone and the action decision back to
    // the browser's defaults.
    EXPECT_EQ(manager->MapUrlToZone(L"about:blank", &zone, 0), INET_E_DEFAULT_ACTION);
    DWORD policy = 0;
    EXPECT_EQ(manager->ProcessUrlAction(L"about:blank", URLACTION_HTML_FONT_DOWNLOAD, reinterpret_cast<BYTE*>(&policy),
                                        sizeof policy, nullptr, 0, PUAF_DEFAULT, 0),
              INET_E_DEFAULT_ACTION);
    // Releases the two interfaces obtained here. The site itself is released by SiteReference.
    manager->Release();
    services->Release();
}

}  // namespace
