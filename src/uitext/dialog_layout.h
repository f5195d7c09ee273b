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

// The size at which a picture is drawn in an area of the dialog. A picture
// that matches the area to a pixel or two (the module's own at the dialog's
// design scale) is drawn as it is; any other (a larger dialog, an author's
// picture of another size) is scaled, keeping its proportions, to the largest
// size the area holds.
struct PictureSize {
    int width, height;
};
PictureSize pictureSizeForArea(PictureSize picture, PictureSize area);

// Where a dialog's controls go when it shows no side picture (an installer
// built without one). The controls that start in the column beside the
// picture (the leftmost left edge right of it) start where the picture did
// and keep their right edges, so the text areas and fields take the room;
// the others (buttons further right, lines across) stay. Rectangles are in
// the dialog's client area and are changed in place. (An array, not a
// container: the module carries no library code that throws.)
void layoutWithoutPicture(LayoutRect* controls, int count, LayoutRect picture);
