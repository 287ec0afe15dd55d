#include "app/FrameMoveDrag.h"

#include <wx/settings.h>
#include <wx/window.h>

#include <cstdlib>

#include "app/MainFrm.h"
#include "platform/gui/frame_window.h"

void KivoMoveDragState::Press(const wxPoint& screen, const wxPoint& frameStart) {
    armed_ = true;
    moving_ = false;
    press_ = screen;
    frameStart_ = frameStart;
}

bool KivoMoveDragState::Motion(const wxPoint& screen, int threshold) {
    if (!armed_) return false;
    if (!moving_ && (std::abs(screen.x - press_.x) > threshold || std::abs(screen.y - press_.y) > threshold))
        moving_ = true;
    return moving_;
}

KivoMoveDrag::KivoMoveDrag(CMainFrame* frame, wxWindow* source, bool capture)
    : frame_(frame), source_(source), capture_(capture) {
    source->Bind(wxEVT_LEFT_DOWN, &KivoMoveDrag::OnLeftDown, this);
    source->Bind(wxEVT_MOTION, &KivoMoveDrag::OnMotion, this);
    source->Bind(wxEVT_LEFT_UP, &KivoMoveDrag::OnLeftUp, this);
    source->Bind(wxEVT_MOUSE_CAPTURE_LOST, &KivoMoveDrag::OnCaptureLost, this);
}

void KivoMoveDrag::OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    handedOver_ = false;
    state_.Press(CMainFrame::PointerScreenPosition(source_, event.GetPosition()), frame_->GetPosition());
    if (capture_ && !source_->HasCapture()) source_->CaptureMouse();
}

void KivoMoveDrag::OnMotion(wxMouseEvent& event) {
    event.Skip();
    if (!state_.Armed() || handedOver_) return;
    // A release we did not see (it went to another window) ends the drag.
    if (!event.LeftIsDown()) {
        End();
        return;
    }
    if (frame_->IsFullScreen()) return;
    const wxPoint now = CMainFrame::PointerScreenPosition(source_, event.GetPosition());
    const bool wasMoving = state_.Moving();
    int threshold = wxSystemSettings::GetMetric(wxSYS_DRAG_X, source_);
    if (threshold <= 0) threshold = 8;
    if (!state_.Motion(now, threshold)) return;
    if (!wasMoving) {
        // The window manager grabs the pointer for its move: ours must go first.
        if (source_->HasCapture()) source_->ReleaseMouse();
        // From the press: the window manager moves by the pointer's way from there.
        if (plat::gui::BeginWindowMove(frame_, 1, state_.PressScreen())) {
            handedOver_ = true;
            state_.Release();
            return;
        }
        if (capture_ && !source_->HasCapture()) source_->CaptureMouse();
    }
    frame_->MoveByDrag(state_.FrameStart(), state_.PressScreen(), now);
}

void KivoMoveDrag::OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    // The release's point counts too: its last motion may not have been seen.
    if (state_.Moving() && !handedOver_)
        frame_->MoveByDrag(state_.FrameStart(), state_.PressScreen(), CMainFrame::PointerScreenPosition(source_, event.GetPosition()));
    End();
}

void KivoMoveDrag::OnCaptureLost(wxMouseCaptureLostEvent&) {
    state_.Release();
}

void KivoMoveDrag::End() {
    state_.Release();
    handedOver_ = false;
    if (source_->HasCapture()) source_->ReleaseMouse();
}
