/*
 * Runs zvKeepAspectOnSizing over a table of window rectangles, each with the edge or corner being
 * dragged, and compares the adjusted rectangle exactly. The edge opposite the dragged one stays
 * put; with a usable ratio, the other dimension is then derived from the content size. Later rows
 * cover unknown sides, bad ratios and results outside int range.
 */
#include "foundation/zvWindowSize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Stays outside the unnamed namespace so that GoogleTest can find it by argument-dependent lookup
// on zvRect.
void PrintTo(const zvRect& r, std::ostream* os) {
    *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

constexpr float k169 = 16.0f / 9.0f;

struct SizingCase {
    const char* name;
    // Decides which edge the ratio moves: left and right move bottom, top and bottom move right,
    // and a corner moves its own horizontal edge. A 1000 x 100 rectangle gets bottom 651 from the
    // bottom-right corner but top 100 - 651 = -551 from the top-left.
    int side;
    zvRect in;
    // Under a ratio the least height is derived from minWidth: dragging the top of a 200 high
    // window gives 313 instead of minHeight's 300, so top = 200 - 313 = -113.
    int minWidth, minHeight;
    float ratio;
    // The part of the window outside the ratio, taken off before scaling and added back after.
    // Width 1000 gives (int)(980 / 1.7777778 + 100) = 651; height 600 gives (int)(500 * 1.7777778
    // + 20) = 908.
    int extraWidth, extraHeight;
    // Where a computed edge does not fit an int, the old one is expected to stay: 2147483000 +
    // 2000000000 is too large, so bottom remains 2147483600.
    zvRect out;
};

// Stable test names: the case's own text, not its bytes.
void PrintTo(const SizingCase& c, std::ostream* os) {
    *os << c.name;
}

// With min width 400, ratio 16/9 and extra 20 x 100 the ratio's minimum height is
// (int)(380 / 1.7777778 + 100) = 313 and the content height at width 400 is (int)(380 / 1.7777778) = 213.
const SizingCase kCases[] = {
    {"left below minimum", WMSZ_LEFT, {100, 100, 400, 500}, 400, 300, k169, 20, 100, {0, 100, 400, 413}},
    {"right below minimum", WMSZ_RIGHT, {100, 100, 400, 500}, 400, 300, k169, 20, 100, {100, 100, 500, 413}},
    {"right wide, ratio sets height",
     WMSZ_RIGHT,
     {0, 0, 1000, 50},
     400,
     300,
     k169,
     20,
     100,
     {0, 0, 1000, 651}},
    {"left without ratio keeps height",
     WMSZ_LEFT,
     {100, 100, 400, 150},
     400,
     300,
     0.0f,
     20,
     100,
     {0, 100, 400, 150}},
    {"left above minimum unchanged", WMSZ_LEFT, {0, 0, 800, 600}, 400, 300, 0.0f, 20, 100, {0, 0, 800, 600}},
    {"top below ratio minimum", WMSZ_TOP, {0, 0, 800, 200}, 400, 300, k169, 20, 100, {0, -113, 398, 200}},
    {"bottom follows height", WMSZ_BOTTOM, {0, 0, 800, 600}, 400, 300, k169, 20, 100, {0, 0, 908, 600}},
    {"bottom without ratio: only minimum height",
     WMSZ_BOTTOM,
     {0, 0, 800, 200},
     400,
     300,
     0.0f,
     20,
     100,
     {0, 0, 800, 300}},
    {"top-left below both", WMSZ_TOPLEFT, {100, 100, 400, 300}, 400, 300, k169, 20, 100, {0, -13, 400, 300}},
    {"top-right without ratio", WMSZ_TOPRIGHT, {0, 0, 100, 100}, 400, 300, 0.0f, 0, 0, {0, -200, 400, 100}},
    {"bottom-left without ratio",
     WMSZ_BOTTOMLEFT,
     {500, 0, 600, 100},
     400,
     300,
     0.0f,
     0,
     0,
     {200, 0, 600, 300}},
    {"bottom-right ratio moves bottom",
     WMSZ_BOTTOMRIGHT,
     {0, 0, 1000, 100},
     400,
     300,
     k169,
     20,
     100,
     {0, 0, 1000, 651}},
    {"top-left ratio moves top",
     WMSZ_TOPLEFT,
     {0, 0, 1000, 100},
     400,
     300,
     k169,
     20,
     100,
     {0, -551, 1000, 100}},
    {"unknown code 0", 0, {0, 0, 10, 10}, 400, 300, k169, 20, 100, {0, 0, 10, 10}},
    {"unknown code 9", 9, {0, 0, 10, 10}, 400, 300, k169, 20, 100, {0, 0, 10, 10}},
    // Bad ratios count as no ratio: only the minimum sizes apply.
    {"negative ratio", WMSZ_BOTTOM, {0, 0, 800, 200}, 400, 300, -1.5f, 20, 100, {0, 0, 800, 300}},
    {"NaN ratio", WMSZ_RIGHT, {0, 0, 100, 50}, 400, 300, std::nanf(""), 20, 100, {0, 0, 400, 50}},
    {"tiny ratio overflows the height",
     WMSZ_RIGHT,
     {0, 0, 100, 50},
     400,
     300,
     1e-30f,
     20,
     100,
     {0, 0, 400, 50}},
    {"huge ratio overflows the width",
     WMSZ_BOTTOM,
     {0, 0, 800, 200},
     400,
     300,
     1e30f,
     20,
     100,
     {0, 0, 800, 200}},
    {"height would leave int range",
     WMSZ_RIGHT,
     {0, 2147483000, 2000000000, 2147483600},
     400,
     300,
     1.0f,
     0,
     0,
     {0, 2147483000, 2000000000, 2147483600}},
    {"minimum at the edge of int range",
     WMSZ_LEFT,
     {0, 0, std::numeric_limits<int>::min() + 10, 0},
     400,
     0,
     0.0f,
     0,
     0,
     {std::numeric_limits<int>::min(), 0, std::numeric_limits<int>::min() + 10, 0}},
};

class SizingTable : public ::testing::TestWithParam<SizingCase> {};

TEST_P(SizingTable, AdjustsRectangle) {
    const SizingCase& c = GetParam();
    // A copy, because the function adjusts the rectangle in place and the table is const.
    zvRect r = c.in;
    zvKeepAspectOnSizing(nullptr, c.side, &r, c.minWidth, c.minHeight, c.ratio, c.extraWidth, c.extraHeight);
    EXPECT_EQ(r, c.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sizing, SizingTable, ::testing::ValuesIn(kCases));

TEST(Sizing, NullRectangleIsIgnored) {
    // Passes if the call returns; there is no rectangle to compare.
    zvKeepAspectOnSizing(nullptr, WMSZ_LEFT, nullptr, 400, 300, k169, 20, 100);
}

}  // namespace
