/*
 * Runs a narrow scroll bar in three layers. The window forwards mouse and timer events to a model,
 * which hit-tests them, sends line and page requests to the scroll target, then reads the target's
 * position back to place the thumb. Each change ends in the fill handler, which makes the window
 * repaint from the model's rectangles. The model starts and stops its timers through an interface
 * the window implements. The list box target also remembers the row it last asked for, since the
 * list may still be moving towards it.
 */
#include "app/controls/SkinVerticleScrollbar.h"

#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/listbox.h>

#include <algorithm>

namespace {

const wxColour kFill(160, 60, 60);         // COLORREF 0x3C3CA0
const wxColour kHighlight(215, 140, 140);  // arrows and thumb, lighter over the fill

constexpr int kThumbHeight = 26;
constexpr int kTopLimit = 36;
// This is 36 above, 26 for the thumb and 36 below, so a bar 200 high leaves 102 pixels of travel.
constexpr int kTrackSpan = 98;  // the arrows and the thumb: what the thumb cannot travel

}  // namespace

// ---- CListBoxScrollTarget ----

int CListBoxScrollTarget::PerPage() const {
    // At least one row, so a page request still moves a list too low to show a whole row. Callers
    // check the list pointer first.
    return std::max(1, list_->GetCountPerPage());
}

int CListBoxScrollTarget::GetScrollPos() const {
    if (!list_) return 0;
    const int seen = std::max(0, list_->GetTopItem());
    // The toolkit glides to a row it is asked to show, and names as top the first row any pixel of
    // which shows: while what it names lies on the way to the row asked for, that row is the
    // position. Anything else (the wheel, a new list) is the list's own.
    if (wanted_ >= 0 && seen >= std::min(from_, wanted_) - 1 && seen <= std::max(from_, wanted_))
        return wanted_;
    // Forgotten once the list is elsewhere, or a later pass through the old range would be taken
    // for the same move.
    wanted_ = -1;
    return seen;
}

int CListBoxScrollTarget::GetScrollLimit() const {
    // With 50 rows and 12 to a page the limit is 38, where the last row sits at the bottom.
    return list_ ? std::max(0, static_cast<int>(list_->GetCount()) - PerPage()) : 0;
}

void CListBoxScrollTarget::VScroll(int code) {
    if (!list_ || list_->GetCount() == 0) return;
    const int top = GetScrollPos();
    int to = top;
    switch (code) {
        case SB_LINEUP:
            to = top - 1;
            break;
        case SB_LINEDOWN:
            to = top + 1;
            break;
        case SB_PAGEUP:
            to = top - PerPage();
            break;
        case SB_PAGEDOWN:
            to = top + PerPage();
            break;
        default:
            return;
    }
    // A page step near an end stops at that end instead of being refused.
    to = std::clamp(to, 0, GetScrollLimit());
    if (to == top) return;
    // Recorded before the list is told to move, so a position read from then on already answers
    // the new row.
    from_ = top;
    wanted_ = to;
    list_->SetFirstItem(to);
}

// ---- CSkinVerticleScrollbarModel ----

// WM_VSCROLL to the list, then the thumb drawn where the list now is.
void CSkinVerticleScrollbarModel::Send(int code) {
    // The request goes first because Draw reads the position it leads to.
    if (list_) list_->VScroll(code);
    Draw();
}

void CSkinVerticleScrollbarModel::LineUp() {
    Send(CSkinScrollTarget::SB_LINEUP);
}

void CSkinVerticleScrollbarModel::LineDown() {
    Send(CSkinScrollTarget::SB_LINEDOWN);
}

void CSkinVerticleScrollbarModel::PageUp() {
    Send(CSkinScrollTarget::SB_PAGEUP);
}

void CSkinVerticleScrollbarModel::PageDown() {
    Send(CSkinScrollTarget::SB_PAGEDOWN);
}

void CSkinVerticleScrollbarModel::FillBackground() {
    if (fill_) fill_();
}

int CSkinVerticleScrollbarModel::LimitThumbPosition() {
    // The bottom is checked before the top so that the top wins in a bar too short for both: at
    // height 80 the thumb is set to 18, then to 36.
    if (height_ - 37 < thumbTop_ + kThumbHeight) thumbTop_ = height_ - 62;
    if (thumbTop_ < kTopLimit) thumbTop_ = kTopLimit;
    return kTopLimit;
}

void CSkinVerticleScrollbarModel::Draw() {
    // A list that cannot scroll (limit 0) leaves the thumb where it is: there is nothing to divide.
    const int limit = list_ ? list_->GetScrollLimit() : 0;
    if (limit > 0) {
        // The step stays fractional for the product. Height 200 and limit 300 give 0.34, so
        // position 150 puts the thumb at 87; a whole-number step of 0 would pin it to the top.
        const double step = static_cast<double>(height_ - kTrackSpan) / limit;
        thumbStep_ = static_cast<int>(step);
        thumbTop_ = static_cast<int>(step * list_->GetScrollPos()) + kTopLimit;
        LimitThumbPosition();
    }
    FillBackground();
}

void CSkinVerticleScrollbarModel::OnLButtonDown(int x, int y) {
    const wxPoint p(x, y);
    // A press only records what was hit. The click's line or page request is sent on release, and
    // a held arrow repeats through the timers.
    if (ThumbRect().Contains(p)) {
        thumbDragging_ = true;
    } else if (DownArrowRect().Contains(p)) {
        downPressed_ = true;
        timers_.Start(ID_TIMER_DELAY, kDelayMs);
    } else if (UpArrowRect().Contains(p)) {
        upPressed_ = true;
        timers_.Start(ID_TIMER_DELAY, kDelayMs);
    }
}

void CSkinVerticleScrollbarModel::OnTimer(int id) {
    if (id == ID_TIMER_REPEAT) {
        if (downPressed_) {
            LineDown();
        } else if (upPressed_) {
            LineUp();
        }
    } else if (id == ID_TIMER_DELAY && (upPressed_ || downPressed_)) {
        // The delay timer would keep firing, so it is stopped before the repeat starts. A held
        // arrow makes its first step after about 300 ms.
        timers_.Stop(ID_TIMER_DELAY);
        timers_.Start(ID_TIMER_REPEAT, kRepeatMs);
    }
}

void CSkinVerticleScrollbarModel::OnLButtonUp(int x, int y) {
    const wxPoint p(x, y);
    // This puts a dragged thumb back at the list's position before the hit tests below use its
    // rectangle.
    Draw();
    // Both timers end with the button: a click shorter than the delay leaves none running.
    timers_.Stop(ID_TIMER_REPEAT);
    timers_.Stop(ID_TIMER_DELAY);
    if (UpArrowRect().Contains(p) && upPressed_) {
        LineUp();
    } else if (DownArrowRect().Contains(p) && downPressed_) {
        // The pressed flags are still needed here, which is why they are cleared last.
        LineDown();
    } else if (!ThumbRect().Contains(p) && !thumbDragging_) {
        Send(thumbTop_ < y ? CSkinScrollTarget::SB_PAGEDOWN : CSkinScrollTarget::SB_PAGEUP);
    }
    ClearFlags();
}

void CSkinVerticleScrollbarModel::CancelTracking() {
    timers_.Stop(ID_TIMER_REPEAT);
    timers_.Stop(ID_TIMER_DELAY);
    // No request is sent, unlike on release; redrawing returns a dragged thumb to the list's
    // position.
    ClearFlags();
    Draw();
}

void CSkinVerticleScrollbarModel::OnMouseMove(int y) {
    if (!thumbDragging_) return;
    // The thumb follows the pointer; the list itself is not scrolled by the drag.
    thumbTop_ = y - kThumbHeight / 2;
    const int limit = list_ ? list_->GetScrollLimit() : 0;
    if (limit > 0) thumbStep_ = (height_ - kTrackSpan) / limit;
    LimitThumbPosition();
    FillBackground();
}

// ---- CSkinVerticleScrollbar ----

CSkinVerticleScrollbar::CSkinVerticleScrollbar()
    : model_(*this),
      repeat_(this, CSkinVerticleScrollbarModel::ID_TIMER_REPEAT),
      delay_(this, CSkinVerticleScrollbarModel::ID_TIMER_DELAY) {}

CSkinVerticleScrollbar::CSkinVerticleScrollbar(wxWindow* parent, wxWindowID id, const wxPoint& pos,
                                               const wxSize& size)
    : CSkinVerticleScrollbar() {
    Create(parent, id, pos, size);
}

CSkinVerticleScrollbar::~CSkinVerticleScrollbar() {
    if (HasCapture()) ReleaseMouse();
    repeat_.Stop();
    delay_.Stop();
}

bool CSkinVerticleScrollbar::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxSize s(size.x < 0 ? CSkinVerticleScrollbarModel::kWidth : size.x, size.y);
    if (!wxControl::Create(parent, id, pos, s, wxBORDER_NONE)) return false;
    // The lower arrow is placed from the bottom edge, so the model needs the height before the
    // first hit test and after each resize.
    model_.SetHeight(GetClientSize().y);
    model_.SetFillHandler([this] { Refresh(); });
    Bind(wxEVT_LEFT_DOWN, &CSkinVerticleScrollbar::OnLButtonDown, this);
    // Quick clicking delivers every second press as a double click, which must count as a press
    // too.
    Bind(wxEVT_LEFT_DCLICK, &CSkinVerticleScrollbar::OnLButtonDown, this);
    Bind(wxEVT_LEFT_UP, &CSkinVerticleScrollbar::OnLButtonUp, this);
    Bind(wxEVT_MOTION, &CSkinVerticleScrollbar::OnMouseMove, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { model_.CancelTracking(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
        model_.SetHeight(GetClientSize().y);
        Refresh();
        e.Skip();
    });
    Bind(wxEVT_TIMER, &CSkinVerticleScrollbar::OnTimer, this);
    Bind(wxEVT_PAINT, &CSkinVerticleScrollbar::OnPaint, this);
    return true;
}

void CSkinVerticleScrollbar::Start(int id, int milliseconds) {
    (id == CSkinVerticleScrollbarModel::ID_TIMER_REPEAT ? repeat_ : delay_).Start(milliseconds);
}

void CSkinVerticleScrollbar::Stop(int id) {
    (id == CSkinVerticleScrollbarModel::ID_TIMER_REPEAT ? repeat_ : delay_).Stop();
}

void CSkinVerticleScrollbar::OnLButtonDown(wxMouseEvent& e) {
    // With the capture, a release outside the bar still arrives and stops the repeat.
    if (!HasCapture()) CaptureMouse();
    model_.OnLButtonDown(e.GetX(), e.GetY());
}

void CSkinVerticleScrollbar::OnLButtonUp(wxMouseEvent& e) {
    if (HasCapture()) ReleaseMouse();
    model_.OnLButtonUp(e.GetX(), e.GetY());
}

void CSkinVerticleScrollbar::OnMouseMove(wxMouseEvent& e) {
    model_.OnMouseMove(e.GetY());
}

void CSkinVerticleScrollbar::OnTimer(wxTimerEvent& e) {
    model_.OnTimer(e.GetId());
}

void CSkinVerticleScrollbar::Paint(wxDC& dc) {
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(kFill));
    dc.DrawRectangle(wxRect(size));
    dc.SetBrush(wxBrush(kHighlight));
    // Arrow heads centred in their boxes, pointing away from the track.
    auto arrow = [&](const wxRect& box, bool up) {
        // The upper box starts at y 11 and is 26 high, so its centre is (6, 24), the tip (6, 21)
        // and the base lies at y 26.
        const int cx = box.x + box.width / 2, cy = box.y + box.height / 2;
        const wxPoint tip(cx, up ? cy - 3 : cy + 3);
        const wxPoint a(cx - 4, up ? cy + 2 : cy - 2), b(cx + 4, up ? cy + 2 : cy - 2);
        const wxPoint points[3] = {tip, a, b};
        dc.DrawPolygon(3, points);
    };
    arrow(model_.UpArrowRect(), true);
    arrow(model_.DownArrowRect(), false);
    // Drawn 8 by 24 inside its 12 by 26 rectangle, so the area that reacts is slightly larger than
    // the visible thumb.
    dc.DrawRoundedRectangle(model_.ThumbRect().Deflate(2, 1), 2);
}

void CSkinVerticleScrollbar::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    Paint(dc);
}
