// What the log console window needs of the toolkit beyond its portable calls: its X11 class, and
// the vertical scrolling of its multi-line text control.
#pragma once

#include <functional>

class wxColour;
class wxString;
class wxTopLevelWindow;
class wxTextCtrl;

namespace plat {

// Sets the window's X11 class hint (WM_CLASS: name and class) before it is first shown; false
// when the window is not an X11 window.
bool SetTopLevelWindowClass(wxTopLevelWindow* window, const char* className);

// The window manager's close request (the title bar's close button) calls `request` instead of
// closing the window; the toolkit's own close (as when the program ends) is left alone.
void InterceptCloseRequest(wxTopLevelWindow* window, std::function<void()> request);

// Adds text at the end of a multi-line text control in one colour, and removes text from its
// start, without moving the caret or the view (the portable calls scroll to the caret).
void AppendColouredText(wxTextCtrl* text, const wxString& added, const wxColour& colour);
void RemoveTextStart(wxTextCtrl* text, long characters);

// Vertical scrolling of a multi-line text control, in pixels.
struct TextScroll {
    double value = 0;  // top of the view
    double upper = 0;  // height of the whole text
    double page = 0;   // height of the view
};
bool GetTextScroll(wxTextCtrl* text, TextScroll& scroll);
// True when the view shows the end of the text (within a pixel).
bool IsAtEnd(const TextScroll& scroll);
bool IsTextScrolledToEnd(wxTextCtrl* text);
// Puts the end of the text at the bottom of the view at once (no animation). While the toolkit
// still measures lines the end may move on: call again later.
void ScrollTextToEnd(wxTextCtrl* text);
// Calls `moved` on the UI thread when the user moves the control's vertical scroll bar (drag,
// click, keys on the bar), with the position asked for; programmatic scrolling does not call
// it. The watch id (0: none), to end it with UnwatchTextScrollbar before the callback's target
// goes.
unsigned long WatchTextScrollbar(wxTextCtrl* text, std::function<void(const TextScroll& requested)> moved);
void UnwatchTextScrollbar(wxTextCtrl* text, unsigned long id);

}  // namespace plat
