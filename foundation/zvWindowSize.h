// Keeps a window being resized by the user above a minimum size and, optionally, at the
// width-to-height ratio of its content.
#pragma once

// The dragged edge, as the window system reports it while the user sizes a window.
inline constexpr int WMSZ_LEFT = 1;
inline constexpr int WMSZ_RIGHT = 2;
inline constexpr int WMSZ_TOP = 3;
inline constexpr int WMSZ_TOPLEFT = 4;
inline constexpr int WMSZ_TOPRIGHT = 5;
inline constexpr int WMSZ_BOTTOM = 6;
inline constexpr int WMSZ_BOTTOMLEFT = 7;
inline constexpr int WMSZ_BOTTOMRIGHT = 8;

// A window rectangle in screen pixels; right and bottom are exclusive.
struct zvRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const zvRect&) const = default;
};

// Adjusts the rectangle being dragged in place. ratio is content width / content height (0 or
// below, or a ratio whose sizes do not fit in an int: no ratio); extraWidth and extraHeight are
// the parts of the window that are not content (border, title, panels). The width leads for side
// and corner drags, the height for top and bottom drags. window is the window being sized; the
// adjustment does not need it.
void zvKeepAspectOnSizing(void* window, int side, zvRect* rect, int minWidth, int minHeight, float ratio,
                          int extraWidth, int extraHeight);
