// In-place editing in the tree-list core: the notification orders, the parent's refusals, Tab,
// the combo's choices, the editor rectangles, and listeners that end, cancel or delete while
// they are asked.
#include <gtest/gtest.h>

#include "playlist/treelist/TreeListCore.h"
#include "treelist_fakes.h"

using namespace tltest;

namespace {

class TreeListEdit : public ::testing::Test {
  protected:
    void SetUp() override {
        core.SetHost(&host);
        core.SetListener(&rec);
        core.InitializeControl();
        core.SetWindowSize(402, 182);
        core.InsertColumn(L"Name", TLF_DEFAULT, 100);
        core.InsertColumn(L"Size", TLF_DEFAULT, 60);
        core.InsertColumn(L"Kind", TLF_DEFAULT, 80);
        for (int c = 0; c < 3; ++c) core.SetColumnEditType(c, TLET_EDIT);
        a = core.InsertItem(L"alpha");
        core.SetItemText(a, L"10", 1);
        core.SetItemText(a, L"film", 2);
        b = core.InsertItem(L"beta");
    }
    // The user types into the shown editor.
    void Type(const std::wstring& t) { host.text[TLET_EDIT] = t; }
    std::vector<int> Codes() const { return rec.Codes(); }
    FakeHost host;
    Recorder rec;
    CTreeListCore core;
    CTreeListItem* a = nullptr;
    CTreeListItem* b = nullptr;
};

}  // namespace

TEST_F(TreeListEdit, NotificationOrders) {
    // Enter after a change.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_BEGINCONTROL, a, 1}}));
    EXPECT_EQ(host.shown, TLET_EDIT);
    EXPECT_EQ(host.text[TLET_EDIT], L"10");
    EXPECT_EQ(host.selectAll, 1);
    EXPECT_NE(core.GetControlState(TLS_EDIT), 0u);
    Type(L"12");
    rec.log.clear();
    EXPECT_TRUE(core.OnEditKey(VK_RETURN, 0));
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_ENDCONTROL, a, 1},
                                          {TLN_CELLCHANGING, a, 1},
                                          {TLN_ITEMCHANGING, a, 0},
                                          {TLN_ENDEDIT, a, 0}}));
    EXPECT_STREQ(a->GetText(1), L"12");
    EXPECT_EQ(core.GetControlState(TLS_EDIT | TLS_ENDEDIT), 0u);
    EXPECT_EQ(core.GetEditItem(), nullptr);
    EXPECT_EQ(core.GetEditColumn(), -1);
    EXPECT_EQ(host.shown, -1);

    // The starting text typed back: unchanged, no cell question.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    Type(L"99");
    Type(L"12");
    rec.log.clear();
    EXPECT_TRUE(core.EndEdit());
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_ENDCONTROL, a, 1}, {TLN_ENDEDIT, a, 1}}));

    // Escape after two changed cells, Tab between: both come back, and the edit ends unchanged.
    ASSERT_TRUE(core.BeginEdit(a, 0));
    Type(L"gamma");
    EXPECT_TRUE(core.OnEditKey(VK_TAB, 0));
    EXPECT_EQ(core.GetEditColumn(), 1);
    EXPECT_STREQ(a->GetText(0), L"gamma");
    Type(L"7");
    rec.log.clear();
    EXPECT_TRUE(core.OnEditKey(VK_ESCAPE, 0));
    EXPECT_EQ(rec.log, (std::vector<Note>{{TLN_ENDCONTROL, a, 1}, {TLN_ENDEDIT, a, 1}}));
    EXPECT_STREQ(a->GetText(0), L"alpha");
    EXPECT_STREQ(a->GetText(1), L"12");
    EXPECT_EQ(core.GetEditStartTexts(), nullptr);
    EXPECT_FALSE(core.CancelEdit());  // nothing runs
    EXPECT_FALSE(core.EndEdit());
    EXPECT_FALSE(core.OnEditKey('A', 0));
}

TEST_F(TreeListEdit, ParentRefusals) {
    struct Case {
        const char* name;
        int refused;           // the code answered -1
        int how;               // 0 Enter, 1 Tab, 2 another item
        bool result;           // of EndEdit / BeginEdit
        bool editing;          // an edit still runs
        const wchar_t* cell;   // column 0's text afterwards
        const wchar_t* other;  // column 1's text afterwards
        std::vector<int> codes;
    } cases[] = {
        {"cell, Enter", TLN_CELLCHANGING, 0, false, true, L"typed", L"5", {TLN_ENDCONTROL, TLN_CELLCHANGING}},
        {"cell, Tab", TLN_CELLCHANGING, 1, false, true, L"alpha", L"5", {TLN_ENDCONTROL, TLN_CELLCHANGING}},
        {"cell, other item",
         TLN_CELLCHANGING,
         2,
         false,
         false,
         L"alpha",
         L"5",
         {TLN_ENDCONTROL, TLN_CELLCHANGING, TLN_ENDEDIT}},
        {"item, Enter",
         TLN_ITEMCHANGING,
         0,
         false,
         true,
         L"typed",
         L"5",
         {TLN_ENDCONTROL, TLN_CELLCHANGING, TLN_ITEMCHANGING}},
        {"item, Tab",
         TLN_ITEMCHANGING,
         1,
         true,
         true,
         L"typed",
         L"5",
         {TLN_ENDCONTROL, TLN_CELLCHANGING, TLN_BEGINCONTROL}},
        {"item, other item",
         TLN_ITEMCHANGING,
         2,
         false,
         false,
         L"alpha",
         L"10",
         {TLN_ENDCONTROL, TLN_CELLCHANGING, TLN_ITEMCHANGING, TLN_ENDEDIT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        core.SetItemText(a, L"alpha", 0);
        core.SetItemText(a, L"10", 1);
        // Column 1 was changed earlier in the same edit, then column 0 is typed into.
        ASSERT_TRUE(core.BeginEdit(a, 1));
        Type(L"5");
        ASSERT_TRUE(core.BeginEdit(a, 0));
        Type(L"typed");
        rec.log.clear();
        rec.replies = {{c.refused, -1}};
        bool result = false;
        if (c.how == 0)
            result = core.EndEdit();
        else if (c.how == 1)
            result = core.BeginEdit(a, 2);
        else
            result = core.BeginEdit(b, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(core.GetControlState(TLS_EDIT) != 0, c.editing);
        EXPECT_STREQ(a->GetText(0), c.cell);
        EXPECT_STREQ(a->GetText(1), c.other);
        EXPECT_EQ(Codes(), c.codes);
        if (c.editing && !c.result) {
            // The editor is shown again on the same cell, still holding the refused text.
            EXPECT_EQ(core.GetEditColumn(), 0);
            EXPECT_EQ(host.shown, TLET_EDIT);
            EXPECT_EQ(host.text[TLET_EDIT], L"typed");
        }
        rec.replies.clear();
        core.CancelEdit();
        EXPECT_EQ(core.GetControlState(TLS_EDIT | TLS_ENDEDIT), 0u);
    }
    // A refused other item leaves no edit; an accepted one moves it there.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    EXPECT_TRUE(core.BeginEdit(b, 1));
    EXPECT_EQ(core.GetEditItem(), b);
}

TEST_F(TreeListEdit, TabFindsEditableColumnsInOrder) {
    core.InsertColumn(L"Zero", TLF_DEFAULT, 0);  // 3: editable but zero width
    core.InsertColumn(L"Last", TLF_DEFAULT, 40);
    core.SetColumnEditType(1, TLET_STATIC);
    core.SetColumnEditType(3, TLET_EDIT);
    core.SetColumnEditType(4, TLET_COMBO);
    core.SetColumnOrder({4, 0, 1, 3, 2});
    ASSERT_TRUE(core.BeginEdit(a, 0));
    EXPECT_EQ(core.GetNextEditableColumn(), 2);  // static 1 and zero-width 3 passed over
    EXPECT_EQ(core.GetPrevEditableColumn(), 4);
    EXPECT_TRUE(core.OnEditKey(VK_TAB, 0));
    EXPECT_EQ(core.GetEditColumn(), 2);
    EXPECT_TRUE(core.OnEditKey(VK_TAB, 0));  // the last: consumed, nothing moves
    EXPECT_EQ(core.GetEditColumn(), 2);
    EXPECT_TRUE(core.OnEditKey(VK_TAB, MK_SHIFT));
    EXPECT_EQ(core.GetEditColumn(), 0);
    EXPECT_TRUE(core.OnEditKey(VK_TAB, MK_SHIFT));
    EXPECT_EQ(core.GetEditColumn(), 4);
    EXPECT_EQ(host.shown, TLET_COMBO);
    EXPECT_EQ(core.GetPrevEditableColumn(), -1);
    // The static editor is reached by BeginEdit only.
    EXPECT_TRUE(core.BeginEdit(a, 1));
    EXPECT_EQ(host.shown, TLET_STATIC);
    EXPECT_EQ(core.GetNextEditableColumn(), 2);
    core.CancelEdit();
    // No columns shown: every key is taken and nothing happens.
    ASSERT_TRUE(core.BeginEdit(a, 0));
    core.ColumnOrder().clear();
    EXPECT_TRUE(core.OnEditKey('X', 0));
    EXPECT_EQ(core.GetNextEditableColumn(), -1);
}

TEST_F(TreeListEdit, ComboChoicesAndExactSelection) {
    struct Split {
        const wchar_t* text;
        size_t count;
    } splits[] = {{L"a||b", 3}, {L"a|", 2}, {L"|||", 4}, {L"", 1}, {L"one", 1}};
    for (const Split& s : splits) EXPECT_EQ(CTreeListCore::SplitChoices(s.text).size(), s.count) << s.text;
    EXPECT_EQ(CTreeListCore::SplitChoices(L"a||b"), (std::vector<std::wstring>{L"a", L"", L"b"}));

    core.SetColumnEditType(2, TLET_COMBO);
    core.SetColumnChoices(2, L"Apple|Film|Music");
    ASSERT_TRUE(core.BeginEdit(a, 2));  // "film" matches "Film" ignoring case
    EXPECT_EQ(host.choices, (std::vector<std::wstring>{L"Apple", L"Film", L"Music"}));
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(host.shown, TLET_COMBO);
    core.CancelEdit();

    // A prefix is no match: the cell's own text goes in first, and Tab through changes nothing.
    core.SetItemText(a, L"A", 2);
    ASSERT_TRUE(core.BeginEdit(a, 2));
    EXPECT_EQ(host.choices, (std::vector<std::wstring>{L"A", L"Apple", L"Film", L"Music"}));
    EXPECT_EQ(host.selected, 0);
    rec.log.clear();
    EXPECT_TRUE(core.OnEditKey(VK_TAB, MK_SHIFT));
    EXPECT_STREQ(a->GetText(2), L"A");
    EXPECT_EQ(Codes(), (std::vector<int>{TLN_ENDCONTROL, TLN_BEGINCONTROL}));
    // An empty cell is not the first choice either.
    core.CancelEdit();
    core.SetItemText(a, L"", 2);
    ASSERT_TRUE(core.BeginEdit(a, 2));
    EXPECT_EQ(host.choices.front(), L"");
    host.selected = 3;  // the user picks "Music"
    EXPECT_TRUE(core.EndEdit());
    EXPECT_STREQ(a->GetText(2), L"Music");
}

TEST_F(TreeListEdit, EditorRectangles) {
    core.SetStyle(TLC_TREELIST | TLC_BUTTON);  // column 0 starts after the button column
    core.SetColumnEditType(2, TLET_COMBO);
    struct Case {
        std::uint32_t style;
        int column, minWidth;
        TLRect rect;
        int align;
    } cases[] = {
        {0, 1, 0, {101, 1, 161, 19}, 0},          {TLC_HGRID, 1, 0, {101, 0, 161, 19}, 0},
        {TLC_VGRID, 1, 0, {100, 1, 161, 19}, 0},  {TLC_HGRID | TLC_VGRID, 1, 0, {100, 0, 161, 19}, 0},
        {0, 0, 0, {19, 1, 101, 19}, 0},    // text area of the first cell
        {0, 0, 90, {19, 1, 119, 19}, 0},   // narrower than its minimum: the column's width
        {0, 2, 0, {161, 0, 241, 18}, -1},  // the combo one pixel up, grids ignored
        {TLC_HGRID, 2, 0, {161, 0, 241, 18}, -1},
    };
    for (const Case& c : cases) {
        core.SetStyle(TLC_TREELIST | TLC_BUTTON | c.style);
        core.GetColumnInfo(0).m_nMinWidth = c.minWidth;
        ASSERT_TRUE(core.BeginEdit(a, c.column));
        EXPECT_EQ(host.shownAt, c.rect) << c.column << " " << c.style;
        if (c.align >= 0) {
            EXPECT_EQ(host.align[TLET_EDIT], c.align);
        }
        core.CancelEdit();
    }
    // A right-aligned cell gives a right-aligned editor; a centred one a centred editor.
    core.SetColumnFormat(1, TLF_TXTALIGN_RIGHT, 0);
    core.BeginEdit(a, 1);
    EXPECT_EQ(host.align[TLET_EDIT], 2);
    core.CancelEdit();
    core.SetColumnFormat(1, TLF_TXTALIGN_CENTER, TLF_TXTALIGN_RIGHT | TLF_TXTALIGN_LEFT);
    core.BeginEdit(a, 1);
    EXPECT_EQ(host.align[TLET_EDIT], 1);
    core.CancelEdit();
    // A text wider than a cell at its minimum keeps the column's width.
    core.SetColumnEditType(0, TLET_STATIC);
    core.SetItemText(a, L"a much longer text", 0);
    core.GetColumnInfo(0).m_nMinWidth = 0;
    core.SetStyle(TLC_TREELIST | TLC_BUTTON);
    ASSERT_TRUE(core.BeginEdit(a, 0));
    EXPECT_EQ(host.shownAt, (TLRect{19, 1, 119, 19}));
    EXPECT_EQ(host.text[TLET_STATIC], L"a much longer text");
}

TEST_F(TreeListEdit, BeginEditRefusesWhatCannotBeEdited) {
    CTreeListCore other;
    CTreeListItem* foreign = other.InsertItem(L"x");
    core.InsertColumn(L"Zero", TLF_DEFAULT, 0);
    core.InsertColumn(L"Hidden", TLF_DEFAULT | TLF_HIDDEN, 50);
    CTreeListItem* child = core.InsertItem(L"child", a);  // a is collapsed
    struct Case {
        CTreeListItem* item;
        int column;
    } cases[] = {{nullptr, 0}, {foreign, 0}, {a, -1},    {a, 5},
                 {a, 3},       {a, 4},       {child, 0}, {core.GetRootItem(), 0}};
    for (const Case& c : cases) {
        rec.log.clear();
        EXPECT_FALSE(core.BeginEdit(c.item, c.column)) << c.column;
        EXPECT_TRUE(rec.log.empty());
        EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);
        EXPECT_EQ(core.GetEditItem(), nullptr);
    }
    core.SetStyle(TLC_READONLY);
    EXPECT_FALSE(core.BeginEdit(a, 0));
    core.SetStyle(0);
    // The same refusals while an edit runs leave it as it is.
    ASSERT_TRUE(core.BeginEdit(a, 0));
    EXPECT_FALSE(core.BeginEdit(foreign, 0));
    EXPECT_FALSE(core.BeginEdit(a, 3));
    EXPECT_EQ(core.GetEditItem(), a);
    EXPECT_EQ(core.GetEditColumn(), 0);
    core.CancelEdit();
    // An item with fewer texts than columns gets them; a row off the page is scrolled to.
    CTreeListItem* last = nullptr;
    for (int i = 0; i < 30; ++i) last = core.InsertItem(L"row");
    last->m_arSubItems.resize(1);
    ASSERT_TRUE(core.BeginEdit(last, 1));
    EXPECT_EQ(last->m_arSubItems.size(), 5u);
    EXPECT_GT(core.GetTopIndex(), 0);
    EXPECT_FALSE(host.shownAt.IsEmpty());
    Type(L"new");
    EXPECT_TRUE(core.EndEdit());
    EXPECT_STREQ(last->GetText(1), L"new");
    // Which editor GetEditControl names.
    EXPECT_EQ(core.GetEditControlType(a, 1), -1);  // not editing
    core.BeginEdit(a, 0);
    core.SetColumnEditType(2, TLET_COMBO);
    EXPECT_EQ(core.GetEditControlType(a, 2), TLET_COMBO);
    EXPECT_EQ(core.GetEditControlType(b, 0), TLET_EDIT);
    EXPECT_EQ(core.GetEditControlType(nullptr, 0), -1);
    EXPECT_EQ(core.GetEditControlType(a, 9), -1);
    core.SetColumnEditType(2, 7);
    EXPECT_EQ(core.GetEditControlType(a, 2), -1);
}

TEST_F(TreeListEdit, ListenersMayEndCancelOrDeleteFromAnyNotification) {
    // Every notification of an edit, answered by ending, cancelling or deleting the item.
    const int codes[] = {TLN_BEGINCONTROL, TLN_ENDCONTROL, TLN_CELLCHANGING, TLN_ITEMCHANGING, TLN_ENDEDIT};
    for (int code : codes) {
        for (int action = 0; action < 4; ++action) {
            SCOPED_TRACE(testing::Message() << code << " action " << action);
            CTreeListItem* item = core.InsertItem(L"victim");
            CTreeListItem* next = core.InsertItem(L"next");
            bool nested = false, nextGone = false;
            rec.hook = [&](const NMTREELIST& nm) {
                if (nm.hdr.code != code || nested) return;
                nested = true;
                if (action == 0) {
                    EXPECT_TRUE(core.CancelEdit());  // answered TRUE, does nothing
                } else if (action == 1) {
                    EXPECT_TRUE(core.EndEdit());
                }
                if (action == 2) core.DeleteItem(item);
                if (action == 3) {
                    core.DeleteItem(next);  // the item the edit moves to
                    nextGone = true;
                }
            };
            core.BeginEdit(item, 0);
            if (core.GetControlState(TLS_EDIT)) {
                Type(L"changed");
                if ((code == TLN_ENDEDIT || action == 3) && !nextGone)
                    core.BeginEdit(next, 0);
                else
                    core.EndEdit();
            }
            rec.hook = nullptr;
            core.CancelEdit();
            EXPECT_EQ(core.GetControlState(TLS_EDIT | TLS_ENDEDIT), 0u);
            EXPECT_EQ(core.GetEditItem(), nullptr);
            core.DeleteAllItems();
            a = core.InsertItem(L"alpha");
        }
    }
}

TEST_F(TreeListEdit, DeletingTheEditItemOrColumnDropsTheEditSilently) {
    CTreeListItem* child = nullptr;
    const std::function<void()> removals[] = {
        [&] { core.DeleteItem(child); }, [&] { core.DeleteItem(a); },
        [&] { core.DeleteAllItems(); },  [&] { core.Expand(a, TLE_COLLAPSERESET, 0); },
        [&] { core.DeleteColumn(2); },   [&] { core.SetColumnOrder({0, 1}); },
    };
    for (const auto& remove : removals) {
        core.DeleteAllItems();
        a = core.InsertItem(L"alpha");
        child = core.InsertItem(L"child", a);
        core.Expand(a, TLE_EXPAND, 0);
        ASSERT_TRUE(core.BeginEdit(child, 0));
        Type(L"lost");
        rec.log.clear();
        const int hides = host.hides;
        remove();
        EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);
        EXPECT_EQ(core.GetEditItem(), nullptr);
        EXPECT_EQ(host.hides, hides + 1);
        for (const Note& n : rec.log) {
            EXPECT_TRUE(n.code == TLN_SELCHANGING || n.code == TLN_ITEMEXPANDING ||
                        n.code == TLN_ITEMEXPANDED)
                << n.code;
        }
    }
    // Deleting another item keeps the edit.
    CTreeListItem* other = core.InsertItem(L"other");
    ASSERT_TRUE(core.BeginEdit(a, 0));
    core.DeleteItem(other);
    EXPECT_EQ(core.GetEditItem(), a);
}

TEST_F(TreeListEdit, FocusPressesAndTheHeader) {
    core.GetHeaderCtrl().SetHeaderStyle(TLHS_SHOWHEAD);
    core.UpdateLayout();
    // Focus to one of the control's own windows keeps the edit; elsewhere cancels it.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    EXPECT_FALSE(core.OnFocusChange(true, false));
    EXPECT_NE(core.GetControlState(TLS_EDIT), 0u);
    core.SetControlState(TLS_FOCUS, 0);
    Type(L"gone");
    EXPECT_TRUE(core.OnFocusChange(false, false));
    EXPECT_EQ(core.GetControlState(TLS_EDIT | TLS_FOCUS), 0u);
    EXPECT_STREQ(a->GetText(1), L"10");
    EXPECT_TRUE(core.OnFocusChange(false, true));
    EXPECT_NE(core.GetControlState(TLS_FOCUS), 0u);

    // A header press keeps the edit; refused, the press is spent and starts no sizing.
    CTreeListHeaderCore& hdr = core.GetHeaderCtrl();
    ASSERT_TRUE(core.BeginEdit(a, 1));
    Type(L"11");
    rec.replies = {{TLN_CELLCHANGING, -1}};
    hdr.OnLButtonDown(MK_LBUTTON, 99, 5);
    EXPECT_FALSE(hdr.IsSizing());
    EXPECT_NE(core.GetControlState(TLS_EDIT), 0u);
    rec.replies.clear();
    hdr.OnLButtonDown(MK_LBUTTON, 99, 5);
    EXPECT_TRUE(hdr.IsSizing());
    EXPECT_STREQ(a->GetText(1), L"11");
    hdr.OnLButtonUp(0, 99, 5);
    // A right press on the header, or one on the frame or a scroll bar, cancels.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    Type(L"12");
    hdr.OnRButtonDown(MK_RBUTTON, 50, 5);
    EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);
    EXPECT_STREQ(a->GetText(1), L"11");
    ASSERT_TRUE(core.BeginEdit(a, 1));
    core.OnNonClientPress();
    EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);

    // A click on another cell of the edit item moves the edit, one on another item ends it.
    ASSERT_TRUE(core.BeginEdit(a, 1));
    const int y = core.GetRowsRect().top + 9;
    core.OnLButtonDown(MK_LBUTTON, 200, y);
    EXPECT_EQ(core.GetEditColumn(), 2);
    core.OnLButtonDown(MK_LBUTTON, 200, y + 18);
    EXPECT_EQ(core.GetControlState(TLS_EDIT), 0u);
}
