// The floating windows of the tree-list family (item drag image and drop marker, column drag
// window and drop marker) and the control's side of an item drag.
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/region.h>
#include <wx/settings.h>
#include <wx/toplevel.h>

#include <algorithm>

#include "platform/gui/floating_window.h"
#include "playlist/treelist/TreeListCtrl.h"

namespace {

constexpr int kAlpha = 160;

// The list is built on first use, so registering does not depend on the order in which statics of
// different source files are initialised. The pointers are not owned.
std::vector<CTreeListCtrl*>& LiveWindows() {
    static std::vector<CTreeListCtrl*> live;
    return live;
}

// Hidden first: a destroyed pop-up must not stay on the screen for a moment.
void DestroyFloating(std::initializer_list<wxWindow*> windows) {
    for (wxWindow* w : windows) {
        // Null entries are skipped, so callers can pass both of their windows without checking
        // which were created.
        if (!w) continue;
        w->Hide();
        w->Destroy();
    }
}

void FillClient(wxDC& dc, wxWindow* w, const wxColour& colour) {
    // Without a pen the brush reaches the edge; otherwise the rectangle would get an outline in
    // the pen's colour.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(wxRect(w->GetClientSize()));
}

wxRegion PolygonRegion(const std::vector<TLPoint>& poly) {
    std::vector<wxPoint> pts;
    for (const TLPoint& p : poly) pts.emplace_back(p.x, p.y);
    // With the odd-even rule a point is inside when a ray from it crosses the outline an odd
    // number of times, so the winding direction of the points does not matter.
    return wxRegion(pts.size(), pts.data(), wxODDEVEN_RULE);
}

}  // namespace

// ---- the common pop-up ----

CTreeListFloatingWnd::CTreeListFloatingWnd(const wxString& name, long style)
    : wxPopupWindow(nullptr, style | wxBORDER_NONE), m_bLayered(plat::IsCompositing()) {
    // The marker and image windows sit under the cursor during a drag. Passing input through and
    // disabling them keeps mouse events going to the windows below.
    SetName(name);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    plat::SetInputTransparent(this);
    Disable();
}

// Without compositing m_bLayered is false and the window simply appears opaque. Raise runs on each
// call, so a window that is already shown also comes back to the top.
void CTreeListFloatingWnd::ShowTranslucent() {
    if (!IsShown()) Show();
    Raise();
    if (m_bLayered) plat::SetWindowOpacity(this, kAlpha);
}

// ---- item drag image ----

CTLCDragWnd::CTLCDragWnd(CTreeListCtrl* owner, const wxRect& rect)
    : CTreeListFloatingWnd("ZurorIRI.TLCDragWnd", 0), m_pOwner(owner) {
    // Per-pixel alpha needs the alpha visual, chosen before the window first shows.
    if (m_bLayered && !plat::UseAlphaVisual(this)) m_bLayered = false;
    SetSize(rect);
    Bind(wxEVT_PAINT, &CTLCDragWnd::OnPaint, this);
}

// Rebuilds the per-pixel image kept in m_pixels, which OnPaint then shows. A window that is not
// layered needs no stored image, because OnPaint draws it directly through DrawDragWindow.
void CTLCDragWnd::UpdateDragImage() {
    if (!m_bLayered) return;
    // The rows are drawn twice, over black and over white: where both agree the pixel is covered
    // whole, where they differ it is partly (text edges) or not at all.
    constexpr int n = TLDRAG_SIZE;
    wxImage pictures[2];
    for (int pass = 0; pass < 2; ++pass) {
        // The bitmap has 24 bits and therefore no alpha channel; coverage is worked out afterwards
        // from the two passes.
        wxBitmap bmp(n, n, 24);
        {
            // The inner scope ends the memory DC before ConvertToImage, because a bitmap should
            // not be read while it is still selected into a DC.
            wxMemoryDC dc(bmp);
            dc.SetBackground(pass ? *wxWHITE_BRUSH : *wxBLACK_BRUSH);
            dc.Clear();
            dc.SetFont(m_pOwner->GetFont());
            CTreeListWxCanvas canvas(dc, wxRect(0, 0, n, n), m_pOwner->GetImageList());
            m_pOwner->Core().DrawDragRows(canvas);
        }
        pictures[pass] = bmp.ConvertToImage();
    }
    // Zero is fully transparent. Pixels skipped below keep it, and nothing of an earlier image
    // survives.
    m_pixels.assign(static_cast<size_t>(n) * n, 0);
    const unsigned char* black = pictures[0].GetData();
    const unsigned char* white = pictures[1].GetData();
    for (int a = 0; a < n; ++a) {
        for (int j = 0; j < n; ++j) {
            const size_t i = (static_cast<size_t>(a) * n + j) * 3;
            // The largest channel difference measures how much background shows through. Equal
            // pixels give gap 0 and cover 255; 0 over black and 255 over white give cover 0; 64
            // over black and 191 over white give gap 127 and cover 128.
            const int gap =
                std::max({white[i] - black[i], white[i + 1] - black[i + 1], white[i + 2] - black[i + 2], 0});
            const unsigned cover = static_cast<unsigned>(255 - std::min(gap, 255));
            // Besides saving work, this keeps the division by cover below from dividing by zero.
            if (cover == 0) continue;
            // Over black a channel holds colour times coverage, so dividing restores the full
            // colour: 64 at cover 128 becomes 64 * 255 / 128 = 127. The cap catches results above
            // 255 caused by rounding.
            auto colour = [&](int k) { return std::min(255u, black[i + k] * 255u / cover); };
            m_pixels[static_cast<size_t>(a) * n + j] =
                TreeListDragPixel(colour(0), colour(1), colour(2), cover, a, j);
        }
    }
    Refresh(false);
}

void CTLCDragWnd::ShowDragWindow() {
    if (!IsShown()) Show();
    Raise();
    if (m_bLayered) UpdateDragImage();
}

void CTLCDragWnd::HideDragWindow() {
    Hide();
}

void CTLCDragWnd::DrawDragWindow(wxDC& dc) {
    const wxSize sz = GetClientSize();
    dc.SetFont(m_pOwner->GetFont());
    CTreeListWxCanvas canvas(dc, wxRect(sz), m_pOwner->GetImageList());
    m_pOwner->Core().DrawDragWindow(canvas, {0, 0, sz.x, sz.y});
}

void CTLCDragWnd::OnPaint(wxPaintEvent&) {
    // The paint DC is created even if nothing gets drawn, since wx requires one in each paint
    // handler to mark the area as painted.
    wxPaintDC dc(this);
    if (m_bLayered) {
        // ShowDragWindow shows the window before it builds the image, so a paint may come while
        // m_pixels is still empty; nothing is drawn then, and the Refresh in UpdateDragImage
        // brings the next paint.
        if (m_pixels.size() == static_cast<size_t>(TLDRAG_SIZE) * TLDRAG_SIZE)
            plat::PaintPremultiplied(dc, m_pixels.data(), TLDRAG_SIZE, TLDRAG_SIZE);
        return;
    }
    DrawDragWindow(dc);
}

// ---- item drop marker ----

CTLCDropWnd::CTLCDropWnd(CTreeListCtrl* owner)
    : CTreeListFloatingWnd("ZurorIRI.TLCDropWnd", wxFRAME_SHAPED), m_pOwner(owner) {
    SetSize(0, 0, 80, 80);
    SetShape(PolygonRegion(TreeListDropMarkerShape()));
    Bind(wxEVT_PAINT, &CTLCDropWnd::OnPaint, this);
}

void CTLCDropWnd::MoveDropMarker(int x, int y) {
    // The given point ends up 18 pixels right of and 9 below the window's corner: for (100, 50)
    // the window goes to (82, 41).
    Move(x - 18, y - 9);
    ShowTranslucent();
}

void CTLCDropWnd::DrawDropMarker(wxDC& dc) {
    FillClient(dc, this, wxColour(0, 0, 255));
}

void CTLCDropWnd::OnPaint(wxPaintEvent&) {
    if (m_pOwner->Core().GetControlState(TLS_OFFSCREEN)) {
        CTreeListDC dc(this);
        DrawDropMarker(dc);
    } else {
        wxPaintDC dc(this);
        DrawDropMarker(dc);
    }
}

// ---- column drag window and drop marker ----

CTLHDragWnd::CTLHDragWnd(CTreeListHeaderCtrl* owner, const wxRect& rect, int column)
    : CTreeListFloatingWnd("ZurorIRI.TLHDragWnd", 0), m_pOwner(owner), m_nColumn(column) {
    SetSize(rect);
    Bind(wxEVT_PAINT, &CTLHDragWnd::OnPaint, this);
}

void CTLHDragWnd::DrawColumnImage(wxDC& dc) {
    const wxSize sz = GetClientSize();
    // The header borrows the font of the tree list that owns it, so the dragged caption matches
    // the list's font.
    dc.SetFont(m_pOwner->GetOwner()->GetFont());
    CTreeListWxCanvas canvas(dc, wxRect(sz));
    m_pOwner->Core().DrawColumnImage(canvas, m_nColumn, {0, 0, sz.x, sz.y}, m_bLayered);
}

void CTLHDragWnd::OnPaint(wxPaintEvent&) {
    CTreeListDC dc(this);
    DrawColumnImage(dc);
}

CTLHDropWnd::CTLHDropWnd(CTreeListHeaderCtrl* owner)
    : CTreeListFloatingWnd("ZurorIRI.TLHDropWnd", wxFRAME_SHAPED), m_pOwner(owner) {
    // Size and shape both follow from the header height, as the two arrows stand above and below
    // the header. The height is read once, here, and is not followed later.
    const int h = owner->Core().GetHeaderHeight();
    const TLRect b = CTreeListHeaderCore::ColumnDropMarkerBounds(h);
    SetSize(0, 0, b.Width(), b.Height());
    wxRegion shape;
    // The arrows are separate polygons joined into one region; the gap between them, where the
    // header shows, is not part of the window.
    for (const auto& poly : CTreeListHeaderCore::ColumnDropMarkerShape(h)) shape.Union(PolygonRegion(poly));
    SetShape(shape);
    Bind(wxEVT_PAINT, &CTLHDropWnd::OnPaint, this);
}

void CTLHDropWnd::MoveColumnDropWindow(int x, int y) {
    // Both arrow tips have x = 6 in the shape, so this puts them exactly on the column boundary.
    // The 11 pixels upward make room for the upper arrow above the header.
    Move(x - 6, y - 11);
    ShowTranslucent();
}

void CTLHDropWnd::DrawColumnDropWindow(wxDC& dc) {
    FillClient(dc, this, wxColour(255, 0, 0));
}

void CTLHDropWnd::OnPaint(wxPaintEvent&) {
    CTreeListDC dc(this);
    DrawColumnDropWindow(dc);
}

// The first call of a drag creates the window, later calls only move it. The column is taken at
// creation alone, which holds because DestroyColumnDragWindows drops the window at the end of each
// drag.
void CTreeListHeaderCtrl::ShowColumnDragWindow(int column, const TLRect& screenRect) {
    if (!m_pDragWnd) {
        m_pDragWnd = new CTLHDragWnd(this, TLToWxRect(screenRect), column);
        m_pDragWnd->ShowColumnDragWindow();
        return;
    }
    m_pDragWnd->SetSize(TLToWxRect(screenRect));
    m_pDragWnd->Refresh(false);
}

void CTreeListHeaderCtrl::ShowColumnDropMarker(TLPoint boundaryTop) {
    if (!m_pDropWnd) m_pDropWnd = new CTLHDropWnd(this);
    m_pDropWnd->MoveColumnDropWindow(boundaryTop.x, boundaryTop.y);
}

// Hidden but kept, so the marker can return during the same drag without being built again.
void CTreeListHeaderCtrl::HideColumnDropMarker() {
    if (m_pDropWnd) m_pDropWnd->Hide();
}

void CTreeListHeaderCtrl::DestroyColumnDragWindows() {
    DestroyFloating({m_pDragWnd, m_pDropWnd});
    // Cleared so that the next drag builds fresh windows with its own column and header height.
    m_pDragWnd = nullptr;
    m_pDropWnd = nullptr;
}

// ---- the control's side of an item drag ----

void CTreeListCtrl::RegisterWindow(CTreeListCtrl* ctrl) {
    LiveWindows().push_back(ctrl);
}

void CTreeListCtrl::UnregisterWindow(CTreeListCtrl* ctrl) {
    auto& live = LiveWindows();
    // Removes each entry equal to the pointer, and does nothing if the control was not registered.
    live.erase(std::remove(live.begin(), live.end(), ctrl), live.end());
}

// Works in two steps: find the top-level window in front at the point, then look for a live
// control inside that window. A control in a window further back is therefore not returned even if
// its rectangle contains the point.
CTreeListCtrl* CTreeListCtrl::FromScreenPoint(const wxPoint& p) {
    // The topmost of the program's top-level windows at the point decides; pop-ups (tips, drag
    // windows) are not among them and never hide a control.
    wxWindow* top = nullptr;
    int topOrder = -1;
    for (wxWindow* w : wxTopLevelWindows) {
        if (!w->IsShownOnScreen() || !w->GetScreenRect().Contains(p)) continue;
        const int order = plat::StackingOrder(w);
        // The first candidate is taken whatever its order; after that a strictly higher order is
        // needed, so a tie keeps the earlier window.
        if (!top || order > topOrder) {
            top = w;
            topOrder = order;
        }
    }
    if (!top) return nullptr;
    for (CTreeListCtrl* c : LiveWindows())
        if (!c->m_bDestroying && c->IsShownOnScreen() && wxGetTopLevelParent(c) == top &&
            c->GetScreenRect().Contains(p))
            return c;
    return nullptr;
}

CTreeListCore* CTreeListCtrl::ControlAtScreen(TLPoint p) {
    CTreeListCtrl* c = FromScreenPoint(wxPoint(p.x, p.y));
    return c ? &c->Core() : nullptr;
}

bool CTreeListCtrl::IsLayered() {
    return plat::IsCompositing();
}

TLPoint CTreeListCtrl::ToScreen(TLPoint p) {
    const wxPoint s = ClientToScreen(wxPoint(p.x, p.y));
    return {s.x, s.y};
}

TLPoint CTreeListCtrl::FromScreen(TLPoint p) {
    const wxPoint c = ScreenToClient(wxPoint(p.x, p.y));
    return {c.x, c.y};
}

TLPoint CTreeListCtrl::GetCursorClientPos() {
    const wxPoint c = ScreenToClient(wxGetMousePosition());
    return {c.x, c.y};
}

void CTreeListCtrl::GetDragThreshold(int& cx, int& cy) {
    // wx reports -1 for a metric the platform does not supply, so the threshold is held at 1 pixel
    // or more.
    cx = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_X, this));
    cy = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this));
}

void CTreeListCtrl::StartTimer(int id, int ms) {
    // No timer may start during destruction, while StopTimer still works then. Ids other than
    // TLT_EXPAND share the scroll timer.
    if (m_bDestroying) return;
    (id == TLT_EXPAND ? m_expandTimer : m_scrollTimer).Start(std::max(1, ms));
}

void CTreeListCtrl::StopTimer(int id) {
    (id == TLT_EXPAND ? m_expandTimer : m_scrollTimer).Stop();
}

// Windows left from an earlier drag go first, so their pointers are not overwritten. The drop
// marker is created but stays hidden until MoveDropMarker gives it a position.
void CTreeListCtrl::CreateDragWindows(const TLRect& dragRect) {
    DestroyDragWindows();
    m_pDragWnd = new CTLCDragWnd(this, TLToWxRect(dragRect));
    m_pDragWnd->ShowDragWindow();
    m_pDropWnd = new CTLCDropWnd(this);
}

void CTreeListCtrl::MoveDragWindow(const TLRect& rect) {
    if (!m_pDragWnd) return;
    m_pDragWnd->SetSize(TLToWxRect(rect));
    // A layered window repaints from its stored pixels here; the image itself is not rebuilt while
    // it moves.
    m_pDragWnd->Refresh(false);
}

void CTreeListCtrl::MoveDropMarker(TLPoint p) {
    if (m_pDropWnd) m_pDropWnd->MoveDropMarker(p.x, p.y);
}

void CTreeListCtrl::HideDropMarker() {
    if (m_pDropWnd) m_pDropWnd->Hide();
}

void CTreeListCtrl::DestroyDragWindows() {
    DestroyFloating({m_pDragWnd, m_pDropWnd});
    m_pDragWnd = nullptr;
    m_pDropWnd = nullptr;
}
