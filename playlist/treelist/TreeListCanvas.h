// What the tree-list painters need from a device context. The window layer implements it on a
// wxDC; tests record the calls.
#pragma once

#include <string>

#include "playlist/treelist/TreeListTypes.h"

// Image strips of the control family, by their resource ids.
enum : int {
    TLIMG_BACKGROUND = 1027,
    TLIMG_CHECKBOX = 1029,  // three 16-px images: unchecked, checked, mixed
    TLIMG_LOCKBOX = 1030,   // three 8-px images: unlocked, locked, mixed
    TLIMG_ITEM = 1034,      // four 16-px images
    TLIMG_SORT = 1035,      // five 8-px sort marks
    TLIMG_HEADER = 1036,    // four 16-px header images
    TLIMG_BACKGROUND_DISABLED = 1038,
    TLIMG_USER = 1,  // an image list the owner gave the control
};

class ITreeListCanvas {
  public:
    virtual ~ITreeListCanvas() = default;
    // The area that needs painting; an empty box means nothing to do.
    virtual TLRect GetClipBox() const = 0;
    virtual void FillRect(const TLRect& r, COLORREF colour) = 0;
    // A one-pixel line from (x1, y1) up to, but not including, (x2, y2).
    virtual void Line(int x1, int y1, int x2, int y2, COLORREF colour) = 0;
    // Every second pixel of a horizontal or vertical line, both ends included.
    virtual void DotLine(int x1, int y1, int x2, int y2, COLORREF colour) = 0;
    virtual void FrameRect(const TLRect& r, COLORREF colour) = 0;
    // Single-line text inside r (clipped to it) with the DT_ alignment bits of format.
    virtual void DrawText(const std::wstring& text, const TLRect& r, unsigned format, COLORREF colour) = 0;
    // Image `index` of the strip `list`, top-left at (x, y), clipped to clip; blend marks a
    // drop target or hover item of a drag.
    virtual void DrawImage(int list, int index, int x, int y, const TLRect& clip, bool blend) = 0;
    // The bitmap `id` repeated over area from (x0, y0), clipped to clip.
    virtual void TileBitmap(int id, const TLRect& area, int x0, int y0, const TLRect& clip) = 0;
    virtual void FocusRect(const TLRect& r, COLORREF fg, COLORREF bg) = 0;
};
