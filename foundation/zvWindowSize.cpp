/*
 * Corrects the rectangle of a sizing drag in two steps: the dragged side is first pushed out until
 * the minimum size holds, then one edge is moved so that the content matches the ratio. Edge sums
 * are done in 64 bits and are either checked or clamped before they go back into an int, so
 * extreme coordinates do not overflow. A ratio result that does not fit leaves its edge as the
 * minimum step made it.
 */
#include "foundation/zvWindowSize.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int64_t kIntMin = std::numeric_limits<int>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();

// A float size converted to int by truncation, only when it is a number that fits.
bool FloatToInt(float value, std::int64_t* out) {
    // The upper test is >= because INT_MAX has no exact float: 2147483648.0f is the first value
    // too large, while -2147483648.0f is exactly INT_MIN and may pass.
    if (!std::isfinite(value) || value >= 2147483648.0f || value < -2147483648.0f) return false;
    *out = static_cast<int>(value);
    return true;
}

bool Fits(std::int64_t value) {
    return value >= kIntMin && value <= kIntMax;
}

int Clamp(std::int64_t value) {
    return static_cast<int>(value < kIntMin ? kIntMin : (value > kIntMax ? kIntMax : value));
}

// Content height for a content width at the ratio, with the window edge it gives; false when
// either does not fit (the ratio is then ignored for this drag).
bool HeightForWidth(std::int64_t contentWidth, float ratio, std::int64_t from, std::int64_t extraHeight,
                    bool upwards, int* edge) {
    std::int64_t contentHeight;
    if (!FloatToInt(static_cast<float>(contentWidth) / ratio, &contentHeight)) return false;
    // With ratio 2, extraHeight 40 and a content width of 400 the content is 200 high, so a fixed
    // bottom of 700 gives top 460, and a fixed top of 100 gives bottom 340.
    std::int64_t e = upwards ? from - (contentHeight + extraHeight) : from + contentHeight + extraHeight;
    if (!Fits(e)) return false;
    *edge = static_cast<int>(e);
    return true;
}

}  // namespace

void zvKeepAspectOnSizing(void* /*window*/, int side, zvRect* rect, int minWidth, int minHeight, float ratio,
                          int extraWidth, int extraHeight) {
    if (rect == nullptr) return;
    bool useRatio = ratio > 0.0f;  // false for NaN too
    if (useRatio) {
        std::int64_t h;
        // With a ratio, the caller's minHeight gives way to the height that belongs to minWidth:
        // minWidth 416, extraWidth 16, ratio 2 and extraHeight 40 give 400 / 2 + 40 = 240.
        float exact = static_cast<float>(static_cast<std::int64_t>(minWidth) - extraWidth) / ratio +
                      static_cast<float>(extraHeight);
        if (FloatToInt(exact, &h))
            minHeight = static_cast<int>(h);
        else
            useRatio = false;
    }

    auto width = [&] { return static_cast<std::int64_t>(rect->right) - rect->left; };
    auto height = [&] { return static_cast<std::int64_t>(rect->bottom) - rect->top; };
    auto minimumWidth = [&](bool leftSide) {
        if (width() >= minWidth) return;
        if (leftSide)
            rect->left = Clamp(static_cast<std::int64_t>(rect->right) - minWidth);
        else
            rect->right = Clamp(static_cast<std::int64_t>(rect->left) + minWidth);
    };
    auto minimumHeight = [&](bool topSide) {
        if (height() >= minHeight) return;
        if (topSide)
            rect->top = Clamp(static_cast<std::int64_t>(rect->bottom) - minHeight);
        else
            rect->bottom = Clamp(static_cast<std::int64_t>(rect->top) + minHeight);
    };

    switch (side) {
        case WMSZ_LEFT:
        case WMSZ_RIGHT:
            minimumWidth(side == WMSZ_LEFT);
            if (useRatio)
                HeightForWidth(width() - extraWidth, ratio, rect->top, extraHeight, false, &rect->bottom);
            break;
        case WMSZ_TOP:
        case WMSZ_BOTTOM: {
            minimumHeight(side == WMSZ_TOP);
            if (!useRatio) break;
            std::int64_t contentWidth;
            if (!FloatToInt(static_cast<float>(height() - extraHeight) * ratio, &contentWidth)) break;
            // The left edge is the anchor here, so a top or bottom drag widens or narrows the
            // window on its right side.
            std::int64_t right = static_cast<std::int64_t>(rect->left) + contentWidth + extraWidth;
            if (Fits(right)) rect->right = static_cast<int>(right);
            break;
        }
        case WMSZ_TOPLEFT:
        case WMSZ_TOPRIGHT:
        case WMSZ_BOTTOMLEFT:
        case WMSZ_BOTTOMRIGHT: {
            bool leftSide = side == WMSZ_TOPLEFT || side == WMSZ_BOTTOMLEFT;
            bool topSide = side == WMSZ_TOPLEFT || side == WMSZ_TOPRIGHT;
            // The width must be corrected first because the ratio step below reads it; that step
            // then replaces the height, measured from the edge that is not being dragged.
            minimumWidth(leftSide);
            minimumHeight(topSide);
            if (useRatio)
                HeightForWidth(width() - extraWidth, ratio, topSide ? rect->bottom : rect->top, extraHeight,
                               topSide, topSide ? &rect->top : &rect->bottom);
            break;
        }
        default:
            break;
    }
}
