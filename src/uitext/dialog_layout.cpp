#include "uitext/dialog_layout.h"

DialogFrame dialogFrame(LayoutRect window, LayoutRect client) {
    return {window.right - window.left + 1 - (client.right - client.left),
            window.bottom - window.top + 1 - (client.bottom - client.top)};
}

LayoutBox scaledDialogSize(LayoutRect client, DialogFrame frame, DialogScale scale) {
    return {0, 0, (client.right - client.left) * scale.x / 100 + frame.width,
            (client.bottom - client.top) * scale.y / 100 + frame.height};
}

LayoutBox scaledChildBox(LayoutRect child, LayoutRect dialog, DialogFrame frame, DialogScale scale) {
    return {(child.left - dialog.left - frame.width / 2) * scale.x / 100,
            (child.top - dialog.top - frame.height) * scale.y / 100, (child.right - child.left + 1) * scale.x / 100,
            (child.bottom - child.top + 1) * scale.y / 100};
}
