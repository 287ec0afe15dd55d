/*
 * Runs the column header of the tree list without a window of its own: it lays the header out,
 * finds what lies under the mouse, resizes and reorders columns and draws them. Widths, order and
 * sort list belong to the owner, while the optional host supplies capture, cursor, repaints and
 * drag windows. A left press starts either a sizing or a drag, moves feed it, and release or
 * cancel ends it; the two exclude each other. Mouse points are client coordinates, and the scroll
 * position is added to compare them with column edges, which are summed from 0 in display order.
 */
#include "playlist/treelist/TreeListHeader.h"

#include <algorithm>
#include <cstdlib>

#include "playlist/treelist/TreeListCore.h"

void CTreeListHeaderCore::SetSystemColours(COLORREF face, COLORREF highlight, COLORREF shadow,
                                           COLORREF text) {
    m_crFace = face;
    m_crHighlight = highlight;
    m_crShadow = shadow;
    m_crText = text;
}

// Returns the previous height so the caller can tell whether it changed. Positive and negative
// font heights count by magnitude plus 6: 13 gives 19 and -11 gives 17. Zero falls back to 20.
int CTreeListHeaderCore::RecalcHeight(int fontHeight) {
    const int old = m_nHeight;
    m_nHeight = fontHeight > 0 ? fontHeight + 6 : fontHeight < 0 ? 6 - fontHeight : 20;
    return old;
}

int CTreeListHeaderCore::SetHeaderStyle(int style) {
    const int old = m_nStyle;
    m_nStyle = style;
    return old;
}

int CTreeListHeaderCore::GetHeaderWidth() const {
    return m_owner.GetTotalColumnWidth();
}

int CTreeListHeaderCore::ScrollPos() const {
    return m_owner.GetScrollPos(SB_HORZ);
}

// Sums the widths in display order up to the column. The result ignores scrolling, so callers
// subtract ScrollPos for client coordinates. If the column is not in the order, r is left
// untouched and false comes back.
bool CTreeListHeaderCore::GetColumnRect(TLRect& r, int column) const {
    int x = 0;
    for (int c : m_owner.GetColumnOrder()) {
        const int w = m_owner.GetColumnWidth(c);
        if (c == column) {
            r = {x, 0, x + w, GetHeaderHeight()};
            return true;
        }
        x += w;
    }
    return false;
}

// Takes the header's strip from the top of the offered area. With a header height of 20, an offer
// of 300 sets rc.bottom to rc.top + 20; an offer of 12 leaves rc as it is and the window gets 12.
TLRect CTreeListHeaderCore::OnLayout(TLRect& rc) {
    const int hh = GetHeaderHeight();
    // Read before rc.bottom is changed below, as the window height must come from the original
    // offer.
    const int offered = rc.Height();
    if (offered >= hh) rc.bottom = rc.top + hh;
    const TLRect win{rc.left, rc.top, rc.right, rc.top + std::min(offered, hh)};
    m_rcClient = {0, 0, win.Width(), win.Height()};
    if (m_pHost) {
        m_pHost->MoveWindow(win);
        m_pHost->Invalidate();
    }
    return win;
}

// Finds the nearest right edge of a sizable column, from 3 pixels left of it to 2 right. The kind
// is 1 for a column with width and 2 for one of zero width. The output pointers may be null, and
// they are written only on a hit.
bool CTreeListHeaderCore::HitTestDivider(TLPoint pt, int* kind, int* column) const {
    const int sp = ScrollPos();
    const int W = GetHeaderWidth();
    // Two pixels wider than the columns, so the last divider can be caught from its right side
    // too.
    const TLRect area{-sp, 0, W + 2 - sp, GetHeaderHeight()};
    if (!area.Contains(pt.x, pt.y)) return false;
    const int x = pt.x + sp;
    int S = 0, best = 0, found = -1;
    for (int c : m_owner.GetColumnOrder()) {
        const CTreeListColumnInfo& info = m_owner.GetColumnInfo(c);
        S += info.m_nWidth;
        // The width is added before this test, so a fixed column still pushes the later edges to
        // their proper place.
        if (info.m_dwFormat & TLF_NOSIZE) continue;
        if (S - 3 <= x && x < S) {
            const int d = S - x;
            if (found < 0 || d < best) {
                found = c;
                best = d;
            }
        } else if (S <= x && x <= S + 2) {
            const int d = x - S;
            // On the right side an equal distance goes to the later column, on the left side to
            // the earlier one. With widths 50, 0, 50 two edges lie at 50: x = 48 takes the first
            // column and x = 51 the zero-width one, which can thus be pulled open again.
            if (found < 0 || d <= best) {
                found = c;
                best = d;
            }
        }
    }
    if (found < 0) return false;
    if (kind) *kind = m_owner.GetColumnWidth(found) != 0 ? 1 : 2;
    if (column) *column = found;
    return true;
}

// Finds the column under the point and collects flags for the parts hit. The slots are cut off in
// the order sort mark, image, caption, each from what the former left. A hit may return parts as
// 0, which BeginColumnDrag treats as no grip.
bool CTreeListHeaderCore::HitTestColumn(TLPoint pt, int* parts, int* column) const {
    const int sp = ScrollPos();
    const int hh = GetHeaderHeight();
    const TLRect area{-sp, 0, GetHeaderWidth() - sp, hh};
    if (!area.Contains(pt.x, pt.y)) return false;
    const int x = pt.x + sp;
    int cx = 0;
    for (int c : m_owner.GetColumnOrder()) {
        const CTreeListColumnInfo& info = m_owner.GetColumnInfo(c);
        const TLRect r{cx, 0, cx + info.m_nWidth, hh};
        cx += info.m_nWidth;
        if (!r.Contains(x, pt.y)) continue;
        // The inner area leaves out 2 pixels on the left and 3 on the right. For a column from 0
        // to 100 it is 2 to 97, so x = 1 or x = 98 counts as border; a sort mark would take 89 to
        // 96.
        TLRect t{r.left + 2, r.top, r.right - 3, r.bottom};
        int p = 0;
        if (t.Width() > 0 && (x < t.left || x >= t.right)) p |= TLHT_BORDER;
        if (info.m_dwFormat & TLF_CAPTION_SORT) {
            if (x >= t.right - 8 && x < t.right && t.Width() > 0) p |= TLHT_SORT;
            t.right -= 8;
        }
        if ((info.m_dwFormat & TLF_CAPTION_IMAGE) && t.Width() > 0) {
            TLRect slot;
            if (info.m_dwFormat & TLF_IMAGEALIGN_LEFT) {
                slot = {t.left, t.top, t.left + 16, t.bottom};
                t.left += 16;
            } else if (info.m_dwFormat & TLF_IMAGEALIGN_RIGHT) {
                slot = {t.right - 16, t.top, t.right, t.bottom};
                t.right -= 16;
            } else if (info.m_dwFormat & TLF_IMAGEALIGN_CENTER) {
                slot = t;
                // A centred image uses all the remaining room, so the caption area becomes empty
                // and cannot be hit.
                t.right = t.left;
            } else {
                slot = {t.left, t.top, t.left + 16, t.bottom};
                t.left += 16;
            }
            if (slot.Contains(x, pt.y)) p |= TLHT_IMAGE;
        }
        if ((info.m_dwFormat & TLF_CAPTION_TEXT) && t.Width() > 0 && t.Contains(x, pt.y)) p |= TLHT_CAPTION;
        if (parts) *parts = p;
        if (column) *column = c;
        return true;
    }
    return false;
}

// Finds the boundary where a dragged column would land. Before is reported for the first column
// alone; other places are named as after the column to their left. The area reaches 16 pixels past
// both ends, so a drop just outside still counts.
bool CTreeListHeaderCore::HitTestDropPosition(TLPoint pt, int* position, int* column) const {
    const int sp = ScrollPos();
    const TLRect area{-16 - sp, 0, GetHeaderWidth() + 16 - sp, GetHeaderHeight()};
    if (!area.Contains(pt.x, pt.y)) return false;
    const std::vector<int>& order = m_owner.GetColumnOrder();
    if (order.empty()) return false;
    const int x = pt.x + sp;
    // A boundary catches half of the neighbouring column, but 16 pixels for columns narrower than
    // 34. Width 100 gives 50, width 20 gives 16, so narrow columns stay reachable.
    auto catchWidth = [&](int c) {
        const int w = m_owner.GetColumnWidth(c);
        return w < 34 ? 16 : w / 2;
    };
    bool found = false;
    int pos = 0, col = -1, best = 0;
    // The left end of the header competes by distance with the edges tested below. With widths 100
    // and 60, x = 30 means before the first column, x = 70 after it, and x = 120 also after it, 20
    // pixels past the edge at 100.
    if ((x >= -16 && x < 0) || (x >= 0 && x <= catchWidth(order.front()))) {
        found = true;
        pos = TLHT_BEFORE;
        col = order.front();
        best = std::abs(x);
    }
    int S = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        const int c = order[i];
        S += m_owner.GetColumnWidth(c);
        const int hNext = i + 1 < order.size() ? catchWidth(order[i + 1]) : 16;
        if (S - catchWidth(c) <= x && x < S) {
            const int d = S - x;
            if (!found || d < best) {
                found = true;
                pos = TLHT_AFTER;
                col = c;
                best = d;
            }
        } else if (S <= x && x <= S + hNext) {
            const int d = x - S;
            if (!found || d <= best) {
                found = true;
                pos = TLHT_AFTER;
                col = c;
                best = d;
            }
        }
    }
    if (!found) return false;
    if (position) *position = pos;
    if (column) *column = col;
    return true;
}

// Index 0 is the leading sort column and -1 means the column is not sorted by; DrawColumnContent
// picks the sort image from this.
int CTreeListHeaderCore::GetSortPosition(int column) const {
    const std::vector<int>& sort = m_owner.GetSortList();
    auto it = std::find(sort.begin(), sort.end(), column);
    return it == sort.end() ? -1 : static_cast<int>(it - sort.begin());
}

void CTreeListHeaderCore::RedrawOwner() {
    // The owner's layout comes first, so the header is repainted with the new widths. UpdateNow
    // paints at once, which keeps the divider under the mouse while it moves.
    m_owner.UpdateLayout();
    if (m_pHost) {
        m_pHost->Invalidate();
        m_pHost->UpdateNow();
    }
}

// Relies on m_nActiveColumn and m_nDividerKind, which OnLButtonDown sets from the divider hit. An
// index out of range starts nothing.
void CTreeListHeaderCore::BeginColumnSizing(int x) {
    if (m_nActiveColumn < 0 || m_nActiveColumn >= m_owner.GetColumnCount()) return;
    m_bSizing = true;
    if (m_pHost) {
        // With the mouse captured, moves and the release still arrive when the pointer leaves the
        // narrow header.
        m_pHost->CaptureMouse();
        m_pHost->SetCursor(m_nDividerKind == 0 ? TLCUR_HEADER_RESIZE : TLCUR_HEADER_ZEROWIDTH);
    }
    m_owner.GetColumnInfo(m_nActiveColumn).BeginSizing(x + ScrollPos());
}

void CTreeListHeaderCore::DoColumnSizing(int x) {
    if (!m_bSizing) return;
    m_owner.GetColumnInfo(m_nActiveColumn).DoSizing(x + ScrollPos());
    RedrawOwner();
}

void CTreeListHeaderCore::EndColumnSizing(int x) {
    if (!m_bSizing) return;
    m_owner.GetColumnInfo(m_nActiveColumn).EndSizing(x + ScrollPos());
    // Cleared before the mouse is released, so that an OnCancelMode arriving during the release
    // finds no sizing left to end.
    m_bSizing = false;
    if (m_pHost) {
        m_pHost->ReleaseMouse();
        m_pHost->SetCursor(TLCUR_ARROW);
    }
    RedrawOwner();
}

// A cancel brings no coordinates, so the cursor position stands in for them; without a host the
// default point is used.
void CTreeListHeaderCore::EndColumnSizingAtCursor() {
    const TLPoint p = m_pHost ? m_pHost->GetCursorClientPos() : TLPoint{};
    EndColumnSizing(p.x);
}

bool CTreeListHeaderCore::BeginColumnDrag(int x, int y) {
    int parts = 0, column = -1;
    // The column must be hit on a part with a flag; a hit with parts 0 does not start a drag.
    if (!HitTestColumn({x, y}, &parts, &column) || parts == 0) return false;
    // Set before the style test, so the pressed column becomes the active one even if the style
    // allows no dragging.
    m_nActiveColumn = column;
    if (!(m_nStyle & (TLHS_DRAGDROP | TLHS_HOTTRACK))) return false;
    m_bDragging = true;
    if (m_pHost) m_pHost->CaptureMouse();
    m_ptPress = {x, y};
    // Adding the current mouse position to this offset moves the column's unscrolled rectangle
    // along with the mouse. With column left 100, scroll 20 and a press at 90 the offset is -110;
    // at x = 95 the left edge is 100 + 95 - 110 = 85, 5 pixels right of its place at 80.
    m_ptGrabOffset = {-ScrollPos() - x, -y};
    if (m_pHost) {
        m_pHost->Invalidate();
        m_pHost->UpdateNow();
    }
    return true;
}

void CTreeListHeaderCore::MoveColumnDragWindow(int x, int y) {
    if (!m_bDragging || !m_pHost) return;
    // The threshold counts only until the drag window exists; after that small moves back towards
    // the press point are followed too.
    if (!m_bDragWindow) {
        int cx = 4, cy = 4;
        m_pHost->GetDragThreshold(cx, cy);
        if (std::abs(x - m_ptPress.x) <= cx && std::abs(y - m_ptPress.y) <= cy) return;
    }
    TLRect r;
    if (!GetColumnRect(r, m_nActiveColumn)) return;
    // With TLHS_HOTTRACK the window follows the mouse up and down as well, otherwise it slides
    // along the header row.
    const bool vertical = (m_nStyle & TLHS_HOTTRACK) != 0;
    r.Offset(x + m_ptGrabOffset.x, vertical ? y + m_ptGrabOffset.y : 0);
    const TLPoint tl = m_pHost->ClientToScreen({r.left, r.top});
    const TLRect screen{tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height()};
    m_pHost->ShowColumnDragWindow(m_nActiveColumn, screen);
    m_bDragWindow = true;
}

void CTreeListHeaderCore::MoveColumnDropMarker(int x, int y) {
    if (!m_bDragging || !m_pHost) return;
    int pos = 0, column = -1;
    if (HitTestDropPosition({x, y}, &pos, &column)) {
        // Zero is the left end of the header and serves the before-first case; otherwise the
        // marker goes to the right edge of the column found.
        int mx = 0;
        if (pos == TLHT_AFTER) {
            TLRect r;
            GetColumnRect(r, column);
            mx = r.right;
        }
        m_pHost->ShowColumnDropMarker(m_pHost->ClientToScreen({mx - ScrollPos(), 0}));
        m_bDropMarker = true;
    } else if (m_bDropMarker) {
        m_pHost->HideColumnDropMarker();
    }
}

// Ends the drag and, if the mouse is over a drop position, moves the active column there in the
// owner's order. Dropping at the column's own edge changes nothing. Layout and repaint follow
// either way, which also removes the blue drag frame.
void CTreeListHeaderCore::EndColumnDrag(int x, int y) {
    if (!m_bDragging) return;
    // Reset before the release of the mouse, so a cancel raised by it does not run the drop a
    // second time.
    m_bDragging = false;
    if (m_pHost) {
        m_pHost->ReleaseMouse();
        m_pHost->DestroyColumnDragWindows();
    }
    m_bDragWindow = m_bDropMarker = false;
    int pos = 0, column = -1;
    if (HitTestDropPosition({x, y}, &pos, &column) && column != m_nActiveColumn) {
        std::vector<int>& order = m_owner.ColumnOrder();
        const std::vector<int> saved = order;
        // The dragged column leaves the list before the target is looked up, because its removal
        // shifts later positions. Dragging 0 behind 2 in {0, 1, 2} leaves {1, 2}, finds 2 at index
        // 1, inserts at 2 and gives {1, 2, 0}.
        order.erase(std::remove(order.begin(), order.end(), m_nActiveColumn), order.end());
        auto it = std::find(order.begin(), order.end(), column);
        const int p = it == order.end() ? -1 : static_cast<int>(it - order.begin());
        const int at = pos == TLHT_AFTER ? p + 1 : p;
        if (p >= 0 && at >= 0) {
            order.insert(order.begin() + std::min<size_t>(at, order.size()), m_nActiveColumn);
        } else {
            order = saved;  // never lose the column
        }
    }
    if (m_pHost) m_pHost->Invalidate();
    m_owner.UpdateLayout();
    m_owner.Invalidate();
}

void CTreeListHeaderCore::EndColumnDragAtCursor() {
    const TLPoint p = m_pHost ? m_pHost->GetCursorClientPos() : TLPoint{};
    EndColumnDrag(p.x, p.y);
}

// A running sizing or drag takes the move for itself. With neither, the move just sets the cursor
// for the divider under it, or the arrow.
void CTreeListHeaderCore::OnMouseMove(unsigned /*flags*/, int x, int y) {
    if (m_bSizing) {
        DoColumnSizing(x);
        return;
    }
    if (m_bDragging) {
        MoveColumnDropMarker(x, y);
        MoveColumnDragWindow(x, y);
        return;
    }
    int kind = 0;
    if (HitTestDivider({x, y}, &kind, nullptr)) {
        // Turns the hit-test kinds 1 and 2 into 0 and 1, the form in which the cursor choice here
        // and in BeginColumnSizing reads it.
        m_nDividerKind = kind == 2 ? 1 : 0;
        if (m_pHost) m_pHost->SetCursor(m_nDividerKind == 0 ? TLCUR_HEADER_RESIZE : TLCUR_HEADER_ZEROWIDTH);
    } else if (m_pHost) {
        m_pHost->SetCursor(TLCUR_ARROW);
    }
}

void CTreeListHeaderCore::OnLButtonDown(unsigned /*flags*/, int x, int y) {
    if (m_bSizing || m_bDragging) return;
    // A press on the header keeps a running edit; when the parent refuses it, the press is spent.
    if (m_owner.GetControlState(TLS_EDIT) && !m_owner.EndEdit()) return;
    int kind = 0, column = -1;
    // Dividers are tested before columns because their catch range lies over the columns' edges;
    // the other way round, a press there would start a drag.
    if (HitTestDivider({x, y}, &kind, &column)) {
        m_nActiveColumn = column;
        m_nDividerKind = kind == 2 ? 1 : 0;
        BeginColumnSizing(x);
    } else {
        BeginColumnDrag(x, y);
    }
}

void CTreeListHeaderCore::OnLButtonUp(unsigned /*flags*/, int x, int y) {
    if (m_bSizing)
        EndColumnSizing(x);
    else if (m_bDragging)
        EndColumnDrag(x, y);
}

void CTreeListHeaderCore::OnLButtonDblClk(unsigned /*flags*/, int x, int y) {
    int column = -1;
    // A double click away from a divider, or during a sizing or drag, does nothing.
    if (!m_bSizing && !m_bDragging && HitTestDivider({x, y}, nullptr, &column))
        m_owner.SetColumnWidth(column, -2);
}

void CTreeListHeaderCore::OnRButtonDown(unsigned /*flags*/, int /*x*/, int /*y*/) {
    // A right press drops the running edit, whereas a left press tries to finish it through
    // EndEdit.
    if (m_owner.GetControlState(TLS_EDIT)) m_owner.CancelEdit();
}

void CTreeListHeaderCore::OnRButtonDblClk(unsigned /*flags*/, int x, int y) {
    int column = -1;
    if (!m_bSizing && !m_bDragging && HitTestDivider({x, y}, nullptr, &column))
        m_owner.SetColumnWidth(column, -1);
}

// Losing the mouse finishes the operation at the cursor position, through the same path as a
// release, so capture, flags and drag windows are cleaned up in one place.
void CTreeListHeaderCore::OnCancelMode() {
    if (m_bSizing)
        EndColumnSizingAtCursor();
    else if (m_bDragging)
        EndColumnDragAtCursor();
}

void CTreeListHeaderCore::Draw3dFrame(ITreeListCanvas& dc, const TLRect& r) {
    if (r.IsEmpty()) return;
    dc.Line(r.left, r.top, r.right, r.top, m_crHighlight);
    dc.Line(r.left, r.top, r.left, r.bottom, m_crHighlight);
    // The shadow lines come last and so own the corners they share with the highlight, bottom left
    // and top right. The -1 keeps them inside the rectangle.
    dc.Line(r.left, r.bottom - 1, r.right, r.bottom - 1, m_crShadow);
    dc.Line(r.right - 1, r.top, r.right - 1, r.bottom, m_crShadow);
}

void CTreeListHeaderCore::DrawHeader(ITreeListCanvas& dc) {
    if (dc.GetClipBox().IsEmpty()) return;
    if (m_owner.GetStyle() & TLC_BKGNDCOLOR) {
        dc.FillRect(m_rcClient, m_crFlat);
    } else {
        dc.FillRect(m_rcClient, m_crFace);
        Draw3dFrame(dc, m_rcClient);
    }
    DrawColumns(dc);
}

void CTreeListHeaderCore::DrawColumns(ITreeListCanvas& dc) {
    const int W = GetHeaderWidth();
    if (W == 0) return;
    const int sp = ScrollPos();
    // Covers just the columns, shifted by the scroll position; the area right of the last column
    // keeps the background from DrawHeader.
    const TLRect strip{-sp, m_rcClient.top, W - sp, m_rcClient.bottom};
    dc.FillRect(strip, m_crFace);
    Draw3dFrame(dc, strip);
    int x = 0;
    for (int c : m_owner.GetColumnOrder()) {
        const int w = m_owner.GetColumnWidth(c);
        if (w != 0) {
            const TLRect r{x - sp, 0, x + w - sp, GetHeaderHeight()};
            // Columns scrolled wholly out of view are skipped, but their width is still added
            // below so that the next ones land correctly.
            if (r.right >= m_rcClient.left && r.left <= m_rcClient.right) DrawColumn(dc, c, r);
        }
        x += w;
    }
}

// Draws one column in client coordinates. The dragged column gets a blue frame in place of its
// separators, and its content moves one pixel right and down: for a column from 0 to 100 the
// content runs from 3 to 97 instead of 2 to 96.
void CTreeListHeaderCore::DrawColumn(ITreeListCanvas& dc, int column, const TLRect& R) {
    const bool dragged = m_bDragging && m_nActiveColumn == column;
    if (R.Height() > 0 && dragged) dc.FrameRect(R, TLRGB(0, 0, 255));
    const TLRect E{R.left, R.top + 2, R.right, R.bottom - 2};
    const std::vector<int>& order = m_owner.GetColumnOrder();
    if (E.Height() > 0 && !dragged && !order.empty()) {
        // The outermost edges get no separator, as the frame around the strip already draws them.
        if (order.front() != column) dc.Line(E.left, E.top, E.left, E.bottom, m_crHighlight);
        if (order.back() != column) dc.Line(E.right - 1, E.top, E.right - 1, E.bottom, m_crShadow);
    }
    TLRect C = dragged ? TLRect{R.left + 1, R.top + 1, R.right, R.bottom}
                       : TLRect{R.left, R.top, R.right - 1, R.bottom - 1};
    C.left += 2;
    C.right -= 3;
    DrawColumnContent(dc, column, C);
}

// Paints the picture in the column drag window. The layered form is a flat shadow-coloured area
// without a frame. The background is painted even if the column index is out of range; only the
// content is left out then.
void CTreeListHeaderCore::DrawColumnImage(ITreeListCanvas& dc, int column, const TLRect& client,
                                          bool layered) {
    if (layered) {
        dc.FillRect(client, m_crShadow);
    } else {
        dc.FillRect(client, m_crFace);
        Draw3dFrame(dc, client);
    }
    if (column < 0 || column >= m_owner.GetColumnCount()) return;
    DrawColumnContent(dc, column, {client.left + 2, client.top, client.right - 3, client.bottom});
}

std::vector<std::vector<TLPoint>> CTreeListHeaderCore::ColumnDropMarkerShape(int headerHeight) {
    std::vector<TLPoint> down{{8, 0}, {8, 4}, {11, 4}, {6, 9}, {1, 4}, {4, 4}, {4, 0}, {6, 0}, {0, 0}};
    std::vector<TLPoint> up{{8, 0}, {8, -4}, {12, -4}, {6, -10}, {0, -4}, {4, -4}, {4, 0}, {6, 0}, {0, 0}};
    // Shifts the upward arrow below the header. At height 20 its tip moves from y = -10 to 31,
    // while the downward tip stays at 9; with the window 11 pixels above the header top, the tips
    // stand 2 pixels above the header and at its bottom edge.
    for (TLPoint& p : up) p.y += 10 + 11 + headerHeight;
    return {down, up};
}

TLRect CTreeListHeaderCore::ColumnDropMarkerBounds(int headerHeight) {
    TLRect b{0, 0, 0, 0};
    for (const auto& poly : ColumnDropMarkerShape(headerHeight))
        for (const TLPoint& p : poly) {
            // A point at x needs a width of x + 1 to be inside. At height 20 the largest
            // coordinates are 12 and 41, so the bounds are 13 by 42.
            b.right = std::max(b.right, p.x + 1);
            b.bottom = std::max(b.bottom, p.y + 1);
        }
    return b;
}

// Fills the rectangle from the outside in: the sort mark takes 8 pixels on the right, the image
// 16, and the caption gets the rest. C is a copy that shrinks with each step.
void CTreeListHeaderCore::DrawColumnContent(ITreeListCanvas& dc, int column, TLRect C) {
    const CTreeListColumnInfo& info = m_owner.GetColumnInfo(column);
    if (C.IsEmpty()) return;
    if ((info.m_dwFormat & TLF_CAPTION_SORT) && !m_owner.GetSortList().empty()) {
        const TLRect mark{C.right - 8, C.top + (C.Height() - 16) / 2, C.right,
                          C.top + (C.Height() - 16) / 2 + 16};
        const int pos = GetSortPosition(column);
        const bool up = (info.m_dwFormat & TLF_SORT_ASC) != 0;
        // Image 0 is for a column outside the sort list, 1 and 2 for the leading sort column
        // ascending and descending, 3 and 4 for the further ones.
        const int image = pos < 0 ? 0 : pos == 0 ? (up ? 1 : 2) : (up ? 3 : 4);
        // Clipped to what is left of the column, so in a narrow one the mark does not spill into
        // its neighbour.
        dc.DrawImage(TLIMG_SORT, image, mark.left, mark.top, mark.Intersect(C), false);
        C.right -= 8;
        if (C.Width() <= 0) return;
    }
    // A negative image index reserves no slot, so the caption moves into that room.
    if ((info.m_dwFormat & TLF_CAPTION_IMAGE) && info.m_nImage >= 0) {
        TLRect slot;
        int ix;
        if (info.m_dwFormat & TLF_IMAGEALIGN_LEFT) {
            slot = {C.left, C.top, C.left + 16, C.bottom};
            ix = slot.left;
            C.left += 16;
        } else if (info.m_dwFormat & TLF_IMAGEALIGN_RIGHT) {
            slot = {C.right - 16, C.top, C.right, C.bottom};
            ix = slot.left;
            C.right -= 16;
        } else if (info.m_dwFormat & TLF_IMAGEALIGN_CENTER) {
            slot = C;
            ix = slot.left + (slot.Width() - 16) / 2;
            // Leaves no width, so a centred image suppresses the caption through the width test
            // below.
            C.right = C.left;
        } else {
            slot = {C.left, C.top, C.left + 16, C.bottom};
            ix = slot.left;
            C.left += 16;
        }
        dc.DrawImage(TLIMG_HEADER, info.m_nImage, ix, slot.top + (slot.Height() - 16) / 2, slot, false);
    }
    C = {C.left + 1, C.top + 1, C.right - 1, C.bottom - 1};
    if (C.Width() > 0 && (info.m_dwFormat & TLF_CAPTION_TEXT) && !info.m_strCaption.empty())
        dc.DrawText(info.m_strCaption, C, info.GetHeaderTextFormat(), m_crText);
}
