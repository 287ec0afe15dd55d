// Dragging the selected items of a tree-list control within it or onto another one: the source
// follows the mouse with its floating windows and asks the control under the cursor; the target
// asks its parent, highlights, scrolls and expands. Nothing is moved here: the target's parent
// rearranges the items when it hears of the drop.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "playlist/treelist/TreeListCore.h"

namespace {

// Every control of the process, so that a drag forgets a control that goes away under it.
std::vector<CTreeListCore*>& LiveControls() {
    static std::vector<CTreeListCore*> live;
    return live;
}

// Returns a snapshot of the direct children in sibling order. The reorder methods change this
// vector and hand it to Relink, so they never patch single links themselves.
std::vector<CTreeListItem*> Children(CTreeListItem* parent) {
    std::vector<CTreeListItem*> kids;
    for (CTreeListItem* c = parent->m_pChild; c; c = c->m_pNext) kids.push_back(c);
    return kids;
}

// Rebuilds the parent's first and last child and both sibling links of each child from the
// vector's order. The vector must hold the complete set of children, since one left out would drop
// out of the chain. An empty vector leaves the parent childless; m_pParent is not touched.
void Relink(CTreeListItem* parent, const std::vector<CTreeListItem*>& kids) {
    const size_t n = kids.size();
    parent->m_pChild = n ? kids.front() : nullptr;
    parent->m_pLastChild = n ? kids.back() : nullptr;
    for (size_t i = 0; i < n; ++i) {
        kids[i]->m_pPrev = i ? kids[i - 1] : nullptr;
        kids[i]->m_pNext = i + 1 < n ? kids[i + 1] : nullptr;
    }
}

}  // namespace

// Gives one premultiplied ARGB pixel of the drag image. Alpha falls by one per pixel of distance
// from the centre and reaches 0 at TLDRAG_HALF, so the picture fades out in a circle. Colours are
// scaled by alpha: r = 200 at alpha 100 is stored as 200 * 100 / 255 = 78. Alpha can reach
// TLDRAG_HALF and is shifted into the top byte, so that constant must not exceed 255.
std::uint32_t TreeListDragPixel(unsigned r, unsigned g, unsigned b, unsigned coverage, int a, int j) {
    if (coverage == 0) return 0;
    const int da = a - TLDRAG_HALF, dj = j - TLDRAG_HALF;
    const int d = static_cast<int>(std::sqrt(static_cast<double>(da * da + dj * dj)));
    const unsigned fade = static_cast<unsigned>(TLDRAG_HALF - std::min(d, static_cast<int>(TLDRAG_HALF)));
    const unsigned alpha = fade * std::min(coverage, 255u) / 255;
    return (alpha << 24) | ((r * alpha / 255) << 16) | ((g * alpha / 255) << 8) | (b * alpha / 255);
}

std::vector<TLPoint> TreeListDropMarkerShape() {
    // An arrow pointing right: the shaft spans x 0 to 6 and y 5 to 12, the head spreads from y 0
    // to 16 and ends in the tip at (15, 8).
    return {{0, 5}, {6, 5}, {6, 0}, {15, 8}, {6, 16}, {6, 12}, {0, 12}};
}

void CTreeListCore::RegisterControl(CTreeListCore* control) {
    LiveControls().push_back(control);
}

// Only the address is compared and nothing is read through it, so the question may be asked about
// a control that has already gone.
bool CTreeListCore::IsLiveControl(const CTreeListCore* control) {
    const auto& live = LiveControls();
    return std::find(live.begin(), live.end(), control) != live.end();
}

void CTreeListCore::ForgetControl(CTreeListCore* dying) {
    auto& live = LiveControls();
    // Taken off the list first, so the loop below visits the remaining controls only. Their target
    // pointer is cleared without a DragLeave, as the dying control must not be called any more.
    live.erase(std::remove(live.begin(), live.end(), dying), live.end());
    for (CTreeListCore* c : live)
        if (c->m_pTargetCtrl == dying) c->m_pTargetCtrl = nullptr;
}

// Runs on the control whose parent is to hear the code, while the record carries the source's
// m_hwndFrom, so a target's parent can tell where the items come from. Callers that ask a question
// take a negative reply as a refusal.
std::intptr_t CTreeListCore::SendDragNotify(int code, CTreeListCore& source, CTreeListItem* item) {
    return SendRecord(code, item, 0, source.m_hwndFrom);
}

// ---- the source ----

bool CTreeListCore::BeginItemDrag(int x, int y) {
    if (!(m_dwStyle & TLC_DRAGITEM)) return false;
    if (m_arSelect.empty()) return false;  // nothing to drag
    // The parent may veto the drag; no state has changed up to here, so a refusal needs no
    // undoing.
    if (SendDragNotify(TLN_BEGINDRAG, *this, nullptr) < 0) return false;
    m_dwState |= TLS_DRAGITEM;
    // The serial moves on at the start and at the end of a drag. Code that calls out to a listener
    // compares it afterwards to learn whether its own drag is still the current one.
    ++m_nDragSerial;
    m_ptPress = {x, y};
    // Puts the press point in the middle of the square layered window.
    m_ptDragOffset = {-TLDRAG_HALF, -TLDRAG_HALF};
    return true;
}

// TLD_NONE, a place where a release simply does nothing, shows the plain arrow; the forbidding
// cursor is kept for a real refusal.
void CTreeListCore::SetDragCursor(int result) {
    if (!m_pHost) return;
    if (result == TLD_NONE)
        m_pHost->SetCursor(TLCUR_ARROW);
    else if (result == TLD_ONITEM || result == TLD_ONROOT)
        m_pHost->SetCursor(TLCUR_DROP_ALLOWED);
    else
        m_pHost->SetCursor(TLCUR_NO_DROP);
}

void CTreeListCore::DestroyDragWindows() {
    if (!m_bDragWindows) return;
    // Cleared before the host is called, so a nested call finds nothing left to destroy.
    m_bDragWindows = false;
    if (m_pHost) m_pHost->DestroyDragWindows();
}

void CTreeListCore::LeaveTarget() {
    CTreeListCore* target = m_pTargetCtrl;
    // Cleared before DragLeave, which notifies the target's parent: a listener that ends or
    // cancels the drag from there must not make the same target leave twice.
    m_pTargetCtrl = nullptr;
    if (target) target->DragLeave(*this);
}

// Runs for each mouse move of a drag: create the windows once the threshold is passed, move them,
// find the control under the cursor, switch targets, then ask the target. Calls that can reach a
// listener are followed by a serial check, because the listener may have ended the drag, and then
// nothing more may be shown.
void CTreeListCore::OnItemDragMove(int x, int y) {
    if (!(m_dwState & TLS_DRAGITEM) || !m_pHost) return;
    const unsigned serial = m_nDragSerial;
    const int rh = RowHeight();
    if (!m_bDragWindows) {
        int cx = 4, cy = 4;
        m_pHost->GetDragThreshold(cx, cy);
        // Both distances must stay within the limits to hold the drag back. With limits of 4 and a
        // press at (100, 50), a move to (104, 54) still waits, while (105, 50) starts the drag.
        if (std::abs(x - m_ptPress.x) <= cx && std::abs(y - m_ptPress.y) <= cy) return;
        m_wndTip.HideTip();
        m_bDragLayered = m_pHost->IsLayered();
        const TLPoint tl = m_pHost->ToScreen({x + m_ptDragOffset.x, y + m_ptDragOffset.y});
        const TLRect r = m_bDragLayered ? TLRect{tl.x, tl.y, tl.x + TLDRAG_SIZE, tl.y + TLDRAG_SIZE}
                                        : TLRect{tl.x, tl.y, tl.x + m_rcClient.Width(), tl.y + rh};
        // Set before the windows are made: DestroyDragWindows does nothing while the flag is
        // false, so a cancel arriving during creation would otherwise leave them behind.
        m_bDragWindows = true;
        m_pHost->CreateDragWindows(r);
        if (!DragAlive(serial)) return;
    }
    // The layered square stays centred on the cursor; the plain window is a strip one row high, 20
    // pixels to the right of the cursor and 4 below it.
    const TLPoint shift =
        m_bDragLayered ? TLPoint{x + m_ptDragOffset.x, y + m_ptDragOffset.y} : TLPoint{x + 20, y + 4};
    const TLPoint tl = m_pHost->ToScreen(shift);
    const TLRect win = m_bDragLayered ? TLRect{tl.x, tl.y, tl.x + TLDRAG_SIZE, tl.y + TLDRAG_SIZE}
                                      : TLRect{tl.x, tl.y, tl.x + m_rcClient.Width(), tl.y + rh};
    m_pHost->MoveDragWindow(win);

    const TLPoint sp = m_pHost->ToScreen({x, y});
    CTreeListCore* w = m_pHost->ControlAtScreen(sp);
    if (!w) {
        LeaveTarget();
        if (!DragAlive(serial)) return;
        SetDragCursor(TLD_REFUSED);
        m_pHost->HideDropMarker();
        return;
    }
    // The old target hears of the leave before the new one is asked, so at most one control is
    // highlighted at a time.
    if (m_pTargetCtrl && m_pTargetCtrl != w) {
        LeaveTarget();
        if (!DragAlive(serial)) return;
    }
    if (!m_pTargetCtrl) {
        // Asked once on entering; a control that refused is asked again on the next move.
        const bool accepted = w->CanAcceptDrop(*this);
        if (!DragAlive(serial)) return;
        // The parent may have destroyed w while it was being asked, hence the check before the
        // pointer is kept.
        if (accepted && IsLiveControl(w)) m_pTargetCtrl = w;
    }
    if (!m_pTargetCtrl) {
        SetDragCursor(TLD_REFUSED);
        m_pHost->HideDropMarker();
        return;
    }
    CTreeListItem* item = nullptr;
    // Passes screen coordinates, because source and target have different client origins; the
    // target converts them itself.
    const int r = m_pTargetCtrl->DragOver(*this, item, sp.x, sp.y);
    if (!DragAlive(serial) || !m_pHost) return;
    CTreeListCore* target = m_pTargetCtrl;  // forgotten when it went away meanwhile
    SetDragCursor(target ? r : TLD_REFUSED);
    if (target && (r == TLD_ONITEM || r == TLD_ONROOT)) {
        TLRect row;
        CTreeListItem* drop = target->GetDropHighlightItem();  // null when the item went away
        const bool onRow = r == TLD_ONITEM && drop && target->GetItemRect(drop, row);
        const TLRect& client = target->GetClientRect();
        // Points at the middle of the target row, so a row from 40 to 60 gives 50. A drop on the
        // root has no row and uses the top of the client area.
        const int cy = onRow ? (row.top + row.bottom) / 2 : client.top;
        const TLPoint at =
            target->m_pHost ? target->m_pHost->ToScreen({client.left, cy}) : TLPoint{client.left, cy};
        m_pHost->MoveDropMarker(at);
    } else {
        m_pHost->HideDropMarker();
    }
}

bool CTreeListCore::EndItemDrag(int x, int y) {
    // Read before the windows are destroyed, since that clears the flag and the choice below
    // depends on it.
    const bool moved = m_bDragWindows;
    DestroyDragWindows();
    CTreeListCore* target = m_pTargetCtrl;
    m_pTargetCtrl = nullptr;
    CTreeListCore* w = nullptr;
    TLPoint sp{x, y};
    if (m_pHost) {
        sp = m_pHost->ToScreen({x, y});
        w = m_pHost->ControlAtScreen(sp);
    }
    // Only the control that accepted the drag takes the drop; a release short of the drag
    // distance is a drop test on the source itself.
    if (w && ((moved && w == target) || (!moved && w == this))) {
        // DropOn sends the leave notification itself, so only the other branch has to call
        // DragLeave.
        w->DropOn(*this, sp.x, sp.y);
    } else if (target && IsLiveControl(target)) {
        target->DragLeave(*this);
    }
    m_dwState &= ~TLS_DRAGITEM;
    // Lets an OnItemDragMove that is still waiting for a listener's answer see that its drag is
    // over.
    ++m_nDragSerial;
    if (m_pHost) m_pHost->SetCursor(TLCUR_ARROW);
    return true;
}

bool CTreeListCore::CancelItemDrag() {
    DestroyDragWindows();
    // The target drops its highlight and timers and its parent hears of the leave, but no TLN_DROP
    // is sent.
    LeaveTarget();
    m_dwState &= ~TLS_DRAGITEM;
    ++m_nDragSerial;
    if (m_pHost) m_pHost->SetCursor(TLCUR_ARROW);
    return true;
}

// ---- the target ----

bool CTreeListCore::CanAcceptDrop(CTreeListCore& source) {
    if (!(m_dwStyle & TLC_DROPITEM)) return false;
    // The style has the first word, so the parent of a control without TLC_DROPITEM is never
    // asked.
    return SendDragNotify(TLN_DRAGENTER, source, nullptr) >= 0;
}

// Keeps a drag from ending below one of its own items. With A selected and C two levels under it,
// the walk goes from C through B to A and answers true. The root itself is not tested.
bool CTreeListCore::IsInDraggedSelection(CTreeListItem* item) const {
    if (m_arSelect.empty()) return false;
    // The item itself or any ancestor up to the root: a selection may span several levels.
    for (const CTreeListItem* p = item; p && p != m_pRootItem; p = p->m_pParent)
        if (p->GetSelected()) return true;
    return false;
}

void CTreeListCore::StopDragTimers() {
    if (!m_pHost) return;
    m_pHost->StopTimer(TLT_EXPAND);
    m_pHost->StopTimer(TLT_SCROLL);
}

// Decides what a release at this screen point would mean and updates highlight, hover and timers
// to match. On return, item is the row under the cursor, or null when there is none or it went
// away during the question.
int CTreeListCore::DragOver(CTreeListCore& source, CTreeListItem*& item, int sx, int sy) {
    const TLPoint c = m_pHost ? m_pHost->FromScreen({sx, sy}) : TLPoint{sx, sy};
    item = HitTest(c.x, c.y);
    const unsigned serial = source.m_nDragSerial;
    auto ask = [&]() {
        // Holds the item in a member while the parent is asked. If the member no longer matches
        // afterwards, the row counts as gone and the answer as a refusal, whatever the reply was.
        m_pPendingOver = item;
        const std::intptr_t reply = SendDragNotify(TLN_DRAGOVER, source, item);
        const bool gone = m_pPendingOver != item;
        m_pPendingOver = nullptr;
        if (gone) item = nullptr;
        return reply < 0 || gone ? TLD_REFUSED : TLD_ONITEM;
    };
    int r;
    if (&source != this) {
        if (!(m_dwStyle & TLC_DROPITEM))
            r = TLD_REFUSED;
        else if (item)
            r = ask();
        else
            r = (m_dwStyle & TLC_DROPROOT) ? TLD_ONROOT : TLD_REFUSED;
    } else {
        // Dropping within the same control needs both styles at once; one of them alone is not
        // enough.
        if ((m_dwStyle & (TLC_DROPITEM | TLC_DROPTHIS)) != (TLC_DROPITEM | TLC_DROPTHIS)) {
            r = TLD_NONE;
        } else if (item) {
            // Rows inside the dragged selection are ruled out without troubling the parent.
            r = IsInDraggedSelection(item) ? TLD_NONE : ask();
        } else if (m_dwStyle & TLC_DROPROOT) {
            CTreeListItem* first = GetFirstSelectedItem();
            // An item that already hangs directly under the root gains nothing from a root drop.
            // Only the first selected item is looked at.
            r = !first || first->m_pParent == m_pRootItem ? TLD_NONE : TLD_ONROOT;
        } else {
            r = TLD_NONE;
        }
    }
    // The drag ended while the parent was asked (a modal dialog takes the capture): no effects.
    if (serial != source.m_nDragSerial) return TLD_NONE;
    const bool tree = (m_dwStyle & TLC_TREELIST) != 0;
    // A refused row still gets the hover and the timers, so the user can scroll or expand past it
    // to reach a row that accepts. The delays are then half as long: 100 and 500 instead of 200
    // and 1000.
    if (r == TLD_REFUSED || r == TLD_ONITEM) {
        m_pTargetItem = r == TLD_ONITEM ? item : nullptr;
        Redraw();
        SetHoverItem(item);
        if (tree && m_pHost) {
            m_pHost->StartTimer(TLT_SCROLL, r == TLD_ONITEM ? 200 : 100);
            m_pHost->StartTimer(TLT_EXPAND, r == TLD_ONITEM ? 1000 : 500);
        }
    } else {
        m_pTargetItem = nullptr;
        m_pHoverItem = nullptr;
        m_nHoverIndex = -1;
        Redraw();
        StopDragTimers();
    }
    return r;
}

bool CTreeListCore::DragLeave(CTreeListCore& source) {
    SendDragNotify(TLN_DRAGLEAVE, source, nullptr);
    m_pTargetItem = nullptr;
    m_pHoverItem = nullptr;
    m_nHoverIndex = -1;
    Redraw();
    StopDragTimers();
    return true;
}

int CTreeListCore::DropOn(CTreeListCore& source, int sx, int sy) {
    CTreeListItem* item = nullptr;
    const int r = DragOver(source, item, sx, sy);
    // DragLeave notifies the parent, which may delete the item. The pointer therefore waits in
    // m_pPendingOver, which DragLeave leaves alone, and is read back afterwards; if it was cleared
    // meanwhile, no drop on an item is sent.
    m_pPendingOver = r == TLD_ONITEM ? item : nullptr;
    DragLeave(source);
    CTreeListItem* drop = m_pPendingOver;
    m_pPendingOver = nullptr;
    // The parent hears TLN_DRAGLEAVE before TLN_DROP, and a null item in TLN_DROP means the root.
    if ((r == TLD_ONITEM && drop) || r == TLD_ONROOT) SendDragNotify(TLN_DROP, source, drop);
    return 0;
}

void CTreeListCore::OnTimer(int id) {
    if (!m_pHost) return;
    const TLPoint c = m_pHost->GetCursorClientPos();
    if (id == TLT_EXPAND) {
        m_pHost->StopTimer(TLT_EXPAND);
        CTreeListItem* item = HitTest(c.x, c.y);
        // Expands only if the cursor still rests on the row that was hovered when the timer was
        // set.
        if (item && item == m_pHoverItem) Expand(item, TLE_EXPAND, m_nFocusColumn);
    } else if (id == TLT_SCROLL) {
        const int T = m_sbVert.nPos;
        // Counts whole rows only. With a height of 205 and rows of 20, N is 10; scrolled to T =
        // 30, row 30 at the top scrolls up, row 40, cut off at the bottom, scrolls down, and the
        // rows between stop the timer.
        const int N = m_rcRows.Height() / RowHeight();
        CTreeListItem* item = HitTest(c.x, c.y);
        const int I = item ? GetItemIndex(item) : -1;
        int code = -1;
        if (I == 0)
            m_pHost->StopTimer(TLT_SCROLL);
        else if (I == T)
            code = SB_LINEUP;
        else if (I >= T + N)
            code = SB_LINEDOWN;
        else
            m_pHost->StopTimer(TLT_SCROLL);
        // SB_LINEUP is 0, so -1 has to serve as the mark for no scrolling.
        if (code < 0) return;
        m_pHost->StopTimer(TLT_EXPAND);
        OnVScroll(code);
        if (!m_pHost) return;
        const TLPoint now = m_pHost->GetCursorClientPos();
        // The rows have moved under a mouse that may be standing still, so the hover is worked out
        // afresh.
        SetHoverItem(HitTest(now.x, now.y));
        if (m_bDragWindows) m_pHost->HideDropMarker();
    }
}

// ---- reordering for the parent ----

void CTreeListCore::SwapSiblings(CTreeListItem* a, CTreeListItem* b) {
    // Items that are foreign, equal or under different parents are ignored silently. Swapping A
    // and D in A B C D gives D B C A; neighbours need no special case because all links are
    // rebuilt, and subtrees travel with their items.
    if (a == b || !IsOwnItem(a) || !IsOwnItem(b) || a->m_pParent != b->m_pParent) return;
    std::vector<CTreeListItem*> kids = Children(a->m_pParent);
    auto ia = std::find(kids.begin(), kids.end(), a);
    auto ib = std::find(kids.begin(), kids.end(), b);
    std::iter_swap(ia, ib);
    Relink(a->m_pParent, kids);
    Redraw();
}

void CTreeListCore::MoveSiblingAfter(CTreeListItem* item, CTreeListItem* sibling) {
    // A null sibling means the front of the list, which is why an item without a predecessor is
    // then left alone.
    if (!IsOwnItem(item) || item == sibling) return;
    if (sibling && (!IsOwnItem(sibling) || sibling->m_pParent != item->m_pParent)) return;
    if (!sibling && !item->m_pPrev) return;
    std::vector<CTreeListItem*> kids = Children(item->m_pParent);
    kids.erase(std::find(kids.begin(), kids.end(), item));
    // Looked up after the erase, which shifts positions and invalidates iterators. Moving A after
    // C in A B C D goes through B C D to B C A D.
    auto at = sibling ? std::find(kids.begin(), kids.end(), sibling) + 1 : kids.begin();
    kids.insert(at, item);
    Relink(item->m_pParent, kids);
    Redraw();
}

// ---- the drag image ----

TLDragRows CTreeListCore::GetDragRowsLayout() const {
    // Places the scrolled rows in the drag image so that the point pressed falls on its centre.
    // With y0 = -130 and rows of 20, first becomes 6 and that row starts at -10, cut by the upper
    // edge. If y0 is not negative, drawing starts at row 0. The two extra rows in count cover
    // those cut at top and bottom.
    TLDragRows l;
    const int rh = RowHeight();
    l.y0 = m_rcRows.top - rh * m_sbVert.nPos - m_ptPress.y + TLDRAG_HALF;
    l.x = m_rcRows.left - m_sbHorz.nPos - m_ptPress.x + TLDRAG_HALF;
    l.first = l.y0 / rh < 1 ? -(l.y0 / rh) : 0;
    l.count = TLDRAG_SIZE / rh + 2;
    return l;
}

// A null item and the root both give false.
bool CTreeListCore::IsSelfOrAncestorSelected(const CTreeListItem* item) const {
    for (const CTreeListItem* p = item; p && p != m_pRootItem; p = p->m_pParent)
        if (p->GetSelected()) return true;
    return false;
}

void CTreeListCore::DrawDragRow(ITreeListCanvas& dc, CTreeListItem* item, const TLRect& row) {
    // The old value is put back rather than false, so a nested call does not end the mode early.
    const bool was = m_bDrawingDragImage;
    m_bDrawingDragImage = true;
    DrawItem(dc, item, row);
    m_bDrawingDragImage = was;
}

void CTreeListCore::DrawDragRows(ITreeListCanvas& dc) {
    const TLDragRows l = GetDragRowsLayout();
    const int rh = RowHeight();
    const COLORREF grid = m_crColors[18];
    TLRect row{l.x, l.y0 + l.first * rh, l.x + GetTotalColumnWidth(), l.y0 + (l.first + 1) * rh};
    int done = 0;
    for (CTreeListItem* it = GetItemByIndex(l.first); it && done < l.count;
         it = GetNextVisibleItem(it), ++done) {
        DrawDragRow(dc, it, row);
        if ((m_dwStyle & TLC_HGRID_FULL) && row.right < TLDRAG_SIZE)
            dc.Line(row.right, row.bottom - 1, TLDRAG_SIZE, row.bottom - 1, grid);
        row.Offset(0, rh);
    }
    // The row rectangle has already moved one step on, so top - 1 is the bottom line of the last
    // item drawn.
    if (done > 0 && (m_dwStyle & (TLC_HGRID_EXT | TLC_VGRID_EXT | TLC_HGRID)) == TLC_HGRID)
        dc.Line(row.left, row.top - 1, row.right - 1, row.top - 1, grid);
    // Fills the rest of the image when the items run out early, or all of it when there is no item
    // at l.first.
    for (; done < l.count; ++done) {
        DrawEmptyRow(dc, row);
        if ((m_dwStyle & (TLC_HGRID_FULL | TLC_HGRID_EXT)) == (TLC_HGRID_FULL | TLC_HGRID_EXT) &&
            row.right < TLDRAG_SIZE)
            dc.Line(row.right, row.bottom - 1, TLDRAG_SIZE, row.bottom - 1, grid);
        row.Offset(0, rh);
    }
}

void CTreeListCore::DrawDragWindow(ITreeListCanvas& dc, const TLRect& client) {
    dc.FillRect(client, m_crColors[0]);
    // This window shows a single row, the first selected item, however many are being dragged.
    CTreeListItem* first = GetFirstSelectedItem();
    if (!first) return;
    DrawDragRow(dc, first,
                {client.left, client.top, client.left + GetTotalColumnWidth(), client.top + RowHeight()});
}
