#include "uitext/dialog_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

// A dialog at 100,50 with a 3-pixel border and a 20-pixel caption: window
// 100,50 .. 406,373 (306 by 323 plus the inclusive pixel), client 300 by 300.
TEST(DialogLayout, ScalesDialogAndChildren) {
    const LayoutRect window{100, 50, 406, 373};
    const LayoutRect client{0, 0, 300, 300};
    DialogFrame frame = dialogFrame(window, client);
    EXPECT_EQ(frame.width, 7);
    EXPECT_EQ(frame.height, 24);

    const DialogScale wide{150, 100};
    LayoutBox size = scaledDialogSize(client, frame, wide);
    EXPECT_EQ(size.width, 457);
    EXPECT_EQ(size.height, 324);

    frame.height -= 3;  // the system's dialog frame
    const LayoutRect child{120, 100, 179, 119};
    LayoutBox box = scaledChildBox(child, window, frame, wide);
    EXPECT_EQ(box.left, (20 - 3) * 150 / 100);
    EXPECT_EQ(box.top, 50 - 21);
    EXPECT_EQ(box.width, 90);
    EXPECT_EQ(box.height, 20);

    // Truncation toward zero for a child left of the computed origin.
    box = scaledChildBox({101, 60, 110, 70}, window, frame, {150, 150});
    EXPECT_EQ(box.left, (1 - 3) * 150 / 100);
    EXPECT_EQ(box.left, -3);
}

// The side picture (93 x 302) in its area at the design scale and larger.
TEST(DialogLayout, PictureSizeForArea) {
    struct Case {
        PictureSize area, expected;
    } cases[] = {
        {{92, 302}, {93, 302}},    // design size, rounded a pixel short
        {{95, 304}, {93, 302}},    // within the slack
        {{60, 200}, {60, 195}},    // smaller: shrunk to fit
        {{186, 604}, {186, 604}},  // twice the size
        {{137, 453}, {137, 445}},  // width limits
        {{200, 453}, {140, 453}},  // height limits
        {{95, 900}, {93, 302}},    // one side at the design size
    };
    for (const Case& c : cases) {
        const PictureSize size = pictureSizeForArea({93, 302}, c.area);
        EXPECT_EQ(size.width, c.expected.width) << c.area.width << "x" << c.area.height;
        EXPECT_EQ(size.height, c.expected.height) << c.area.width << "x" << c.area.height;
    }
    EXPECT_EQ(pictureSizeForArea({0, 0}, {100, 100}).width, 0);
    // An author's picture drawn for twice the scale is halved at the design
    // scale; a short wide one is fitted by its width.
    EXPECT_EQ(pictureSizeForArea({186, 604}, {92, 302}).height, 299);
    EXPECT_EQ(pictureSizeForArea({300, 100}, {93, 302}).width, 93);
    EXPECT_EQ(pictureSizeForArea({300, 100}, {93, 302}).height, 31);
}

// The start dialog's controls at the design scale in pixels: the picture,
// a label and the text area in the column beside it, a button further right
// and the line across the dialog.
TEST(DialogLayout, ControlsTakeTheRoomOfAMissingPicture) {
    const LayoutRect picture = {9, 15, 101, 317};
    const LayoutRect controls[] = {
        {112, 239, 238, 252}, {112, 15, 508, 228}, {417, 253, 507, 276}, {0, 327, 523, 328}, {316, 336, 406, 359}};
    LayoutRect moved[5];
    std::copy(std::begin(controls), std::end(controls), moved);
    layoutWithoutPicture(moved, 5, picture);
    EXPECT_EQ(moved[0].left, 9);
    EXPECT_EQ(moved[0].right, 238);
    EXPECT_EQ(moved[1].left, 9);
    EXPECT_EQ(moved[1].right, 508);
    for (size_t i = 2; i < 5; i++) EXPECT_EQ(moved[i].left, controls[i].left) << i;
    // Nothing right of the picture: nothing moves.
    LayoutRect line = {0, 327, 523, 328};
    layoutWithoutPicture(&line, 1, picture);
    EXPECT_EQ(line.left, 0);
}
