/*
 * Checks the list's data side: the item tree with its cached counts and row numbers, selection,
 * check and lock states, expanding, columns and the embedded images. Tests change a CTreeListCore
 * and compare its state with the notes a Recorder collected. The recorder also steers the list: a
 * reply of -1 for a code vetoes the action, and its hook can insert items in the middle of a
 * notification. Because its log keeps growing, tests clear it before the step whose notes they
 * compare. Items hang below an invisible root at level 0, so top-level items have level 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "playlist/treelist/TreeListCore.h"
#include "treelist_fakes.h"

using namespace tltest;

namespace {

// The list is on the heap so that a test can destroy it early and still look at the recorder. It
// is declared last and so goes first, before the host and the recorder it points to.
class TreeListModel : public ::testing::Test {
  protected:
    void SetUp() override {
        core = std::make_unique<CTreeListCore>();
        core->SetHost(&host);
        core->SetListener(&rec);
        core->InitializeControl();
        core->SetWindowSize(302, 182);
        core->InsertColumn(L"Name", TLF_DEFAULT, 100);
    }
    std::vector<CTreeListItem*> Children(CTreeListItem* parent) {
        std::vector<CTreeListItem*> v;
        for (CTreeListItem* c = core->GetChildItem(parent); c; c = c->m_pNext) v.push_back(c);
        return v;
    }
    FakeHost host;
    Recorder rec;
    std::unique_ptr<CTreeListCore> core;
};

}  // namespace

TEST(TreeListItemRecord, DefaultsStateRulesAndTexts) {
    CTreeListItem item(2);
    EXPECT_EQ(item.GetSelected(), 0);
    EXPECT_FALSE(item.IsExpanded());
    EXPECT_EQ(item.GetCheck(), 0);
    EXPECT_EQ(item.GetLock(), 0);
    EXPECT_EQ(item.GetShowTreeImage(), 0);
    EXPECT_EQ(item.GetData(), 0u);
    EXPECT_STREQ(item.GetText(1), L"");
    EXPECT_EQ(item.GetText(2), nullptr);
    EXPECT_FALSE(item.SetText(L"x", 2));

    // SetState takes the bits to add, then the bits to remove. An expanded item always has its
    // children known, so adding TLIS_EXPANDED sets both bits of 0x6, and removing
    // TLIS_EXPANDEDONCE clears both.
    item.SetState(TLIS_EXPANDED, 0);
    EXPECT_EQ(item.GetState(0x6), 0x6u);
    item.SetState(0, TLIS_EXPANDEDONCE);
    EXPECT_EQ(item.GetState(0x6), 0u);

    item.SetCheck(true);
    EXPECT_EQ(item.GetCheck(), 1);
    // Both check bits together stand for the mixed state, reported as 2.
    item.SetState(TLIS_CHECKEDMASK, 0);
    EXPECT_EQ(item.GetCheck(), 2);
    item.SetLock(false);
    EXPECT_EQ(item.GetLock(), 0);

    // Item data holds a whole pointer.
    int target = 0;
    item.SetData(reinterpret_cast<std::uintptr_t>(&target));
    EXPECT_EQ(reinterpret_cast<int*>(item.GetData()), &target);
}

TEST(TreeListColumnRecord, TextFormatsAndSizing) {
    struct Case {
        std::uint32_t format;
        unsigned cell, header;
    } cases[] = {
        {TLF_DEFAULT, 0x40024, 0x25},
        {TLF_TXTALIGN_RIGHT | TLF_TXTVALIGN_BOTTOM | TLF_CAPALIGN_RIGHT | TLF_CAPVALIGN_TOP, 0x2A, 0x22},
        {TLF_TXTALIGN_CENTER | TLF_TXTVALIGN_TOP | TLF_CAPALIGN_LEFT | TLF_CAPVALIGN_BOTTOM, 0x21, 0x40028},
        {0, 0x40024, 0x25},
    };
    for (const Case& c : cases) {
        CTreeListColumnInfo info;
        info.m_dwFormat = c.format;
        EXPECT_EQ(info.GetCellTextFormat(), c.cell) << std::hex << c.format;
        EXPECT_EQ(info.GetHeaderTextFormat(), c.header) << std::hex << c.format;
    }
    CTreeListColumnInfo info;
    info.m_nWidth = 50;
    info.m_nMinWidth = 20;
    // Widths are measured from the start of the drag, not from the last step. 50 + (40 - 100) is
    // -10 and is raised to the minimum of 20, yet the end at 1000 still gives 50 + 900 = 950.
    info.BeginSizing(100);
    info.DoSizing(40);  // would be -10
    EXPECT_EQ(info.m_nWidth, 20);
    info.EndSizing(1000);  // no maximum
    EXPECT_EQ(info.m_nWidth, 950);
    EXPECT_EQ(info.m_nTrackWidth, 0);
    info.m_nMaxWidth = 60;
    info.BeginSizing(0);
    info.DoSizing(500);
    EXPECT_EQ(info.m_nWidth, 60);
    // SetWidth stops negative values at 0, ignores the minimum of 20 and also resets the maximum
    // from 60 to 0.
    info.SetWidth(-5);
    EXPECT_EQ(info.m_nWidth, 0);
    EXPECT_EQ(info.m_nMaxWidth, 0);
}

// An expected index of -1 stands for the last place and -2 for the place just before b. A position
// that is not a child of p, such as other, puts the item in front. Each new item is deleted again,
// so all cases start from a and b.
TEST_F(TreeListModel, InsertPositions) {
    CTreeListItem* p = core->InsertItem(L"P");
    CTreeListItem* a = core->InsertItem(L"A", p);
    CTreeListItem* b = core->InsertItem(L"B", p, TLI_LAST);
    CTreeListItem* other = core->InsertItem(L"O");
    struct Case {
        CTreeListItem* position;
        int expectedIndex;  // among p's children after the insert
    } cases[] = {
        {TLI_FIRST, 0}, {TLI_LAST, -1}, {TLI_SORT, -1}, {nullptr, 0}, {nullptr, 0}, {other, 0},
    };
    cases[4].position = b;  // before a direct child
    cases[4].expectedIndex = -2;
    for (const Case& c : cases) {
        CTreeListItem* n = core->InsertItem(L"N", p, c.position);
        auto kids = Children(p);
        const int where = static_cast<int>(std::find(kids.begin(), kids.end(), n) - kids.begin());
        int expected = c.expectedIndex;
        if (expected == -1) expected = static_cast<int>(kids.size()) - 1;
        if (expected == -2)
            expected = static_cast<int>(std::find(kids.begin(), kids.end(), b) - kids.begin()) - 1;
        EXPECT_EQ(where, expected);
        EXPECT_EQ(n->m_nLevel, 2);
        EXPECT_EQ(n->m_nImages[3], 3);
        core->DeleteItem(n);
    }
    EXPECT_EQ(Children(p), (std::vector<CTreeListItem*>{a, b}));
    EXPECT_EQ(core->GetLastChildItem(p), b);
    EXPECT_EQ(core->GetLastChildItem(TLI_ROOT), other);

    // By row: row 0 of an empty list, before an existing row, past the end.
    core->DeleteAllItems();
    // An index past the end appends, and the return value is the row actually used: 5 becomes 0 in
    // the empty list, 9 becomes 3 after three items.
    EXPECT_EQ(core->InsertItemAtIndex(5, L"x"), 0);
    EXPECT_EQ(core->InsertItemAtIndex(0, L"w"), 0);
    EXPECT_EQ(core->InsertItemAtIndex(1, L"v"), 1);
    EXPECT_EQ(core->InsertItemAtIndex(9, L"z"), 3);
    std::wstring order;
    for (int i = 0; i < 4; ++i) order += core->GetItemTextByIndex(i);
    EXPECT_EQ(order, L"wvxz");
}

namespace {

// Recomputes both counts of a subtree and compares them with the stored ones.
void CheckCounts(CTreeListItem* item, int& items, int& rows) {
    // Both stored counts include the item itself, so a leaf has 1 and 1. A collapsed item with
    // three leaves below it has 4 items but 1 row, as the rows of its children count only while it
    // is expanded.
    items = 1;
    rows = 1;
    int childRows = 0;
    for (CTreeListItem* c = item->m_pChild; c; c = c->m_pNext) {
        int ci = 0, cr = 0;
        CheckCounts(c, ci, cr);
        ASSERT_EQ(c->m_pParent, item);
        ASSERT_EQ(c->m_nLevel, item->m_nLevel + 1);
        items += ci;
        childRows += cr;
    }
    if (item->IsExpanded()) rows += childRows;
    ASSERT_EQ(item->m_nChildren, items);
    ASSERT_EQ(item->m_nVisibleChildren, rows);
}

}  // namespace

// Applies random inserts, deletes and expansion changes and recomputes the counts after each step.
// The seed is fixed, so a failure can be repeated. The branch for an empty list inserts, which
// keeps the other branches from getting a null item.
TEST_F(TreeListModel, RandomEditsKeepCountsAndRowMapping) {
    std::mt19937 rng(12345);
    std::vector<CTreeListItem*> live;
    for (int step = 0; step < 1500; ++step) {
        const int op = rng() % 10;
        CTreeListItem* any = live.empty() ? nullptr : live[rng() % live.size()];
        if (op < 5 || live.empty()) {
            CTreeListItem* parent = (rng() % 3 == 0 || !any) ? TLI_ROOT : any;
            // The random position is often not a child of the chosen parent, which also covers the
            // fallback to the front.
            CTreeListItem* pos[] = {TLI_FIRST, TLI_LAST, nullptr, any};
            live.push_back(core->InsertItem(L"n", parent, pos[rng() % 4]));
        } else if (op < 6) {
            // Delete a subtree; collect it first so the list of live items stays right.
            std::vector<CTreeListItem*> gone{any};
            // The vector grows while it is walked, so this needs an index and a fresh size() each
            // time; iterators could become invalid.
            for (size_t i = 0; i < gone.size(); ++i)
                for (CTreeListItem* c = gone[i]->m_pChild; c; c = c->m_pNext) gone.push_back(c);
            const size_t before = rec.log.size();
            core->DeleteItem(any);
            // Deleting a subtree sends exactly one note per item in it.
            EXPECT_EQ(rec.log.size() - before, gone.size());
            for (CTreeListItem* g : gone) live.erase(std::find(live.begin(), live.end(), g));
        } else if (op < 8) {
            // The remainder keeps the codes below 3. Code 3 also deletes the children, which would
            // leave dead pointers in live.
            core->Expand(any, rng() % 3, 0);
        } else {
            if (rng() % 2)
                core->SetItemState(any, TLIS_EXPANDED, 0);
            else
                core->SetItemState(any, 0, TLIS_EXPANDED);
        }
        int items = 0, rows = 0;
        // A failed ASSERT leaves only the helper it stands in, so this wrapper is needed to stop
        // the test itself. The root is counted by the helper but not by GetCount.
        ASSERT_NO_FATAL_FAILURE(CheckCounts(core->GetRootItem(), items, rows));
        ASSERT_EQ(core->GetCount(), static_cast<int>(live.size()));
        if (step % 25 == 0 || step > 1480) {
            int row = 0;
            for (CTreeListItem* it = core->GetNextVisibleItem(core->GetRootItem()); it;
                 it = core->GetNextVisibleItem(it), ++row) {
                ASSERT_EQ(core->GetItemByIndex(row), it);
                ASSERT_EQ(core->GetItemIndex(it), row);
                // For the last row the next item is null, and stepping back from null must give
                // null as well.
                ASSERT_EQ(core->GetPrevVisibleItem(core->GetNextVisibleItem(it)),
                          core->GetNextVisibleItem(it) ? it : nullptr);
            }
            ASSERT_EQ(row, core->GetVisibleCount());
            ASSERT_EQ(core->GetItemByIndex(row), nullptr);
        }
    }
}

// The tree is A with B and D, and C below B. Notes come for children before their parent, c, b, d,
// a, so a listener still sees a valid parent. All other pointers aim into the deleted subtree,
// while the selection and focus on K must survive.
TEST_F(TreeListModel, DeletionNotifiesChildrenFirstAndClearsEveryPointer) {
    CTreeListItem* a = core->InsertItem(L"A");
    CTreeListItem* b = core->InsertItem(L"B", a);
    CTreeListItem* c = core->InsertItem(L"C", b);
    CTreeListItem* d = core->InsertItem(L"D", a);
    CTreeListItem* keep = core->InsertItem(L"K");
    core->SetStyle(TLC_MULTIPLESELECT);
    core->SelectItem(c, 0, false);
    core->SelectItem(keep, 0, false);
    core->SetDropHighlightItem(b);
    core->SetHoverItem(d);
    core->SetEditItem(c, 0);
    rec.log.clear();
    core->DeleteItem(a);
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_SELCHANGING, c, 0},
                                          {TLN_SELCHANGING, b, 0},
                                          {TLN_SELCHANGING, d, 0},
                                          {TLN_SELCHANGING, a, 0}}));
    EXPECT_EQ(core->GetSelectionList(), std::vector<CTreeListItem*>{keep});
    EXPECT_EQ(core->GetFocusedItem(), keep);
    EXPECT_EQ(core->GetDropHighlightItem(), nullptr);
    EXPECT_EQ(core->GetHoverItem(), nullptr);
    EXPECT_EQ(core->GetEditItem(), nullptr);
    EXPECT_EQ(core->GetCount(), 1);

    core->SelectItem(keep, 0, true);
    core->DeleteItem(keep);
    EXPECT_EQ(core->GetFocusedItem(), nullptr);

    // The root stays, whatever the caller passes.
    core->DeleteItem(core->GetRootItem());
    core->RemoveItem(TLI_ROOT);
    EXPECT_NE(core->GetRootItem(), nullptr);
    EXPECT_EQ(core->InsertItem(L"again")->m_nLevel, 1);
}

TEST_F(TreeListModel, NoNotificationDuringDestruction) {
    core->InsertItem(L"A");
    core->InsertItem(L"B");
    rec.log.clear();
    // Detaching comes first, so neither OnDestroy nor the destructor has a listener to call. The
    // second half leaves it attached and expects the destructor to stay silent by itself.
    core->DetachListener();
    core->OnDestroy();
    core.reset();
    EXPECT_TRUE(rec.log.empty());

    // Destroyed with items and the listener still attached: silent as well.
    auto other = std::make_unique<CTreeListCore>();
    other->SetListener(&rec);
    other->InsertColumn(L"c");
    other->InsertItem(L"child", other->InsertItem(L"parent"));
    rec.log.clear();
    other.reset();
    EXPECT_TRUE(rec.log.empty());
}

// With a row height of 0, a page still counts as one row. Paging, the wheel, hit testing and
// EnsureVisible all work with these values, so each is called once before a layout exists.
TEST(TreeListUninitialised, NoDivisionByZeroBeforeTheFirstLayout) {
    CTreeListCore core;  // no host, no font, no size
    core.InsertColumn(L"c", TLF_DEFAULT, 50);
    CTreeListItem* item = core.InsertItem(L"x");
    EXPECT_EQ(core.GetItemHeight(), 0);
    EXPECT_EQ(core.GetCountPerPage(), 1);
    EXPECT_EQ(core.HitTest(5, 5), nullptr);
    EXPECT_TRUE(core.EnsureVisible(item, 0));
    core.OnVScroll(SB_PAGEDOWN);
    core.OnMouseWheel(-120);
    EXPECT_TRUE(core.OnKeyDown(VK_NEXT, 0));
    EXPECT_EQ(core.GetTopIndex(), 0);
}

TEST_F(TreeListModel, SingleAndMultipleSelection) {
    CTreeListItem* a = core->InsertItem(L"A");
    CTreeListItem* b = core->InsertItem(L"B");
    CTreeListItem* c = core->InsertItem(L"C");

    core->SelectItem(a, 0, true);
    core->SelectItem(b, 0, false);  // single selection: additive still replaces
    EXPECT_EQ(core->GetSelectionList(), std::vector<CTreeListItem*>{b});
    EXPECT_EQ(a->GetSelected(), 0);
    // Replacing a by b sends one pair of notes for the new selection and none of its own for the
    // item that lost it.
    EXPECT_EQ(rec.Codes(),
              (std::vector<int>{TLN_SELCHANGING, TLN_SELCHANGED, TLN_SELCHANGING, TLN_SELCHANGED}));

    core->SetStyle(TLC_MULTIPLESELECT);
    core->SelectItem(a, 0, false);
    core->SelectItem(c, 0, false);
    // The items were selected in the order b, a, c, so the list holds rows 2, 0, 1. The argument
    // limits how many are returned.
    EXPECT_EQ(core->GetSelectedItemIndices(3), (std::vector<int>{2, 0, 1}));  // newest first
    // Toggling off an entry that is not at the front.
    core->SelectItem(a, 0, false);
    EXPECT_EQ(core->GetSelectionList(), (std::vector<CTreeListItem*>{c, b}));
    EXPECT_EQ(a->GetSelected(), 0);
    // The front entry with the focus column only gets scrolled into view.
    rec.log.clear();
    core->SelectItem(c, 0, false);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(core->GetSelectedCount(), 2);

    // A veto leaves everything as it was.
    rec.replies[TLN_SELCHANGING] = -1;
    core->SelectItem(a, 0, true);
    core->ClearSelection();
    EXPECT_EQ(core->GetSelectionList(), (std::vector<CTreeListItem*>{c, b}));
    rec.replies.clear();
    rec.log.clear();
    core->ClearSelection();
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_SELCHANGING, nullptr, 0}, {TLN_SELCHANGED, nullptr, 0}}));
    EXPECT_EQ(core->GetSelectedCount(), 0);
    EXPECT_EQ(b->GetSelected() + c->GetSelected(), 0);

    // The return value is the row selected before the call, or -1 if there was none. With
    // TLC_MULTIPLESELECT the second call adds to the selection, so c and then b are found below.
    EXPECT_EQ(core->SelectItemByIndex(1), -1);
    EXPECT_EQ(core->SelectItemByIndex(2), 1);
    EXPECT_EQ(core->GetNextItem(nullptr, TLGN_FIRSTSELECT), c);
    EXPECT_EQ(core->GetNextItem(c, TLGN_NEXTSELECT), b);
    EXPECT_EQ(core->GetNextSelectedItem(core->GetRootItem()), c);
    std::vector<CTreeListItem*> walked;
    for (CTreeListItem* pos = core->GetFirstSelectedPosition(); pos;)
        walked.push_back(core->GetNextSelected(pos));
    EXPECT_EQ(walked, core->GetSelectionList());
    core->ClearSelection();
    EXPECT_EQ(core->GetFirstSelectedPosition(), nullptr);
}

// Setting a state passes it down to all descendants and then works out the parents: all children
// alike give 0 or 1, a mixture gives 2. New items inherit only a full 1.
TEST_F(TreeListModel, CheckAndLockInheritAndPropagate) {
    CTreeListItem* p = core->InsertItem(L"P");
    CTreeListItem* a = core->InsertItem(L"A", p);
    CTreeListItem* b = core->InsertItem(L"B", p);
    CTreeListItem* a1 = core->InsertItem(L"A1", a);

    core->SetCheck(p, true);
    EXPECT_EQ(core->GetCheck(a1), 1);
    EXPECT_EQ(core->InsertItem(L"new", p)->GetCheck(), 1);  // a checked parent passes it on

    core->SetCheck(b, false);
    EXPECT_EQ(core->GetCheck(p), 2);
    EXPECT_EQ(core->InsertItem(L"new2", p)->GetCheck(), 0);  // a mixed parent does not

    // Children without a check box do not count; none with a box clears both bits.
    for (CTreeListItem* c = p->m_pChild; c; c = c->m_pNext) c->SetShowCheckBox(c == a);
    core->SetCheck(a, true);
    EXPECT_EQ(core->GetCheck(p), 1);
    a->SetShowCheckBox(false);
    // The check state of a does not change here; the call has the parent worked out again, now
    // without any child that shows a box.
    core->SetCheck(a, true);
    EXPECT_EQ(p->GetState(TLIS_CHECKEDMASK), 0u);

    core->SetLock(a1, true);
    EXPECT_EQ(core->GetLock(a), 1);
    // A1 is the only child of A, so A is fully locked. Its siblings under P are not, so P becomes
    // mixed.
    EXPECT_EQ(core->GetLock(p), 2);

    // Clicks: a veto stops, the no-auto style keeps the change local.
    rec.replies[TLN_CHECKCLICK] = -1;
    core->ToggleCheck(b);
    EXPECT_EQ(b->GetCheck(), 0);
    rec.replies.clear();
    core->SetStyle(TLC_NOAUTOLOCK);
    core->ToggleLock(p);  // mixed -> unlocked
    EXPECT_EQ(p->GetLock(), 0);
    // With TLC_NOAUTOLOCK the click changed p alone. The next toggle runs without that style and
    // reaches b, which was unlocked until then.
    EXPECT_EQ(a->GetLock(), 1);
    core->SetStyle(0);
    core->ToggleLock(p);
    EXPECT_EQ(a1->GetLock(), 1);
    EXPECT_EQ(b->GetLock(), 1);
}

TEST_F(TreeListModel, ExpandCodesLazyFillAndVeto) {
    CTreeListItem* p = core->InsertItem(L"P");
    // Children not known yet: expanding asks the parent, which fills the item now.
    rec.hook = [&](const NMTREELIST& nm) {
        // Filling only while p has no children keeps a later expand from inserting them twice.
        if (nm.hdr.code == TLN_ITEMEXPANDING && nm.pItem == p && !p->m_pChild) {
            core->InsertItem(L"c1", p);
            core->InsertItem(L"c2", p);
        }
    };
    // The result is not a success flag. False comes back after a completed expansion, but also for
    // a veto, a null item and an unknown code; true means there was nothing to do.
    EXPECT_FALSE(core->Expand(p, TLE_EXPAND, 0));
    EXPECT_EQ(rec.Codes(), (std::vector<int>{TLN_ITEMEXPANDING, TLN_ITEMEXPANDED}));
    EXPECT_EQ(core->GetVisibleCount(), 3);
    // Redrawing is switched off once and on once around the whole expansion, including the inserts
    // made by the hook.
    EXPECT_EQ(host.redraw, (std::vector<bool>{false, true}));
    EXPECT_TRUE(core->Expand(p, TLE_EXPAND, 0));  // already expanded
    rec.hook = nullptr;

    // An empty item whose children are known has nothing to expand.
    CTreeListItem* leaf = core->InsertItem(L"L");
    core->Expand(leaf, TLE_EXPAND, 0);
    EXPECT_EQ(leaf->GetState(0x6), 0x6u);
    rec.log.clear();
    // The leaf's flags already say expanded and children known, so with no children the toggle
    // ends before any note is sent.
    EXPECT_TRUE(core->Expand(leaf, TLE_TOGGLE, 0));
    EXPECT_TRUE(rec.log.empty());

    rec.replies[TLN_ITEMEXPANDING] = -1;
    EXPECT_FALSE(core->Expand(p, TLE_COLLAPSE, 0));
    EXPECT_TRUE(p->IsExpanded());
    rec.replies[TLN_ITEMEXPANDING] = -2;  // only exactly -1 vetoes
    core->Expand(p, TLE_TOGGLE, 0);
    EXPECT_FALSE(p->IsExpanded());
    rec.replies.clear();

    // Code 3 collapses and deletes the children but keeps "children known".
    core->Expand(p, TLE_EXPAND, 0);
    rec.log.clear();
    core->Expand(p, TLE_COLLAPSERESET, 0);
    EXPECT_EQ(p->m_nChildren, 1);
    EXPECT_EQ(p->m_nVisibleChildren, 1);
    EXPECT_EQ(p->GetState(0x6), 0x4u);
    // The two notes in the middle belong to the deleted children c1 and c2, sent between the
    // expanding and expanded pair. Both counts of p fall back to 1, the item itself.
    EXPECT_EQ(rec.Codes(),
              (std::vector<int>{TLN_ITEMEXPANDING, TLN_SELCHANGING, TLN_SELCHANGING, TLN_ITEMEXPANDED}));
    EXPECT_FALSE(core->Expand(nullptr, TLE_EXPAND, 0));
    EXPECT_FALSE(core->Expand(core->InsertItem(L"x"), 7, 0));
}

// The rows are P, c, g, Q. Collapsing P hides g, which had the focus; the focus moves up to P, but
// P is not selected in its place. Q moves from row 3 to row 1.
TEST_F(TreeListModel, CollapseMovesFocusAndDropsHiddenSelection) {
    core->SetStyle(TLC_MULTIPLESELECT);
    CTreeListItem* p = core->InsertItem(L"P");
    CTreeListItem* c = core->InsertItem(L"c", p);
    CTreeListItem* g = core->InsertItem(L"g", c);
    CTreeListItem* q = core->InsertItem(L"Q");
    core->Expand(p, TLE_EXPAND, 0);
    core->Expand(c, TLE_EXPAND, 0);
    EXPECT_EQ(core->GetItemIndex(q), 3);
    core->SelectItem(q, 0, false);
    core->SelectItem(g, 0, false);
    core->SetItemState(p, 0, TLIS_EXPANDED);  // through the state setter, counts follow
    EXPECT_EQ(core->GetVisibleCount(), 2);
    EXPECT_EQ(core->GetItemIndex(q), 1);
    EXPECT_EQ(core->GetItemIndex(g), -1);
    EXPECT_EQ(core->GetFocusedItem(), p);
    EXPECT_EQ(core->GetSelectionList(), std::vector<CTreeListItem*>{q});
    EXPECT_EQ(g->GetSelected(), 0);
    // c kept its own expanded state while hidden, so all four rows come back.
    core->SetItemState(p, TLIS_EXPANDED, 0);
    EXPECT_EQ(core->GetVisibleCount(), 4);
    EXPECT_EQ(core->GetItemByIndex(4), nullptr);
}

// Hidden columns keep their index but are missing from the display order and the total width: 100
// + 50 + 60 = 210.
TEST_F(TreeListModel, ColumnsOrderSortListAndFitting) {
    core->InsertColumn(L"Size", TLF_DEFAULT | TLF_CAPTION_SORT | TLF_SORT_ASC, 50);
    core->InsertColumn(L"Hidden", TLF_DEFAULT | TLF_HIDDEN, 40);
    core->InsertColumn(L"Date", TLF_DEFAULT | TLF_CAPTION_SORT | TLF_SORT_DESC, 60);
    EXPECT_EQ(core->GetColumnOrder(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(core->GetSortList(), (std::vector<int>{1, 3}));
    EXPECT_EQ(core->GetTotalColumnWidth(), 210);
    EXPECT_THROW(core->GetColumnWidth(4), std::invalid_argument);
    EXPECT_FALSE(core->DeleteColumn(9));

    core->SetColumnOrder({3, 1, 0});
    // Deleting a column lowers the higher indices by one, here 3 to 2, and both the display order
    // and the sort list must follow.
    EXPECT_TRUE(core->DeleteColumn(2));
    EXPECT_EQ(core->GetColumnOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_TRUE(core->DeleteColumn(1));
    EXPECT_EQ(core->GetColumnOrder(), (std::vector<int>{1, 0}));
    EXPECT_EQ(core->GetSortList(), std::vector<int>{1});

    // Fitting: 6 px per character in the fake font.
    core->SetStyle(TLC_TREELIST | TLC_TREELINE | TLC_CHECKBOX);
    CTreeListItem* p = core->InsertItem(L"abcd");
    CTreeListItem* c = core->InsertItem(L"abcdefgh", p);
    core->SetItemText(c, L"xy", 1);
    core->SetColumnWidth(0, -1);
    // The parts are four characters at 6 px, 16 for the tree lines, 16 for the check box and 8 for
    // padding. After expanding, the child adds one 16-px level and has eight characters. Column 1
    // carries no decorations, so "xy" needs only 12 + 8.
    EXPECT_EQ(core->GetColumnWidth(0), 24 + 16 + 16 + 8);  // hidden child does not count
    core->Expand(p, TLE_EXPAND, 0);
    core->SetColumnWidth(0, -3);
    EXPECT_EQ(core->GetColumnWidth(0), 48 + 16 + 16 + 16 + 8);
    core->SetColumnWidth(1, -1);
    EXPECT_EQ(core->GetColumnWidth(1), 12 + 8);
    core->SetColumnWidth(1, -2);  // the title "Date" is wider: 24 + 6 + 4
    EXPECT_EQ(core->GetColumnWidth(1), 34);
    core->DeleteAllItems();
    core->SetColumnWidth(1, -1);
    EXPECT_EQ(core->GetColumnWidth(1), 0);
}

#include "playlist/treelist/TreeListResources.h"

TEST(TreeListResources, BitmapsAndCursorsComeFromTheProgramResources) {
    // PNG width and height sit big-endian at bytes 16 and 20.
    auto size = [](const std::vector<std::uint8_t>& png) {
        // Builds the number from the highest byte down, as PNG stores it. The reads go up to byte
        // 23, so the size check below must come before this is called.
        auto be = [&](size_t at) {
            return (png[at] << 24) | (png[at + 1] << 16) | (png[at + 2] << 8) | png[at + 3];
        };
        return std::pair<int, int>(be(16), be(20));
    };
    struct Case {
        int id, w, h, hx, hy;
    } cases[] = {
        {1027, 32, 32, -1, -1}, {1029, 48, 16, -1, -1}, {1030, 24, 16, -1, -1}, {1034, 64, 16, -1, -1},
        {1035, 40, 16, -1, -1}, {1036, 64, 16, -1, -1}, {1038, 32, 32, -1, -1}, {1028, 32, 32, 9, 7},
        {1037, 32, 32, 9, 7},   {1031, 32, 32, 0, 0},   {1032, 32, 32, 0, 0},   {1033, 32, 32, 0, 0},
        {1042, 32, 32, 0, 0},   {1043, 32, 32, 11, 11},
    };
    for (const Case& c : cases) {
        TreeListImageBytes img;
        ASSERT_TRUE(TreeListFindImage(c.id, img)) << c.id;
        ASSERT_GT(img.data.size(), 24u);
        EXPECT_EQ(size(img.data), std::make_pair(c.w, c.h)) << c.id;
        // Images without a hot spot report -1, which keeps them apart from cursors whose hot spot
        // is the corner at 0, 0.
        EXPECT_EQ(img.hotX, c.hx) << c.id;
        EXPECT_EQ(img.hotY, c.hy) << c.id;
    }
    TreeListImageBytes none;
    EXPECT_FALSE(TreeListFindImage(1039, none));
}
