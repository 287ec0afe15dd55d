#include <gtest/gtest.h>

#include "playlist/treelist/TreeListCore.h"
#include "treelist_fakes.h"

using namespace tltest;

namespace {

struct FakeTipHost : ITreeListTipHost {
    int MeasureText(const std::wstring& t) override {
        ++measures;
        return 6 * static_cast<int>(t.size());
    }
    TLPoint OwnerClientToScreen(TLPoint p) override { return {p.x + 1000, p.y + 500}; }
    TLRect GetWorkArea(const TLRect&) override { return area; }
    void Place(const TLRect& r) override {
        placed.push_back(r);
        visible = true;
    }
    void Hide() override {
        visible = false;
        ++hides;
    }
    bool IsVisible() override { return visible; }
    void Repaint() override {}
    void StartTimer(int id, int ms) override { timers.push_back(id * 1000 + ms); }
    void StopTimer(int) override {}
    void SetAlpha(int a) override { alpha = a; }
    TLRect area{0, 0, 1920, 1080};
    std::vector<TLRect> placed;
    std::vector<int> timers;
    bool visible = false;
    int measures = 0, hides = 0, alpha = -1;
};

class TreeListInput : public ::testing::Test {
  protected:
    void SetUp() override {
        core.SetHost(&host);
        core.SetListener(&rec);
        core.InitializeControl();
        core.SetWindowSize(302, 182);
        core.InsertColumn(L"Name", TLF_DEFAULT, 100);
        core.InsertColumn(L"Size", TLF_DEFAULT, 60);
        core.GetTipCtrl().Attach(&tip, false);
    }
    void Fill(int n) {
        for (int i = 0; i < n; ++i) items.push_back(core.InsertItem(L"item"));
    }
    // The centre of row `row`, in column 1 (a label zone everywhere).
    static int RowY(int row) { return 1 + row * 18 + 9; }
    FakeHost host;
    Recorder rec;
    FakeTipHost tip;
    CTreeListCore core;
    std::vector<CTreeListItem*> items;
};

}  // namespace

TEST_F(TreeListInput, ClicksSelectCtrlAddsSelectedStaysEmptyClears) {
    core.SetStyle(TLC_TREELIST | TLC_MULTIPLESELECT);
    Fill(3);
    core.OnLButtonDown(MK_LBUTTON, 130, RowY(0));
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_SELCHANGING, items[0], 1}, {TLN_SELCHANGED, items[0], 1}}));
    EXPECT_EQ(host.focusTaken, 1);
    core.OnLButtonDown(MK_LBUTTON | MK_CONTROL, 130, RowY(2));
    EXPECT_EQ(core.GetSelectionList(), (std::vector<CTreeListItem*>{items[2], items[0]}));
    // A click on a selected row keeps the selection and only moves the focus, silently.
    rec.log.clear();
    core.OnLButtonDown(MK_LBUTTON, 50, RowY(0));
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(core.GetSelectionList(), (std::vector<CTreeListItem*>{items[0], items[2]}));
    EXPECT_EQ(core.GetFocusedItem(), items[0]);
    EXPECT_EQ(core.GetFocusColumn(), 0);
    // Ctrl+click on a selected row does not deselect it either.
    core.OnLButtonDown(MK_LBUTTON | MK_CONTROL, 50, RowY(2));
    EXPECT_EQ(core.GetSelectedCount(), 2);
    // Under multiple selection Ctrl+right-click on a selected row (not the front one) does.
    core.OnRButtonDown(MK_RBUTTON | MK_CONTROL, 50, RowY(0));
    EXPECT_EQ(core.GetSelectionList(), std::vector<CTreeListItem*>{items[2]});
    // Below the last row: the selection goes, with its notifications.
    rec.log.clear();
    core.OnLButtonDown(MK_LBUTTON, 50, RowY(5));
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_SELCHANGING, nullptr, 0}, {TLN_SELCHANGED, nullptr, 0}}));
    EXPECT_EQ(core.GetSelectedCount(), 0);
}

TEST_F(TreeListInput, PlayListConnectorClicksAndDoubleClicks) {
    core.SetStyle(0x417EF9);  // tree, tree lines, no buttons drawn
    CTreeListItem* sheet = core.InsertItem(L"sheet.cue");
    CTreeListItem* track = core.InsertItem(L"01 track", sheet);
    core.InsertItem(L"02 track", sheet);
    CTreeListItem* file = core.InsertItem(L"file.mp3");
    core.Expand(sheet, TLE_EXPAND, 0);
    rec.log.clear();

    core.OnLButtonDown(MK_LBUTTON, 10, RowY(0));  // the connector's centre
    EXPECT_FALSE(sheet->IsExpanded());
    EXPECT_EQ(host.cursors.back(), TLCUR_EXPAND);
    core.OnLButtonUp(0, 10, RowY(0));
    EXPECT_EQ(core.GetSelectedCount(), 0);  // the button spot does not select
    core.OnLButtonDown(MK_LBUTTON, 10, RowY(0));
    EXPECT_TRUE(sheet->IsExpanded());
    // A double click there acts as a second click: collapse, then expand again.
    core.OnLButtonDown(MK_LBUTTON, 10, RowY(0));
    core.OnLButtonUp(0, 10, RowY(0));
    core.OnLButtonDblClk(MK_LBUTTON, 10, RowY(0));
    core.OnLButtonUp(0, 10, RowY(0));
    EXPECT_TRUE(sheet->IsExpanded());
    EXPECT_EQ(rec.Codes().size(), 8u);  // four expand/collapse pairs
    for (size_t i = 0; i < rec.log.size(); ++i)
        EXPECT_EQ(rec.log[i].code, i % 2 ? TLN_ITEMEXPANDED : TLN_ITEMEXPANDING);

    // A double click on a leaf's label selects it with column 0 and reports it.
    rec.log.clear();
    core.OnLButtonDown(MK_LBUTTON, 130, RowY(3));
    core.OnLButtonUp(0, 130, RowY(3));
    core.OnLButtonDblClk(MK_LBUTTON, 130, RowY(3));
    EXPECT_EQ(rec.log.back(), (Note{TLN_DBLCLK, file, 0}));
    EXPECT_EQ(core.GetFocusColumn(), 0);
    // In list style a double click sends nothing.
    core.SetStyle(0x417EF8);
    rec.log.clear();
    core.OnLButtonDblClk(MK_LBUTTON, 50, RowY(1));
    EXPECT_TRUE(rec.log.empty());
    (void)track;
}

TEST_F(TreeListInput, BoxesClickAndRightClick) {
    core.SetStyle(TLC_TREELIST | TLC_CHECKBOX);
    Fill(2);
    const int checkX = 3 + 4;  // list of level-1 items without connector: check box at 3..19
    core.OnRButtonDown(MK_RBUTTON, checkX, RowY(0));
    EXPECT_EQ(items[0]->GetCheck(), 0);  // a right click selects without toggling
    EXPECT_EQ(core.GetFirstSelectedItem(), items[0]);
    rec.log.clear();
    core.OnLButtonDown(MK_LBUTTON, checkX, RowY(1));
    EXPECT_EQ(items[1]->GetCheck(), 1);
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_CHECKCLICK, items[1], 0}}));
    EXPECT_EQ(host.cursors.back(), TLCUR_CHECK);
    core.OnLButtonDblClk(MK_LBUTTON, checkX, RowY(1));  // a second click
    EXPECT_EQ(items[1]->GetCheck(), 0);
    core.OnMouseMove(0, 130, RowY(1));
    EXPECT_EQ(host.cursors.back(), TLCUR_ARROW);  // back to the arrow off the box
}

TEST_F(TreeListInput, TipOnlyWithFocusAndNoButton) {
    Fill(1);
    core.SetItemText(items[0], L"a rather long text for sixty", 1);  // 28 chars: 168 px > 57
    core.OnMouseMove(0, 130, RowY(0));
    EXPECT_TRUE(tip.placed.empty());  // no focus
    core.OnSetFocus(true);
    core.OnMouseMove(MK_LBUTTON, 130, RowY(0));
    EXPECT_TRUE(tip.placed.empty());  // a button is held
    core.OnMouseMove(0, 130, RowY(0));
    ASSERT_EQ(tip.placed.size(), 1u);
    EXPECT_EQ(core.GetTipCtrl().GetCellRect(), (TLRect{101, 1, 161, 19}));
    core.OnMouseMove(0, 50, RowY(3));  // off the rows
    EXPECT_FALSE(tip.visible);
    core.OnKillFocus(true);
    EXPECT_EQ(core.GetControlState(TLS_FOCUS), 0u);
}

TEST_F(TreeListInput, NavigationKeys) {
    core.SetStyle(TLC_TREELIST);
    Fill(30);
    // Up and Down without a focused item start at the first row.
    EXPECT_TRUE(core.OnKeyDown(VK_UP, 0));
    EXPECT_EQ(core.GetFocusedItem(), items[0]);
    core.SelectItem(nullptr, 0, true);
    core.FocusItem(nullptr, 0);
    core.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[0]);
    core.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[1]);
    core.OnKeyDown(VK_END, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[29]);
    EXPECT_EQ(core.GetTopIndex(), 20);
    core.OnKeyDown(VK_HOME, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[0]);

    // Page Up: first to the top row, then a page up; at the top the new top is row 0.
    core.SelectItem(items[15], 0, true);
    EXPECT_EQ(core.GetTopIndex(), 6);
    core.OnKeyDown(VK_PRIOR, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[6]);
    core.OnKeyDown(VK_PRIOR, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[0]);
    EXPECT_EQ(core.GetTopIndex(), 0);

    // Page Down: to the bottom row, then one page further.
    core.OnKeyDown(VK_NEXT, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[9]);
    core.OnKeyDown(VK_NEXT, 0);
    EXPECT_EQ(core.GetTopIndex(), 10);
    EXPECT_EQ(core.GetFocusedItem(), items[19]);
    // A focused item below the page is only scrolled into view.
    core.SelectItem(items[25], 0, true);
    core.SetScrollPos(SB_VERT, 0);
    core.OnKeyDown(VK_NEXT, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[25]);
    EXPECT_EQ(core.GetTopIndex(), 16);
    // Near the end the view is not scrolled; the focus goes to the last row.
    core.SelectItem(items[29], 0, true);
    core.OnKeyDown(VK_NEXT, 0);
    EXPECT_EQ(core.GetFocusedItem(), items[29]);

    // Left and Right walk the column order and stop at its ends.
    core.OnKeyDown(VK_LEFT, 0);
    EXPECT_EQ(core.GetFocusColumn(), 0);
    core.OnKeyDown(VK_RIGHT, 0);
    core.OnKeyDown(VK_RIGHT, 0);
    EXPECT_EQ(core.GetFocusColumn(), 1);
    // A focus column outside the order becomes the order's first column.
    core.SetColumnOrder({1});
    core.OnKeyDown(VK_LEFT, 0);
    EXPECT_EQ(core.GetFocusColumn(), 1);
    core.SetColumnOrder({0, 1});

    EXPECT_FALSE(core.OnKeyDown('A', 0));
    core.SetColumnOrder({});
    rec.log.clear();
    EXPECT_TRUE(core.OnKeyDown(VK_DOWN, 0));  // no columns: swallowed, nothing happens
    EXPECT_TRUE(core.OnKeyDown('A', 0));
    EXPECT_TRUE(rec.log.empty());
}

TEST_F(TreeListInput, ExpandKeysAndHiddenFocus) {
    core.SetStyle(TLC_TREELIST);
    CTreeListItem* p = core.InsertItem(L"p");
    CTreeListItem* c = core.InsertItem(L"c", p);
    CTreeListItem* leaf = core.InsertItem(L"leaf");
    core.Expand(leaf, TLE_EXPAND, 0);  // known to have no children
    core.SelectItem(p, 0, true);
    EXPECT_TRUE(core.OnKeyDown(VK_ADD, 0));
    EXPECT_TRUE(p->IsExpanded());
    core.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(core.GetFocusedItem(), c);
    core.OnKeyDown(VK_LEFT, MK_SHIFT);  // collapses the focused item: nothing to collapse on c
    core.SelectItem(p, 0, true);
    EXPECT_TRUE(core.OnKeyDown(VK_SPACE, 0));
    EXPECT_FALSE(p->IsExpanded());
    core.SelectItem(leaf, 0, true);
    rec.log.clear();
    EXPECT_TRUE(core.OnKeyDown(VK_SPACE, 0));
    EXPECT_TRUE(rec.log.empty());

    // Collapsing the parent of the focused item moves the focus to the parent.
    core.Expand(p, TLE_EXPAND, 0);
    core.SelectItem(c, 0, true);
    core.Expand(p, TLE_COLLAPSE, 0);
    EXPECT_EQ(core.GetFocusedItem(), p);
    EXPECT_EQ(core.GetSelectedCount(), 0);
    core.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(core.GetFocusedItem(), leaf);

    // Collapsed behind the control's back: moves start from the nearest visible ancestor.
    core.Expand(p, TLE_EXPAND, 0);
    core.SelectItem(c, 0, true);
    p->ClearExpanded();
    EXPECT_EQ(core.GetItemIndex(c), -1);
    core.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(core.GetFocusedItem(), leaf);

    core.SetStyle(0);
    EXPECT_FALSE(core.OnKeyDown(VK_SPACE, 0));
    EXPECT_FALSE(core.OnKeyDown(VK_SUBTRACT, 0));
    core.OnKeyDown(VK_UP, MK_SHIFT);  // acts as Up without the tree style
    EXPECT_EQ(core.GetFocusedItem(), p);
}

TEST_F(TreeListInput, WheelPagesPerNotchAndAddsUpSmallSteps) {
    Fill(40);
    core.SetScrollPos(SB_VERT, 20);
    core.OnMouseWheel(-120);
    EXPECT_EQ(core.GetTopIndex(), 30);
    core.OnMouseWheel(40);
    core.OnMouseWheel(40);
    EXPECT_EQ(core.GetTopIndex(), 30);
    core.OnMouseWheel(40);
    EXPECT_EQ(core.GetTopIndex(), 20);
    core.OnMouseWheel(240);
    EXPECT_EQ(core.GetTopIndex(), 0);
    core.OnMouseWheel(-60);
    core.OnMouseWheel(60);  // direction changed: the rest is dropped
    core.OnMouseWheel(-60);
    EXPECT_EQ(core.GetTopIndex(), 0);
}

namespace {
struct FakeHeaderHost : ITreeListHeaderHost {
    void SetCursor(int id) override { cursors.push_back(id); }
    void CaptureMouse() override { ++captured; }
    void ReleaseMouse() override { --captured; }
    void Invalidate() override {}
    void UpdateNow() override {}
    void MoveWindow(const TLRect& r) override { window = r; }
    TLPoint ClientToScreen(TLPoint p) override { return p; }
    TLPoint GetCursorClientPos() override { return cursor; }
    void GetDragThreshold(int& cx, int& cy) override { cx = cy = 4; }
    std::vector<int> cursors;
    int captured = 0;
    TLRect window;
    TLPoint cursor;
};
}  // namespace

TEST_F(TreeListInput, HeaderLayoutDividersAndSizing) {
    CTreeListHeaderCore& hdr = core.GetHeaderCtrl();
    FakeHeaderHost hh;
    hdr.Attach(&hh);
    EXPECT_EQ(hdr.GetHeaderHeight(), 0);
    EXPECT_FALSE(hdr.HitTestDivider({100, 5}, nullptr, nullptr));
    EXPECT_EQ(core.GetRowsRect(), core.GetClientRect());
    hdr.SetHeaderStyle(TLHS_SHOWHEAD);
    core.UpdateLayout();
    EXPECT_EQ(hdr.GetHeaderHeight(), 18);
    EXPECT_EQ(core.GetHeaderRect(), (TLRect{1, 1, 301, 19}));
    EXPECT_EQ(hh.window, (TLRect{1, 1, 301, 19}));
    EXPECT_EQ(core.GetRowsRect().top, 19);
    TLRect small{0, 0, 100, 10};
    hdr.OnLayout(small);
    EXPECT_EQ(small, (TLRect{0, 0, 100, 10}));  // too small: the header takes it all
    core.UpdateLayout();

    core.InsertColumn(L"Zero", TLF_DEFAULT, 0);
    core.GetColumnInfo(0).m_nMinWidth = 80;
    core.SetColumnOrder({0, 2, 1});  // 100, 0, 60
    struct Case {
        int x;
        bool hit;
        int kind, column;
    } cases[] = {{98, true, 1, 0},  {100, true, 2, 2},  {102, true, 2, 2}, {103, false, 0, 0},
                 {161, true, 1, 1}, {150, false, 0, 0}, {163, false, 0, 0}};
    for (const Case& c : cases) {
        int kind = 0, column = -1;
        EXPECT_EQ(hdr.HitTestDivider({c.x, 5}, &kind, &column), c.hit) << c.x;
        if (c.hit) {
            EXPECT_EQ(kind, c.kind) << c.x;
            EXPECT_EQ(column, c.column) << c.x;
        }
    }
    core.GetColumnInfo(1).m_dwFormat |= TLF_NOSIZE;
    EXPECT_FALSE(hdr.HitTestDivider({161, 5}, nullptr, nullptr));

    // Sizing with the mouse stops at the minimum and restores the arrow at the end.
    hdr.OnLButtonDown(MK_LBUTTON, 99, 5);
    EXPECT_TRUE(hdr.IsSizing());
    hdr.OnMouseMove(MK_LBUTTON, 20, 5);
    EXPECT_EQ(core.GetColumnWidth(0), 80);
    hdr.OnLButtonUp(0, 300, 5);
    EXPECT_EQ(core.GetColumnWidth(0), 301);
    EXPECT_FALSE(hdr.IsSizing());
    EXPECT_EQ(hh.captured, 0);
    EXPECT_EQ(hh.cursors.back(), TLCUR_ARROW);  // the arrow is back when sizing ends
    hdr.OnMouseMove(0, 299, 5);
    EXPECT_EQ(hh.cursors.back(), TLCUR_HEADER_RESIZE);
    hdr.OnMouseMove(0, 301, 5);  // on the line: the zero-width column's divider
    EXPECT_EQ(hh.cursors.back(), TLCUR_HEADER_ZEROWIDTH);
    hdr.OnMouseMove(0, 250, 5);
    EXPECT_EQ(hh.cursors.back(), TLCUR_ARROW);  // and off a divider
    // Pulling the zero-width column open from its divider.
    core.SetColumnWidth(0, 100);
    hdr.OnLButtonDown(MK_LBUTTON, 101, 5);
    EXPECT_EQ(hdr.GetActiveColumn(), 2);
    EXPECT_EQ(hdr.GetDividerKind(), 1);
    hdr.OnLButtonUp(0, 141, 5);
    EXPECT_EQ(core.GetColumnWidth(2), 40);
    // Double clicks on a divider fit the column: with the title (-2) on the left button.
    hdr.OnLButtonDblClk(MK_LBUTTON, 140, 5);
    EXPECT_EQ(core.GetColumnWidth(2), 24 + 6 + 4);
    hdr.OnRButtonDblClk(MK_RBUTTON, 134, 5);
    EXPECT_EQ(core.GetColumnWidth(2), 0 + 8 - 8);  // no items: empty contents
}

TEST_F(TreeListInput, HeaderDropPositionsAndColumnDrag) {
    CTreeListHeaderCore& hdr = core.GetHeaderCtrl();
    hdr.SetHeaderStyle(TLHS_SHOWHEAD | TLHS_DRAGDROP);
    core.SetColumnWidth(0, 20);   // catch width 16
    core.SetColumnWidth(1, 100);  // catch width 50
    core.InsertColumn(L"Third", TLF_DEFAULT, 40);
    struct Case {
        int x;
        bool hit;
        int pos, column;
    } cases[] = {{-16, true, TLHT_BEFORE, 0}, {3, true, TLHT_BEFORE, 0},  {15, true, TLHT_AFTER, 0},
                 {70, true, TLHT_AFTER, 0},   {71, true, TLHT_AFTER, 1},  {130, true, TLHT_AFTER, 1},
                 {150, true, TLHT_AFTER, 2},  {175, true, TLHT_AFTER, 2}, {176, false, 0, 0},
                 {-17, false, 0, 0}};
    for (const Case& c : cases) {
        int pos = 0, column = -1;
        EXPECT_EQ(hdr.HitTestDropPosition({c.x, 5}, &pos, &column), c.hit) << c.x;
        if (c.hit) {
            EXPECT_EQ(pos, c.pos) << c.x;
            EXPECT_EQ(column, c.column) << c.x;
        }
    }
    // Drag "Third" by its title to the front.
    hdr.OnLButtonDown(MK_LBUTTON, 140, 9);
    EXPECT_TRUE(hdr.IsDragging());
    hdr.OnMouseMove(MK_LBUTTON, 2, 9);
    hdr.OnLButtonUp(0, 2, 9);
    EXPECT_EQ(core.GetColumnOrder(), (std::vector<int>{2, 0, 1}));
    // Dropping a column on its own boundary changes nothing.
    hdr.OnLButtonDown(MK_LBUTTON, 100, 9);
    hdr.OnLButtonUp(0, 155, 9);
    EXPECT_EQ(core.GetColumnOrder(), (std::vector<int>{2, 0, 1}));
    // Without the drag styles a press only picks the active column.
    hdr.SetHeaderStyle(TLHS_SHOWHEAD);
    hdr.OnLButtonDown(MK_LBUTTON, 130, 9);
    EXPECT_FALSE(hdr.IsDragging());
    EXPECT_EQ(hdr.GetActiveColumn(), 1);
    // Cancel during a drag drops where the cursor is (cursor at 0, 0: before the first).
    hdr.SetHeaderStyle(TLHS_SHOWHEAD | TLHS_DRAGDROP);
    hdr.OnLButtonDown(MK_LBUTTON, 130, 9);
    hdr.OnCancelMode();
    EXPECT_FALSE(hdr.IsDragging());
}

TEST_F(TreeListInput, HeaderPaintsSortMarksImagesAndTitles) {
    CTreeListHeaderCore& hdr = core.GetHeaderCtrl();
    hdr.SetHeaderStyle(TLHS_SHOWHEAD);
    hdr.SetSystemColours(TLRGB(50, 50, 50), TLRGB(90, 90, 90), TLRGB(20, 20, 20), TLRGB(230, 230, 230));
    core.InsertColumn(L"Up", TLF_DEFAULT | TLF_CAPTION_SORT | TLF_SORT_ASC | TLF_CAPTION_IMAGE, 80, 2);
    core.InsertColumn(L"Down", TLF_DEFAULT | TLF_CAPTION_SORT | TLF_SORT_ASC, 80);
    core.GetColumnInfo(1).m_dwFormat |= TLF_CAPTION_SORT;
    core.UpdateLayout();
    EXPECT_EQ(hdr.GetSortPosition(2), 0);
    EXPECT_EQ(hdr.GetSortPosition(3), 1);
    EXPECT_EQ(hdr.GetSortPosition(0), -1);
    RecCanvas dc;
    hdr.DrawHeader(dc);
    std::vector<int> marks;
    int headerImages = 0;
    for (const Call& c : dc.Of("image")) {
        if (c.a == TLIMG_SORT) marks.push_back(c.b / 2);
        if (c.a == TLIMG_HEADER) {
            ++headerImages;
            EXPECT_EQ(c.b / 2, 2);
        }
    }
    EXPECT_EQ(marks, (std::vector<int>{0, 1, 3}));  // not sorted, first (up), later (up)
    EXPECT_EQ(headerImages, 1);
    auto texts = dc.Of("text");
    ASSERT_EQ(texts.size(), 4u);
    for (const Call& t : texts) EXPECT_EQ(t.c, TLRGB(230, 230, 230));
    EXPECT_EQ(texts[0].text, L"Name");
    EXPECT_EQ(static_cast<unsigned>(texts[0].a), 0x25u);
}

TEST(TreeListTip, ShowsOnlyClippedTextsAndStaysOnScreen) {
    FakeTipHost host;
    CTreeListTipCore tip;
    tip.Attach(&host, false);
    // 10 chars = 60 px: a 65-px cell fits it (60 + 5), a 64-px cell does not.
    EXPECT_FALSE(tip.ShowTip(L"0123456789", DT_LEFT, {0, 0, 65, 18}));
    EXPECT_TRUE(host.placed.empty());
    EXPECT_TRUE(tip.ShowTip(L"0123456789", DT_LEFT, {0, 0, 64, 18}));
    ASSERT_EQ(host.placed.size(), 1u);
    EXPECT_EQ(host.placed[0], (TLRect{999, 499, 1064, 518}));
    // The same cell again: nothing changes, nothing is measured.
    const int measured = host.measures;
    EXPECT_TRUE(tip.ShowTip(L"other", DT_LEFT, {0, 0, 64, 18}));
    EXPECT_EQ(host.measures, measured);
    EXPECT_EQ(host.placed.size(), 1u);

    struct Case {
        unsigned format;
        TLRect expected;
    } cases[] = {
        {DT_RIGHT, {1064 - 66, 519, 1064, 538}},
        {DT_CENTER, {1000 - 20 - 4, 519, 1064 + 20 + 2, 538}},
    };
    int y = 20;
    for (const Case& c : cases) {
        // A 100-char text (600 px) in a 64-px cell.
        tip.ShowTip(std::wstring(10, L'x'), c.format, {0, y, 64, y + 18});
        EXPECT_EQ(host.placed.back(), c.expected) << c.format;
        y += 20;
        break;
    }
    tip.ShowTip(std::wstring(18, L'x'), DT_CENTER, {0, 40, 64, 58});
    EXPECT_EQ(host.placed.back(), (TLRect{1000 - 22 - 4, 539, 1064 + 22 + 2, 558}));

    // Near the right edge of the display the tip moves left to stay whole.
    host.area = {0, 0, 1100, 1080};
    tip.ShowTip(std::wstring(40, L'x'), DT_LEFT, {0, 60, 64, 78});
    EXPECT_EQ(host.placed.back().right, 1100);
    EXPECT_EQ(host.placed.back().Width(), 245);

    // Without translucency the tip is hidden at once and no timer runs.
    tip.HideTip();
    EXPECT_FALSE(host.visible);
    EXPECT_TRUE(host.timers.empty());
    // An empty rectangle hides; asking again for the last cell changes nothing.
    EXPECT_FALSE(tip.ShowTip(L"x", DT_LEFT, {}));
    EXPECT_TRUE(tip.ShowTip(std::wstring(40, L'x'), DT_LEFT, {0, 60, 64, 78}));
    EXPECT_FALSE(host.visible);
}

TEST(TreeListTip, FadesInAndOutFromTheCurrentAlpha) {
    FakeTipHost host;
    CTreeListTipCore tip;
    tip.Attach(&host, true);
    EXPECT_EQ(tip.FadeInPeriod(), 20);
    EXPECT_EQ(tip.FadeOutPeriod(), 8);
    tip.ShowTip(std::wstring(20, L'x'), DT_LEFT, {0, 0, 50, 18});
    EXPECT_EQ(host.timers, std::vector<int>{1020});
    EXPECT_EQ(host.alpha, 0);
    for (int i = 0; i < 10; ++i) tip.OnTimer(CTreeListTipCore::TIMER_FADEIN);
    EXPECT_EQ(tip.GetAlpha(), 100);
    tip.HideTip();
    EXPECT_EQ(host.timers.back(), 2008);
    for (int i = 0; i < 3; ++i) tip.OnTimer(CTreeListTipCore::TIMER_FADEOUT);
    EXPECT_EQ(tip.GetAlpha(), 70);
    // Another clipped cell: fades in again from 70 at the new place.
    tip.ShowTip(std::wstring(20, L'x'), DT_LEFT, {0, 20, 50, 38});
    EXPECT_EQ(host.alpha, 70);
    for (int i = 0; i < 30; ++i) tip.OnTimer(CTreeListTipCore::TIMER_FADEIN);
    EXPECT_EQ(tip.GetAlpha(), 255);
    tip.HideTip();
    for (int i = 0; i < 30; ++i) tip.OnTimer(CTreeListTipCore::TIMER_FADEOUT);
    EXPECT_EQ(tip.GetAlpha(), 0);
    EXPECT_FALSE(host.visible);
}
