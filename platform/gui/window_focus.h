// Handing the keyboard to a top-level window of the program.
#pragma once

class wxWindow;

namespace plat {

// Gives the keyboard focus to the top-level window without changing the stacking order: under a
// window manager it is asked to activate the window (it keeps owned windows above their owner);
// without one the focus is set directly, since the toolkit's own fallback raises the window over
// everything, the windows it owns included.
void FocusTopLevelWindow(wxWindow* topLevel);

}  // namespace plat
