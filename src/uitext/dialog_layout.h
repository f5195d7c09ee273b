#pragma once
// Geometry of a rescaled dialog. The window code reads the rectangles and
// moves the windows; what goes where is decided here. All divisions truncate
// toward zero.
#include "core/message_table.h"

struct LayoutRect {
    int left, top, right, bottom;
};

struct LayoutBox {
    int left, top, width, height;
};

// Width and height of the dialog's frame: window size + 1 - client size.
struct DialogFrame {
    int width, height;
};
DialogFrame dialogFrame(LayoutRect window, LayoutRect client);

// The dialog's new outer size: the client scaled, plus the frame.
LayoutBox scaledDialogSize(LayoutRect client, DialogFrame frame, DialogScale scale);

// A child's new place in the dialog's client area from its screen rectangle,
// the dialog's screen rectangle and the frame (its height without the
// system's dialog frame).
LayoutBox scaledChildBox(LayoutRect child, LayoutRect dialog, DialogFrame frame, DialogScale scale);

// The size at which a picture is drawn in an area of the dialog. At the
// dialog's design scale the area matches the picture to a pixel or two, and
// the picture is drawn as it is; in a larger dialog (more dots per inch) it
// is scaled up, keeping its proportions, to the largest size the area holds.
struct PictureSize {
    int width, height;
};
PictureSize pictureSizeForArea(PictureSize picture, PictureSize area);
