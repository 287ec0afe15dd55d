// The main frame's rules that need no window: where view, title bar and panel go, when the
// panels slide in and out in full screen, where the seek preview pops up, which monitor full
// screen covers, the size limits, and the captions of the title bar.
#pragma once

#include <wx/gdicmn.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The frame's sizing border: the client area is inset by these pixels in window mode.
inline constexpr int kFrameInsetLeft = 6, kFrameInsetTop = 8, kFrameInsetRight = 6, kFrameInsetBottom = 6;

struct KivoFrameRects {
    wxRect view, title, panel;
};

// Window mode: title bar on top, panel at the bottom, the view between, all inside the inset.
// Full screen: the view covers the client area; title bar and panel wait beyond its edges, or,
// when slid in, lie over the picture (the title bar 5 pixels below the top).
KivoFrameRects KivoLayoutFrame(const wxSize& client, int titleHeight, int panelHeight, bool fullScreen,
                               bool panelShown = false, bool titleShown = false);

// Full screen: what one pointer move does to the two slide-in flags. y is in the frame's client
// coordinates; the bottom zone is the panel's height, the top zone the title bar's. Returns true
// when a flag changed.
bool KivoAutoShowStep(int clientY, int clientHeight, int panelHeight, int titleHeight, int& panelShown,
                      int& titleShown);

// The seek preview's top-left corner for a hover at (x, y) on the screen: centred on x, above y
// by the picture's height at 240 pixels wide and 50 more.
wxPoint KivoPreviewPlace(int x, int y, int videoWidth, int videoHeight);

// The display a window belongs to: the one it overlaps most, else the nearest; -1 without any.
int KivoNearestDisplay(const std::vector<wxRect>& displays, const wxRect& window);

// The frame's size limits while the user sizes it: the panel's minimum width (500 while it has
// none), 300 high, and with a ratio the height the view needs at that width.
struct KivoSizeLimits {
    int minWidth = 500;
    int minHeight = 300;
    float ratio = 0;  // video width / height; 0: free
    int extraWidth = 0, extraHeight = 0;  // the frame's parts that are not view
};
KivoSizeLimits KivoFrameSizeLimits(int panelMinimumWidth, bool keepAspect, int videoWidth, int videoHeight,
                                   const wxSize& frame, const wxSize& view);

// One line of text for a caption: line breaks, tabs and other control characters become blanks.
std::wstring KivoOneLineCaption(const std::wstring& text);

// The caption of a CUE track: "Track n" with the track's performer and title and the sheet's, a
// track performer that repeats the sheet's (in any case) left out.
struct KivoCueCaptionParts {
    int trackNumber = 0;
    std::wstring trackPerformer, trackTitle;
    std::wstring sheetPerformer, sheetTitle;
};
std::wstring KivoCueTrackCaption(const KivoCueCaptionParts& parts);
