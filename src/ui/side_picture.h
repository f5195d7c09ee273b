#pragma once
// The side picture of the start and license dialogs, drawn at the dialog's
// scale: on a screen with more dots per inch the dialog grows with its font,
// and the picture is smoothly scaled to the area its control was given.
#include <windows.h>

// WM_DPICHANGED, sent to a window moved to a monitor of another scale; newer
// than the system version the headers are set to.
constexpr UINT kDpiChanged = 0x02E0;

// Shows the module's side picture in the control, scaled to the control's
// current size unless it matches it already. Without a picture (an installer
// built without one) the control is hidden and the controls beside it take
// its room. Called when the dialog starts and again after its scale changed
// (a move to another monitor).
void showSidePicture(HWND dialog, int control);

// Frees the scaled copy the control shows, if any; on the dialog's WM_DESTROY.
void releaseSidePicture(HWND dialog, int control);

// The side picture's part of a dialog procedure: after a change of scale the
// picture is fitted again once the controls have their new sizes (a posted
// message), and its scaled copy goes with the dialog. True when the message
// was the picture's; *result is then what the procedure returns.
constexpr UINT kFitPicture = WM_APP + 2;
bool handleSidePictureMessage(HWND dialog, UINT message, int control, INT_PTR* result);
