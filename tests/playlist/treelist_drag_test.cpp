// Item drag and drop between tree-list cores, and the geometry of the drag image and the column
// drop marker: two controls side by side on a fake screen.
#include <gtest/gtest.h>

#include <memory>

#include "playlist/treelist/TreeListCore.h"
#include "treelist_fakes.h"

using namespace tltest;

namespace {

constexpr int kRight = 1000;  // the target's screen x origin

struct Side {
    explicit Side(int originX, void* wnd) {
        host.origin = {originX, 0};
        core.SetHost(&host);
        core.SetListener(&rec, wnd, 7);
        core.InitializeControl();
        core.SetWindowSize(302, 182);
        core.InsertColumn(L"Name", TLF_DEFAULT, 100);
        core.InsertColumn(L"Size", TLF_DEFAULT, 60);
    }
    FakeHost host;
    Recorder rec;
    CTreeListCore core;
};

class TreeListDrag : public ::testing::Test {
  protected:
    void SetUp() override {
        src = std::make_unique<Side>(0, &srcWnd);
        dst = std::make_unique<Side>(kRight, &dstWnd);
        for (Side* s : {src.get(), dst.get()}) {
            s->host.controlAt = [this](TLPoint p) -> CTreeListCore* {
                if (p.y < 0 || p.y >= 182 || p.x < 0) return nullptr;
                if (p.x < 302) return &src->core;
                if (p.x >= kRight && p.x < kRight + 302 && dst) return &dst->core;
                return nullptr;
            };
        }
        for (int i = 0; i < 4; ++i) srcItems.push_back(src->core.InsertItem(L"source"));
        for (int i = 0; i < 4; ++i) dstItems.push_back(dst->core.InsertItem(L"target"));
        src->core.SetStyle(TLC_DRAGITEM);
        dst->core.SetStyle(TLC_DROPITEM);
        src->core.SelectItem(srcItems[1], 0, true);
    }
    static int RowY(int row) { return 1 + row * 18 + 9; }
    // Presses on source row 1 and starts the drag (past the threshold).
    void Start() {
        src->core.OnLButtonDown(MK_LBUTTON, 50, RowY(1));
        ASSERT_NE(src->core.GetControlState(TLS_DRAGITEM), 0u);
        src->core.OnMouseMove(MK_LBUTTON, 60, RowY(1));
        ASSERT_TRUE(src->core.HasDragWindows());
    }
    void Over(int dstRow) { src->core.OnMouseMove(MK_LBUTTON, kRight + 50, RowY(dstRow)); }
    int srcWnd = 0, dstWnd = 0;
    std::unique_ptr<Side> src, dst;
    std::vector<CTreeListItem*> srcItems, dstItems;
};

}  // namespace

TEST_F(TreeListDrag, DragOverTable) {
    CTreeListCore& s = src->core;
    CTreeListCore& d = dst->core;
    CTreeListItem* child = s.InsertItem(L"child", srcItems[1]);
    s.Expand(srcItems[1], TLE_EXPAND, 0);
    struct Case {
        bool same;
        std::uint32_t style;
        int where;  // 0 an item, 1 empty space, 2 a dragged item's child (same control)
        std::intptr_t reply;
        int result;
    } cases[] = {
        {false, 0, 0, 0, TLD_REFUSED},
        {false, TLC_DROPITEM, 0, 0, TLD_ONITEM},
        {false, TLC_DROPITEM, 0, -1, TLD_REFUSED},
        {false, TLC_DROPITEM, 1, 0, TLD_REFUSED},
        {false, TLC_DROPITEM | TLC_DROPROOT, 1, 0, TLD_ONROOT},
        {true, TLC_DROPITEM, 0, 0, TLD_NONE},
        {true, TLC_DROPTHIS, 0, 0, TLD_NONE},
        {true, TLC_DROPITEM | TLC_DROPTHIS, 0, 0, TLD_ONITEM},
        {true, TLC_DROPITEM | TLC_DROPTHIS, 0, -1, TLD_REFUSED},
        {true, TLC_DROPITEM | TLC_DROPTHIS, 2, 0, TLD_NONE},
        {true, TLC_DROPITEM | TLC_DROPTHIS, 1, 0, TLD_NONE},
        {true, TLC_DROPITEM | TLC_DROPTHIS | TLC_DROPROOT, 1, 0, TLD_NONE},  // top-level already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.same << " " << std::hex << c.style << " " << c.where);
        for (bool tree : {false, true}) {
            CTreeListCore& t = c.same ? s : d;
            Side& side = c.same ? *src : *dst;
            t.SetStyle(c.style | (c.same ? static_cast<std::uint32_t>(TLC_DRAGITEM) : 0u) |
                       (tree ? static_cast<std::uint32_t>(TLC_TREELIST) : 0u));
            side.rec.log.clear();
            side.rec.replies = {{TLN_DRAGOVER, c.reply}};
            side.host.timers.clear();
            const int originX = c.same ? 0 : kRight;
            const int row = c.where == 0 ? (c.same ? 3 : 0) : c.where == 2 ? 2 : 8;
            CTreeListItem* item = reinterpret_cast<CTreeListItem*>(1);
            const int r = t.DragOver(s, item, originX + 150, RowY(row));
            EXPECT_EQ(r, c.result);
            CTreeListItem* expectItem = c.where == 1   ? nullptr
                                        : c.where == 2 ? child
                                        : c.same       ? srcItems[2]
                                                       : dstItems[0];
            EXPECT_EQ(item, expectItem);
            EXPECT_EQ(t.GetDropHighlightItem(), r == TLD_ONITEM ? expectItem : nullptr);
            EXPECT_EQ(t.GetHoverItem(), r == TLD_ONITEM || r == TLD_REFUSED ? expectItem : nullptr);
            const bool asked = !side.rec.log.empty();
            const std::uint32_t both = TLC_DROPTHIS | TLC_DROPITEM;
            const bool asks =
                c.same ? (c.style & both) == both && c.where == 0 : (c.style & TLC_DROPITEM) != 0;
            EXPECT_EQ(asked, item != nullptr && asks);
            if (asked) {
                EXPECT_EQ(side.rec.log.back(), (Note{TLN_DRAGOVER, item, 0}));
                EXPECT_EQ(side.rec.sources.back(), &srcWnd);
            }
            std::map<int, int> timers;
            if (tree && r == TLD_ONITEM) timers = {{TLT_EXPAND, 1000}, {TLT_SCROLL, 200}};
            if (tree && r == TLD_REFUSED) timers = {{TLT_EXPAND, 500}, {TLT_SCROLL, 100}};
            EXPECT_EQ(side.host.timers, timers);
        }
    }
    // With style 0x8000000, nested items may go to the top level of their own control.
    s.SelectItem(child, 0, true);
    s.SetStyle(static_cast<std::uint32_t>(TLC_DRAGITEM) | TLC_DROPITEM | TLC_DROPTHIS | TLC_DROPROOT);
    CTreeListItem* item = nullptr;
    EXPECT_EQ(s.DragOver(s, item, 150, RowY(9)), TLD_ONROOT);
}

TEST_F(TreeListDrag, DraggedSelectionIsTheItemsAndTheirSubtrees) {
    CTreeListCore& s = src->core;
    CTreeListItem* child = s.InsertItem(L"child", srcItems[0]);
    CTreeListItem* grandchild = s.InsertItem(L"grandchild", child);
    s.SetStyle(static_cast<std::uint32_t>(TLC_MULTIPLESELECT) | TLC_DRAGITEM);
    s.SelectItem(grandchild, 0, true);
    s.SelectItem(srcItems[0], 0, false);  // selected on two levels, the deeper one first
    EXPECT_TRUE(s.IsInDraggedSelection(grandchild));
    EXPECT_TRUE(s.IsInDraggedSelection(child));  // inside the selected top-level item
    EXPECT_TRUE(s.IsInDraggedSelection(srcItems[0]));
    EXPECT_FALSE(s.IsInDraggedSelection(srcItems[2]));
    s.ClearSelection();
    EXPECT_FALSE(s.IsInDraggedSelection(srcItems[0]));
    // Nothing selected, nothing to drag: no notification either.
    src->rec.log.clear();
    EXPECT_FALSE(s.BeginItemDrag(10, 10));
    EXPECT_TRUE(src->rec.log.empty());
}

TEST_F(TreeListDrag, DragIntoAnotherControlAndDrop) {
    CTreeListCore& s = src->core;
    // Every press of a draggable control asks; a refusal or a control without the style drags nothing.
    src->rec.replies = {{TLN_BEGINDRAG, -1}};
    s.OnLButtonDown(MK_LBUTTON, 50, RowY(1));
    EXPECT_EQ(s.GetControlState(TLS_DRAGITEM | TLS_CAPTURE), 0u);
    EXPECT_EQ(src->rec.log.back().code, TLN_BEGINDRAG);
    EXPECT_EQ(src->rec.sources.back(), &srcWnd);
    src->rec.replies.clear();
    s.SetStyle(0);
    src->rec.log.clear();
    s.OnLButtonDown(MK_LBUTTON, 50, RowY(1));
    EXPECT_TRUE(src->rec.log.empty() || src->rec.log.back().code != TLN_BEGINDRAG);
    s.SetStyle(TLC_DRAGITEM);

    // Within the threshold nothing shows; past it the two windows appear, the tip hides.
    s.OnLButtonDown(MK_LBUTTON, 50, RowY(1));
    EXPECT_EQ(s.GetControlState(TLS_DRAGITEM | TLS_CAPTURE), TLS_DRAGITEM | TLS_CAPTURE);
    s.OnMouseMove(MK_LBUTTON, 54, RowY(1) + 4);
    EXPECT_FALSE(s.HasDragWindows());
    EXPECT_EQ(src->host.created, 0);
    s.OnMouseMove(MK_LBUTTON, 55, RowY(1));
    EXPECT_TRUE(s.HasDragWindows());
    // Not layered: one row of the control's width, 20 px right of and 4 px below the cursor.
    EXPECT_EQ(src->host.dragWindow, (TLRect{75, RowY(1) + 4, 75 + 300, RowY(1) + 4 + 18}));
    EXPECT_EQ(src->host.cursors.back(), TLCUR_NO_DROP);  // its own control does not take drops

    // Into the other control: asked once on entering, then for the item under the cursor.
    dst->rec.log.clear();
    Over(2);
    Over(2);
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGENTER, TLN_DRAGOVER, TLN_DRAGOVER}));
    EXPECT_EQ(dst->rec.log[1].item, dstItems[2]);
    EXPECT_EQ(s.GetDragTarget(), &dst->core);
    EXPECT_EQ(src->host.cursors.back(), TLCUR_DROP_ALLOWED);
    // The marker's tip aims at the target's client left edge, halfway down the row.
    EXPECT_TRUE(src->host.markerShown);
    EXPECT_EQ(src->host.marker, (TLPoint{kRight + 1, 1 + 2 * 18 + 9}));
    EXPECT_EQ(dst->core.GetDropHighlightItem(), dstItems[2]);

    // Out to nowhere: the target hears it is left.
    dst->rec.log.clear();
    s.OnMouseMove(MK_LBUTTON, 600, 50);
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGLEAVE}));
    EXPECT_EQ(src->host.cursors.back(), TLCUR_NO_DROP);
    EXPECT_FALSE(src->host.markerShown);
    EXPECT_EQ(dst->core.GetDropHighlightItem(), nullptr);

    // Back in and released over row 3.
    Over(3);
    dst->rec.log.clear();
    s.OnLButtonUp(0, kRight + 50, RowY(3));
    EXPECT_EQ(dst->rec.log,
              (std::vector<Note>{
                  {TLN_DRAGOVER, dstItems[3], 0}, {TLN_DRAGLEAVE, nullptr, 0}, {TLN_DROP, dstItems[3], 0}}));
    EXPECT_EQ(dst->rec.sources.back(), &srcWnd);
    EXPECT_EQ(s.GetControlState(TLS_DRAGITEM | TLS_CAPTURE), 0u);
    EXPECT_FALSE(s.HasDragWindows());
    EXPECT_EQ(src->host.destroyed, 1);
    EXPECT_EQ(src->host.cursors.back(), TLCUR_ARROW);
    EXPECT_TRUE(dst->host.timers.empty());
    EXPECT_EQ(s.GetDragTarget(), nullptr);
}

TEST_F(TreeListDrag, RefusedEntryAndShortRelease) {
    CTreeListCore& s = src->core;
    // A parent that refuses the drag is asked again on every move and never gets the drop.
    dst->rec.replies = {{TLN_DRAGENTER, -1}};
    Start();
    Over(1);
    Over(1);
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGENTER, TLN_DRAGENTER}));
    EXPECT_EQ(src->host.cursors.back(), TLCUR_NO_DROP);
    dst->rec.log.clear();
    s.OnLButtonUp(0, kRight + 50, RowY(1));
    EXPECT_TRUE(dst->rec.log.empty());
    // A control without the accepting style is never asked.
    dst->core.SetStyle(0);
    Start();
    Over(1);
    EXPECT_TRUE(dst->rec.log.empty());
    s.OnLButtonUp(0, kRight + 50, RowY(1));
    EXPECT_TRUE(dst->rec.log.empty());

    // A release short of the threshold: no window, the drop test runs on the source itself.
    s.SetStyle(static_cast<std::uint32_t>(TLC_DRAGITEM) | TLC_DROPITEM | TLC_DROPTHIS);
    src->rec.log.clear();
    s.OnLButtonDown(MK_LBUTTON, 50, RowY(1));
    s.OnMouseMove(MK_LBUTTON, 52, RowY(1) + 2);
    s.OnLButtonUp(0, 52, RowY(2));
    EXPECT_EQ(src->host.created, 2);
    EXPECT_EQ(src->rec.Codes(), (std::vector<int>{TLN_BEGINDRAG, TLN_DRAGOVER, TLN_DRAGLEAVE, TLN_DROP}));
    EXPECT_EQ(src->rec.log.back().item, srcItems[2]);
    // On the pressed (selected) row itself: nothing to drop.
    s.OnLButtonDown(MK_LBUTTON, 50, RowY(2));
    src->rec.log.clear();
    s.OnLButtonUp(0, 50, RowY(2));
    EXPECT_EQ(src->rec.Codes(), (std::vector<int>{TLN_DRAGLEAVE}));
}

TEST_F(TreeListDrag, CancelFromANotificationEndsTheDrag) {
    CTreeListCore& s = src->core;
    // A parent opening a modal dialog while asked: the toolkit ends the capture at once.
    dst->rec.hook = [&](const NMTREELIST& nm) {
        if (nm.hdr.code == TLN_DRAGOVER) s.OnCaptureLost();
    };
    Start();
    dst->rec.log.clear();
    Over(1);
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGENTER, TLN_DRAGOVER, TLN_DRAGLEAVE}));
    EXPECT_EQ(s.GetControlState(TLS_DRAGITEM | TLS_CAPTURE), 0u);
    EXPECT_FALSE(s.HasDragWindows());
    EXPECT_FALSE(src->host.markerShown);
    EXPECT_EQ(dst->core.GetDropHighlightItem(), nullptr);
    EXPECT_TRUE(dst->host.timers.empty());
    s.OnLButtonUp(0, kRight + 50, RowY(1));
    for (const Note& n : dst->rec.log) EXPECT_NE(n.code, TLN_DROP);
    dst->rec.hook = nullptr;

    // The uncalled operations take the same steps.
    Start();
    Over(1);
    dst->rec.log.clear();
    EXPECT_TRUE(s.CancelItemDrag());
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGLEAVE}));
    EXPECT_FALSE(s.HasDragWindows());
    dst->rec.log.clear();
    EXPECT_EQ(dst->core.DropOn(s, kRight + 50, RowY(2)), 0);
    EXPECT_EQ(dst->rec.Codes(), (std::vector<int>{TLN_DRAGOVER, TLN_DRAGLEAVE, TLN_DROP}));
    EXPECT_TRUE(dst->core.CanAcceptDrop(s));
    dst->rec.replies = {{TLN_DRAGENTER, -1}};
    EXPECT_FALSE(dst->core.CanAcceptDrop(s));
    dst->core.SetStyle(0);
    EXPECT_FALSE(dst->core.CanAcceptDrop(s));

    // A target that goes away in the middle of a drag is forgotten.
    dst->rec.replies.clear();
    dst->core.SetStyle(TLC_DROPITEM);
    Start();
    Over(1);
    ASSERT_EQ(s.GetDragTarget(), &dst->core);
    dst.reset();
    EXPECT_EQ(s.GetDragTarget(), nullptr);
    s.OnMouseMove(MK_LBUTTON, kRight + 50, RowY(1));
    EXPECT_EQ(src->host.cursors.back(), TLCUR_NO_DROP);
    s.OnLButtonUp(0, kRight + 50, RowY(1));
    EXPECT_EQ(s.GetControlState(TLS_DRAGITEM), 0u);
}

TEST_F(TreeListDrag, TimersScrollAndExpandWhileTheMouseRests) {
    CTreeListCore& d = dst->core;
    d.SetStyle(static_cast<std::uint32_t>(TLC_TREELIST) | TLC_DROPITEM);
    for (int i = 0; i < 30; ++i) dstItems.push_back(d.InsertItem(L"more"));
    d.InsertItem(L"child", dstItems[5]);
    const int N = d.GetRowsRect().Height() / 18;  // rows on the page
    d.SetScrollPos(SB_VERT, 3);
    struct Case {
        int row;  // client row under the cursor
        int top;  // the scroll position afterwards
        bool scrollRuns;
    } cases[] = {{0, 2, true}, {N, 4, true}, {1, 3, false}};
    for (const Case& c : cases) {
        d.SetScrollPos(SB_VERT, 3);
        dst->host.timers = {{TLT_SCROLL, 200}, {TLT_EXPAND, 1000}};
        dst->host.cursor = {50, RowY(c.row)};
        d.OnTimer(TLT_SCROLL);
        EXPECT_EQ(d.GetTopIndex(), c.top) << c.row;
        EXPECT_EQ(dst->host.timers.count(TLT_SCROLL) != 0, c.scrollRuns) << c.row;
        EXPECT_EQ(dst->host.timers.count(TLT_EXPAND) != 0, !c.scrollRuns) << c.row;  // a scroll stops it
        if (c.scrollRuns) {
            EXPECT_EQ(d.GetHoverItem(), d.GetItemByIndex(c.top + c.row));
        }
    }
    // On the very first row of the list the scrolling stops.
    d.SetScrollPos(SB_VERT, 0);
    dst->host.timers = {{TLT_SCROLL, 200}};
    dst->host.cursor = {50, RowY(0)};
    d.OnTimer(TLT_SCROLL);
    EXPECT_TRUE(dst->host.timers.empty());
    // Resting on an item expands it when it is still the hover item.
    CTreeListItem* item = nullptr;
    d.DragOver(src->core, item, kRight + 50, RowY(5));
    ASSERT_EQ(item, dstItems[5]);
    dst->host.cursor = {50, RowY(5)};
    d.OnTimer(TLT_EXPAND);
    EXPECT_TRUE(dstItems[5]->IsExpanded());
    EXPECT_EQ(dst->host.timers.count(TLT_EXPAND), 0u);
    // Leaving, a not-a-target result and a drop all stop both timers.
    d.DragOver(src->core, item, kRight + 50, RowY(2));
    EXPECT_EQ(dst->host.timers.size(), 2u);
    d.DragLeave(src->core);
    EXPECT_TRUE(dst->host.timers.empty());
    d.DragOver(src->core, item, kRight + 50, RowY(0));
    d.DropOn(src->core, kRight + 50, RowY(0));
    EXPECT_TRUE(dst->host.timers.empty());
}

TEST_F(TreeListDrag, SiblingMoves) {
    CTreeListCore& s = src->core;
    CTreeListItem* child = s.InsertItem(L"child", srcItems[0]);
    auto order = [&] {
        std::vector<CTreeListItem*> v;
        for (CTreeListItem* c = s.GetChildItem(TLI_ROOT); c; c = s.GetNextSiblingItem(c)) v.push_back(c);
        return v;
    };
    auto& i = srcItems;
    s.SwapSiblings(i[0], i[3]);
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[3], i[1], i[2], i[0]}));
    s.SwapSiblings(i[1], i[2]);  // neighbours
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[3], i[2], i[1], i[0]}));
    s.SwapSiblings(i[1], child);  // other parents: nothing
    s.SwapSiblings(i[1], i[1]);
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[3], i[2], i[1], i[0]}));
    s.MoveSiblingAfter(i[3], i[0]);
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[2], i[1], i[0], i[3]}));
    s.MoveSiblingAfter(i[0], nullptr);
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[0], i[2], i[1], i[3]}));
    s.MoveSiblingAfter(i[0], nullptr);  // already first
    s.MoveSiblingAfter(i[2], i[2]);
    s.MoveSiblingAfter(i[2], child);  // a sibling of another parent: nothing
    EXPECT_EQ(order(), (std::vector<CTreeListItem*>{i[0], i[2], i[1], i[3]}));
    EXPECT_EQ(s.GetLastChildItem(TLI_ROOT), i[3]);
    EXPECT_EQ(s.GetPrevSiblingItem(i[0]), nullptr);
    EXPECT_EQ(s.GetCount(), 5);
    EXPECT_EQ(s.GetItemByIndex(1), i[2]);
}

TEST_F(TreeListDrag, DragImageAlphaAndRows) {
    // Alpha 160 at the cursor, falling with the distance; partial coverage scales it.
    struct Case {
        int a, j;
        unsigned alpha;
    } cases[] = {{160, 160, 160}, {160, 240, 80}, {160, 1, 1}, {160, 0, 0}, {0, 0, 0}, {40, 160, 40}};
    for (const Case& c : cases) {
        const std::uint32_t p = TreeListDragPixel(255, 128, 0, 255, c.a, c.j);
        EXPECT_EQ(p >> 24, c.alpha) << c.a << "," << c.j;
        EXPECT_EQ((p >> 16) & 0xFF, 255 * c.alpha / 255);
        EXPECT_EQ((p >> 8) & 0xFF, 128 * c.alpha / 255);
        EXPECT_EQ(p & 0xFF, 0u);
    }
    EXPECT_EQ(TreeListDragPixel(255, 255, 255, 0, 160, 160), 0u);
    EXPECT_EQ(TreeListDragPixel(255, 255, 255, 128, 160, 160) >> 24, 160u * 128 / 255);

    // The rows around the press point: Y0, the first row S and the slot count C.
    CTreeListCore& s = src->core;
    for (int k = 0; k < 40; ++k) s.InsertItem(L"row");
    struct Rows {
        int top, pressY;
        TLDragRows expect;
    } rows[] = {
        {0, RowY(1), {1 - RowY(1) + 160, 1 - 50 + 160, 0, 320 / 18 + 2}},
        {20, RowY(1), {1 - 360 - RowY(1) + 160, 111, 12, 19}},
    };
    for (const Rows& r : rows) {
        s.SetScrollPos(SB_VERT, r.top);
        s.SetStyle(TLC_DRAGITEM);
        s.BeginItemDrag(50, r.pressY);
        const TLDragRows l = s.GetDragRowsLayout();
        EXPECT_EQ(l.y0, r.expect.y0);
        EXPECT_EQ(l.x, r.expect.x);
        EXPECT_EQ(l.first, r.expect.first);
        EXPECT_EQ(l.count, r.expect.count);
        s.CancelItemDrag();
    }
    // Painted: only the selected row has a background and text; the focus row its frame.
    s.SetScrollPos(SB_VERT, 0);
    s.SetControlState(TLS_FOCUS, 0);
    s.BeginItemDrag(50, RowY(1));
    RecCanvas dc;
    s.DrawDragRows(dc);
    const TLDragRows l = s.GetDragRowsLayout();
    const int rowTop = l.y0 + 18;
    int texts = 0;
    for (const Call& c : dc.Of("text")) {
        ++texts;
        EXPECT_EQ(c.r.top, rowTop);
        EXPECT_EQ(c.c, s.GetColor(13));
    }
    EXPECT_EQ(texts, 1);
    bool background = false;
    for (const Call& c : dc.Of("fill")) background |= c.c == s.GetColor(8) && c.r.top == rowTop;
    EXPECT_TRUE(background);
    ASSERT_EQ(dc.Of("focus").size(), 1u);
    EXPECT_EQ(dc.Of("focus")[0].r, (TLRect{l.x, rowTop, l.x + 160, rowTop + 18}));
    EXPECT_EQ(dc.Of("focus")[0].a, static_cast<int>(s.GetColor(0)));
    // The opaque window: colour 0 and the first selected row.
    RecCanvas one;
    s.DrawDragWindow(one, {0, 0, 300, 18});
    EXPECT_EQ(one.calls.front().op, "fill");
    EXPECT_EQ(one.calls.front().c, s.GetColor(0));
    EXPECT_EQ(one.Of("text").size(), 1u);
    EXPECT_EQ(TreeListDropMarkerShape().size(), 7u);
    EXPECT_EQ(TreeListDropMarkerShape()[3], (TLPoint{15, 8}));
}

TEST_F(TreeListDrag, ColumnDropMarkerAndDragWindowPicture) {
    // For a header 20 px high the up arrow's tip is at y 31 and its shaft ends at y 41.
    const auto shape = CTreeListHeaderCore::ColumnDropMarkerShape(20);
    ASSERT_EQ(shape.size(), 2u);
    EXPECT_EQ(shape[0][3], (TLPoint{6, 9}));
    EXPECT_EQ(shape[1][3], (TLPoint{6, 31}));
    EXPECT_EQ(shape[1][0], (TLPoint{8, 41}));
    // The window holds the whole region: a header of 60 px no longer cuts the up arrow.
    EXPECT_EQ(CTreeListHeaderCore::ColumnDropMarkerBounds(20), (TLRect{0, 0, 13, 42}));
    EXPECT_EQ(CTreeListHeaderCore::ColumnDropMarkerBounds(60).bottom, 82);

    CTreeListHeaderCore& hdr = src->core.GetHeaderCtrl();
    hdr.SetSystemColours(TLRGB(50, 50, 50), TLRGB(90, 90, 90), TLRGB(20, 20, 20), TLRGB(230, 230, 230));
    const TLRect client{0, 0, 100, 18};
    RecCanvas layered;
    hdr.DrawColumnImage(layered, 0, client, true);
    EXPECT_EQ(layered.calls.front().c, TLRGB(20, 20, 20));
    EXPECT_TRUE(layered.Of("line").empty());
    ASSERT_EQ(layered.Of("text").size(), 1u);
    EXPECT_EQ(layered.Of("text")[0].text, L"Name");
    EXPECT_EQ(layered.Of("text")[0].r, (TLRect{3, 1, 96, 17}));
    RecCanvas opaque;
    hdr.DrawColumnImage(opaque, 0, client, false);
    EXPECT_EQ(opaque.calls.front().c, TLRGB(50, 50, 50));
    EXPECT_EQ(opaque.Of("line").size(), 4u);  // the raised frame
    // A column without title, image and sort mark: plain colour.
    src->core.SetColumnFormat(1, 0, TLF_CAPTION_TEXT);
    RecCanvas plain;
    hdr.DrawColumnImage(plain, 1, client, true);
    EXPECT_EQ(plain.calls.size(), 1u);
}
