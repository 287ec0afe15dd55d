// Moving the main window by dragging one of its children (title bar, panel, view). A press only
// arms the drag: the move begins once the pointer has passed the drag threshold with the button
// held, so a click or the two clicks of a double click never start one (under a window manager
// a move begun at the press takes the pointer away from the window).
#pragma once

#include <wx/event.h>
#include <wx/gdicmn.h>

class CMainFrame;
class wxWindow;

// The decision part, without a window: fed screen positions, it says when a drag begins.
class KivoMoveDragState {
  public:
    void Press(const wxPoint& screen, const wxPoint& frameStart);
    // True once the drag has begun (this motion is past the threshold, or an earlier one was).
    bool Motion(const wxPoint& screen, int threshold);
    void Release() { armed_ = moving_ = false; }
    bool Armed() const { return armed_; }
    bool Moving() const { return moving_; }
    const wxPoint& PressScreen() const { return press_; }
    const wxPoint& FrameStart() const { return frameStart_; }

  private:
    bool armed_ = false;
    bool moving_ = false;
    wxPoint press_, frameStart_;
};

// Bound to one source window; goes with the frame (its bindings go with it).
class KivoMoveDrag : public wxEvtHandler {
  public:
    KivoMoveDrag(CMainFrame* frame, wxWindow* source, bool capture);

  private:
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    void End();

    CMainFrame* frame_;
    wxWindow* source_;
    bool capture_;
    // The window manager carries the move on: the rest of this drag is not ours.
    bool handedOver_ = false;
    KivoMoveDragState state_;
};
