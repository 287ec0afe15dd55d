/*
 * Puts a tree-list control on wxWidgets windows while a core object keeps the state and makes the
 * decisions. wx events are turned into Win32-style codes and handed to the core, and the core
 * calls back into the windows for capture, cursor, timers, layout and repainting. Painting runs
 * from a paint handler through a canvas that wraps a wxDC, with bitmaps and cursors taken from one
 * shared cache that decodes them on first use. The control has to exist before its header and tip,
 * which attach themselves to parts of its core. On destruction the children must go while that
 * core is still alive.
 */
#include "playlist/treelist/TreeListCtrl.h"

#include <wx/control.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/mstream.h>
#include <wx/settings.h>

#include <algorithm>

#include "platform/gui/floating_window.h"
#include "playlist/treelist/TreeListResources.h"

wxColour TLToWx(COLORREF c) {
    return wxColour(TLGetR(c), TLGetG(c), TLGetB(c));
}
COLORREF TLFromWx(const wxColour& c) {
    return TLRGB(c.Red(), c.Green(), c.Blue());
}

// TLRect stores edges, with right and bottom just outside the area, while wxRect stores a size:
// {2, 0, 10, 5} becomes x 2, y 0, width 8, height 5.
wxRect TLToWxRect(const TLRect& r) {
    return wxRect(r.left, r.top, r.Width(), r.Height());
}

namespace {

wxRect ToWx(const TLRect& r) {
    return TLToWxRect(r);
}

// Returns an invalid image when the id is unknown or the data can't be decoded, so callers test
// IsOk(). The hot spot outputs are written only after the lookup succeeds; callers have to give
// them a starting value.
wxImage DecodeImage(int id, int* hotX = nullptr, int* hotY = nullptr) {
    TreeListImageBytes bytes;
    if (!TreeListFindImage(id, bytes)) return wxImage();
    // wxImage can't read PNG until a handler is registered, and one registration serves the whole
    // program. wxImage takes ownership of the handler.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    wxMemoryInputStream in(bytes.data.data(), bytes.data.size());
    wxImage img(in, wxBITMAP_TYPE_PNG);
    if (hotX) *hotX = bytes.hotX;
    if (hotY) *hotY = bytes.hotY;
    return img;
}

// Strip width and mask colour of each bitmap strip.
struct StripInfo {
    int id, width;
    unsigned char r, g, b;
};
// An id that is missing here gives an empty strip in Image(), so a new strip needs an entry with
// its cell width and mask colour. TLIMG_ITEM is masked with white, the others with magenta.
constexpr StripInfo kStrips[] = {
    {TLIMG_CHECKBOX, 16, 255, 0, 255}, {TLIMG_LOCKBOX, 8, 255, 0, 255}, {TLIMG_ITEM, 16, 255, 255, 255},
    {TLIMG_SORT, 8, 255, 0, 255},      {TLIMG_HEADER, 16, 255, 0, 255},
};

// Builds the MK_ bit set from the state held in the event, so a button-up event no longer carries
// the bit of the button just released.
unsigned Modifiers(const wxMouseState& e) {
    unsigned f = 0;
    if (e.LeftIsDown()) f |= MK_LBUTTON;
    if (e.RightIsDown()) f |= MK_RBUTTON;
    if (e.MiddleIsDown()) f |= MK_MBUTTON;
    if (e.ShiftDown()) f |= MK_SHIFT;
    if (e.ControlDown()) f |= MK_CONTROL;
    return f;
}

// A wx cursor stays on its window until it is changed, so every change is explicit; the same
// cursor is not set again on every mouse move.
void SetCursorOnce(wxWindow* w, int& current, int id) {
    // The caller owns the remembered id. A cursor set on the window by another route leaves that
    // id stale, and the next call with the same id would then do nothing.
    if (id == current) return;
    current = id;
    w->SetCursor(CTreeListImages::Get().Cursor(id));
}

// wxWidgets stacks captures, so a second CaptureMouse() would need a second release. The test
// keeps this window at one level however often the core asks.
void CaptureOnce(wxWindow* w) {
    if (!w->HasCapture()) w->CaptureMouse();
}

// Releasing a capture that is not held is an error in wxWidgets, and the core may ask for a
// release after the capture has already gone.
void ReleaseIfCaptured(wxWindow* w) {
    if (w->HasCapture()) w->ReleaseMouse();
}

}  // namespace

// ---- images ----

CTreeListImages& CTreeListImages::Get() {
    static CTreeListImages images;
    return images;
}

// A failed decode is stored too, as an invalid bitmap, so a missing image costs one lookup and not
// one on each paint.
const wxBitmap& CTreeListImages::Bitmap(int id) {
    auto it = m_bitmaps.find(id);
    if (it != m_bitmaps.end()) return it->second;
    wxImage img = DecodeImage(id);
    return m_bitmaps[id] = img.IsOk() ? wxBitmap(img) : wxBitmap();
}

// The first request for an id cuts its whole strip into cells; later requests just index the
// result. An unknown id or a failed decode stores an empty strip, which makes each index out of
// range and yields m_none.
const wxBitmap& CTreeListImages::Image(int id, int index) {
    auto it = m_strips.find(id);
    if (it == m_strips.end()) {
        std::vector<wxBitmap> strip;
        for (const StripInfo& s : kStrips) {
            if (s.id != id) continue;
            wxImage img = DecodeImage(id);
            if (!img.IsOk()) break;
            // The mask has to be set before the cutting, because GetSubImage() copies it into each
            // cell.
            img.SetMaskColour(s.r, s.g, s.b);
            // Only whole cells are taken: a strip 40 pixels wide with 16-pixel cells gives cells
            // at 0 and 16, and the last 8 pixels are dropped.
            for (int x = 0; x + s.width <= img.GetWidth(); x += s.width)
                strip.emplace_back(img.GetSubImage(wxRect(x, 0, s.width, img.GetHeight())));
        }
        it = m_strips.emplace(id, std::move(strip)).first;
    }
    if (index < 0 || index >= static_cast<int>(it->second.size())) return m_none;
    return it->second[index];
}

// Makes the tinted form of a strip cell by mixing three parts of the picture with one part of the
// system highlight colour, and caches it by id and index. A cell that doesn't exist returns m_none
// and leaves no cache entry.
const wxBitmap& CTreeListImages::BlendedImage(int id, int index) {
    const auto key = std::make_pair(id, index);
    auto it = m_blended.find(key);
    if (it != m_blended.end()) return it->second;
    const wxBitmap& plain = Image(id, index);
    if (!plain.IsOk()) return m_none;
    wxImage img = plain.ConvertToImage();
    const wxColour hi = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // The mask colour is read back from the converted image and not from kStrips, since the
    // conversion from a bitmap decides which colour marks the masked pixels.
    const bool masked = img.HasMask();
    const unsigned char mr = img.GetMaskRed(), mg = img.GetMaskGreen(), mb = img.GetMaskBlue();
    for (int y = 0; y < img.GetHeight(); ++y) {
        for (int x = 0; x < img.GetWidth(); ++x) {
            const unsigned char r = img.GetRed(x, y), g = img.GetGreen(x, y), b = img.GetBlue(x, y);
            // Masked pixels must keep their exact colour; tinted, they would no longer match the
            // mask and would show up as solid.
            if (masked && r == mr && g == mg && b == mb) continue;
            // The sum stays within a byte because the weights add up to 4: a channel of 100 with a
            // highlight of 200 gives (300 + 200) / 4 = 125.
            img.SetRGB(x, y, (r * 3 + hi.Red()) / 4, (g * 3 + hi.Green()) / 4, (b * 3 + hi.Blue()) / 4);
        }
    }
    return m_blended[key] = wxBitmap(img);
}

// The arrow is both the answer for TLCUR_ARROW and the fallback when an image can't be decoded, so
// the result is usable either way and is cached under the requested id.
const wxCursor& CTreeListImages::Cursor(int id) {
    auto it = m_cursors.find(id);
    if (it != m_cursors.end()) return it->second;
    wxCursor cursor(wxCURSOR_ARROW);
    if (id != TLCUR_ARROW) {
        int hx = 0, hy = 0;
        wxImage img = DecodeImage(id, &hx, &hy);
        if (img.IsOk()) {
            // The hot spot travels as image options, which wxCursor reads while it is being built,
            // so they have to be set first. Negative values are raised to 0.
            img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, std::max(0, hx));
            img.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, std::max(0, hy));
            cursor = wxCursor(img);
        }
    }
    return m_cursors[id] = cursor;
}

// ---- canvas ----

CTreeListWxCanvas::CTreeListWxCanvas(wxDC& dc, const wxRect& clip, wxImageList* userImages)
    : m_dc(dc), m_clip{clip.x, clip.y, clip.x + clip.width, clip.y + clip.height}, m_pUserImages(userImages) {
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

// The transparent pen makes the rectangle cover exactly the pixels of r; a visible pen would draw
// an outline in its own colour. Empty rectangles draw nothing, so callers needn't test for them.
void CTreeListWxCanvas::FillRect(const TLRect& r, COLORREF colour) {
    if (r.IsEmpty()) return;
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(TLToWx(colour)));
    m_dc.DrawRectangle(ToWx(r));
}

// The far end is left out: from (0, 5) to (10, 5) the pixels 0 to 9 of row 5 are filled. A line
// whose ends coincide draws nothing, and neither does a slanted one.
void CTreeListWxCanvas::Line(int x1, int y1, int x2, int y2, COLORREF colour) {
    // Only straight lines are drawn; as filled one-pixel rectangles they land on exact pixels.
    if (y1 == y2)
        FillRect({std::min(x1, x2), y1, std::max(x1, x2), y1 + 1}, colour);
    else if (x1 == x2)
        FillRect({x1, std::min(y1, y2), x1 + 1, std::max(y1, y2)}, colour);
}

// Sets every second pixel from the start point, and the end point only when a step lands on it: 0
// to 5 gives 0, 2, 4, and so does 0 to 4. The dots depend on the start, so lines that should join
// up need starts of the same parity.
void CTreeListWxCanvas::DotLine(int x1, int y1, int x2, int y2, COLORREF colour) {
    m_dc.SetPen(*wxTRANSPARENT_PEN);
    m_dc.SetBrush(wxBrush(TLToWx(colour)));
    const int dx = x2 > x1 ? 2 : x2 < x1 ? -2 : 0;
    const int dy = y2 > y1 ? 2 : y2 < y1 ? -2 : 0;
    for (int x = x1, y = y1;; x += dx, y += dy) {
        if ((dx > 0 && x > x2) || (dx < 0 && x < x2) || (dy > 0 && y > y2) || (dy < 0 && y < y2)) break;
        m_dc.DrawRectangle(x, y, 1, 1);
        // With both steps at 0 the loop would never pass the end, so a line of no length leaves
        // after its single dot.
        if (dx == 0 && dy == 0) break;
    }
}

// The frame lies inside r, on its outermost pixels, hence the - 1 on the right and bottom edges.
void CTreeListWxCanvas::FrameRect(const TLRect& r, COLORREF colour) {
    if (r.IsEmpty()) return;
    FillRect({r.left, r.top, r.right, r.top + 1}, colour);
    FillRect({r.left, r.bottom - 1, r.right, r.bottom}, colour);
    FillRect({r.left, r.top, r.left + 1, r.bottom}, colour);
    FillRect({r.right - 1, r.top, r.right, r.bottom}, colour);
}

// Measures the text, shortens it if asked, places it by the DT_ flags and draws it clipped to r.
// The font must already be selected into the DC, because measuring and shortening depend on it.
// DT_RIGHT wins over DT_CENTER and DT_BOTTOM over DT_VCENTER.
void CTreeListWxCanvas::DrawText(const std::wstring& text, const TLRect& r, unsigned format,
                                 COLORREF colour) {
    if (r.IsEmpty() || text.empty()) return;
    wxString s(text);
    wxCoord tw = 0, th = 0;
    m_dc.GetTextExtent(s, &tw, &th);
    if ((format & DT_WORD_ELLIPSIS) && tw > r.Width()) {
        s = wxControl::Ellipsize(s, m_dc, wxELLIPSIZE_END, r.Width());
        // The shortened text has a new width, and the alignment below would be off if it used the
        // old one.
        m_dc.GetTextExtent(s, &tw, &th);
    }
    // In a 100-pixel rectangle a 40-pixel text starts at offset 0, at 30 when centred and at 60
    // when right-aligned. Without DT_WORD_ELLIPSIS a centred text that is too wide gets a negative
    // offset and loses both ends to the clipping.
    int x = r.left;
    if (format & DT_RIGHT)
        x = r.right - tw;
    else if (format & DT_CENTER)
        x = r.left + (r.Width() - tw) / 2;
    int y = r.top;
    if (format & DT_BOTTOM)
        y = r.bottom - th;
    else if (format & DT_VCENTER)
        y = r.top + (r.Height() - th) / 2;
    wxDCClipper clip(m_dc, ToWx(r));
    m_dc.SetTextForeground(TLToWx(colour));
    m_dc.DrawText(s, x, y);
}

void CTreeListWxCanvas::DrawImage(int list, int index, int x, int y, const TLRect& clip, bool blend) {
    if (clip.IsEmpty()) return;
    wxDCClipper clipper(m_dc, ToWx(clip));
    // TLIMG_USER means the application's own image list. It doesn't pass through the shared cache,
    // and blend has no effect on it.
    if (list == TLIMG_USER) {
        if (m_pUserImages && index >= 0 && index < m_pUserImages->GetImageCount())
            m_pUserImages->Draw(index, m_dc, x, y, wxIMAGELIST_DRAW_TRANSPARENT);
        return;
    }
    CTreeListImages& images = CTreeListImages::Get();
    const wxBitmap& bmp = blend ? images.BlendedImage(list, index) : images.Image(list, index);
    // The last argument draws with the mask, so the mask colour set on the strip stays
    // transparent.
    if (bmp.IsOk()) m_dc.DrawBitmap(bmp, x, y, true);
}

// Repeats a bitmap over an area with the pattern anchored at x0 and y0, so that separately painted
// pieces with the same anchor line up. Columns extend to the left of x0 as needed, but rows begin
// at y0 and nothing is drawn above it.
void CTreeListWxCanvas::TileBitmap(int id, const TLRect& area, int x0, int y0, const TLRect& clip) {
    const wxBitmap& bmp = CTreeListImages::Get().Bitmap(id);
    const TLRect r = area.Intersect(clip);
    if (!bmp.IsOk() || r.IsEmpty()) return;
    const int bw = bmp.GetWidth(), bh = bmp.GetHeight();
    if (bw <= 0 || bh <= 0) return;
    wxDCClipper clipper(m_dc, ToWx(r));
    // Finds the last tile start at or before area.left. With x0 10, left 0 and width 16 it gives
    // -6, so tiles fall at -6, 10, 26. With x0 0 and left 40 the division truncates to -2, which
    // gives 16, and the loop after it moves on to 32.
    int sx = x0 - ((x0 - area.left) / bw + 1) * bw;
    while (sx + bw <= area.left) sx += bw;
    for (int y = y0; y < area.bottom; y += bh)
        for (int x = sx; x < area.right; x += bw) m_dc.DrawBitmap(bmp, x, y, false);
}

// Draws a solid frame in bg and then puts fg on every second pixel, so the outline alternates
// between two colours and can be seen on either of them.
void CTreeListWxCanvas::FocusRect(const TLRect& r, COLORREF fg, COLORREF bg) {
    if (r.IsEmpty()) return;
    FrameRect(r, bg);
    // This has to follow FrameRect(), which leaves its own brush selected. The transparent pen it
    // sets is still needed for the single-pixel rectangles below.
    m_dc.SetBrush(wxBrush(TLToWx(fg)));
    for (int x = r.left; x < r.right; x += 2) {
        m_dc.DrawRectangle(x, r.top, 1, 1);
        m_dc.DrawRectangle(x, r.bottom - 1, 1, 1);
    }
    for (int y = r.top; y < r.bottom; y += 2) {
        m_dc.DrawRectangle(r.left, y, 1, 1);
        m_dc.DrawRectangle(r.right - 1, y, 1, 1);
    }
}

// ---- header ----

CTreeListHeaderCtrl::CTreeListHeaderCtrl(CTreeListCtrl* owner)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(0, 0), wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE,
               "ZurorIRI.TreeListHeaderCtrl"),
      m_pOwner(owner),
      m_core(owner->Core().GetHeaderCtrl()) {
    // Tells wxWidgets not to erase the background before a paint event, so OnPaint has to cover
    // the whole window; this avoids flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    m_core.SetSystemColours(TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)),
                            TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT)),
                            TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)),
                            TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
    // From here on the core part can call this window. The destructor detaches it again, since the
    // owner's core outlives the header.
    m_core.Attach(this);
    Bind(wxEVT_PAINT, &CTreeListHeaderCtrl::OnPaint, this);
    // The right button press is bound for the focus change alone; OnMouse passes no right press on
    // to the core.
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK,
                      wxEVT_MOTION})
        Bind(type, &CTreeListHeaderCtrl::OnMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTreeListHeaderCtrl::OnCaptureLost, this);
}

CTreeListHeaderCtrl::~CTreeListHeaderCtrl() {
    DestroyColumnDragWindows();
    m_core.Detach();
}

void CTreeListHeaderCtrl::SetCursor(int id) {
    SetCursorOnce(this, m_nCursor, id);
}

void CTreeListHeaderCtrl::CaptureMouse() {
    CaptureOnce(this);
}

void CTreeListHeaderCtrl::ReleaseMouse() {
    ReleaseIfCaptured(this);
}

void CTreeListHeaderCtrl::Invalidate() {
    Refresh(false);
}

// An empty rectangle means the header is not wanted: it is hidden and keeps its old size.
// Otherwise it is sized before it is shown, so it doesn't appear in the wrong place first.
void CTreeListHeaderCtrl::MoveWindow(const TLRect& r) {
    if (r.Height() <= 0 || r.Width() <= 0) {
        Show(false);
        return;
    }
    SetSize(ToWx(r));
    Show(true);
}

TLPoint CTreeListHeaderCtrl::ClientToScreen(TLPoint p) {
    const wxPoint s = wxWindow::ClientToScreen(wxPoint(p.x, p.y));
    return {s.x, s.y};
}

TLPoint CTreeListHeaderCtrl::GetCursorClientPos() {
    const wxPoint p = ScreenToClient(wxGetMousePosition());
    return {p.x, p.y};
}

// GetMetric() returns -1 where the platform has no such value, so at least one pixel is enforced;
// otherwise a press without movement could count as a drag.
void CTreeListHeaderCtrl::GetDragThreshold(int& cx, int& cy) {
    cx = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_X, this));
    cy = std::max(1, wxSystemSettings::GetMetric(wxSYS_DRAG_Y, this));
}

void CTreeListHeaderCtrl::OnPaint(wxPaintEvent&) {
    CTreeListDC dc(this);
    // The font is fetched from the owner at each paint, so a font change in the control needs no
    // copy in the header.
    dc.SetFont(m_pOwner->GetFont());
    CTreeListWxCanvas canvas(dc, GetClientRect());
    m_core.DrawHeader(canvas);
}

void CTreeListHeaderCtrl::OnMouse(wxMouseEvent& e) {
    const unsigned f = Modifiers(e);
    const int x = e.GetX(), y = e.GetY();
    const wxEventType t = e.GetEventType();
    // The keys are handled by the control, so a press on the header gives it the focus. This comes
    // before the core sees the press.
    if (t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN) m_pOwner->SetFocus();
    if (t == wxEVT_MOTION) {
        m_pOwner->Core().GetTipCtrl().HideTip();
        m_core.OnMouseMove(f, x, y);
    } else if (t == wxEVT_LEFT_DOWN) {
        m_core.OnLButtonDown(f, x, y);
    } else if (t == wxEVT_LEFT_UP) {
        m_core.OnLButtonUp(f, x, y);
    } else if (t == wxEVT_LEFT_DCLICK) {
        m_core.OnLButtonDblClk(f, x, y);
    } else if (t == wxEVT_RIGHT_DCLICK) {
        m_core.OnRButtonDblClk(f, x, y);
    }
    e.Skip();
}

// wxWidgets expects a window that captures the mouse to handle this event. ReleaseMouse() must not
// be relied on here, as the capture has already been taken away.
void CTreeListHeaderCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is gone already; finish the sizing or the drag where the cursor is.
    m_core.OnCancelMode();
    SetCursor(TLCUR_ARROW);
}

// ---- tip ----

CTreeListTipCtrl::CTreeListTipCtrl(CTreeListCtrl* owner)
    : wxPopupWindow(owner, wxBORDER_NONE),
      m_pOwner(owner),
      m_core(owner->Core().GetTipCtrl()),
      m_fadeIn(this, CTreeListTipCore::TIMER_FADEIN),
      m_fadeOut(this, CTreeListTipCore::TIMER_FADEOUT) {
    SetName("ZurorIRI.TreeListTipCtrl");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetFont(owner->GetFont());
    // Clicks go through the tip to the control below it.
    plat::SetInputTransparent(this);
    Bind(wxEVT_PAINT, &CTreeListTipCtrl::OnPaint, this);
    // Both timers have this window as owner and carry the core's timer ids, so one handler serves
    // both and the core tells them apart by id.
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { m_core.OnTimer(e.GetId()); });
    // Attached last, when font, timers and handlers are ready for calls from the core. The flag
    // tells it whether the screen is composited.
    m_core.Attach(this, IsLayeringAvailable());
}

CTreeListTipCtrl::~CTreeListTipCtrl() {
    // The timers stop before the detach, so no tick reaches a core part that has lost its window.
    m_fadeIn.Stop();
    m_fadeOut.Stop();
    m_core.Detach();
}

bool CTreeListTipCtrl::IsLayeringAvailable() {
    return plat::IsCompositing();
}

// Uses the same font as OnPaint; otherwise the measured width wouldn't fit the drawn text.
int CTreeListTipCtrl::MeasureText(const std::wstring& text) {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    return dc.GetTextExtent(wxString(text)).x;
}

TLPoint CTreeListTipCtrl::OwnerClientToScreen(TLPoint p) {
    const wxPoint s = m_pOwner->ClientToScreen(wxPoint(p.x, p.y));
    return {s.x, s.y};
}

// Gives the usable area of the display that holds the top left corner of r, in screen coordinates
// and without task bars. If that corner is off all displays, the owner's display is used, and
// after that the first one.
TLRect CTreeListTipCtrl::GetWorkArea(const TLRect& r) {
    int index = wxDisplay::GetFromPoint(wxPoint(r.left, r.top));
    if (index == wxNOT_FOUND) index = wxDisplay::GetFromWindow(m_pOwner);
    if (index == wxNOT_FOUND) index = 0;
    const wxRect a = wxDisplay(static_cast<unsigned>(index)).GetClientArea();
    return {a.x, a.y, a.x + a.width, a.y + a.height};
}

void CTreeListTipCtrl::Place(const TLRect& r) {
    SetSize(ToWx(r));
    if (!IsShown()) Show(true);
}

void CTreeListTipCtrl::Hide() {
    Show(false);
}

// The timer repeats until StopTimer() is called. Ids other than TIMER_FADEIN go to the fade-out
// timer, and an interval below 1 ms is raised to 1.
void CTreeListTipCtrl::StartTimer(int id, int ms) {
    (id == CTreeListTipCore::TIMER_FADEIN ? m_fadeIn : m_fadeOut).Start(std::max(1, ms));
}

void CTreeListTipCtrl::StopTimer(int id) {
    (id == CTreeListTipCore::TIMER_FADEIN ? m_fadeIn : m_fadeOut).Stop();
}

void CTreeListTipCtrl::SetAlpha(int alpha) {
    plat::SetWindowOpacity(this, alpha);
}

void CTreeListTipCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    // The fill is fixed, so the text and the frame take the paint DC's own default colour, not
    // the theme's tip colours, which are made for the theme's tip background.
    const COLORREF ink = TLFromWx(dc.GetTextForeground());
    const wxSize sz = GetClientSize();
    CTreeListWxCanvas canvas(dc, wxRect(sz));
    const TLRect all{0, 0, sz.x, sz.y};
    canvas.FillRect(all, TLRGB(255, 255, 240));
    canvas.FrameRect(all, ink);
    dc.SetFont(GetFont());
    // The text box stays clear of the frame: in a tip 100 pixels wide it runs from 2 to 97. Text
    // that is wider is cut off, since no ellipsis flag is passed.
    canvas.DrawText(m_core.GetText(), {2, 0, sz.x - 3, sz.y}, DT_SINGLELINE | DT_VCENTER, ink);
}

// ---- control ----

CTreeListCtrl::CTreeListCtrl(wxWindow* parent, wxWindowID id, std::uint32_t style, const wxPoint& pos,
                             const wxSize& size) {
    Create(style, wxRect(pos, size), parent, id);
}

// Builds the control in a fixed order: window, host and style, scroll bars, header and tip,
// editors, timers, event handlers, window size, and the core's own initialisation last. If the
// window can't be created it returns false before a child exists.
bool CTreeListCtrl::Create(std::uint32_t style, const wxRect& rect, wxWindow* parent, wxWindowID id) {
    m_core.SetControlState(TLS_CREATED, 0);
    // wxWANTS_CHARS lets the arrow keys, Tab and Enter reach the control; without it a dialog
    // would use them for moving between its controls.
    if (!wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(),
                          wxBORDER_NONE | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "VIZizuVAV.TreeListCtrl"))
        return false;
    SetName("VIZizuVAV.TreeListCtrl");
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (parent) SetFont(parent->GetFont());
    m_core.SetHost(this);
    m_core.SetStyle(style);
    m_pHScroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_HORIZONTAL);
    m_pVScroll = new wxScrollBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSB_VERTICAL);
    // The bars stay hidden until LayoutChanged() finds that the core wants them.
    m_pHScroll->Hide();
    m_pVScroll->Hide();
    for (wxScrollBar* sb : {m_pHScroll, m_pVScroll}) {
        // A press on a scroll bar is outside the cells: it ends an edit as a cancel.
        for (auto type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN})
            sb->Bind(type, [this](wxMouseEvent& e) {
                m_core.OnNonClientPress();
                // Skipping lets the scroll bar go on to handle the press itself.
                e.Skip();
            });
        for (auto type : {wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
                          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM,
                          wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
            sb->Bind(type, &CTreeListCtrl::OnScroll, this);
    }
    m_pHeader = new CTreeListHeaderCtrl(this);
    m_pTip = new CTreeListTipCtrl(this);
    m_core.SetWindowHandle(this, static_cast<std::uintptr_t>(GetId()));
    // The editors exist hidden from the start, with the control's font.
    m_pStaticEditor = new CTreeListStaticCtrl(this);
    m_pEditEditor = new CTreeListEditCtrl(this);
    m_pComboEditor = new CTreeListComboCtrl(this);
    for (wxWindow* editor : {static_cast<wxWindow*>(m_pStaticEditor), static_cast<wxWindow*>(m_pEditEditor),
                             static_cast<wxWindow*>(m_pComboEditor)}) {
        editor->SetFont(GetFont());
        editor->Hide();
        editor->Disable();
        BindEditorKeys(editor);
    }
    m_expandTimer.SetOwner(this, TLT_EXPAND);
    m_scrollTimer.SetOwner(this, TLT_SCROLL);
    // The timer ids set above are passed on as they are, so one handler serves both the expand and
    // the scroll timer.
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { m_core.OnTimer(e.GetId()); });
    // Paired with UnregisterWindow() in the destructor.
    RegisterWindow(this);

    Bind(wxEVT_PAINT, &CTreeListCtrl::OnPaint, this);
    Bind(wxEVT_SIZE, &CTreeListCtrl::OnSize, this);
    for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_DCLICK,
                      wxEVT_MIDDLE_DOWN, wxEVT_MOTION, wxEVT_LEAVE_WINDOW})
        Bind(type, &CTreeListCtrl::OnMouse, this);
    Bind(wxEVT_MOUSEWHEEL, &CTreeListCtrl::OnWheel, this);
    Bind(wxEVT_KEY_DOWN, &CTreeListCtrl::OnKeyDown, this);
    // While an item drag runs every other key message is swallowed too.
    for (auto type : {wxEVT_KEY_UP, wxEVT_CHAR})
        Bind(type, [this](wxKeyEvent& e) {
            if (!m_core.GetControlState(TLS_DRAGITEM)) e.Skip();
        });
    Bind(wxEVT_SET_FOCUS, &CTreeListCtrl::OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CTreeListCtrl::OnFocus, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CTreeListCtrl::OnCaptureLost, this);

    // The size is handed over directly because a size event sent while the window was being
    // created came before OnSize was bound. InitializeControl() then starts with the real
    // dimensions.
    const wxSize sz = GetClientSize();
    m_core.SetWindowSize(sz.x, sz.y);
    return m_core.InitializeControl();
}

CTreeListCtrl::~CTreeListCtrl() {
    // Nothing reaches the parent any more once destruction begins.
    m_bDestroying = true;
    UnregisterWindow(this);
    m_expandTimer.Stop();
    m_scrollTimer.Stop();
    m_core.DetachListener();
    DestroyDragWindows();
    // With the host cleared, the core has no window to call back while the rest is taken down.
    m_core.SetHost(nullptr);
    // Balances Freeze() calls that SetRedraw(false) made and nobody has undone.
    while (m_nFrozen > 0) {
        --m_nFrozen;
        Thaw();
    }
    if (HasCapture()) wxWindow::ReleaseMouse();
    // The children are destroyed here and not left to the base class, because the destructors of
    // the header and the tip still use m_core, and members are gone by the time the base
    // destructor runs.
    DestroyChildren();
    m_pHeader = nullptr;
    m_pTip = nullptr;
    m_pStaticEditor = nullptr;
    m_pEditEditor = nullptr;
    m_pComboEditor = nullptr;
    m_core.OnDestroy();
}

void CTreeListCtrl::SetListener(ITreeListListener* listener) {
    m_core.SetListener(listener, this, GetId());
}

// The list is kept as a plain pointer and used at each paint, so the caller has to keep it alive
// until it is replaced or reset. Passing null goes back to the built-in item images.
void CTreeListCtrl::SetImageList(wxImageList* list) {
    m_pImageList = list;
    m_core.SetImageList(list ? TLIMG_USER : TLIMG_ITEM);
}

bool CTreeListCtrl::Enable(bool enable) {
    const bool changed = wxWindow::Enable(enable);
    if (m_pHeader) m_pHeader->Enable(enable);
    if (m_pTip) m_pTip->Enable(enable);
    Invalidate();
    return changed;
}

// All fonts are set before the item and header heights are recalculated, and the layout comes last
// because it builds on those heights. The header needs no font of its own.
void CTreeListCtrl::CopyParentFont() {
    if (!GetParent()) return;
    SetFont(GetParent()->GetFont());
    if (m_pTip) m_pTip->SetFont(GetFont());
    for (wxWindow* editor : {static_cast<wxWindow*>(m_pStaticEditor), static_cast<wxWindow*>(m_pEditEditor),
                             static_cast<wxWindow*>(m_pComboEditor)})
        if (editor) editor->SetFont(GetFont());
    m_core.RecalcItemHeight();
    m_core.GetHeaderCtrl().RecalcHeight(GetFontHeight());
    m_core.UpdateLayout();
    Invalidate();
}

int CTreeListCtrl::MeasureText(const std::wstring& text) {
    wxClientDC dc(this);
    dc.SetFont(GetFont());
    return dc.GetTextExtent(wxString(text)).x;
}

// Follows the Win32 font convention, where a negative height means the character height: a
// 13-pixel font gives -13. Returns 0 if there is no valid font or no positive pixel size.
int CTreeListCtrl::GetFontHeight() {
    const wxFont f = GetFont();
    if (!f.IsOk()) return 0;
    const int px = f.GetPixelSize().y;
    return px > 0 ? -px : 0;
}

// The 16 stands in while the scroll bar doesn't exist yet, since the core may ask before Create()
// has made it.
int CTreeListCtrl::GetVScrollWidth() {
    return m_pVScroll ? m_pVScroll->GetBestSize().x : 16;
}

int CTreeListCtrl::GetHScrollHeight() {
    return m_pHScroll ? m_pHScroll->GetBestSize().y : 16;
}

void CTreeListCtrl::Invalidate() {
    if (m_bDestroying) return;
    Refresh(false);
    // The header is a window of its own and is repainted explicitly.
    if (m_pHeader && m_pHeader->IsShown()) m_pHeader->Refresh(false);
}

// Calls nest: two calls with false need two with true before painting resumes. A surplus true is
// ignored, so Thaw() is never called without a matching Freeze().
void CTreeListCtrl::SetRedraw(bool on) {
    if (!on) {
        ++m_nFrozen;
        Freeze();
    } else if (m_nFrozen > 0) {
        --m_nFrozen;
        Thaw();
    }
}

void CTreeListCtrl::SetCursor(int id) {
    SetCursorOnce(this, m_nCursor, id);
    // An item drag holds the capture while the pointer crosses other windows.
    if (HasCapture()) plat::ShowCursorDuringCapture(this, CTreeListImages::Get().Cursor(id));
}

void CTreeListCtrl::CaptureMouse() {
    CaptureOnce(this);
}

void CTreeListCtrl::ReleaseMouse() {
    ReleaseIfCaptured(this);
}

void CTreeListCtrl::LayoutChanged() {
    // The core can report a layout before the bars are created or while the control is being
    // destroyed; there is nothing to place then.
    if (m_bDestroying || !m_pHScroll) return;
    const wxSize sz = GetClientSize();
    const TLRect& client = m_core.GetClientRect();
    const TLScrollInfo& h = m_core.GetScrollInfo(SB_HORZ);
    const TLScrollInfo& v = m_core.GetScrollInfo(SB_VERT);
    if (v.IsShown()) {
        // The bar fills the strip between the client area and the one-pixel frame: with a window
        // width of 200 and client.right at 183 it is 200 - 1 - 183 = 16 pixels wide.
        m_pVScroll->SetSize(client.right, 1, std::max(1, sz.x - 1 - client.right),
                            std::max(1, client.Height()));
        // The core's range includes both ends and may start above 0, while a wx bar counts from 0:
        // nMin 0 and nMax 99 give a range of 100. OnScroll() adds nMin back. Thumb and page size
        // are kept at 1 or more.
        m_pVScroll->SetScrollbar(v.nPos - v.nMin, std::max(1, v.nPage), v.nMax - v.nMin + 1,
                                 std::max(1, v.nPage));
        m_pVScroll->Show();
    } else {
        m_pVScroll->Hide();
    }
    if (h.IsShown()) {
        m_pHScroll->SetSize(1, client.bottom, std::max(1, client.Width()),
                            std::max(1, sz.y - 1 - client.bottom));
        m_pHScroll->SetScrollbar(h.nPos - h.nMin, std::max(1, h.nPage), h.nMax - h.nMin + 1,
                                 std::max(1, h.nPage));
        m_pHScroll->Show();
    } else {
        m_pHScroll->Hide();
    }
}

void CTreeListCtrl::PaintTo(wxDC& dc, const wxRect& clip) {
    // The font goes into the DC first, as the canvas measures and draws with whatever font is
    // selected there.
    dc.SetFont(GetFont());
    CTreeListWxCanvas canvas(dc, clip, m_pImageList);
    m_core.DrawControl(canvas);
    const wxSize sz = GetClientSize();
    // The one-pixel frame: dark top and left, light bottom and right.
    const COLORREF dark = TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW));
    const COLORREF light = TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT));
    // The frame is painted after the content, so it stays on top. The light edges come last and
    // therefore own the top right and bottom left corners.
    canvas.FillRect({0, 0, sz.x, 1}, dark);
    canvas.FillRect({0, 0, 1, sz.y}, dark);
    canvas.FillRect({0, sz.y - 1, sz.x, sz.y}, light);
    canvas.FillRect({sz.x - 1, 0, sz.x, sz.y}, light);
    const TLRect& client = m_core.GetClientRect();
    if (client.right < sz.x - 1 && client.bottom < sz.y - 1)  // the corner between the two bars
        canvas.FillRect({client.right, client.bottom, sz.x - 1, sz.y - 1},
                        TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
}

void CTreeListCtrl::OnPaint(wxPaintEvent&) {
    CTreeListDC dc(this);
    PaintTo(dc, GetUpdateClientRect());
}

void CTreeListCtrl::OnSize(wxSizeEvent& e) {
    const wxSize sz = GetClientSize();
    m_core.SetWindowSize(sz.x, sz.y);
    Refresh(false);
    e.Skip();
}

void CTreeListCtrl::OnMouse(wxMouseEvent& e) {
    const unsigned f = Modifiers(e);
    const int x = e.GetX(), y = e.GetY();
    const wxEventType t = e.GetEventType();
    // The frame and the corner between the scroll bars are outside the cells: a press there
    // cancels an edit, then goes on as usual.
    if ((t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN) &&
        !m_core.GetClientRect().Contains(x, y))
        m_core.OnNonClientPress();
    if (t == wxEVT_LEFT_DOWN)
        m_core.OnLButtonDown(f, x, y);
    else if (t == wxEVT_LEFT_UP)
        m_core.OnLButtonUp(f, x, y);
    else if (t == wxEVT_LEFT_DCLICK)
        m_core.OnLButtonDblClk(f, x, y);
    else if (t == wxEVT_RIGHT_DOWN)
        m_core.OnRButtonDown(f, x, y);
    else if (t == wxEVT_RIGHT_DCLICK)
        m_core.OnRButtonDblClk(f, x, y);
    else if (t == wxEVT_MOTION)
        m_core.OnMouseMove(f, x, y);
    else if (t == wxEVT_LEAVE_WINDOW && !m_core.GetTipCtrl().GetWindowRect().IsEmpty()) {
        // Leaving towards the tip is not leaving the cell (the tip lets the pointer through).
        const wxPoint p = wxGetMousePosition();
        // The tip's rectangle is in screen coordinates, which is why it is compared with the
        // global mouse position and not with the event's.
        const TLRect& w = m_core.GetTipCtrl().GetWindowRect();
        if (!w.Contains(p.x, p.y)) m_core.GetTipCtrl().HideTip();
    }
    // Skipping keeps the default handling, which for a button press includes giving the window the
    // focus.
    e.Skip();
}

void CTreeListCtrl::OnWheel(wxMouseEvent& e) {
    // Sideways wheel movement is left to others. Vertical movement is used up here, so a
    // scrollable parent doesn't move along with the list.
    if (e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
        e.Skip();
        return;
    }
    m_core.OnMouseWheel(e.GetWheelRotation());
}

// Translates wx key codes into Win32 ones for the core. Keypad navigation keys are treated like
// their main counterparts.
void CTreeListCtrl::OnKeyDown(wxKeyEvent& e) {
    int vk = 0;
    switch (e.GetKeyCode()) {
        case WXK_SPACE:
            vk = VK_SPACE;
            break;
        case WXK_PAGEUP:
        case WXK_NUMPAD_PAGEUP:
            vk = VK_PRIOR;
            break;
        case WXK_PAGEDOWN:
        case WXK_NUMPAD_PAGEDOWN:
            vk = VK_NEXT;
            break;
        case WXK_END:
        case WXK_NUMPAD_END:
            vk = VK_END;
            break;
        case WXK_HOME:
        case WXK_NUMPAD_HOME:
            vk = VK_HOME;
            break;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            vk = VK_LEFT;
            break;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            vk = VK_UP;
            break;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            vk = VK_RIGHT;
            break;
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            vk = VK_DOWN;
            break;
        case WXK_ADD:
        case WXK_NUMPAD_ADD:
            vk = VK_ADD;
            break;
        case WXK_SUBTRACT:
        case WXK_NUMPAD_SUBTRACT:
            vk = VK_SUBTRACT;
            break;
        default:
            // Letters, digits, Tab, Return and Escape have the same number in both sets, so they
            // can pass unchanged: the A key is 65 either way.
            vk = e.GetKeyCode();
            break;
    }
    unsigned mods = 0;
    if (e.ShiftDown()) mods |= MK_SHIFT;
    if (e.ControlDown()) mods |= MK_CONTROL;
    // A key the core doesn't use is skipped, which lets wxWidgets go on to produce the character
    // event.
    if (!m_core.OnKeyDown(vk, mods)) e.Skip();
}

// Walks up the parents, so the editors, the scroll bars and the header count as part of the
// control. A null window gives false.
bool CTreeListCtrl::IsOwnWindow(wxWindow* w) const {
    for (; w; w = w->GetParent())
        if (w == this) return true;
    return false;
}

void CTreeListCtrl::OnFocus(wxFocusEvent& e) {
    // The event names the other window in the change, or null if it is unknown or belongs to
    // another program; null counts as outside. Focus moving between the list and one of its
    // editors is thus not reported as leaving the control.
    const bool outside = !IsOwnWindow(e.GetWindow());
    if (e.GetEventType() == wxEVT_SET_FOCUS)
        m_core.OnSetFocus(outside);
    else
        m_core.OnKillFocus(outside);
    e.Skip();
}

void CTreeListCtrl::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_core.OnCaptureLost();
    SetCursor(TLCUR_ARROW);
}

void CTreeListCtrl::OnScroll(wxScrollEvent& e) {
    const wxEventType t = e.GetEventType();
    // Stays as it is for wxEVT_SCROLL_CHANGED, the one bound event that has no branch below.
    int code = SB_ENDSCROLL;
    if (t == wxEVT_SCROLL_LINEUP)
        code = SB_LINEUP;
    else if (t == wxEVT_SCROLL_LINEDOWN)
        code = SB_LINEDOWN;
    else if (t == wxEVT_SCROLL_PAGEUP)
        code = SB_PAGEUP;
    else if (t == wxEVT_SCROLL_PAGEDOWN)
        code = SB_PAGEDOWN;
    else if (t == wxEVT_SCROLL_TOP)
        code = SB_TOP;
    else if (t == wxEVT_SCROLL_BOTTOM)
        code = SB_BOTTOM;
    else if (t == wxEVT_SCROLL_THUMBTRACK)
        code = SB_THUMBTRACK;
    else if (t == wxEVT_SCROLL_THUMBRELEASE)
        code = SB_THUMBPOSITION;
    const bool horizontal = e.GetEventObject() == m_pHScroll;
    const int bar = horizontal ? SB_HORZ : SB_VERT;
    // Undoes the shift made in LayoutChanged(): with nMin 5 and nPos 25 the bar stands at 20, and
    // 20 + 5 gives 25 again.
    const int pos = e.GetPosition() + m_core.GetScrollInfo(bar).nMin;
    // A closing event whose position differs from the core's is treated as a thumb release, so
    // that the position is applied and not just taken as the end of scrolling.
    if (code == SB_ENDSCROLL && e.GetPosition() != m_core.GetScrollPos(bar)) code = SB_THUMBPOSITION;
    if (horizontal)
        m_core.OnHScroll(code, pos);
    else
        m_core.OnVScroll(code, pos);
}
