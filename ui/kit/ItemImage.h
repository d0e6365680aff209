#pragma once

class QuiloImage;

// The look of a field: its pictures normally, at a limit, in the zoom editor and in the zoom editor
// with a warning, whether it uses the wide layout, and the left text offset.
struct ItemImage
{
    const QuiloImage* normal = nullptr;
    const QuiloImage* limit = nullptr;
    const QuiloImage* zoom = nullptr;
    const QuiloImage* zoomWarn = nullptr;
    bool wide = false;
    int txtXOffs = 3;

    // The default looks of narrow (104-pixel) and wide (300-pixel) items.
    static ItemImage narrowLook();
    static ItemImage wideLook();
};
