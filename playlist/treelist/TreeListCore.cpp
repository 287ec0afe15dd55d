/*
 * Keeps a multi-column tree of items under a hidden root item and turns it into rows that can be
 * painted, hit-tested, scrolled and driven by mouse and keyboard. Row numbers are not stored: they
 * are worked out from counts kept in the items, which insertion, removal and expanding must keep
 * in step. Input goes through HitTest to an item and a zone, then to the selection, expanding or
 * box methods, which let the listener refuse before they change state. UpdateLayout recomputes the
 * scroll bars and rectangles that painting and hit testing rely on, and does nothing until
 * InitializeControl has run.
 */
#include "playlist/treelist/TreeListCore.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Start values of m_crColors; the painting code picks them by slot. Slots 0 to 3 are enabled
// backgrounds and 4 to 7 their disabled counterparts, 8 to 11 are fills for selected or targeted
// cells and 12 to 15 the matching text colours. Slot 16 is normal text, 18 the grid and 19 the
// tree lines and button frames. Changing the order breaks the index arithmetic in the drawing
// methods.
constexpr COLORREF kDefaultColors[20] = {
    0xFFFFE0, 0xFCFCFC, 0xF0F0F0, 0xF8F8F8, 0xC0C080, 0xCCCCCC, 0xC0C0C0, 0xC8C8C8, 0xC08080, 0xA00000,
    0xD00000, 0xD0A0A0, 0xE8E8E8, 0xF0F0F0, 0xFFFFFF, 0xE0E0E0, 0x000000, 0x00FF00, 0xD0D0D0, 0x808080,
};

// Width in pixels of one tree level, and also of the column that holds the expand button.
constexpr int kIndent = 16;
// Either style reserves the button column, so texts stay aligned when lines are shown without
// buttons or the reverse.
constexpr std::uint32_t kLinesOrButtons = TLC_TREELINE | TLC_BUTTON;
// Either style adds a 2-pixel gap before the text, even for an item that shows neither picture.
constexpr std::uint32_t kLockOrImage = TLC_LOCKBOX | TLC_IMAGE;

// Adds a and v to the counts from `from` upwards; v stops at the first collapsed ancestor.
void PropagateCounts(CTreeListItem* from, int a, int v) {
    // An item's counts include the item itself, so a leaf is one row and a removed subtree can be
    // subtracted by its own totals. Example: a leaf added under collapsed B, whose parent A is
    // expanded, raises m_nChildren of B, A and the root by 1, while the row counts of all three
    // stay as they were.
    for (CTreeListItem* p = from; p; p = p->m_pParent) {
        p->m_nChildren += a;
        if (v != 0) {
            if (p->IsExpanded())
                p->m_nVisibleChildren += v;
            else
                v = 0;
        }
    }
}

// The walk starts at the parent, so an item does not count as its own descendant; a null item
// gives false.
bool IsDescendant(const CTreeListItem* item, const CTreeListItem* ancestor) {
    for (const CTreeListItem* p = item ? item->m_pParent : nullptr; p; p = p->m_pParent)
        if (p == ancestor) return true;
    return false;
}

// r minus every rectangle of `holes`, as a list of pieces.
std::vector<TLRect> Subtract(const TLRect& r, const TLRect* holes, int n) {
    // The pieces stay disjoint, because each hole is cut out of the result of the previous one. An
    // empty hole is skipped, so callers can pass a fixed array with unused entries.
    std::vector<TLRect> pieces{r};
    for (int i = 0; i < n; ++i) {
        const TLRect& h = holes[i];
        if (h.IsEmpty()) continue;
        std::vector<TLRect> next;
        for (const TLRect& p : pieces) {
            const TLRect x = p.Intersect(h);
            if (x.IsEmpty()) {
                next.push_back(p);
                continue;
            }
            // Up to four strips remain around the overlap: full-width ones above and below, then
            // left and right ones limited to its height so that corners are not covered twice. For
            // {0,0,100,20} and the hole {20,2,36,18} they are {0,0,100,2}, {0,18,100,20},
            // {0,2,20,18} and {36,2,100,18}.
            if (x.top > p.top) next.push_back({p.left, p.top, p.right, x.top});
            if (x.bottom < p.bottom) next.push_back({p.left, x.bottom, p.right, p.bottom});
            if (x.left > p.left) next.push_back({p.left, x.top, x.left, x.bottom});
            if (x.right < p.right) next.push_back({x.right, x.top, p.right, x.bottom});
        }
        pieces.swap(next);
    }
    return pieces;
}

}  // namespace

// Creates the hidden root, which is the parent of the top-level items and is not a row itself. The
// other methods use m_pRootItem without a null check, so it has to exist for the whole life of the
// control.
CTreeListCore::CTreeListCore() : m_wndHeader(*this) {
    std::copy(std::begin(kDefaultColors), std::end(kDefaultColors), m_crColors);
    m_pRootItem = new CTreeListItem(1);
    // The root must stay expanded: GetNextVisibleItem enters the tree through it, and a collapsed
    // root would stop PropagateCounts from counting rows. SetItemState and Expand refuse the root
    // for that reason.
    m_pRootItem->m_dwState |= TLIS_EXPANDED | TLIS_EXPANDEDONCE;
    RegisterControl(this);
}

// Cuts the outside connections before the items are freed. With no listener and no host, the
// deletions below run without calling back into objects that may themselves be shutting down.
CTreeListCore::~CTreeListCore() {
    m_bDestroying = true;
    m_pListener = nullptr;
    m_pHost = nullptr;
    // A drag that runs into or out of this control forgets it.
    if (m_pTargetCtrl && m_pTargetCtrl != this) m_pTargetCtrl->DragLeave(*this);
    // Pairs with RegisterControl in the constructor.
    ForgetControl(this);
    while (m_pRootItem->m_pChild) DeleteItem(m_pRootItem->m_pChild);
    // The root goes last, because DeleteItem refuses it and unlinking a top-level item still
    // updates the root's links and counts.
    delete m_pRootItem;
}

void CTreeListCore::SetListener(ITreeListListener* listener, void* hwndFrom, std::uintptr_t id) {
    m_pListener = listener;
    m_hwndFrom = hwndFrom;
    m_nId = id;
}

// Row and header heights come from the host's font, so the host should be set before this call;
// without one, a font height of 0 is used. Calls to UpdateLayout made earlier had no effect, and
// the one here makes up for them.
bool CTreeListCore::InitializeControl() {
    RecalcItemHeight();
    int h = m_pHost ? m_pHost->GetFontHeight() : 0;
    m_wndHeader.RecalcHeight(h);
    // Has to be set before UpdateLayout, which returns at once while it is false.
    m_bInitialized = true;
    if (m_pHost) m_pHost->Invalidate();
    UpdateLayout();
    return true;
}

void CTreeListCore::SetWindowSize(int width, int height) {
    // Negative sizes are cut to 0, so the later subtractions for borders and bars start from a
    // sensible value.
    m_nWindowWidth = std::max(0, width);
    m_nWindowHeight = std::max(0, height);
    UpdateLayout();
}

// Empties the control but keeps the object, its root and the column records. Because the listener
// is still attached, it receives a TLN_SELCHANGING for each freed item, unlike in the destructor.
void CTreeListCore::OnDestroy() {
    m_arColumnOrder.clear();
    m_arSortList.clear();
    while (m_pRootItem->m_pChild) DeleteItem(m_pRootItem->m_pChild);
    if (m_pHost && m_pHost->WindowExists()) {
        UpdateLayout();
        m_pHost->Invalidate();
    }
}

void CTreeListCore::Redraw() {
    if (m_pHost) m_pHost->Invalidate();
}

// Replaces the whole style word; a caller that wants to change one bit must merge it with the old
// value first.
std::uint32_t CTreeListCore::SetStyle(std::uint32_t style) {
    const std::uint32_t old = m_dwStyle;
    m_dwStyle = style;
    Redraw();
    return old;
}

int CTreeListCore::RecalcItemHeight() {
    const int old = m_nItemHeight;
    const int h = m_pHost ? m_pHost->GetFontHeight() : 0;
    int rh;
    // A font height of 0 means no font is known, and the row gets a fixed 20 pixels.
    if (h == 0) {
        rh = 20;
    } else {
        // Font heights can be negative, so the magnitude is used, plus 5 pixels of room, rounded
        // up to an even number. Examples: -12 gives 17 and then 18, while 16 gives 21 and then 22.
        rh = h < 0 ? 5 - h : h + 5;
        if (rh & 1) ++rh;
    }
    // At least 1, since the scrolling and hit-test code divides by the row height.
    m_nItemHeight = std::max(1, rh);
    Redraw();
    return old;
}

void CTreeListCore::SetImageList(int list) {
    m_nImageList = list;
    Redraw();
}

int CTreeListCore::GetTextWidth(const std::wstring& text) const {
    return (m_pHost ? m_pHost->MeasureText(text) : 0) + 6;
}

// Maps the public kinds 0, 1 and 2 to colour slots 1, 2 and 3, and other values to slot 0. Slot 1
// is the plain row colour, slot 2 the odd rows and slot 3 the even rows in two-colour mode.
// SetBkColor must use the same mapping.
COLORREF CTreeListCore::GetBkColor(int kind) const {
    switch (kind) {
        case 0:
            return m_crColors[1];
        case 1:
            return m_crColors[2];
        case 2:
            return m_crColors[3];
        default:
            return m_crColors[0];
    }
}

COLORREF CTreeListCore::SetBkColor(COLORREF colour, int kind) {
    const int index = kind == 0 ? 1 : kind == 1 ? 2 : kind == 2 ? 3 : 0;
    const COLORREF old = m_crColors[index];
    m_crColors[index] = colour;
    Redraw();
    return old;
}

COLORREF CTreeListCore::SetTextColor(COLORREF colour) {
    m_crColors[16] = colour;
    Redraw();
    return colour;
}

// ---- columns ----

CTreeListColumnInfo& CTreeListCore::GetColumnInfo(int column) {
    // The setters for width, format, image and title go through this check, so a bad index throws
    // there too instead of being ignored. DeleteColumn tests the index itself and returns false.
    if (column < 0 || column >= GetColumnCount()) throw std::invalid_argument("tree-list column index");
    return *m_arColumns[column];
}

const CTreeListColumnInfo& CTreeListCore::GetColumnInfo(int column) const {
    if (column < 0 || column >= GetColumnCount()) throw std::invalid_argument("tree-list column index");
    return *m_arColumns[column];
}

// A column's index is its place in m_arColumns and also the cell number inside each item. The
// display order is a separate list of such indices, so a hidden column exists and holds text but
// is absent from m_arColumnOrder.
bool CTreeListCore::InsertColumn(const wchar_t* title, std::uint32_t format, int width, int image,
                                 int minWidth, int maxWidth) {
    auto info = std::make_unique<CTreeListColumnInfo>();
    info->SetTitle(title);
    info->m_dwFormat = format;
    // The width is stored directly, so the minimum and maximum given here are not applied to it at
    // this point.
    info->m_nWidth = std::max(0, width);
    info->m_nImage = image;
    info->m_nMinWidth = minWidth;
    info->m_nMaxWidth = maxWidth;
    const int index = GetColumnCount();
    m_arColumns.push_back(std::move(info));
    if (!(format & TLF_HIDDEN)) m_arColumnOrder.push_back(index);
    // A column joins the sort list when it is both sortable by its caption and already carries a
    // direction.
    if ((format & TLF_CAPTION_SORT) && (format & (TLF_SORT_ASC | TLF_SORT_DESC)))
        m_arSortList.push_back(index);
    UpdateLayout();
    Redraw();
    return true;
}

// Both index lists have to follow the shift in m_arColumns. Example: with the order {0,2,1,3},
// deleting column 1 first gives {0,2,3} and then, after the higher indices drop by one, {0,1,2}.
// Without that step the last entry would point past the end.
bool CTreeListCore::DeleteColumn(int column) {
    if (column < 0 || column >= GetColumnCount()) return false;
    // The edit is dropped first, while the column indices it was started with still hold.
    DropEdit();
    m_arColumns.erase(m_arColumns.begin() + column);
    for (std::vector<int>* list : {&m_arColumnOrder, &m_arSortList}) {
        list->erase(std::remove(list->begin(), list->end(), column), list->end());
        for (int& c : *list)
            if (c > column) --c;
    }
    // -1 means no focus column; NormalizeFocusColumn replaces it with the first shown column on
    // the next navigation key.
    if (m_nFocusColumn == column)
        m_nFocusColumn = -1;
    else if (m_nFocusColumn > column)
        --m_nFocusColumn;
    UpdateLayout();
    Redraw();
    return true;
}

// Pixels between the cell's 2-pixel left margin and its text. For a tree style it must add up like
// LayoutFirstCell, or automatic widths would cut texts off. Example: a level 2 item with lines, a
// check box and an image gives 16 + 16 + 16 + 16 + 2 = 66.
int CTreeListCore::ItemIndent(const CTreeListItem* item) const {
    int indent = 0;
    if (m_dwStyle & TLC_TREELIST) indent += (item->m_nLevel - 1) * kIndent;
    if (m_dwStyle & kLinesOrButtons) indent += kIndent;
    if ((m_dwStyle & TLC_CHECKBOX) && item->GetShowCheckBox()) indent += 16;
    if ((m_dwStyle & TLC_LOCKBOX) && item->GetShowLockBox()) indent += 8;
    if ((m_dwStyle & TLC_IMAGE) && item->GetShowTreeImage()) indent += 16;
    if (m_dwStyle & kLockOrImage) indent += 2;
    return indent;
}

void CTreeListCore::SetColumnWidth(int column, int width) {
    CTreeListColumnInfo& info = GetColumnInfo(column);
    // Widths from -4 to -1 ask for an automatic width: the widest text among the visible rows,
    // where -2 and -4 also take the caption into account. Items under collapsed parents are not
    // measured, so expanding later can reveal texts that are too wide.
    if (width >= -4 && width <= -1) {
        int best = 0;
        if (width == -2 || width == -4) best = GetTextWidth(info.m_strCaption) + 4;
        for (CTreeListItem* it = GetNextVisibleItem(m_pRootItem); it; it = GetNextVisibleItem(it)) {
            const wchar_t* text = it->GetText(column);
            const int tw = m_pHost ? m_pHost->MeasureText(text ? text : L"") : 0;
            // The 8 pixels cover the margins used when drawing: in the first column 2 before the
            // indent, 2 after it and 3 at the right edge, which leaves 1 to spare.
            best = std::max(best, tw + (column == 0 ? ItemIndent(it) : 0) + 8);
        }
        width = best;
    }
    info.SetWidth(width);
    UpdateLayout();
    Redraw();
}

std::uint32_t CTreeListCore::SetColumnFormat(int column, std::uint32_t add, std::uint32_t remove) {
    const std::uint32_t old = GetColumnInfo(column).SetFormat(add, remove);
    Redraw();
    return old;
}

int CTreeListCore::SetColumnImage(int column, int image) {
    const int old = GetColumnInfo(column).SetImage(image);
    Redraw();
    return old;
}

void CTreeListCore::SetColumnText(int column, const wchar_t* title) {
    GetColumnInfo(column).SetTitle(title);
    Redraw();
}

// Sums the shown columns; hidden ones add nothing. Scroll ranges, row rectangles and hit testing
// all use this total.
int CTreeListCore::GetTotalColumnWidth() const {
    int w = 0;
    for (int c : m_arColumnOrder)
        if (c >= 0 && c < GetColumnCount()) w += m_arColumns[c]->m_nWidth;
    return w;
}

// The list both orders and shows columns: a column left out of it is hidden. Indices outside the
// column range are dropped here, because painting uses the entries to index m_arColumns without a
// further check.
void CTreeListCore::SetColumnOrder(const std::vector<int>& order) {
    DropEdit();
    m_arColumnOrder.clear();
    for (int c : order)
        if (c >= 0 && c < GetColumnCount()) m_arColumnOrder.push_back(c);
    Redraw();
}

bool CTreeListCore::IsColumnShown(int column) const {
    return std::find(m_arColumnOrder.begin(), m_arColumnOrder.end(), column) != m_arColumnOrder.end();
}

// ---- items ----

CTreeListItem* CTreeListCore::LinkNewItem(const wchar_t* text, CTreeListItem* parent, CTreeListItem* prev) {
    // At least one cell is allocated, so the text can be stored in column 0 even before a column
    // has been inserted.
    auto* item = new CTreeListItem(std::max(1, GetColumnCount()));
    item->SetText(text, 0);
    item->m_pParent = parent;
    // Top-level items are level 1; the indent code subtracts 1 so that they start at the left
    // edge.
    item->m_nLevel = parent->m_nLevel + 1;
    // A null prev puts the item at the front of the parent's list. The four link updates below
    // keep m_pChild and m_pLastChild right for the front, middle and end cases.
    item->m_pPrev = prev;
    if (prev) {
        item->m_pNext = prev->m_pNext;
        prev->m_pNext = item;
    } else {
        item->m_pNext = parent->m_pChild;
        parent->m_pChild = item;
    }
    if (item->m_pNext)
        item->m_pNext->m_pPrev = item;
    else
        parent->m_pLastChild = item;
    FinishInsert(item);
    return item;
}

// Runs once the item is linked, since it reaches the parent and its ancestors through m_pParent.
// The layout has to come after the counts, because the scroll range is taken from them.
void CTreeListCore::FinishInsert(CTreeListItem* item) {
    CTreeListItem* parent = item->m_pParent;
    // A new child takes over a parent's state when the parent is fully checked or locked. A parent
    // whose masked bits hold another combination passes nothing on.
    if (parent->GetState(TLIS_CHECKEDMASK) == TLIS_CHECKED) item->SetCheck(true);
    if (parent->GetState(TLIS_LOCKEDMASK) == TLIS_LOCKED) item->SetLock(true);
    PropagateCounts(parent, 1, 1);
    item->SetImage(0, 1, 2, 3);
    UpdateLayout();
    Redraw();
}

CTreeListItem* CTreeListCore::InsertItem(const wchar_t* text, CTreeListItem* parent,
                                         CTreeListItem* position) {
    parent = ResolveParent(parent);
    // The TLI_ values are markers, not real items, so they are turned away before the pointer is
    // followed.
    if (!parent || parent == TLI_LAST || parent == TLI_FIRST || parent == TLI_SORT) return nullptr;
    // Decides the place among the siblings. TLI_FIRST and null mean the front, TLI_LAST and
    // TLI_SORT the end, and a real sibling means directly before it. A position under another
    // parent falls through to the front.
    if (!parent->m_pChild) return LinkNewItem(text, parent, nullptr);
    if (position == TLI_FIRST || position == nullptr) return LinkNewItem(text, parent, nullptr);
    if (position == TLI_LAST || position == TLI_SORT) return LinkNewItem(text, parent, parent->m_pLastChild);
    // TLI_ROOT is compared first because reading m_pParent through that marker would not be valid.
    if (position != TLI_ROOT && position->m_pParent == parent)
        return LinkNewItem(text, parent, position->m_pPrev);
    return LinkNewItem(text, parent, nullptr);
}

// The row selects a position, but the new item becomes a top-level one. If the row holds a nested
// item, that item is not a child of the root and InsertItem puts the new one at the front. A row
// beyond the end appends. The result is the row the item really got.
int CTreeListCore::InsertItemAtIndex(int row, const wchar_t* text) {
    if (GetCount() == 0 || row == 0) {
        InsertItem(text, TLI_ROOT, TLI_FIRST);
        return 0;
    }
    CTreeListItem* at = GetItemByIndex(row);
    CTreeListItem* item = InsertItem(text, TLI_ROOT, at ? at : TLI_LAST);
    return GetItemIndex(item);
}

// Takes an item with its whole subtree out of the tree without freeing it. The item keeps its
// m_pParent and its children.
void CTreeListCore::UnlinkItem(CTreeListItem* item) {
    CTreeListItem* parent = item->m_pParent;
    if (item->m_pPrev)
        item->m_pPrev->m_pNext = item->m_pNext;
    else
        parent->m_pChild = item->m_pNext;
    if (item->m_pNext)
        item->m_pNext->m_pPrev = item->m_pPrev;
    else
        parent->m_pLastChild = item->m_pPrev;
    // The item's own totals are subtracted from its ancestors. If it lies below a collapsed
    // ancestor, PropagateCounts stops the row part there, because those rows had not been counted
    // higher up.
    PropagateCounts(parent, -item->m_nChildren, -item->m_nVisibleChildren);
    item->m_pPrev = item->m_pNext = nullptr;
}

void CTreeListCore::DeleteItem(CTreeListItem* item) {
    // The marker and root tests come before m_pParent is read. The root cannot be deleted this
    // way; RemoveItem treats it as a request to empty the tree.
    if (!item || item == m_pRootItem || item == TLI_ROOT || !item->m_pParent) return;
    // An edit inside the subtree is dropped while its item still exists. Layout and repaint are
    // left to the callers, which often delete several items in a row.
    if (m_pEditItem && (m_pEditItem == item || IsDescendant(m_pEditItem, item))) DropEdit();
    UnlinkItem(item);
    FreeItemTree(item);
}

// Clears the pointers to an item that this control keeps for selection, focus, hover, drag target
// and editing. It has to run before each delete, and a new member that stores an item pointer
// needs a line here too.
void CTreeListCore::ForgetItem(CTreeListItem* item) {
    auto it = std::find(m_arSelect.begin(), m_arSelect.end(), item);
    if (it != m_arSelect.end()) m_arSelect.erase(it);
    if (m_pFocusItem == item) m_pFocusItem = nullptr;
    if (m_pTargetItem == item) m_pTargetItem = nullptr;
    if (m_pHoverItem == item) {
        m_pHoverItem = nullptr;
        m_nHoverIndex = -1;
    }
    if (m_pEditItem == item) m_pEditItem = nullptr;
    if (m_pPendingEdit == item) m_pPendingEdit = nullptr;
    if (m_pPendingOver == item) m_pPendingOver = nullptr;
}

void CTreeListCore::FreeItemTree(CTreeListItem* item) {
    // Children first, without recursion: a deep chain must not exhaust the stack.
    CTreeListItem* cur = item;
    while (cur) {
        // Goes down to a leaf first. For A with children B and C, the loop frees B, returns to A,
        // finds C as the new first child, frees it, returns to A and then frees A.
        if (cur->m_pChild) {
            cur = cur->m_pChild;
            continue;
        }
        // The subtree's top item gets a null parent here, which ends the loop and keeps it from
        // climbing into the rest of the tree.
        CTreeListItem* parent = cur == item ? nullptr : cur->m_pParent;
        if (parent) {
            // The freed item was the first child, so moving m_pChild on makes the next visit find
            // the next sibling. The parent's m_pLastChild can stay stale because the parent is
            // freed as well.
            parent->m_pChild = cur->m_pNext;
            if (cur->m_pNext) cur->m_pNext->m_pPrev = nullptr;
        }
        ForgetItem(cur);
        // The item is still alive during this call, but the result is ignored, so the listener
        // cannot stop the deletion. It must not keep the pointer afterwards.
        SendNotify(TLN_SELCHANGING, cur, 0);
        delete cur;
        cur = parent;
    }
}

bool CTreeListCore::RemoveItem(CTreeListItem* item) {
    if (item == TLI_ROOT || item == m_pRootItem) {
        while (m_pRootItem->m_pChild) DeleteItem(m_pRootItem->m_pChild);
    } else {
        DeleteItem(item);
    }
    if (m_pHost && m_pHost->WindowExists()) {
        UpdateLayout();
        Redraw();
    }
    return true;
}

bool CTreeListCore::DeleteItemByIndex(int row) {
    CTreeListItem* item = GetItemByIndex(row);
    if (!item) return false;
    return RemoveItem(item);
}

// Swaps an item with the sibling above it: P, prev, item, next becomes P, item, prev, next.
// Selection and focus hold pointers rather than row numbers, so they stay with their items. False
// means there was nothing above to swap with.
bool CTreeListCore::MoveItemBeforePrevSibling(CTreeListItem* item) {
    if (!item || item == m_pRootItem || item == TLI_ROOT || !item->m_pParent || !item->m_pPrev) return false;
    // Siblings share a parent: only the links change, no count does.
    CTreeListItem* parent = item->m_pParent;
    CTreeListItem* prev = item->m_pPrev;
    CTreeListItem* next = item->m_pNext;
    item->m_pPrev = prev->m_pPrev;
    if (item->m_pPrev)
        item->m_pPrev->m_pNext = item;
    else
        parent->m_pChild = item;
    item->m_pNext = prev;
    prev->m_pPrev = item;
    prev->m_pNext = next;
    if (next)
        next->m_pPrev = prev;
    else
        parent->m_pLastChild = prev;
    if (m_pHost && m_pHost->WindowExists()) UpdateLayout();
    Redraw();
    return true;
}

bool CTreeListCore::DeleteAllItems() {
    const bool visible = m_pHost && m_pHost->IsWindowVisible();
    // Painting is held back during the mass deletion, and the repaint is requested again after it
    // has been switched back on.
    if (visible) m_pHost->SetRedraw(false);
    while (m_pRootItem->m_pChild) DeleteItem(m_pRootItem->m_pChild);
    UpdateLayout();
    Redraw();
    if (visible) m_pHost->SetRedraw(true);
    Redraw();
    return true;
}

CTreeListItem* CTreeListCore::GetNextItem(CTreeListItem* item, int code) const {
    switch (code) {
        case TLGN_ROOT:
        case TLGN_FIRSTVISIBLE:
            return m_pRootItem->m_pChild;
        case TLGN_NEXT:
            return item ? item->m_pNext : nullptr;
        case TLGN_PREVIOUS:
            return item ? item->m_pPrev : nullptr;
        case TLGN_PARENT:
            return GetParentItem(item);
        case TLGN_CHILD:
            return item ? item->m_pChild : nullptr;
        case TLGN_NEXTVISIBLE:
            return GetNextVisibleItem(item);
        case TLGN_PREVIOUSVISIBLE:
            return GetPrevVisibleItem(item);
        case TLGN_FIRSTSELECT:
            return GetFirstSelectedItem();
        // Follows the order of m_arSelect, not the order of rows. An item that is not selected, or
        // is the last one in the list, gives null.
        case TLGN_NEXTSELECT: {
            auto it = std::find(m_arSelect.begin(), m_arSelect.end(), item);
            if (it == m_arSelect.end() || ++it == m_arSelect.end()) return nullptr;
            return *it;
        }
        default:
            return nullptr;
    }
}

// Steps to the next row: the first child of an expanded item, otherwise the next sibling of the
// item or of its nearest ancestor that has one. Passing the root gives the first row. The item
// itself should be visible, since collapsed ancestors are not checked on the way up.
CTreeListItem* CTreeListCore::GetNextVisibleItem(CTreeListItem* item) const {
    if (!item) return nullptr;
    if (item->IsExpanded() && item->m_pChild) return item->m_pChild;
    for (CTreeListItem* p = item; p && p != m_pRootItem; p = p->m_pParent)
        if (p->m_pNext) return p->m_pNext;
    return nullptr;
}

CTreeListItem* CTreeListCore::GetLastVisibleDescendant(CTreeListItem* item) const {
    while (item && item->IsExpanded() && item->m_pChild) item = item->m_pLastChild;
    return item;
}

// The reverse of GetNextVisibleItem. The row above is the deepest last visible descendant of the
// previous sibling, or the parent if there is no such sibling. The first row gives null, so the
// hidden root does not leak out.
CTreeListItem* CTreeListCore::GetPrevVisibleItem(CTreeListItem* item) const {
    if (!item || item == m_pRootItem) return nullptr;
    if (item->m_pPrev) return GetLastVisibleDescendant(item->m_pPrev);
    return item->m_pParent == m_pRootItem ? nullptr : item->m_pParent;
}

CTreeListItem* CTreeListCore::GetChildItem(CTreeListItem* item) const {
    item = ResolveParent(item);
    return item ? item->m_pChild : nullptr;
}

CTreeListItem* CTreeListCore::GetParentItem(CTreeListItem* item) const {
    // A top-level item reports no parent, which hides the internal root from callers.
    if (!item || item == TLI_ROOT || item->m_pParent == m_pRootItem) return nullptr;
    return item->m_pParent;
}

CTreeListItem* CTreeListCore::GetLastChildItem(CTreeListItem* item) const {
    item = ResolveParent(item);
    return item ? item->m_pLastChild : nullptr;
}

CTreeListItem* CTreeListCore::FindChildItem(CTreeListItem* parent, CTreeListItem* item) const {
    parent = ResolveParent(parent);
    if (!parent || !item) return nullptr;
    for (CTreeListItem* c = parent->m_pChild; c; c = c->m_pNext)
        if (c == item) return c;
    return nullptr;
}

int CTreeListCore::GetSubtreeRowCount(CTreeListItem* item) const {
    // The root counts itself as a row although it is not shown, hence the 1 taken off.
    if (!item || item == TLI_ROOT || item == m_pRootItem) return m_pRootItem->m_nVisibleChildren - 1;
    return item->m_nVisibleChildren;
}

const wchar_t* CTreeListCore::GetItemText(CTreeListItem* item, int column) const {
    return item ? item->GetText(column) : nullptr;
}

bool CTreeListCore::SetItemText(CTreeListItem* item, const wchar_t* text, int column) {
    if (!item) return false;
    const bool ok = item->SetText(text, column);
    Redraw();
    return ok;
}

void CTreeListCore::SetItemData(CTreeListItem* item, std::uintptr_t data) {
    if (item) item->SetData(data);
}

std::uint32_t CTreeListCore::GetItemState(CTreeListItem* item, std::uint32_t mask) const {
    return item ? item->GetState(mask) : 0;
}

// Common path for changes of the expanded bit. The earlier state is saved so that the clean-up
// runs just on the change from expanded to collapsed.
void CTreeListCore::SetItemExpandedBits(CTreeListItem* item, std::uint32_t add, std::uint32_t remove) {
    const bool was = item->IsExpanded();
    item->SetState(add, remove);  // keeps the row counts in step
    if (was && !item->IsExpanded()) HideCollapsedDescendants(item);
}

void CTreeListCore::SetItemState(CTreeListItem* item, std::uint32_t add, std::uint32_t remove) {
    // The root is refused so that its expanded state cannot be cleared.
    if (!item || item == m_pRootItem) return;
    SetItemExpandedBits(item, add, remove);
    UpdateLayout();
    Redraw();
}

void CTreeListCore::GetItemImage(CTreeListItem* item, int& normal, int& expanded) const {
    normal = expanded = 0;
    if (item) item->GetImage(normal, expanded);
}

void CTreeListCore::SetItemImage(CTreeListItem* item, int normal, int expanded, int selected,
                                 int expandedSelected) {
    if (!item) return;
    item->SetImage(normal, expanded, selected, expandedSelected);
    // Giving an item pictures also turns its image on; without this flag LayoutFirstCell reserves
    // no space for it.
    item->SetShowTreeImage(true);
    Redraw();
}

const wchar_t* CTreeListCore::GetItemTextByIndex(int row) const {
    return GetItemText(GetItemByIndex(row), 0);
}

bool CTreeListCore::SetItemTextByIndex(int row, int column, const wchar_t* text) {
    CTreeListItem* item = GetItemByIndex(row);
    return item ? SetItemText(item, text, column) : false;
}

std::uintptr_t CTreeListCore::GetItemDataByIndex(int row) const {
    return GetItemData(GetItemByIndex(row));
}

void CTreeListCore::SetItemDataByIndex(int row, std::uintptr_t data) {
    SetItemData(GetItemByIndex(row), data);
}

std::uint32_t CTreeListCore::GetItemStateByIndex(int row, std::uint32_t mask) const {
    return GetItemState(GetItemByIndex(row), mask);
}

void CTreeListCore::SetItemStateByIndex(int row, std::uint32_t add, std::uint32_t remove) {
    SetItemState(GetItemByIndex(row), add, remove);
}

bool CTreeListCore::GetItemImageByIndex(int row, int& normal, int& expanded) const {
    CTreeListItem* item = GetItemByIndex(row);
    GetItemImage(item, normal, expanded);
    return item != nullptr;
}

bool CTreeListCore::SetItemImageByIndex(int row, int normal, int expanded, int selected,
                                        int expandedSelected) {
    CTreeListItem* item = GetItemByIndex(row);
    if (!item) return false;
    SetItemImage(item, normal, expanded, selected, expandedSelected);
    return true;
}

// Looks at siblings, not at neighbouring rows: bit 0x100 asks for the previous one and bit 0x200
// for the next, with 0x100 winning if both are set. No such sibling, or a bad row, gives -1.
int CTreeListCore::GetNeighbourIndex(int row, unsigned flags) const {
    CTreeListItem* item = GetItemByIndex(row);
    if (!item) return -1;
    if (flags & 0x100) return item->m_pPrev ? GetItemIndex(item->m_pPrev) : -1;
    if (flags & 0x200) return item->m_pNext ? GetItemIndex(item->m_pNext) : -1;
    return -1;
}

// ---- check and lock ----

void CTreeListCore::PropagateCheck(CTreeListItem* item, bool check, bool lock, bool flag) {
    // The item and every descendant, boxes or not.
    for (CTreeListItem* it = item; it;) {
        // A preorder walk without recursion: down to the first child, otherwise up until a next
        // sibling is found.
        if (check) it->SetCheck(flag);
        if (lock) it->SetLock(flag);
        if (it->m_pChild) {
            it = it->m_pChild;
            continue;
        }
        while (it != item && !it->m_pNext) it = it->m_pParent;
        // Being back at the start item means the subtree is finished. Without this test the walk
        // would go on into the item's own siblings.
        it = it == item ? nullptr : it->m_pNext;
    }
}

// Rebuilds the ancestors' state from their direct children. It works from the bottom up because
// each level reads the result of the one below.
void CTreeListCore::UpdateAncestors(CTreeListItem* item, bool check) {
    const std::uint32_t box = check ? TLIS_SHOWCHECKBOX : TLIS_SHOWLOCKBOX;
    const std::uint32_t mask = check ? TLIS_CHECKEDMASK : TLIS_LOCKEDMASK;
    for (CTreeListItem* p = item->m_pParent; p; p = p->m_pParent) {
        std::uint32_t bits = 0;
        bool any = false;
        for (CTreeListItem* c = p->m_pChild; c; c = c->m_pNext) {
            // Children without the box have no say. If none of the children has one, the
            // ancestor's bits are simply cleared.
            if (!(c->m_dwState & box)) continue;
            any = true;
            // The children's bits are combined with OR, so children in different states leave the
            // bits of both in the parent.
            bits |= c->m_dwState & mask;
        }
        p->m_dwState &= ~mask;
        if (any) p->m_dwState |= bits;
    }
}

// Sets the state from code: the subtree first, then the ancestors computed from it. No
// notification is sent, unlike in ToggleCheck, which serves clicks.
void CTreeListCore::SetCheck(CTreeListItem* item, bool flag) {
    if (!item || item == m_pRootItem) return;
    PropagateCheck(item, true, false, flag);
    UpdateAncestors(item, true);
    Redraw();
}

void CTreeListCore::SetLock(CTreeListItem* item, bool flag) {
    if (!item || item == m_pRootItem) return;
    PropagateCheck(item, false, true, flag);
    UpdateAncestors(item, false);
    Redraw();
}

void CTreeListCore::ToggleCheck(CTreeListItem* item) {
    if (!item) return;
    // A listener that answers -1 keeps the box as it is.
    if (SendNotify(TLN_CHECKCLICK, item, 0) == -1) return;
    // A nonzero value from GetCheck leads to clearing, and zero leads to checking.
    const bool flag = item->GetCheck() == 0;
    // In this mode the click changes the one item, and neither its children nor its ancestors
    // follow.
    if (m_dwStyle & TLC_NOAUTOCHECK) {
        item->SetCheck(flag);
    } else {
        PropagateCheck(item, true, false, flag);
        UpdateAncestors(item, true);
    }
    Redraw();
}

void CTreeListCore::ToggleLock(CTreeListItem* item) {
    if (!item) return;
    if (SendNotify(TLN_LOCKCLICK, item, 0) == -1) return;
    const bool flag = item->GetLock() == 0;
    if (m_dwStyle & TLC_NOAUTOLOCK) {
        item->SetLock(flag);
    } else {
        PropagateCheck(item, false, true, flag);
        UpdateAncestors(item, false);
    }
    Redraw();
}

// ---- expanding ----

void CTreeListCore::HideCollapsedDescendants(CTreeListItem* item) {
    bool changed = false;
    for (auto it = m_arSelect.begin(); it != m_arSelect.end();) {
        if (IsDescendant(*it, item)) {
            (*it)->SetSelected(false);
            it = m_arSelect.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (m_pFocusItem && IsDescendant(m_pFocusItem, item)) m_pFocusItem = item;
    if (changed) Redraw();
}

bool CTreeListCore::Expand(CTreeListItem* item, int code, int column) {
    if (!item || item == m_pRootItem || item == TLI_ROOT) return false;
    // An item that was opened before and has no children has nothing to show. One that has not
    // been opened yet passes, which gives the listener the chance to add its children during
    // TLN_ITEMEXPANDING.
    if (item->GetState(TLIS_EXPANDEDONCE) && !item->m_pChild) return true;
    const bool expanded = item->IsExpanded();
    // The toggle is resolved before the checks below, so they see a plain expand or collapse
    // request.
    if (code == TLE_TOGGLE) code = expanded ? TLE_COLLAPSE : TLE_EXPAND;
    if (code == TLE_EXPAND && expanded) return true;
    if ((code == TLE_COLLAPSE || code == TLE_COLLAPSERESET) && !expanded) return true;
    if (code < TLE_EXPAND || code > TLE_COLLAPSERESET) return false;

    // The listener may refuse with -1 or insert children now. It must leave the item itself alive,
    // because the rest of the method goes on using it.
    if (SendNotify(TLN_ITEMEXPANDING, item, column) == -1) return false;

    const bool visible = m_pHost && m_pHost->IsWindowVisible();
    if (visible) m_pHost->SetRedraw(false);
    if (code == TLE_EXPAND) {
        SetItemExpandedBits(item, TLIS_EXPANDED | TLIS_EXPANDEDONCE, 0);
    } else {
        SetItemExpandedBits(item, 0, TLIS_EXPANDED);
        // This code also frees the children after the collapse. They are already hidden by then,
        // and the selection and focus have been moved off them.
        if (code == TLE_COLLAPSERESET) {
            while (item->m_pChild) {
                DeleteItem(item->m_pChild);
                if (m_pHost && m_pHost->WindowExists()) {
                    UpdateLayout();
                    Redraw();
                }
            }
        }
    }
    if (visible) m_pHost->SetRedraw(true);
    UpdateLayout();
    Redraw();
    SendNotify(TLN_ITEMEXPANDED, item, column);
    return false;
}

// ---- selection ----

bool CTreeListCore::IsFirstSelected(const CTreeListItem* item) const {
    // The front of m_arSelect is the main selected item. It is drawn in a stronger colour than the
    // others and uses the selected pictures.
    return !m_arSelect.empty() && m_arSelect.front() == item;
}

void CTreeListCore::DeselectAll() {
    for (CTreeListItem* s : m_arSelect) s->SetSelected(false);
    m_arSelect.clear();
}

// Changes the selection, focus item and focus column together, with TLN_SELCHANGING before and
// TLN_SELCHANGED after. A null item clears the selection but leaves the focus item alone. Without
// TLC_MULTIPLESELECT the exclusive flag has no effect.
void CTreeListCore::SelectItem(CTreeListItem* item, int column, bool exclusive) {
    // Choosing the main item in the same column again just scrolls to it, and the listener hears
    // nothing.
    if (!m_arSelect.empty() && m_arSelect.front() == item && column == m_nFocusColumn) {
        EnsureVisible(item, column);
        return;
    }
    if (SendNotify(TLN_SELCHANGING, item, column) == -1) return;
    if (!item) {
        DeselectAll();
        SendNotify(TLN_SELCHANGED, nullptr, column);
        Redraw();
        return;
    }
    if (m_dwStyle & TLC_MULTIPLESELECT) {
        if (exclusive) {
            DeselectAll();
            item->SetSelected(true);
            m_arSelect.push_back(item);
        } else {
            // A non-exclusive choice toggles the item. A newly added one goes to the front and
            // becomes the main item: {A,B} plus C gives {C,A,B}. The focus moves to the item even
            // when this step deselected it.
            auto it = std::find(m_arSelect.begin(), m_arSelect.end(), item);
            if (it != m_arSelect.end()) {
                m_arSelect.erase(it);
                item->SetSelected(false);
            } else {
                item->SetSelected(true);
                m_arSelect.insert(m_arSelect.begin(), item);
            }
        }
    } else {
        DeselectAll();
        item->SetSelected(true);
        m_arSelect.push_back(item);
    }
    m_pFocusItem = item;
    m_nFocusColumn = column;
    SendNotify(TLN_SELCHANGED, item, column);
    EnsureVisible(item, column);
    Redraw();
}

int CTreeListCore::SelectItemByIndex(int row) {
    const int before = GetFirstSelectedIndex();
    // The choice is not exclusive, so in a multiple-selection control this toggles the row. A row
    // outside the range resolves to null and clears the selection.
    SelectItem(GetItemByIndex(row), 0, false);
    return before;
}

void CTreeListCore::FocusItem(CTreeListItem* item, int column) {
    if ((m_dwStyle & TLC_MULTIPLESELECT) && item) {
        auto it = std::find(m_arSelect.begin(), m_arSelect.end(), item);
        // Brings the item to the front and keeps the others in order: focusing C in {A,B,C} gives
        // {C,A,B}. Nothing is selected or deselected, and no notification is sent.
        if (it != m_arSelect.end()) std::rotate(m_arSelect.begin(), it, it + 1);
    }
    m_pFocusItem = item;
    m_nFocusColumn = column;
    EnsureVisible(item, column);
}

CTreeListItem* CTreeListCore::GetNextSelectedItem(CTreeListItem* item) const {
    if (item == m_pRootItem || item == TLI_ROOT) return GetFirstSelectedItem();
    return GetNextItem(item, TLGN_NEXTSELECT);
}

// Step of a loop over the selection: the caller starts with position at the root item and
// continues until position is null. The next position is found before the current item is handed
// back, so the caller may deselect that item without losing its place.
CTreeListItem* CTreeListCore::GetNextSelected(CTreeListItem*& position) const {
    CTreeListItem* item = position == m_pRootItem ? GetFirstSelectedItem() : position;
    position = item ? GetNextItem(item, TLGN_NEXTSELECT) : nullptr;
    return item;
}

int CTreeListCore::GetFirstSelectedIndex() const {
    return m_arSelect.empty() ? -1 : GetItemIndex(m_arSelect.front());
}

// The rows come in selection order, with the main item first, and at most count of them. A
// selected item without a row is reported as -1.
std::vector<int> CTreeListCore::GetSelectedItemIndices(int count) const {
    std::vector<int> out;
    for (int i = 0; i < count && i < GetSelectedCount(); ++i) out.push_back(GetItemIndex(m_arSelect[i]));
    return out;
}

void CTreeListCore::SetDropHighlightItem(CTreeListItem* item) {
    m_pTargetItem = item;
    Redraw();
}

void CTreeListCore::SetHoverItem(CTreeListItem* item) {
    m_pHoverItem = item;
    m_nHoverIndex = GetItemIndex(item);
    Redraw();
}

// ---- rows ----

CTreeListItem* CTreeListCore::GetItemByIndex(int n) const {
    // Skips whole subtrees by their row counts instead of visiting each row. Example: expanded A
    // has two leaf children and so counts 3, followed by B. Row 2 lies inside A: go down with n =
    // 1, skip the first child with n = 0, and stop at the second. Row 3 skips A and stops at B.
    if (n < 0 || n >= GetVisibleCount()) return nullptr;
    CTreeListItem* it = m_pRootItem->m_pChild;
    while (it && n != 0) {
        if (n < it->m_nVisibleChildren) {
            it = it->m_pChild;
            --n;
        } else {
            n -= it->m_nVisibleChildren;
            it = it->m_pNext;
        }
    }
    return it;
}

int CTreeListCore::GetItemIndex(CTreeListItem* item) const {
    if (!item || item == m_pRootItem || item == TLI_ROOT || GetCount() == 0) return -1;
    // An item below a collapsed ancestor has no row.
    for (CTreeListItem* p = item->m_pParent; p && p != m_pRootItem; p = p->m_pParent)
        if (!p->IsExpanded()) return -1;
    int n = 0;
    // The reverse of GetItemByIndex: at each level it adds 1 for the item or ancestor and the rows
    // of the siblings above. For A's second child that is 1 + 1, plus 1 for A, giving 3, and the
    // final 1 taken off makes it row 2.
    for (CTreeListItem* it = item; it && it != m_pRootItem; it = it->m_pParent) {
        n += 1;
        for (CTreeListItem* s = it->m_pPrev; s; s = s->m_pPrev) n += s->m_nVisibleChildren;
    }
    return n - 1;
}

// ---- layout and scrolling ----

void CTreeListCore::SetScrollInfoClamped(TLScrollInfo& sb, int nMin, int nMax, int nPage, int nPos) {
    sb.nMin = nMin;
    sb.nMax = std::max(nMin, nMax);
    sb.nPage = std::max(0, nPage);
    const int top = std::max(sb.nMin, sb.nMax - std::max(sb.nPage, 1) + 1);
    sb.nPos = std::clamp(nPos, sb.nMin, top);
}

// Decides which bars are needed. One bar takes space from the other direction, so each case tests
// whether the second bar becomes necessary once the first is there. The page size uses m_rcRows
// from the last layout, which is why UpdateLayout calls this twice.
void CTreeListCore::UpdateScrollBars() {
    int rw = std::max(0, m_nWindowWidth - 2);
    int rh = std::max(0, m_nWindowHeight - 2);
    const int W = GetTotalColumnWidth();
    const int C = m_wndHeader.GetHeaderHeight() + GetVisibleCount() * RowHeight();
    const int cxV = m_pHost ? m_pHost->GetVScrollWidth() : 16;
    const int cyH = m_pHost ? m_pHost->GetHScrollHeight() : 16;

    bool needH = false, needV = false;
    if (rw < W) {
        needH = true;
        needV = rh - cyH < C;
    } else if (rh < C) {
        needV = true;
        needH = rw - cxV < W;
    }
    // A bar that is scrolled away from its start is kept, so that the user can still get back.
    if (m_sbHorz.nPos != m_sbHorz.nMin) needH = true;
    if (m_sbVert.nPos != m_sbVert.nMin) needV = true;
    if (needH) rh = std::max(0, rh - cyH);
    if (needV) rw = std::max(0, rw - cxV);

    if (rw < W)
        SetScrollInfoClamped(m_sbHorz, 0, W - 1, rw, m_sbHorz.nPos);
    else
        m_sbHorz = TLScrollInfo{};
    if (rh < C || m_sbVert.nPos != 0) {
        const int page = std::max(1, m_rcRows.Height() / RowHeight());
        SetScrollInfoClamped(m_sbVert, 0, GetVisibleCount() - 1, page, m_sbVert.nPos);
    } else {
        m_sbVert = TLScrollInfo{};
    }
}

// Recomputes the rectangles in a fixed order: bars, client area, header, rows, and the bars again.
// The first pass settles how much space the bars take, and the second one sets the page size from
// the new row area.
void CTreeListCore::UpdateLayout() {
    if (!m_bInitialized) return;
    m_wndTip.HideTip();
    UpdateScrollBars();
    const int cxV = m_pHost ? m_pHost->GetVScrollWidth() : 16;
    const int cyH = m_pHost ? m_pHost->GetHScrollHeight() : 16;
    // One pixel on each side is left for the border, matching the 2 pixels UpdateScrollBars takes
    // off the window size.
    TLRect client{1, 1, m_nWindowWidth - 1, m_nWindowHeight - 1};
    if (m_sbVert.IsShown()) client.right -= cxV;
    if (m_sbHorz.IsShown()) client.bottom -= cyH;
    client.right = std::max(client.left, client.right);
    client.bottom = std::max(client.top, client.bottom);
    m_rcClient = client;
    m_rcHeader = m_rcRows = client;
    m_wndHeader.OnLayout(m_rcHeader);
    if (m_rcHeader.Height() == 0) {
        m_rcRows = client;
    } else {
        m_rcRows.top = m_rcHeader.bottom;
        // A header that fills the client area leaves an empty row rectangle at the bottom edge,
        // not one with a negative height.
        if (m_rcRows.top >= m_rcRows.bottom)
            m_rcRows = TLRect{client.left, client.bottom, client.right, client.bottom};
    }
    UpdateScrollBars();
    if (m_pHost) m_pHost->LayoutChanged();
}

// Clamps and stores the position without repainting; callers request that themselves. A bar value
// other than SB_HORZ means the vertical one.
void CTreeListCore::SetScrollPos(int bar, int pos) {
    TLScrollInfo& sb = bar == SB_HORZ ? m_sbHorz : m_sbVert;
    SetScrollInfoClamped(sb, sb.nMin, sb.nMax, sb.nPage, pos);
    if (m_pHost) m_pHost->LayoutChanged();
}

void CTreeListCore::DoScroll(int bar, int code, int trackPos) {
    TLScrollInfo& sb = bar == SB_HORZ ? m_sbHorz : m_sbVert;
    int pos = sb.nPos;
    if (bar == SB_VERT) {
        // Page steps that would run past an end are turned into jumps to that end.
        if (code == SB_PAGEUP && pos - sb.nPage < sb.nMin) code = SB_TOP;
        if (code == SB_PAGEDOWN && pos + sb.nPage > sb.nMax) code = SB_BOTTOM;
    }
    switch (code) {
        case SB_LINEUP:
            if (pos > sb.nMin) --pos;
            break;
        case SB_LINEDOWN:
            // Stops one step after nMax - nPage. With nMax 99 and a page of 10, position 89 still
            // moves to 90 and 90 stays.
            if (pos <= sb.nMax - sb.nPage) ++pos;
            break;
        case SB_PAGEUP:
            pos = std::max(sb.nMin, pos - sb.nPage);
            break;
        case SB_PAGEDOWN:
            pos = std::min(sb.nMax, pos + sb.nPage);
            break;
        case SB_TOP:
            pos = sb.nMin;
            break;
        case SB_BOTTOM:
            // This lies beyond the last full page; SetScrollPos pulls it back to the highest valid
            // position.
            pos = sb.nMax;
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            pos = trackPos;
            break;
        default:
            break;
    }
    SetScrollPos(bar, pos);
}

void CTreeListCore::OnHScroll(int code, int trackPos) {
    DoScroll(SB_HORZ, code, trackPos);
    if (m_pHost) {
        m_pHost->Invalidate();
        m_pHost->UpdateNow();
    }
}

void CTreeListCore::OnVScroll(int code, int trackPos) {
    DoScroll(SB_VERT, code, trackPos);
    // UpdateScrollBars keeps a bar while it is scrolled. Once the list is back at the top and its
    // rows fit, a new layout is needed for the bar to disappear.
    if (m_sbVert.nPos == m_sbVert.nMin &&
        m_rcRows.Height() / RowHeight() >= m_sbVert.nMax - m_sbVert.nMin + 1)
        UpdateLayout();
    Redraw();
}

void CTreeListCore::OnMouseWheel(int delta) {
    m_wndTip.HideTip();
    // One page per notch; small smooth-scroll steps add up to a notch first.
    if ((delta > 0) != (m_nWheelRest > 0)) m_nWheelRest = 0;
    // Three steps of 40 make one page, since 120 is one wheel notch. A change of direction
    // discards the remainder, so the first step back is not used up by old movement.
    m_nWheelRest += delta;
    while (m_nWheelRest >= 120) {
        m_nWheelRest -= 120;
        OnVScroll(SB_PAGEUP);
    }
    while (m_nWheelRest <= -120) {
        m_nWheelRest += 120;
        OnVScroll(SB_PAGEDOWN);
    }
}

// Distance from the top row to the last fully shown one, which is one less than the number of full
// rows. With 10 full rows it is 9, so rows T to T + 9 are complete.
int CTreeListCore::PageRows() const {
    const int p = m_rcRows.Height() / RowHeight();
    return p > 0 ? p - 1 : 0;
}

bool CTreeListCore::EnsureVisible(CTreeListItem* item, int column) {
    if (!item || item == m_pRootItem) return true;
    const int r = GetItemIndex(item);
    if (r >= 0) {
        // Scrolls as little as possible. With 10 full rows and the top at 0, row 12 moves the top
        // to 12 - 9 = 3 and lands on the last full line. A hidden item has row -1 and skips the
        // vertical part.
        const int T = m_sbVert.nPos;
        const int P = PageRows();
        if (r < T)
            SetScrollPos(SB_VERT, r);
        else if (r > T + P)
            SetScrollPos(SB_VERT, r - P);
    }
    int x = 0, w = 0;
    bool found = false;
    for (int c : m_arColumnOrder) {
        if (c == column) {
            w = m_arColumns[c]->m_nWidth;
            found = true;
            break;
        }
        x += m_arColumns[c]->m_nWidth;
    }
    if (!found) {
        // A column that is not shown is treated as an empty cell at the far right end.
        x = GetTotalColumnWidth();
        w = 0;
    }
    // In the first column the indent does not need to be visible, so the target starts where the
    // item's level begins.
    int c = column == 0 ? x + (item->m_nLevel - 1) * kIndent : x;
    const int h = m_sbHorz.nPos;
    const int cw = m_rcClient.Width();
    if (!(h < c && h + cw >= x + w)) {
        // If the cell starts in view and fits, just its right edge is brought in; otherwise its
        // start moves to the left edge. Example: a column at 200 with width 150 in a client of
        // 250, scrolled to 0, gives 200 + 150 - 250 = 100.
        if (h < c && cw >= x + w - c) c = x + w - cw;
        SetScrollPos(SB_HORZ, c);
    }
    Redraw();
    return true;
}

// Gives the rectangle of the whole row, shifted left by the horizontal scroll. It returns false
// and leaves rect alone for items that have no row or lie outside the current page.
bool CTreeListCore::GetItemRect(CTreeListItem* item, TLRect& rect) const {
    const int r = GetItemIndex(item);
    const int T = m_sbVert.nPos;
    if (r < 0 || r < T || r >= T + GetCountPerPage()) return false;
    rect.left = m_rcRows.left - m_sbHorz.nPos;
    rect.right = rect.left + GetTotalColumnWidth();
    rect.top = m_rcRows.top + (r - T) * RowHeight();
    rect.bottom = rect.top + RowHeight();
    return true;
}

// The shared geometry of the first column: painting, hit testing and the cell rectangle all use
// it, so clicks land on what is drawn. Example for level 2 with lines, check box and image in a
// cell at 0: button at 18, box at 34, image at 50, text at 68.
CTreeListCore::CellLayout CTreeListCore::LayoutFirstCell(const CTreeListItem* item,
                                                         const TLRect& cell) const {
    CellLayout l;
    int x = cell.left + 2;
    if (m_dwStyle & TLC_TREELIST) {
        x += (item->m_nLevel - 1) * kIndent;
        if (m_dwStyle & kLinesOrButtons) {
            l.buttonLeft = x;
            x += kIndent;
        }
    }
    // Centres the 16-pixel pictures vertically; in a 20-pixel row they start 2 pixels down.
    const int top = cell.top + (cell.Height() - 16) / 2;
    if ((m_dwStyle & TLC_CHECKBOX) && item->GetShowCheckBox()) {
        l.check = {x, top, x + 16, top + 16};
        x += 16;
    }
    if ((m_dwStyle & TLC_LOCKBOX) && item->GetShowLockBox()) {
        l.lock = {x, top, x + 8, top + 16};
        x += 8;
    }
    if ((m_dwStyle & TLC_IMAGE) && item->GetShowTreeImage()) {
        l.image = {x, top, x + 16, top + 16};
        x += 16;
    }
    if (m_dwStyle & kLockOrImage) x += 2;
    l.textLeft = x;
    return l;
}

bool CTreeListCore::GetCellRect(CTreeListItem* item, int column, TLRect& rect) const {
    TLRect row;
    if (!GetItemRect(item, row) || !IsColumnShown(column)) return false;
    int x = row.left;
    for (int c : m_arColumnOrder) {
        if (c == column) break;
        x += m_arColumns[c]->m_nWidth;
    }
    rect = {x, row.top, x + m_arColumns[column]->m_nWidth, row.bottom};
    if (column != 0) return true;
    // For the first column the rectangle is cut down to the text part, and less than 2 pixels of
    // it counts as no room.
    rect.left = LayoutFirstCell(item, rect).textLeft;
    return rect.Width() >= 2;
}

// ---- hit testing ----

bool CTreeListCore::HasButton(const CTreeListItem* item) const {
    // An item not opened yet gets a button because its children are not known. After the first
    // expansion, the button depends on whether there are children.
    return !item->GetState(TLIS_EXPANDEDONCE) || item->m_pChild;
}

// The 9 by 9 box around the middle of the button column, which must match the one in
// DrawTreeButton. With buttonLeft at 18 and a row from 0 to 20, the centre is (25, 9) and the box
// {21,5,30,14}.
TLRect CTreeListCore::ButtonSpot(const CellLayout& l, const TLRect& row) const {
    const int cx = l.buttonLeft + kIndent / 2 - 1;
    const int cy = row.top + row.Height() / 2 - 1;
    return {cx - 4, cy - 4, cx + 5, cy + 5};
}

void CTreeListCore::HitTestFirstCell(CTreeListItem* item, const TLRect& cell, int x, int y, int* zone,
                                     TLRect* rect) const {
    const CellLayout l = LayoutFirstCell(item, cell);
    // The button is tested first. A click in its column but outside the small box falls through,
    // and ends as TLHT_ONITEM.
    if (l.buttonLeft >= 0 && HasButton(item)) {
        const TLRect spot = ButtonSpot(l, cell);
        if (spot.Contains(x, y)) {
            *zone = TLHT_ONITEMBUTTON;
            *rect = spot;
            return;
        }
    }
    const struct {
        const TLRect& r;
        int z;
    } parts[] = {{l.check, TLHT_ONITEMCHECKBOX}, {l.lock, TLHT_ONITEMLOCKBOX}, {l.image, TLHT_ONITEMIMAGE}};
    for (const auto& p : parts) {
        if (p.r.IsEmpty()) continue;
        // The clickable band covers the full row height, while the reported rectangle is that of
        // the picture itself.
        const TLRect band{p.r.left, cell.top, p.r.right, cell.bottom};
        if (band.Contains(x, y)) {
            *zone = p.z;
            *rect = p.r;
            return;
        }
    }
    const TLRect label{l.textLeft, cell.top, cell.right, cell.bottom};
    if (label.Width() > 0 && label.Contains(x, y)) {
        *zone = TLHT_ONITEMTEXT;
        *rect = label;
        return;
    }
    *zone = TLHT_ONITEM;
}

// Finds the row by division and then the column by adding up widths. A miss gives null with zone
// 0, column 0 and an empty rectangle. The three output pointers are optional.
CTreeListItem* CTreeListCore::HitTest(int x, int y, int* zone, int* column, TLRect* rect) const {
    int z = 0, col = 0;
    TLRect r;
    CTreeListItem* found = nullptr;
    const int rh = RowHeight();
    const int left = m_rcRows.left - m_sbHorz.nPos;
    const int W = GetTotalColumnWidth();
    if (y >= m_rcRows.top && x >= left && x < left + W) {
        const int k = (y - m_rcRows.top) / rh;
        const int row = m_sbVert.nPos + k;
        // k may equal the number of full rows, so a partly visible row at the bottom can be
        // clicked as well.
        if (k <= m_rcRows.Height() / rh && row < GetVisibleCount()) {
            CTreeListItem* item = GetItemByIndex(row);
            const int top = m_rcRows.top + k * rh;
            int cx = left;
            for (int c : m_arColumnOrder) {
                const int w = m_arColumns[c]->m_nWidth;
                if (w == 0) continue;
                const TLRect cell{cx, top, cx + w, top + rh};
                cx += w;
                if (!cell.Contains(x, y)) continue;
                col = c;
                found = item;
                if (c != 0) {
                    z = TLHT_ONITEMTEXT;
                    r = cell;
                } else {
                    HitTestFirstCell(item, cell, x, y, &z, &r);
                }
                break;
            }
        }
    }
    if (zone) *zone = z;
    if (column) *column = col;
    if (rect) *rect = r;
    return found;
}

// ---- notifications ----

std::intptr_t CTreeListCore::SendNotify(int code, CTreeListItem* item, int column) {
    // -1 stands for no column and is reported as 0.
    return SendNotifyValue(code, item, column == -1 ? 0 : column);
}

std::intptr_t CTreeListCore::SendNotifyValue(int code, CTreeListItem* item, int value) {
    return SendRecord(code, item, value, nullptr);
}

std::intptr_t CTreeListCore::SendRecord(int code, CTreeListItem* item, int value, void* source) {
    // Without a listener the answer is 0, which callers take as consent, since a refusal is -1.
    // The record lives on the stack for the length of the call, so a listener must not keep a
    // pointer to it.
    if (!m_pListener || m_bDestroying) return 0;
    NMTREELIST nm;
    nm.hdr.hwndFrom = m_hwndFrom;
    nm.hdr.idFrom = m_nId;
    nm.hdr.code = code;
    nm.pItem = item;
    nm.nCol = value;
    nm.pSource = source;
    return m_pListener->OnTreeListNotify(nm);
}

// ---- painting ----

COLORREF CTreeListCore::BackgroundColour() const {
    const bool enabled = !m_pHost || m_pHost->IsWindowEnabled();
    if (m_dwStyle & TLC_BKGNDCOLOR) return m_crColors[enabled ? 0 : 4];
    return m_crColors[enabled ? 1 : 5];
}

void CTreeListCore::DrawControl(ITreeListCanvas& dc) {
    if (dc.GetClipBox().IsEmpty()) return;
    const bool enabled = !m_pHost || m_pHost->IsWindowEnabled();
    if (m_dwStyle & TLC_BKGNDIMAGE) {
        // The horizontal scroll moves the start of the tiling, so the picture travels with the
        // columns; vertically it stays in place.
        dc.TileBitmap(enabled ? TLIMG_BACKGROUND : TLIMG_BACKGROUND_DISABLED, m_rcClient,
                      m_rcClient.left - m_sbHorz.nPos, m_rcClient.top, m_rcClient);
    } else {
        dc.FillRect(m_rcClient, BackgroundColour());
    }
    DrawItems(dc);
}

void CTreeListCore::FillRowBackground(ITreeListCanvas& dc, const TLRect& r, int row) {
    // Filling here would cover the background picture that DrawControl has already laid down.
    if (m_dwStyle & TLC_BKGNDIMAGE) return;
    const bool enabled = !m_pHost || m_pHost->IsWindowEnabled();
    COLORREF c;
    // The stripe depends on the row number, not on the line on screen, so a row keeps its colour
    // while scrolling.
    if (m_dwStyle & TLC_DOUBLECOLOR)
        c = enabled ? m_crColors[(row & 1) ? 2 : 3] : m_crColors[(row & 1) ? 6 : 7];
    else
        c = m_crColors[enabled ? 1 : 5];
    dc.FillRect(r, c);
}

void CTreeListCore::DrawItems(ITreeListCanvas& dc) {
    if (GetCount() == 0) return;
    const COLORREF grid = m_crColors[18];
    const int rh = RowHeight();
    const int W = GetTotalColumnWidth();
    TLRect r{m_rcRows.left - m_sbHorz.nPos, m_rcRows.top, 0, m_rcRows.top + rh};
    r.right = r.left + W;
    // One more than the full rows, to cover the partial row at the bottom.
    const int rows = m_rcRows.Height() / rh + 1;
    int i = m_sbVert.nPos;
    int k = 0;
    // The first row is looked up by number and the others are reached by stepping, which avoids a
    // search per row. k counts lines on screen and i counts rows; both run on into the empty rows
    // below so that the stripes continue.
    for (CTreeListItem* item = GetItemByIndex(i); item && k < rows;
         item = GetNextVisibleItem(item), ++i, ++k) {
        FillRowBackground(dc, r, i);
        DrawItem(dc, item, r);
        if (m_dwStyle & TLC_HGRID_FULL) dc.Line(r.right, r.bottom - 1, m_rcClient.right, r.bottom - 1, grid);
        r.Offset(0, rh);
    }
    // With no grid in the empty area, this line closes the grid under the last item.
    if ((m_dwStyle & TLC_HGRID) && !(m_dwStyle & (TLC_HGRID_EXT | TLC_VGRID_EXT)))
        dc.Line(r.left, r.top, r.right, r.top, grid);
    for (; k < rows; ++k, ++i) {
        FillRowBackground(dc, r, i);
        DrawEmptyRow(dc, r);
        if ((m_dwStyle & TLC_HGRID_FULL) && (m_dwStyle & TLC_HGRID_EXT))
            dc.Line(r.right, r.bottom - 1, m_rcClient.right, r.bottom - 1, grid);
        r.Offset(0, rh);
    }
}

// Paints from back to front: the row background, the cells, then the focus frame, which would be
// painted over if it came earlier.
void CTreeListCore::DrawItem(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row) {
    const COLORREF grid = m_crColors[18];
    DrawItemBackground(dc, item, row);
    int x = row.left;
    for (int c : m_arColumnOrder) {
        const int w = m_arColumns[c]->m_nWidth;
        if (w == 0) continue;
        const TLRect cell{x, row.top, x + w, row.bottom};
        x += w;
        if (c == 0) {
            DrawFirstCell(dc, item, cell, row);
            continue;
        }
        // The last pixel line is left free for the horizontal grid line.
        const TLRect shortCell{cell.left, cell.top, cell.right, cell.bottom - 1};
        DrawCellText(dc, shortCell, {cell.left + 2, cell.top, cell.right - 3, cell.bottom - 1}, item, c);
        if (m_dwStyle & TLC_HGRID) dc.Line(cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, grid);
        if (m_dwStyle & TLC_VGRID) dc.Line(cell.right - 1, cell.top, cell.right - 1, cell.bottom, grid);
    }
    if (item == m_pFocusItem && m_bDrawingDragImage) {
        dc.FocusRect(row, m_crColors[16], m_crColors[0]);
    } else if (item == m_pFocusItem) {
        TLRect fr = row;
        // The frame is drawn inside the grid lines so that it does not cover them.
        if (m_dwStyle & TLC_HGRID) fr.bottom -= 1;
        if (m_dwStyle & TLC_VGRID) fr.right -= 1;
        const bool enabled = !m_pHost || m_pHost->IsWindowEnabled();
        const COLORREF bg = (m_dwStyle & (TLC_BKGNDIMAGE | TLC_BKGNDCOLOR)) ? m_crColors[enabled ? 0 : 4]
                                                                            : m_crColors[enabled ? 1 : 5];
        dc.FocusRect(fr, m_crColors[16], bg);
    }
}

// Paints the row-wide highlight, if there is one. A drop target takes precedence over the
// selection, and an item that is neither leaves at once. Highlights of single cells come later,
// from DrawCellText.
void CTreeListCore::DrawItemBackground(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row) {
    COLORREF colour;
    if (m_bDrawingDragImage) {
        // The drag image shows the selection only, full rows or not.
        if (!item->GetSelected()) return;
        colour = m_crColors[(m_dwState & TLS_FOCUS) ? 8 : 11];
    } else if (item == m_pTargetItem) {
        colour = m_crColors[10];
    } else if (item->GetSelected() && (m_dwStyle & TLC_SHOWSELFULLROWS)) {
        if (m_dwState & TLS_FOCUS)
            colour = m_crColors[((m_dwStyle & TLC_MULTIPLESELECT) && !IsFirstSelected(item)) ? 8 : 9];
        else if (m_dwStyle & TLC_SHOWSELALWAYS)
            colour = m_crColors[11];
        else
            return;
    } else {
        return;
    }
    TLRect r = row;
    if (m_dwStyle & TLC_HGRID) r.bottom -= 1;
    if (m_dwStyle & TLC_VGRID) r.right -= 1;
    // The check box, lock box and image are left out of the fill, so they keep the normal row
    // background behind them. Entries that do not exist stay empty and cut nothing.
    TLRect holes[3];
    int x = row.left;
    for (int c : m_arColumnOrder) {
        const int w = m_arColumns[c]->m_nWidth;
        if (c == 0 && w > 0) {
            const TLRect cell{x, row.top, x + w, row.bottom};
            const CellLayout l = LayoutFirstCell(item, cell);
            holes[0] = l.check.Intersect(cell);
            holes[1] = l.lock.Intersect(cell);
            holes[2] = l.image.Intersect(cell);
            break;
        }
        x += w;
    }
    for (const TLRect& piece : Subtract(r, holes, 3)) dc.FillRect(piece, colour);
}

void CTreeListCore::DrawCellText(ITreeListCanvas& dc, const TLRect& cell, const TLRect& text,
                                 CTreeListItem* item, int column) {
    if (cell.IsEmpty()) return;
    COLORREF colour = m_crColors[16];
    const bool selected = item->GetSelected();
    const bool focus = (m_dwState & TLS_FOCUS) != 0;
    // A selected item in a focused control: fill and text colours by its place in the selection.
    auto focusedSelection = [&] {
        // The main item gets fill 9 with text 13, other selected items 8 with 12, and the focused
        // cell of the main item 10 with 14 if TLC_SHOWSELACTIVE is set. In single selection there
        // is just the main item.
        int fill = 9, ink = 13;
        if ((m_dwStyle & TLC_MULTIPLESELECT) && !IsFirstSelected(item)) {
            fill = 8;
            ink = 12;
        } else if (column == m_nFocusColumn && (m_dwStyle & TLC_SHOWSELACTIVE)) {
            fill = 10;
            ink = 14;
        }
        dc.FillRect(cell, m_crColors[fill]);
        return m_crColors[ink];
    };
    if (m_bDrawingDragImage) {
        // Only the dragged items and their descendants have texts in the drag image.
        if (!IsSelfOrAncestorSelected(item)) return;
        if (selected && focus) {
            colour = focusedSelection();
        } else if (selected) {
            colour = m_crColors[15];
            dc.FillRect(cell, m_crColors[11]);
        }
    } else if (item == m_pTargetItem) {
        // The fill was already done by DrawItemBackground, so just the text colour changes here.
        colour = m_crColors[14];
    } else if (selected && focus) {
        colour = focusedSelection();
    } else if (selected && (m_dwStyle & TLC_SHOWSELALWAYS)) {
        colour = m_crColors[15];
        // With full-row selection the row already has this colour, so the cell is filled just in
        // the other mode.
        if (!(m_dwStyle & TLC_SHOWSELFULLROWS)) dc.FillRect(cell, m_crColors[11]);
    }
    // The tests for missing room or text come after the fills, so an empty cell still shows its
    // selection colour.
    if (text.IsEmpty()) return;
    const wchar_t* s = item->GetText(column);
    if (!s || !*s) return;
    dc.DrawText(s, text, m_arColumns[column]->GetCellTextFormat(), colour);
}

// Draws from the middle of the column to the requested sides. The centre is computed as in
// DrawTreeButton, so the lines meet under the button.
void CTreeListCore::DrawTreeLine(ITreeListCanvas& dc, const TLRect& col, bool up, bool down, bool left,
                                 bool right) {
    if (!(m_dwStyle & TLC_TREELINE)) return;
    const COLORREF c = m_crColors[19];
    const int cx = col.left + col.Width() / 2 - 1;
    const int cy = col.top + col.Height() / 2 - 1;
    if (up) dc.DotLine(cx, cy, cx, col.top, c);
    if (down) dc.DotLine(cx, cy, cx, col.bottom - 1, c);
    if (left) dc.DotLine(cx, cy, col.left, cy, c);
    if (right) dc.DotLine(cx, cy, col.right - 1, cy, c);
}

void CTreeListCore::DrawTreeButton(ITreeListCanvas& dc, const TLRect& col, int kind) {
    // kind: 0 grey plus (children not known), 1 plus, 2 minus
    const int cx = col.left + col.Width() / 2 - 1;
    const int cy = col.top + col.Height() / 2 - 1;
    const TLRect box{cx - 4, cy - 4, cx + 5, cy + 5};
    const bool enabled = !m_pHost || m_pHost->IsWindowEnabled();
    dc.FillRect(box, enabled ? TLRGB(255, 255, 255) : 0xD0D0D0);
    dc.FrameRect(box, m_crColors[19]);
    const COLORREF stroke = kind == 0 ? m_crColors[19] : TLRGB(0, 0, 0);
    dc.Line(box.left + 2, cy, box.right - 2, cy, stroke);
    // The minus is the plus without its vertical stroke.
    if (kind != 2) dc.Line(cx, box.top + 2, cx, box.bottom - 2, stroke);
}

void CTreeListCore::DrawFirstCell(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& cell,
                                  const TLRect& row) {
    const bool tree = (m_dwStyle & TLC_TREELIST) != 0;
    // In a tree, a first column of 5 pixels or less is left blank, including its grid lines.
    if (tree && cell.Width() <= 5) return;
    const CellLayout l = LayoutFirstCell(item, cell);
    if (tree) {
        if (m_dwStyle & TLC_TREELINE) {
            // The ancestors' vertical lines, one 16-pixel column per level.
            std::vector<const CTreeListItem*> chain(item->m_nLevel > 0 ? item->m_nLevel : 0, nullptr);
            // Stores each ancestor at its level minus 1, so the columns can be drawn from left to
            // right. For a level 3 item, the entries are its level 1 ancestor, its parent and
            // itself.
            for (const CTreeListItem* p = item; p && p->m_nLevel > 0; p = p->m_pParent)
                chain[p->m_nLevel - 1] = p;
            for (int i = 1; i < item->m_nLevel; ++i) {
                const CTreeListItem* anc = chain[i - 1];
                // A vertical line passes this row if the ancestor has a sibling further down. For
                // level 1 it also needs TLC_ROOTLINE.
                if (!anc || !anc->m_pNext || !(i > 1 || (m_dwStyle & TLC_ROOTLINE))) continue;
                const TLRect col{cell.left + 2 + (i - 1) * kIndent, row.top, cell.left + 2 + i * kIndent,
                                 row.bottom};
                if (col.right > cell.right) break;
                DrawTreeLine(dc, col, true, true, false, false);
            }
        }
        if (l.buttonLeft >= 0) {
            const TLRect col{l.buttonLeft, row.top, l.buttonLeft + kIndent, row.bottom};
            if (col.right <= cell.right) {
                // Top-level items join up or down just when TLC_ROOTLINE is set and a sibling lies
                // there. Deeper items are linked upwards in each case, because their parent is
                // above.
                if (item->m_nLevel == 1 && (m_dwStyle & TLC_ROOTLINE))
                    DrawTreeLine(dc, col, item->m_pPrev != nullptr, item->m_pNext != nullptr, false, true);
                else if (item->m_nLevel == 1)
                    DrawTreeLine(dc, col, false, false, false, true);
                else
                    DrawTreeLine(dc, col, true, item->m_pNext != nullptr, false, true);
                // The button goes over the lines already drawn. The cases match HasButton, so a
                // visible button is also a clickable one.
                if (m_dwStyle & TLC_BUTTON) {
                    if (!item->GetState(TLIS_EXPANDEDONCE))
                        DrawTreeButton(dc, col, 0);
                    else if (item->m_pChild)
                        DrawTreeButton(dc, col, item->IsExpanded() ? 2 : 1);
                }
            }
        }
    }
    const bool blend = !m_bDrawingDragImage && (item == m_pTargetItem || item == m_pHoverItem);
    if (!l.check.IsEmpty())
        dc.DrawImage(TLIMG_CHECKBOX, item->GetCheck(), l.check.left, l.check.top, l.check.Intersect(cell),
                     blend);
    if (!l.lock.IsEmpty())
        dc.DrawImage(TLIMG_LOCKBOX, item->GetLock(), l.lock.left, l.lock.top, l.lock.Intersect(cell), blend);
    if (!l.image.IsEmpty()) {
        const bool first = IsFirstSelected(item);
        int index;
        // The expanded picture needs both the expanded state and at least one child. Other items
        // of a multiple selection keep the unselected pictures, because just the first selected
        // one switches.
        if (tree && item->IsExpanded() && item->m_pChild)
            index = item->m_nImages[first ? 3 : 1];
        else
            index = item->m_nImages[first ? 2 : 0];
        dc.DrawImage(m_nImageList, index, l.image.left, l.image.top, l.image.Intersect(cell), blend);
    }
    const TLRect area{l.textLeft, cell.top, cell.right, cell.bottom};
    DrawCellText(dc, area, {area.left + 2, area.top, area.right - 3, area.bottom}, item, 0);
    const COLORREF grid = m_crColors[18];
    if (m_dwStyle & TLC_TGRID) dc.Line(cell.left, cell.bottom - 1, cell.right - 1, cell.bottom - 1, grid);
    if (m_dwStyle & TLC_VGRID) dc.Line(cell.right - 1, cell.top, cell.right - 1, cell.bottom, grid);
}

// Continues the grid below the last item, as far as the _EXT styles ask for it. The first column's
// horizontal line also depends on TLC_TGRID.
void CTreeListCore::DrawEmptyRow(ITreeListCanvas& dc, const TLRect& row) {
    const COLORREF grid = m_crColors[18];
    int x = row.left;
    for (int c : m_arColumnOrder) {
        const int w = m_arColumns[c]->m_nWidth;
        if (w == 0) continue;
        const TLRect cell{x, row.top, x + w, row.bottom};
        x += w;
        if (c != 0 && (m_dwStyle & TLC_HGRID_EXT))
            dc.Line(cell.left, cell.bottom - 1, cell.right, cell.bottom - 1, grid);
        if (c == 0 && (m_dwStyle & TLC_HGRID_EXT) && (m_dwStyle & TLC_TGRID))
            dc.Line(cell.left, cell.bottom - 1, cell.right - 1, cell.bottom - 1, grid);
        if (m_dwStyle & TLC_VGRID_EXT) dc.Line(cell.right - 1, cell.top, cell.right - 1, cell.bottom, grid);
    }
}

// ---- input ----

void CTreeListCore::OnLButtonDown(unsigned flags, int x, int y) {
    if (m_pHost) m_pHost->TakeFocus();
    int zone = 0, column = 0;
    CTreeListItem* item = HitTest(x, y, &zone, &column);
    // A running edit of another item has to end successfully before the click counts. If EndEdit
    // fails, the press is dropped.
    if ((m_dwState & TLS_EDIT) && item && item != m_pEditItem && !EndEdit()) return;
    if (item) {
        if ((m_dwStyle & TLC_TREELIST) && (zone & TLHT_ONITEMBUTTON)) {
            Expand(item, item->IsExpanded() ? TLE_COLLAPSE : TLE_EXPAND, column);
            if (m_pHost) m_pHost->SetCursor(TLCUR_EXPAND);
        }
        if (zone & TLHT_ONITEMCHECKBOX) {
            ToggleCheck(item);
            if (m_pHost) m_pHost->SetCursor(TLCUR_CHECK);
        } else if (zone & TLHT_ONITEMLOCKBOX) {
            ToggleLock(item);
            if (m_pHost) m_pHost->SetCursor(TLCUR_LOCK);
        }
        // A click on another cell of the item being edited moves the edit to that column.
        if ((zone & TLHT_ONITEMTEXT) && (m_dwState & TLS_EDIT)) {
            if (item == m_pEditItem)
                BeginEdit(item, column);
            else
                EndEdit();
        }
        if ((zone & (TLHT_ONITEM | TLHT_ONITEMIMAGE | TLHT_ONITEMTEXT)) &&
            !(zone & (TLHT_ONITEMBUTTON | TLHT_ONITEMCHECKBOX | TLHT_ONITEMLOCKBOX))) {
            // Pressing on a selected item does not shrink the selection; it just moves that item
            // to the front. A drag that begins here can therefore take several items along.
            if (item->GetSelected()) {
                if (m_dwStyle & TLC_MULTIPLESELECT) {
                    auto it = std::find(m_arSelect.begin(), m_arSelect.end(), item);
                    if (it != m_arSelect.end()) std::rotate(m_arSelect.begin(), it, it + 1);
                }
                m_pFocusItem = item;
                m_nFocusColumn = column;
                EnsureVisible(item, column);
            } else {
                // Holding Ctrl adds to the selection, and a plain press replaces it.
                SelectItem(item, column, !(flags & MK_CONTROL));
            }
            // The mouse is captured when a drag may begin, so that its moves and release arrive
            // even outside the window.
            if (BeginItemDrag(x, y)) {
                m_dwState |= TLS_CAPTURE;
                if (m_pHost) m_pHost->CaptureMouse();
            }
        }
    } else {
        if (m_dwState & TLS_EDIT) EndEdit();
        SelectItem(nullptr, 0, true);
    }
    UpdateLayout();
    Redraw();
}

void CTreeListCore::OnLButtonUp(unsigned /*flags*/, int x, int y) {
    // A release during a drag is the drop, so the rest of the method, which sets the cursor for
    // the zone under the mouse, is skipped.
    if (m_dwState & TLS_DRAGITEM) {
        if (m_pHost) m_pHost->ReleaseMouse();
        m_dwState &= ~TLS_CAPTURE;
        EndItemDrag(x, y);
        Redraw();
        return;
    }
    if (m_dwState & TLS_CAPTURE) {
        m_dwState &= ~TLS_CAPTURE;
        if (m_pHost) m_pHost->ReleaseMouse();
    }
    int zone = 0;
    HitTest(x, y, &zone);
    if (!m_pHost) return;
    if (zone & TLHT_ONITEMBUTTON)
        m_pHost->SetCursor(TLCUR_EXPAND);
    else if (zone & TLHT_ONITEMCHECKBOX)
        m_pHost->SetCursor(TLCUR_CHECK);
    else if (zone & TLHT_ONITEMLOCKBOX)
        m_pHost->SetCursor(TLCUR_LOCK);
    else
        m_pHost->SetCursor(TLCUR_ARROW);
}

void CTreeListCore::OnLButtonDblClk(unsigned flags, int x, int y) {
    int zone = 0, column = 0;
    CTreeListItem* item = HitTest(x, y, &zone, &column);
    // A double click on the button or a box acts as a second click.
    if (zone & (TLHT_ONITEMBUTTON | TLHT_ONITEMCHECKBOX | TLHT_ONITEMLOCKBOX)) {
        OnLButtonDown(flags, x, y);
        return;
    }
    if (!item) return;
    if (m_pHost) m_pHost->SetCursor(TLCUR_ARROW);
    if ((m_dwStyle & TLC_TREELIST) && (zone & (TLHT_ONITEMIMAGE | TLHT_ONITEMTEXT))) {
        // An item without children is selected in column 0, whichever column was hit. The listener
        // learns of the double click after the selection is in place.
        SelectItem(item, item->m_pChild ? column : 0, true);
        SendNotify(TLN_DBLCLK, item, 0);
    }
    UpdateLayout();
    Redraw();
}

void CTreeListCore::OnRButtonDown(unsigned flags, int x, int y) {
    if (m_dwState & TLS_DRAGITEM) return;
    if (m_pHost) m_pHost->TakeFocus();
    int zone = 0, column = 0;
    CTreeListItem* item = HitTest(x, y, &zone, &column);
    // While editing, a right click among the rows does not select: on another item or empty space
    // it cancels the edit, and on the edited item it does nothing.
    if ((m_dwState & TLS_EDIT) && m_rcRows.Contains(x, y)) {
        if (item != m_pEditItem) CancelEdit();
        return;
    }
    if (item) {
        if (zone &
            (TLHT_ONITEM | TLHT_ONITEMCHECKBOX | TLHT_ONITEMLOCKBOX | TLHT_ONITEMIMAGE | TLHT_ONITEMTEXT))
            SelectItem(item, column, !(flags & MK_CONTROL));
    } else {
        if (m_dwState & TLS_EDIT) CancelEdit();
        SelectItem(nullptr, 0, true);
    }
    UpdateLayout();
    Redraw();
}

void CTreeListCore::OnRButtonDblClk(unsigned flags, int x, int y) {
    OnRButtonDown(flags, x, y);
}

void CTreeListCore::OnMouseMove(unsigned flags, int x, int y) {
    if (m_dwState & TLS_DRAGITEM) {
        OnItemDragMove(x, y);
        return;
    }
    int zone = 0, column = 0;
    TLRect rect;
    CTreeListItem* item = HitTest(x, y, &zone, &column, &rect);
    if (!item) {
        m_wndTip.HideTip();
        if (m_pHost) m_pHost->SetCursor(TLCUR_ARROW);
        return;
    }
    // The tip with the cell's text appears just when the control has the focus, no mouse button is
    // down and the pointer is over text.
    if ((m_dwState & TLS_FOCUS) && !(flags & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) &&
        (zone & TLHT_ONITEMTEXT)) {
        const wchar_t* text = item->GetText(column);
        m_wndTip.ShowTip(text ? text : L"", m_arColumns[column]->GetCellTextFormat(), rect);
    } else {
        m_wndTip.HideTip();
    }
    if (!m_pHost) return;
    if (zone & TLHT_ONITEMBUTTON)
        m_pHost->SetCursor(TLCUR_EXPAND);
    else if (zone & TLHT_ONITEMCHECKBOX)
        m_pHost->SetCursor(TLCUR_CHECK);
    else if (zone & TLHT_ONITEMLOCKBOX)
        m_pHost->SetCursor(TLCUR_LOCK);
    else
        m_pHost->SetCursor(TLCUR_ARROW);
}

void CTreeListCore::OnSetFocus(bool fromOutside) {
    // OnFocusChange takes the opposite meaning, whether the focus stays inside, so the flag is
    // inverted.
    OnFocusChange(!fromOutside, true);
}

void CTreeListCore::OnKillFocus(bool toOutside) {
    OnFocusChange(!toOutside, false);
}

void CTreeListCore::OnCaptureLost() {
    // The capture is gone (another window took it, a modal dialog began): the drag is cancelled.
    if (m_dwState & TLS_DRAGITEM) CancelItemDrag();
    m_dwState &= ~TLS_CAPTURE;
    if (m_pHost) m_pHost->SetCursor(TLCUR_ARROW);
    Redraw();
}

bool CTreeListCore::OnKeyDown(int vk, unsigned mods) {
    // Keys are swallowed during a drag, so the selection cannot change under it. While editing,
    // the edit code gets them instead of the navigation.
    if (m_dwState & TLS_DRAGITEM) return true;
    if (m_dwState & TLS_EDIT) return OnEditKey(vk, mods);
    return OnNavigationKey(vk, mods);
}

void CTreeListCore::NormalizeFocusColumn() {
    // The focus column can be hidden or -1 after column changes. Navigation needs one that is
    // shown, since the arrow keys look up its place in the order.
    if (!m_arColumnOrder.empty() && !IsColumnShown(m_nFocusColumn)) m_nFocusColumn = m_arColumnOrder.front();
}

// True means the key was used, even if nothing moved; false hands it back to the caller. Unknown
// keys are sorted out before the focus column is touched.
bool CTreeListCore::OnNavigationKey(int vk, unsigned mods) {
    if (m_arColumnOrder.empty()) return true;
    const bool tree = (m_dwStyle & TLC_TREELIST) != 0;
    const bool shift = (mods & MK_SHIFT) != 0;
    switch (vk) {
        case VK_SPACE:
        case VK_ADD:
        case VK_SUBTRACT:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_UP:
        case VK_DOWN:
        case VK_HOME:
        case VK_END:
        case VK_PRIOR:
        case VK_NEXT:
            break;
        default:
            return false;
    }
    if ((vk == VK_SPACE || vk == VK_ADD || vk == VK_SUBTRACT) && !tree) return false;
    NormalizeFocusColumn();
    const int col = m_nFocusColumn;

    // Moves start from the focused item, or from its nearest visible ancestor when it is hidden.
    CTreeListItem* F = m_pFocusItem;
    for (CTreeListItem* p = F ? F->m_pParent : nullptr; p && p != m_pRootItem; p = p->m_pParent)
        if (!p->IsExpanded()) F = p;
    CTreeListItem* first = GetNextVisibleItem(m_pRootItem);
    // A null item means the edge of the list was reached. It is ignored, because SelectItem would
    // clear the selection for it.
    auto select = [&](CTreeListItem* item, int column) {
        if (item) SelectItem(item, column, true);
    };

    switch (vk) {
        case VK_SPACE:
            if (F) Expand(F, TLE_TOGGLE, col);
            return true;
        case VK_ADD:
            Expand(F, TLE_EXPAND, col);
            return true;
        case VK_SUBTRACT:
            Expand(F, TLE_COLLAPSE, col);
            return true;
        case VK_LEFT:
        case VK_RIGHT: {
            if (shift && tree) {
                Expand(F, vk == VK_LEFT ? TLE_COLLAPSE : TLE_EXPAND, col);
                return true;
            }
            auto it = std::find(m_arColumnOrder.begin(), m_arColumnOrder.end(), col);
            const int i = static_cast<int>(it - m_arColumnOrder.begin());
            // Moves by display order and stops at the ends. With the order {2,0,1} and column 0
            // focused, Left goes to column 2 and Right to column 1.
            int ni = vk == VK_LEFT ? std::max(0, i - 1)
                                   : std::min(static_cast<int>(m_arColumnOrder.size()) - 1, i + 1);
            select(F ? F : first, m_arColumnOrder[ni]);
            return true;
        }
        case VK_UP:
            select(F ? GetPrevVisibleItem(F) : first, col);
            return true;
        case VK_DOWN:
            select(F ? GetNextVisibleItem(F) : first, col);
            return true;
        case VK_HOME:
            select(first, col);
            return true;
        case VK_END:
            select(GetLastVisibleDescendant(m_pRootItem->m_pLastChild), col);
            return true;
        case VK_PRIOR: {
            const int T = m_sbVert.nPos;
            const int P = PageRows();
            CTreeListItem* A = GetItemByIndex(T);
            // A focused item above the view is just scrolled back in. Otherwise the first press
            // goes to the top row, and a press from there turns the page.
            if (F && GetItemIndex(F) < T) {
                EnsureVisible(F, col);
                return true;
            }
            if (!A) return true;
            if (A != F) {
                select(A, col);
                return true;
            }
            // With the top at 20 and P at 9, the new top is 10, so rows 10 to 19 appear and row 10
            // is selected.
            const int N = std::max(T - P - 1, 0);
            SetScrollPos(SB_VERT, N);
            Redraw();
            select(GetItemByIndex(N), col);
            return true;
        }
        case VK_NEXT: {
            const int T = m_sbVert.nPos;
            const int P = PageRows();
            // This count includes the hidden root, so the last row is R - 2.
            const int R = m_pRootItem->m_nVisibleChildren;
            int B = T + P;
            if (B >= R - 1) B = R - 2;
            CTreeListItem* Bi = GetItemByIndex(B);
            if (F && GetItemIndex(F) > B) {
                EnsureVisible(F, col);
                return true;
            }
            if (!Bi) return true;
            if (Bi != F) {
                select(Bi, col);
                return true;
            }
            // The view moves a full page if enough rows follow; otherwise it stays and SelectItem
            // scrolls the rest through EnsureVisible. With 30 rows (R = 31) and P = 9, a top of 0
            // becomes 10 and row 19 is selected. From a top of 15 it stays, row 29 is selected,
            // and EnsureVisible moves the top to 20.
            const int top = (T + P + 1 < R - P - 2) ? T + P + 1 : T;
            const int row = std::min(B + P + 1, R - 2);
            SetScrollPos(SB_VERT, top);
            Redraw();
            select(GetItemByIndex(row), col);
            return true;
        }
        default:
            return false;
    }
}
