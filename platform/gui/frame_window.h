// What an undecorated main window needs from the window system: moving and sizing it by its own
// title bar, panel and border (through the window manager when one runs), its size hints, full
// screen, and child windows that show above an embedded video window.
#pragma once

class wxTopLevelWindow;
class wxWindow;
class wxPoint;

namespace plat::gui {

// True when a window manager runs that moves and sizes windows for their clients
// (_NET_WM_MOVERESIZE); false without one (a bare X server), which leaves moving to the caller.
bool WindowManagerMovesWindows();
// True when a window manager runs that shows windows full screen on request.
bool WindowManagerDoesFullScreen();

// Hands a drag with the given mouse button, now at `screen`, to the window manager as a move of
// the window; false when no window manager does it (nothing happened).
bool BeginWindowMove(wxTopLevelWindow* window, int button, const wxPoint& screen);
// The same as a size drag of one edge or corner; edge is 1..8 in the order left, right, top,
// top-left, top-right, bottom, bottom-left, bottom-right.
bool BeginWindowResize(wxTopLevelWindow* window, int edge, int button, const wxPoint& screen);

// The size hints the window manager applies while the user sizes the window: a minimum size and,
// with a ratio above 0, the width-to-height ratio of the size less the base size. Without a
// ratio, only the minimum.
void SetWindowSizeHints(wxTopLevelWindow* window, int minWidth, int minHeight, float ratio, int baseWidth,
                        int baseHeight);
// Asks the window manager to show the window full screen on the monitor of that index (in the
// toolkit's display order), or normally again; false when no window manager does it.
bool RequestFullScreen(wxTopLevelWindow* window, bool on, int monitor);

// The screen position of the pointer event being handled, as the window system gave it; false
// outside a pointer event. A window's own origin is no base for it while the window moves: the
// event was placed relative to where the window was when the pointer moved, and the window may
// have moved since.
bool CurrentPointerEventScreenPosition(wxPoint& screen);

// Gives the child its own native window and puts it above its siblings, so that it shows over a
// sibling into which another program or library draws.
void RaiseAboveSiblings(wxWindow* child);

}  // namespace plat::gui
