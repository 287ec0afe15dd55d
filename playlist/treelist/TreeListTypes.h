// Small value types shared by the tree-list control family: rectangles, colours and the
// text-format bits the cell and header painters pass to their canvas.
#pragma once

#include <algorithm>
#include <cstdint>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

constexpr COLORREF TLRGB(unsigned r, unsigned g, unsigned b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr unsigned TLGetR(COLORREF c) {
    return c & 0xFF;
}
constexpr unsigned TLGetG(COLORREF c) {
    return (c >> 8) & 0xFF;
}
constexpr unsigned TLGetB(COLORREF c) {
    return (c >> 16) & 0xFF;
}

// Single-line text layout flags, with the values the column formats are stored with.
enum : unsigned {
    DT_TOP = 0x0,
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_WORD_ELLIPSIS = 0x40000,
};

struct TLPoint {
    int x = 0;
    int y = 0;
    bool operator==(const TLPoint&) const = default;
};

// Half-open rectangle: left/top inside, right/bottom outside.
struct TLRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void Offset(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    TLRect Intersect(const TLRect& o) const {
        TLRect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
                 std::min(bottom, o.bottom)};
        if (r.IsEmpty()) return TLRect{};
        return r;
    }
    bool operator==(const TLRect&) const = default;
};
