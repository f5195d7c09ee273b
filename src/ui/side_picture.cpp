// A scaled copy is made once per size with the system's halftone stretching
// (which averages, unlike the static control's own stretching) and belongs
// to the control that shows it; the loaded picture stays with the driver.
#include "ui/side_picture.h"

#include "ui/module_resources.h"
#include "uitext/dialog_layout.h"

namespace {

HBITMAP scaledCopy(HBITMAP source, int width, int height) {
    BITMAP info;
    if (GetObjectA(source, sizeof info, &info) == 0) return nullptr;
    HDC screen = GetDC(nullptr);
    HDC from = CreateCompatibleDC(screen);
    HDC to = CreateCompatibleDC(screen);
    HBITMAP copy = CreateCompatibleBitmap(screen, width, height);
    if (from != nullptr && to != nullptr && copy != nullptr) {
        HGDIOBJ oldFrom = SelectObject(from, source);
        HGDIOBJ oldTo = SelectObject(to, copy);
        SetStretchBltMode(to, HALFTONE);
        SetBrushOrgEx(to, 0, 0, nullptr);
        StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SelectObject(to, oldTo);
        SelectObject(from, oldFrom);
    }
    if (to != nullptr) DeleteDC(to);
    if (from != nullptr) DeleteDC(from);
    ReleaseDC(nullptr, screen);
    return copy;
}

// Sets the image and frees the scaled copy it replaces.
void setImage(HWND control, HBITMAP image) {
    HBITMAP previous = reinterpret_cast<HBITMAP>(
        SendMessageA(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
    if (previous != nullptr && previous != moduleResources().bitmap && previous != image) DeleteObject(previous);
}

// Without a picture its frame goes and the column beside it takes the room
// (layoutWithoutPicture). Done once: the hidden frame says it was done, and
// later changes of scale move the widened controls with the rest.
void giveRoomOfPicture(HWND dialog, HWND frame) {
    if ((GetWindowLongPtrA(frame, GWL_STYLE) & WS_VISIBLE) == 0) return;
    ShowWindow(frame, SW_HIDE);
    const auto clientRect = [dialog](HWND window) {
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
        return LayoutRect{r.left, r.top, r.right, r.bottom};
    };
    // The start dialog has ten controls; any past this many keep their place.
    constexpr int kMaxControls = 32;
    HWND windows[kMaxControls];
    LayoutRect rects[kMaxControls], moved[kMaxControls];
    int count = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr && count < kMaxControls;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == frame) continue;
        windows[count] = child;
        rects[count] = moved[count] = clientRect(child);
        count++;
    }
    layoutWithoutPicture(moved, count, clientRect(frame));
    for (int i = 0; i < count; i++) {
        if (moved[i].left == rects[i].left) continue;
        MoveWindow(windows[i], moved[i].left, moved[i].top, moved[i].right - moved[i].left,
                   moved[i].bottom - moved[i].top, FALSE);
    }
}

}  // namespace

void showSidePicture(HWND dialog, int control) {
    HBITMAP picture = moduleResources().bitmap;
    HWND window = GetDlgItem(dialog, control);
    if (window == nullptr) return;
    if (picture == nullptr) {
        giveRoomOfPicture(dialog, window);
        return;
    }
    BITMAP info;
    RECT area;
    if (GetObjectA(picture, sizeof info, &info) == 0 || !GetClientRect(window, &area)) return;
    const PictureSize size = pictureSizeForArea({info.bmWidth, info.bmHeight}, {area.right, area.bottom});
    HBITMAP shown = picture;
    if (size.width != info.bmWidth || size.height != info.bmHeight) {
        if (HBITMAP copy = scaledCopy(picture, size.width, size.height)) shown = copy;
    }
    setImage(window, shown);
}

void releaseSidePicture(HWND dialog, int control) {
    if (HWND window = GetDlgItem(dialog, control)) setImage(window, nullptr);
}

bool handleSidePictureMessage(HWND dialog, UINT message, int control, INT_PTR* result) {
    switch (message) {
    case kDpiChanged:
        // The system rescales the dialog first; the picture follows after.
        PostMessageA(dialog, kFitPicture, 0, 0);
        *result = FALSE;
        return true;
    case kFitPicture:
        showSidePicture(dialog, control);
        *result = TRUE;
        return true;
    case WM_DESTROY:
        releaseSidePicture(dialog, control);
        *result = FALSE;
        return true;
    }
    return false;
}
