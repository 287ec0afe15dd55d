/*
 * Draws a flat slider and turns mouse presses and drags into positions reported to the owner. Two
 * free functions hold the arithmetic: one maps a position to rectangles for painting, the other
 * maps a pointer x to a value. Mouse handlers store the clamped position first and notify
 * afterwards, so the owner hears what the slider shows. Pressing captures the mouse until release,
 * capture loss, disabling or hiding ends the drag. Hover reports run alongside, in the seek role
 * only, and end with a single -1.
 */
#include "app/controls/KivoSliderCtrl.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <algorithm>
#include <climits>

namespace {

// A COLORREF keeps red in its lowest byte, which is why the hex values read in the opposite order
// to the wxColour arguments.
const wxColour kBackground(60, 60, 60);  // COLORREF 0x3C3C3C
const wxColour kTrack(10, 10, 10);       // 0x0A0A0A
const wxColour kLine(80, 80, 80);        // 0x505050
const wxColour kRed(255, 0, 0);          // 0x0000FF

constexpr int kMargin = 15;
constexpr int kThumbWidth = 20;

// Windows rectangles are right and bottom exclusive, as wxRect's sizes count.
wxRect FromEdges(int left, int top, int right, int bottom) {
    // A client area narrower than its margins would give negative sizes; they become empty
    // rectangles, which Fill skips.
    return wxRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void Fill(wxDC& dc, const wxRect& r, const wxColour& c) {
    if (r.IsEmpty()) return;
    // Without the transparent pen the rectangle would get an outline in whatever pen the DC last
    // held.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(c));
    dc.DrawRectangle(r);
}

}  // namespace

KivoSliderGeometry KivoSliderLayout(const wxRect& client, int min, int max, int pos, int levelStyle) {
    const int w = client.width, h = client.height;
    const int left = client.x, top = client.y, right = client.x + w, bottom = client.y + h;
    // Four tenths above and below leave the middle fifth for the track: at height 30 the band is
    // 12 and the track covers y 12 to 18.
    const int band = 4 * h / 10;
    KivoSliderGeometry g;
    g.track = FromEdges(left + kMargin, top + band, right - kMargin, bottom - band);
    g.line = FromEdges(left + kMargin + 1, top + band - 1, right - kMargin, top + band + 1);
    const int t = levelStyle == 0 ? kThumbWidth : 0;
    // An empty range or no room between the margins would divide by zero: the thumb then sits at
    // the start, as for the minimum.
    double along = 0;
    if (max > min && w > 2 * kMargin)
        along =
            static_cast<float>(pos) / static_cast<float>(max - min) * static_cast<double>(w - 2 * kMargin);
    // The thumb is centred on the position, the level bar ends at it. Width 230, range 0..100 and
    // position 50 give 100 along, so the thumb starts at 105 and the bar runs from 15 to 115.
    const int a = left + static_cast<int>(along + kMargin - t / 2 + 0.5);
    const int thumbTop = top + band - 1, thumbBottom = bottom - band + 1;
    g.thumb = levelStyle == 0 ? FromEdges(a, thumbTop, a + kThumbWidth, thumbBottom)
                              : FromEdges(left + kMargin, thumbTop, a, thumbBottom);
    return g;
}

int KivoSliderValueFromX(int x, int width, int min, int max) {
    if (max <= min || width <= 2 * kMargin) return min;
    // With width 230 and range 0..100, x 115 gives 50.5 and so 50, while x 5 in the left margin
    // gives -4.
    const double v = static_cast<double>(x - kMargin) / (width - 2 * kMargin) * (max - min) + 0.5;
    // Converting a double that does not fit an int is undefined, so the value is limited before
    // the cast.
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

CKivoSliderCtrl::CKivoSliderCtrl() : previewTimer_(this, ID_TIMER_PREVIEW_CHECK) {}

CKivoSliderCtrl::CKivoSliderCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style)
    : CKivoSliderCtrl() {
    Create(parent, id, pos, size, style);
}

CKivoSliderCtrl::~CKivoSliderCtrl() {
    // A window must not be destroyed while it still holds the mouse capture.
    if (HasCapture()) ReleaseMouse();
    previewTimer_.Stop();
}

bool CKivoSliderCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                             long style) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxControl::Create(parent, id, pos, size, style | wxBORDER_NONE)) return false;
    Bind(wxEVT_LEFT_DOWN, &CKivoSliderCtrl::OnLButtonDown, this);
    // The second press of a quick pair arrives as a double click; without this binding it would
    // not move the slider or start a drag.
    Bind(wxEVT_LEFT_DCLICK, &CKivoSliderCtrl::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CKivoSliderCtrl::OnLButtonUp, this);
    Bind(wxEVT_MOTION, &CKivoSliderCtrl::OnMouseMove, this);
    Bind(wxEVT_ENTER_WINDOW, &CKivoSliderCtrl::OnMouseMove, this);
    Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent&) {
        // While the button is held the captured motion says where the pointer is.
        if (!dragging_) EndHover();
    });
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        // Ends the drag as a release does, so the owner's last word is the end of the track.
        if (!dragging_) return;
        EndDrag();
        // The owner's handler may destroy the slider. The weak reference then turns null and the
        // second notification is skipped.
        wxWeakRef<CKivoSliderCtrl> self(this);
        Notify(TB_THUMBPOSITION);
        if (self) Notify(TB_ENDTRACK);
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
        if (!e.IsShown()) {
            // Hiding ends the drag silently: unlike a release, it sends the owner no scroll codes.
            EndDrag();
            EndHover();
        }
        e.Skip();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent& e) { OnTimer(e.GetId()); });
    Bind(wxEVT_PAINT, &CKivoSliderCtrl::OnPaint, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CKivoSliderCtrl::OnEraseBkgnd, this);
    return true;
}

void CKivoSliderCtrl::SetRange(int min, int max, bool redraw) {
    min_ = min;
    max_ = max;
    // The old position may lie outside the new range: 80 becomes 50 when the range shrinks to
    // 0..50. The owner is not notified.
    pos_ = Clamped(pos_);
    if (redraw) Refresh();
}

int CKivoSliderCtrl::Clamped(int value) const {
    // std::clamp requires ordered bounds, so an empty or reversed range answers its minimum
    // instead.
    return max_ <= min_ ? min_ : std::clamp(value, min_, max_);
}

void CKivoSliderCtrl::SetPos(int pos, bool redraw) {
    // Setting the position never calls the scroll handler, so an owner can update it without
    // hearing its own change back.
    pos_ = Clamped(pos);
    if (redraw) Refresh();
}

void CKivoSliderCtrl::SetLevelStyle(int levelStyle) {
    levelStyle_ = levelStyle;
    Refresh();
}

void CKivoSliderCtrl::SetRole(Role role) {
    if (role_ == Role::kSeek && role != Role::kSeek) EndHover();
    role_ = role;
}

void CKivoSliderCtrl::Notify(int code) {
    if (onScroll_) onScroll_(this, code, pos_);
}

void CKivoSliderCtrl::Hover(const wxPoint& client) {
    if (role_ != Role::kSeek) return;
    const wxRect window = GetScreenRect();
    const wxPoint screen = ClientToScreen(client);
    // During a drag the capture delivers motion from outside the window too, and that must count
    // as having left.
    if (!window.Contains(screen)) {
        EndHover();
        return;
    }
    hovering_ = true;
    if (onHover_)
        onHover_(screen.x, window.y + window.height / 2,
                 KivoSliderValueFromX(client.x, GetClientSize().x, min_, max_));
}

void CKivoSliderCtrl::EndHover() {
    if (!hovering_) return;
    // Cleared before the call, so the handler hears -1 once per hover even if it leads back here.
    hovering_ = false;
    if (onHover_) onHover_(-1, -1, -1);
}

void CKivoSliderCtrl::EndDrag() {
    if (!dragging_) return;
    // Only the state and the capture end here; callers that owe the owner final codes send them
    // afterwards.
    dragging_ = false;
    if (HasCapture()) ReleaseMouse();
}

void CKivoSliderCtrl::DoEnable(bool enable) {
    wxControl::DoEnable(enable);
    if (!enable) {
        EndDrag();
        EndHover();
    }
    Refresh();
}

void CKivoSliderCtrl::OnLButtonDown(wxMouseEvent& e) {
    if (!IsEnabled()) return;
    if (!HasCapture()) CaptureMouse();
    dragging_ = true;
    // One jump and one value: no page step first, as a native trackbar would make.
    SetPos(KivoSliderValueFromX(e.GetX(), GetClientSize().x, min_, max_));
    Notify(TB_THUMBTRACK);
}

void CKivoSliderCtrl::OnMouseMove(wxMouseEvent& e) {
    if (!IsEnabled()) return;
    if (dragging_) {
        // Clamped before the comparison: past the left end the raw value might be -4 against a
        // position of 0, and each further motion would notify again.
        const int v = Clamped(KivoSliderValueFromX(e.GetX(), GetClientSize().x, min_, max_));
        if (v != pos_) {
            SetPos(v);
            wxWeakRef<CKivoSliderCtrl> self(this);
            Notify(TB_THUMBTRACK);
            if (!self) return;
        }
    }
    Hover(e.GetPosition());
}

void CKivoSliderCtrl::OnLButtonUp(wxMouseEvent& e) {
    if (!dragging_) return;
    // The position stays where the last press or motion put it; the release point sets no new one.
    EndDrag();
    wxWeakRef<CKivoSliderCtrl> self(this);
    Notify(TB_THUMBPOSITION);
    if (self) Notify(TB_ENDTRACK);
    // Leave events are ignored while dragging, so a release outside the window needs this call to
    // end the hover.
    if (self) Hover(e.GetPosition());
}

void CKivoSliderCtrl::OnTimer(int id) {
    if (id != ID_TIMER_PREVIEW_CHECK || role_ != Role::kSeek) return;
    if (!GetScreenRect().Contains(wxGetMousePosition())) EndHover();
    Refresh();
}

void CKivoSliderCtrl::Paint(wxDC& dc) {
    const wxRect client(GetClientSize());
    Fill(dc, client, kBackground);
    const KivoSliderGeometry g = KivoSliderLayout(client, min_, max_, pos_, levelStyle_);
    // Painting order matters: the line overlaps the track's first row, and the thumb, one pixel
    // taller at both ends, covers both.
    Fill(dc, g.track, kTrack);
    Fill(dc, g.line, kLine);
    Fill(dc, g.thumb, kRed);
}

void CKivoSliderCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Paint(dc);
}

void CKivoSliderCtrl::OnEraseBkgnd(wxEraseEvent& e) {
    if (wxDC* dc = e.GetDC()) Fill(*dc, wxRect(GetClientSize()), kBackground);
}
