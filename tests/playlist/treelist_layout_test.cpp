/*
 * Checks where the list places its rows, cells, scroll bars and lines, what a mouse point hits,
 * and which colours are painted. Tests fill a CTreeListCore with columns and items, set style
 * bits, then read rectangles back or have it draw into a RecCanvas and search the recorded calls.
 * The expected numbers share one geometry of a 1-px frame, 18-px rows and 16-px scroll bars, so a
 * change to one of these touches most tables. SetStyle replaces the previous style, which lets one
 * list run through a table of cases.
 */
#include <gtest/gtest.h>

#include <memory>

#include "playlist/treelist/TreeListCore.h"
#include "treelist_fakes.h"

using namespace tltest;

namespace {

// 302 x 182 window: 300 x 180 inside the frame, 18-px rows, so ten rows to a page.
class TreeListLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        core.SetHost(&host);
        core.SetListener(&rec);
        core.InitializeControl();
        core.SetWindowSize(302, 182);
    }
    // Appends n items and keeps their pointers. While they are top-level and nothing is expanded,
    // items[i] is also row i. The list owns the items, and the vector is not updated when one is
    // deleted.
    void Fill(int n, CTreeListItem* parent = TLI_ROOT) {
        for (int i = 0; i < n; ++i) items.push_back(core.InsertItem(L"item", parent));
    }
    // Members are destroyed in reverse order, so core must stay below the host and the recorder it
    // holds pointers to.
    FakeHost host;
    Recorder rec;
    CTreeListCore core;
    std::vector<CTreeListItem*> items;
};

}  // namespace

// The bars depend on each other, as each one takes 16 px from the other direction. With a 290-px
// column and 11 rows, the 198 px of rows exceed 180 and bring up the vertical bar; the remaining
// 284 px are less than 290, so the horizontal bar follows. At 400 px and 10 rows it starts with
// the horizontal bar, which leaves room for nine whole rows.
TEST_F(TreeListLayout, ScrollBarDecisions) {
    struct Case {
        int width, rows;
        bool h, v;
        TLRect client;
        int vPage;
    } cases[] = {
        {100, 5, false, false, {1, 1, 301, 181}, 0}, {100, 11, false, true, {1, 1, 285, 181}, 10},
        {400, 5, true, false, {1, 1, 301, 165}, 0},  {290, 10, false, false, {1, 1, 301, 181}, 0},
        {290, 11, true, true, {1, 1, 285, 165}, 9},  {400, 10, true, true, {1, 1, 285, 165}, 9},
    };
    for (const Case& c : cases) {
        CTreeListCore t;
        t.SetHost(&host);
        t.InitializeControl();
        t.SetWindowSize(302, 182);
        t.InsertColumn(L"c", TLF_DEFAULT, c.width);
        for (int i = 0; i < c.rows; ++i) t.InsertItem(L"x");
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.rows);
        EXPECT_EQ(t.GetScrollInfo(SB_HORZ).IsShown(), c.h);
        EXPECT_EQ(t.GetScrollInfo(SB_VERT).IsShown(), c.v);
        EXPECT_EQ(t.GetClientRect(), c.client);
        EXPECT_EQ(t.GetRowsRect(), c.client);
        EXPECT_EQ(t.GetScrollInfo(SB_VERT).nPage, c.vPage);
        if (c.h) {
            // The scroll range includes both ends, so a 400-px column ends at 399. With a page of
            // 300 the largest position is 399 - 300 + 1 = 100.
            EXPECT_EQ(t.GetScrollInfo(SB_HORZ).nMax, c.width - 1);
            EXPECT_EQ(t.GetScrollInfo(SB_HORZ).nPage, c.client.Width());
        }
    }
}

// Both bars are shown here, so positions end at 30 - 9 = 21 rows and 500 - 284 = 216 px. Page down
// from 15 stops at 21, and a track position of -5 stops at 0. The vertical bar counts rows and the
// horizontal one pixels, so a line right moves by one pixel.
TEST_F(TreeListLayout, ScrollCodesClampLikeAScrollBar) {
    core.InsertColumn(L"c", TLF_DEFAULT, 500);
    Fill(30);
    struct Case {
        int bar, start, code, track, expected;
    } cases[] = {
        // With the horizontal bar shown a page is 9 rows, so the last top row is 21.
        {SB_VERT, 0, SB_BOTTOM, 0, 21},          {SB_VERT, 15, SB_PAGEDOWN, 0, 21},
        {SB_VERT, 21, SB_LINEDOWN, 0, 21},       {SB_VERT, 20, SB_LINEDOWN, 0, 21},
        {SB_VERT, 5, SB_PAGEUP, 0, 0},           {SB_VERT, 3, SB_THUMBTRACK, 100, 21},
        {SB_VERT, 3, SB_THUMBTRACK, -5, 0},      {SB_VERT, 7, SB_ENDSCROLL, 0, 7},
        {SB_VERT, 7, SB_LINEUP, 0, 6},           {SB_HORZ, 0, SB_LINERIGHT, 0, 1},
        {SB_HORZ, 0, SB_RIGHT, 0, 216},          {SB_HORZ, 100, SB_PAGELEFT, 0, 0},
        {SB_HORZ, 10, SB_THUMBPOSITION, 50, 50},
    };
    for (const Case& c : cases) {
        core.SetScrollPos(c.bar, c.start);
        if (c.bar == SB_VERT)
            core.OnVScroll(c.code, c.track);
        else
            core.OnHScroll(c.code, c.track);
        EXPECT_EQ(core.GetScrollPos(c.bar), c.expected) << c.bar << " " << c.start << " " << c.code;
    }
    // Horizontal page is the visible width; its largest position shows the last pixel column.
    EXPECT_EQ(core.GetScrollInfo(SB_HORZ).nPage, 284);

    // Rows deleted until everything fits: the bar goes and the list is back at the top.
    core.SetScrollPos(SB_VERT, 10);
    while (core.GetCount() > 5) core.DeleteItem(core.GetItemByIndex(0));
    core.UpdateLayout();
    EXPECT_EQ(core.GetTopIndex(), 0);
    EXPECT_FALSE(core.GetScrollInfo(SB_VERT).IsShown());
}

// Scrolling goes just far enough to show the target. Row 15 lies below the view and becomes its
// bottom row, 15 - 9 + 1 = 7; row 2 then lies above and becomes the top row.
TEST_F(TreeListLayout, EnsureVisibleScrollsBothWaysAndIgnoresHiddenItems) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    core.InsertColumn(L"b", TLF_DEFAULT, 250);
    core.InsertColumn(L"c", TLF_DEFAULT, 100);
    Fill(30);
    CTreeListItem* hidden = core.InsertItem(L"child", items[20]);
    core.EnsureVisible(items[15], 0);
    EXPECT_EQ(core.GetTopIndex(), 7);  // 9 whole rows beside the horizontal bar: row 15 at the bottom
    core.EnsureVisible(items[2], 0);
    EXPECT_EQ(core.GetTopIndex(), 2);
    core.EnsureVisible(hidden, 0);
    EXPECT_EQ(core.GetTopIndex(), 2);
    core.EnsureVisible(items[2], 2);
    // Column c covers 350 to 450 of the content and the view is 284 px wide, so 450 - 284 = 166.
    EXPECT_EQ(core.GetScrollPos(SB_HORZ), 166);  // the column's right edge at the view's right edge
    core.EnsureVisible(items[2], 0);
    EXPECT_EQ(core.GetScrollPos(SB_HORZ), 0);
    core.EnsureVisible(items[29], 1);
    EXPECT_EQ(core.GetTopIndex(), 21);          // clamped: the last page
    EXPECT_EQ(core.GetScrollPos(SB_HORZ), 66);  // column b ends at the view's right edge
}

// The first column's cell starts 2 px inside the column and moves right by 16 px per level below
// the top in tree mode, 16 for tree lines or buttons, 16 for the check box, 8 for the lock box and
// 16 for an image. The lock-box or image style adds one 2-px gap, even on a row without an image.
// Lines, check and lock on the first row give 1 + 2 + 16 + 16 + 8 + 2 = 45.
TEST_F(TreeListLayout, CellRectsAcrossStyles) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    core.InsertColumn(L"b", TLF_DEFAULT, 80);
    Fill(2);
    CTreeListItem* child = core.InsertItem(L"child", items[0]);
    core.Expand(items[0], TLE_EXPAND, 0);
    core.SetItemImage(items[0], 0, 1, 2, 3);
    struct Case {
        std::uint32_t style;
        int left0, leftChild;
    } cases[] = {
        {0, 3, 3},
        {TLC_TREELIST, 3, 19},
        {TLC_TREELIST | TLC_TREELINE, 19, 35},
        {TLC_TREELIST | TLC_BUTTON | TLC_CHECKBOX, 35, 51},
        {TLC_TREELIST | TLC_TREELINE | TLC_CHECKBOX | TLC_LOCKBOX, 45, 61},
        {TLC_TREELIST | TLC_TREELINE | TLC_IMAGE, 37, 53 - 16},  // only the first row has an image
        {TLC_CHECKBOX | TLC_LOCKBOX | TLC_IMAGE, 45, 29},
    };
    for (const Case& c : cases) {
        core.SetStyle(c.style);
        TLRect r;
        ASSERT_TRUE(core.GetCellRect(items[0], 0, r));
        EXPECT_EQ(r, (TLRect{c.left0, 1, 101, 19})) << std::hex << c.style;
        ASSERT_TRUE(core.GetCellRect(child, 0, r));
        EXPECT_EQ(r.left, c.leftChild) << std::hex << c.style;
        ASSERT_TRUE(core.GetCellRect(child, 1, r));
        EXPECT_EQ(r, (TLRect{101, 19, 181, 37}));
    }
    TLRect r;
    // A column left out of the order has no cell rectangle, and rows shrink to the remaining 80
    // px. The expanded child sits above items[1], which is therefore row 2 at 1 + 2 * 18 = 37.
    core.SetColumnOrder({1});
    EXPECT_FALSE(core.GetCellRect(items[0], 0, r));
    EXPECT_TRUE(core.GetItemRect(items[1], r));
    EXPECT_EQ(r, (TLRect{1, 37, 81, 55}));
    core.InsertItem(L"hidden", child);
    EXPECT_FALSE(core.GetItemRect(child->m_pChild, r));
}

// From left to right a row holds the button, the check box up to 35, the lock box up to 43, the
// image up to 59, a 2-px gap and the text. A point that misses these zones, such as x = 60, still
// reports the item with TLHT_ONITEM. Below the last row or right of the last column there is no
// item.
TEST_F(TreeListLayout, HitTestZones) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    core.InsertColumn(L"b", TLF_DEFAULT, 80);
    core.SetStyle(TLC_TREELIST | TLC_TREELINE | TLC_CHECKBOX | TLC_LOCKBOX | TLC_IMAGE);
    Fill(2);
    core.SetItemImage(items[0], 0, 1, 2, 3);
    core.SetItemImage(items[1], 0, 1, 2, 3);
    core.Expand(items[1], TLE_EXPAND, 0);  // children known, none: no button spot
    struct Case {
        int x, y;
        CTreeListItem* item;
        int zone, column;
        TLRect rect;
    } cases[] = {
        {10, 9, items[0], TLHT_ONITEMBUTTON, 0, {6, 5, 15, 14}},
        {10, 2, items[0], TLHT_ONITEM, 0, {}},
        {20, 9, items[0], TLHT_ONITEMCHECKBOX, 0, {19, 2, 35, 18}},
        {36, 17, items[0], TLHT_ONITEMLOCKBOX, 0, {35, 2, 43, 18}},
        {50, 9, items[0], TLHT_ONITEMIMAGE, 0, {43, 2, 59, 18}},
        {70, 9, items[0], TLHT_ONITEMTEXT, 0, {61, 1, 101, 19}},
        {150, 9, items[0], TLHT_ONITEMTEXT, 1, {101, 1, 181, 19}},
        {10, 27, items[1], TLHT_ONITEM, 0, {}},
        {60, 27, items[1], TLHT_ONITEM, 0, {}},
        {10, 40, nullptr, 0, 0, {}},
        {185, 9, nullptr, 0, 0, {}},
    };
    for (const Case& c : cases) {
        int zone = -1, column = -1;
        // The outputs start with values that no case expects, so a miss passes only if HitTest
        // resets all three.
        TLRect rect{9, 9, 9, 9};
        EXPECT_EQ(core.HitTest(c.x, c.y, &zone, &column, &rect), c.item) << c.x << "," << c.y;
        EXPECT_EQ(zone, c.zone) << c.x << "," << c.y;
        EXPECT_EQ(column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(rect, c.rect) << c.x << "," << c.y;
    }
    // Scrolled one row down, the first row shows the second item.
    Fill(20);
    core.SetScrollPos(SB_VERT, 1);
    EXPECT_EQ(core.HitTest(150, 9), items[1]);
}

// A row's own index picks its colour, not its place on screen: even rows take colour 3, odd rows
// colour 2. Scrolled down by one, the first drawn row is row 1 and takes colour 2.
TEST_F(TreeListLayout, RowColoursFollowTheRowIndex) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    core.SetStyle(TLC_DOUBLECOLOR);
    Fill(30);
    for (int top : {0, 1}) {
        core.SetScrollPos(SB_VERT, top);
        RecCanvas dc;
        core.DrawControl(dc);
        auto fills = dc.Of("fill");
        ASSERT_GE(fills.size(), 3u);
        EXPECT_EQ(fills[0].r, core.GetClientRect());
        EXPECT_EQ(fills[0].c, core.GetColor(1));
        EXPECT_EQ(fills[1].c, core.GetColor(3 - top));
        EXPECT_EQ(fills[2].c, core.GetColor(2 + top));
        EXPECT_EQ(fills[1].r, (TLRect{1, 1, 101, 19}));
        EXPECT_EQ(fills.size(), 12u);  // background + 11 rows (the last one partly shown)
    }
    // Disabled and flat backgrounds; the tiled bitmap follows horizontal scrolling only.
    host.enabled = false;
    RecCanvas dc;
    core.DrawControl(dc);
    EXPECT_EQ(dc.Of("fill")[0].c, core.GetColor(5));
    EXPECT_EQ(dc.Of("fill")[1].c, core.GetColor(6));
    host.enabled = true;
    core.SetStyle(TLC_BKGNDIMAGE);
    RecCanvas tiled;
    core.DrawControl(tiled);
    ASSERT_EQ(tiled.Of("tile").size(), 1u);
    EXPECT_EQ(tiled.Of("tile")[0].a, TLIMG_BACKGROUND);
    EXPECT_TRUE(tiled.Of("fill").empty());
    RecCanvas none;
    none.clip = {};
    core.DrawControl(none);
    EXPECT_TRUE(none.calls.empty());
}

// A cell fill starts at x = 3 and a full-row fill at x = 1, which tells them apart below. The
// front selected item uses fill 9 with text 13, a further one 8 with 12. Without focus and without
// TLC_SHOWSELALWAYS nothing is filled and the text has colour 16.
TEST_F(TreeListLayout, SelectionColourMatrix) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    Fill(3);
    items[1]->SetText(L"second");
    const TLRect area{3, 19, 101, 37};
    struct Case {
        std::uint32_t style;
        bool focus;
        bool notFirst;  // a further entry of a multiple selection
        bool dropTarget;
        int cellFill;  // colour index or -1
        int text;
        int rowFill;
    } cases[] = {
        {0, true, false, false, 9, 13, -1},
        {TLC_SHOWSELACTIVE, true, false, false, 10, 14, -1},
        {TLC_MULTIPLESELECT, true, true, false, 8, 12, -1},
        {TLC_SHOWSELALWAYS, false, false, false, 11, 15, -1},
        {TLC_SHOWSELALWAYS | TLC_SHOWSELFULLROWS, false, false, false, -1, 15, 11},
        {0, false, false, false, -1, 16, -1},
        {TLC_SHOWSELFULLROWS, true, false, false, 9, 13, 9},
        {TLC_SHOWSELFULLROWS | TLC_MULTIPLESELECT, true, true, false, 8, 12, 8},
        {0, false, false, true, -1, 14, 10},
    };
    for (const Case& c : cases) {
        core.SetStyle(c.style);
        core.ClearSelection();
        core.SelectItem(items[1], 0, true);
        // New entries go to the front of the selection, so adding items[2] makes items[1] the
        // further entry.
        if (c.notFirst) core.SelectItem(items[2], 0, false);
        core.SetControlState(c.focus ? TLS_FOCUS : 0u, c.focus ? 0u : TLS_FOCUS);
        core.SetDropHighlightItem(c.dropTarget ? items[1] : nullptr);
        if (c.dropTarget) core.ClearSelection();
        RecCanvas dc;
        core.DrawControl(dc);
        SCOPED_TRACE(testing::Message() << std::hex << c.style << " focus " << c.focus);
        int cell = -1, row = -1;
        for (const Call& f : dc.Of("fill")) {
            for (int i = 0; i < 20; ++i) {
                // Colour 1 is the control background and is skipped. If two indices shared a
                // colour, the higher one would be recorded.
                if (f.c != core.GetColor(i) || i == 1) continue;
                if (f.r == area) cell = i;
                if (f.r == TLRect{1, 19, 101, 37}) row = i;
            }
        }
        EXPECT_EQ(cell, c.cellFill);
        EXPECT_EQ(row, c.rowFill);
        bool found = false;
        for (const Call& t : dc.Of("text"))
            if (t.text == L"second") {
                found = true;
                EXPECT_EQ(t.c, core.GetColor(c.text));
                EXPECT_EQ(t.r, (TLRect{5, 19, 98, 37}));
                EXPECT_EQ(static_cast<unsigned>(t.a), 0x40024u);
            }
        EXPECT_TRUE(found);
    }
}

// Column a covers x 1 to 101 and column b 101 to 151, right edges excluded. Cell lines lie on the
// last pixel inside, hence x = 100 and 150, and y = 18 for the first row.
TEST_F(TreeListLayout, GridLinesAndFocusRectangle) {
    core.InsertColumn(L"a", TLF_DEFAULT, 100);
    core.InsertColumn(L"b", TLF_DEFAULT, 50);
    Fill(2);
    core.SelectItem(items[0], 0, true);
    core.SetStyle(TLC_HGRID | TLC_VGRID | TLC_TGRID | TLC_HGRID_FULL);
    RecCanvas dc;
    core.DrawControl(dc);
    const COLORREF grid = core.GetColor(18);
    auto has = [&](const TLRect& r) {
        for (const Call& l : dc.Of("line"))
            if (l.r == r && l.c == grid) return true;
        return false;
    };
    EXPECT_TRUE(has({101, 18, 151, 18}));  // under column b
    EXPECT_TRUE(has({150, 1, 150, 19}));   // right of column b
    EXPECT_TRUE(has({1, 18, 100, 18}));    // under column a (0x800)
    EXPECT_TRUE(has({100, 1, 100, 19}));   // right of column a (0x400)
    EXPECT_TRUE(has({151, 18, 301, 18}));  // on to the client's right edge
    EXPECT_TRUE(has({1, 37, 151, 37}));    // under the last item row
    auto focus = dc.Of("focus");
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].r, (TLRect{1, 1, 150, 18}));
    EXPECT_EQ(focus[0].c, core.GetColor(16));

    // Empty rows: only with the extended bits.
    core.SetStyle(TLC_HGRID_EXT | TLC_VGRID_EXT | TLC_TGRID);
    RecCanvas empty;
    core.DrawControl(empty);
    int under = 0, right = 0;
    for (const Call& l : empty.Of("line")) {
        // Two items end at y = 37, so the first empty row reaches 55 and its lower line is at 54.
        // Both counts expect one line per column.
        if (l.r.top == l.r.bottom && l.r.top == 18 * 3 + 1 - 1) ++under;  // first empty row
        if (l.r.left == l.r.right && l.r.top == 37) ++right;
    }
    EXPECT_EQ(under, 2);
    EXPECT_EQ(right, 2);
}

// Connectors start in the middle of the row, y = 9 plus 18 per row, at x = 10 for top-level items
// and 16 px further right for children. A piece leads down only where another sibling follows.
TEST_F(TreeListLayout, TreeLinesAndButtons) {
    core.InsertColumn(L"a", TLF_DEFAULT, 200);
    core.SetStyle(TLC_TREELIST | TLC_TREELINE | TLC_ROOTLINE | TLC_BUTTON);
    Fill(2);  // A, B
    CTreeListItem* a1 = core.InsertItem(L"a1", items[0]);
    core.InsertItem(L"a2", items[0]);
    core.Expand(items[0], TLE_EXPAND, 0);
    (void)a1;
    RecCanvas dc;
    core.DrawControl(dc);
    const COLORREF tl = core.GetColor(19);
    auto dots = dc.Of("dot");
    auto has = [&](const TLRect& r) {
        for (const Call& d : dots)
            if (d.r == r && d.c == tl) return true;
        return false;
    };
    // A (row 0): first top-level item with a next sibling: right and down.
    EXPECT_TRUE(has({10, 9, 18, 9}));
    EXPECT_TRUE(has({10, 9, 10, 18}));
    EXPECT_FALSE(has({10, 9, 10, 1}));
    // a1 (row 1): A's line passes through, own connector up-right-down.
    EXPECT_TRUE(has({10, 27, 10, 19}));
    EXPECT_TRUE(has({10, 27, 10, 36}));
    EXPECT_TRUE(has({26, 27, 26, 19}));
    EXPECT_TRUE(has({26, 27, 26, 36}));
    EXPECT_TRUE(has({26, 27, 34, 27}));
    // a2 (row 2): last child: up-right only.
    EXPECT_TRUE(has({26, 45, 34, 45}));
    EXPECT_FALSE(has({26, 45, 26, 54}));
    // B (row 3): last top-level item: up and right.
    EXPECT_TRUE(has({10, 63, 10, 55}));
    EXPECT_FALSE(has({10, 63, 10, 72}));

    // Buttons: A expanded with children gets a minus, B (children unknown) a grey plus,
    // a1 and a2 (children unknown too) grey pluses.
    auto frames = dc.Of("frame");
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].r, (TLRect{6, 5, 15, 14}));
    auto lines = dc.Of("line");
    bool minus = false, minusVertical = false, greyPlus = false;
    for (const Call& l : lines) {
        if (l.r == TLRect{8, 9, 13, 9} && l.c == 0) minus = true;
        // This upright stroke would turn A's minus into a plus. B is three rows lower, so its
        // stroke is looked for 54 px further down, at 61 to 66.
        if (l.r == TLRect{10, 7, 10, 12}) minusVertical = true;
    }
    EXPECT_TRUE(minus);
    EXPECT_FALSE(minusVertical);
    for (const Call& l : lines)
        if (l.r == TLRect{10, 61, 10, 66} && l.c == tl) greyPlus = true;
    EXPECT_TRUE(greyPlus);

    // Without 0x20000 top-level items get a right stub only; without buttons none is drawn.
    core.SetStyle(TLC_TREELIST | TLC_TREELINE);
    RecCanvas plain;
    core.DrawControl(plain);
    EXPECT_TRUE(plain.Of("frame").empty());
    int topLevelVertical = 0;
    // Counts all vertical pieces at x = 10, so the line from A to B beside the child rows must be
    // gone too.
    for (const Call& d : plain.Of("dot"))
        if (d.r.left == 10 && d.r.right == 10) ++topLevelVertical;
    EXPECT_EQ(topLevelVertical, 0);
}
