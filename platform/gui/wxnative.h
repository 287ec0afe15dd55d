// What the toolkit's windows offer the rest of the program on this system: their native X11
// window, and the delivery of application messages from the toolkit's event loop.
#pragma once

class wxWindow;

namespace plat {

// The X11 window of a toolkit window (made native first); 0 when it has none (not yet realised,
// or not on X11).
unsigned long NativeWindowOf(wxWindow* window);

// Application messages posted from any thread are dispatched from the toolkit's event loop; the
// calling thread becomes their UI thread. Remove before the application object goes.
void InstallAppMsgPump();
void RemoveAppMsgPump();

}  // namespace plat
