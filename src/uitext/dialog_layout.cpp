/*
 * Integer geometry for rescaling a dialog and fitting its side picture; scales are percentages, so
 * at 150 a 200-pixel client width becomes 300.
 */
#include "uitext/dialog_layout.h"

DialogFrame dialogFrame(LayoutRect window, LayoutRect client) {
    // Example: window left 0, right 409 and a client width of 400 give a frame width of 10.
    return {window.right - window.left + 1 - (client.right - client.left),
            window.bottom - window.top + 1 - (client.bottom - client.top)};
}

LayoutBox scaledDialogSize(LayoutRect client, DialogFrame frame, DialogScale scale) {
    return {0, 0, (client.right - client.left) * scale.x / 100 + frame.width,
            (client.bottom - client.top) * scale.y / 100 + frame.height};
}

LayoutBox scaledChildBox(LayoutRect child, LayoutRect dialog, DialogFrame frame, DialogScale scale) {
    // Example: child left 120, dialog left 100, frame width 10 and scale 150 give (120 - 100 - 5)
    // * 150 / 100 = 22.
    return {(child.left - dialog.left - frame.width / 2) * scale.x / 100,
            (child.top - dialog.top - frame.height) * scale.y / 100, (child.right - child.left + 1) * scale.x / 100,
            (child.bottom - child.top + 1) * scale.y / 100};
}

PictureSize pictureSizeForArea(PictureSize picture, PictureSize area) {
    // Dialog units round to whole pixels: an area this close is the design size.
    constexpr int kRoundingSlack = 2;
    if (picture.width <= 0 || picture.height <= 0 || area.width <= 0 || area.height <= 0) return picture;
    const bool fits = picture.width <= area.width + kRoundingSlack && picture.height <= area.height + kRoundingSlack;
    const bool fills = area.width <= picture.width + kRoundingSlack || area.height <= picture.height + kRoundingSlack;
    // A 164x314 picture in a 165x315 area both fits and fills within the slack, so it is drawn
    // unscaled.
    if (fits && fills) return picture;
    // The smaller of the two ratios, compared without division.
    const bool widthLimits = static_cast<long long>(area.width) * picture.height <=
                             static_cast<long long>(area.height) * picture.width;
    // Example: 100x200 in a 300x300 area is limited by height, giving a width of (100 * 300 + 100)
    // / 200 = 150, so 150x300; adding half the divisor rounds to the nearest pixel.
    if (widthLimits) {
        const long long height = (static_cast<long long>(picture.height) * area.width + picture.width / 2) / picture.width;
        return {area.width, static_cast<int>(height)};
    }
    const long long width = (static_cast<long long>(picture.width) * area.height + picture.height / 2) / picture.height;
    return {static_cast<int>(width), area.height};
}

void layoutWithoutPicture(LayoutRect* controls, int count, LayoutRect picture) {
    bool found = false;
    int column = 0;
    for (int i = 0; i < count; i++) {
        if (controls[i].left < picture.right) continue;
        // The column is the smallest left edge at or right of the picture's right edge; only
        // controls with exactly that edge move.
        if (!found || controls[i].left < column) column = controls[i].left;
        found = true;
    }
    if (!found) return;
    for (int i = 0; i < count; i++)
        if (controls[i].left == column) controls[i].left = picture.left;
}
