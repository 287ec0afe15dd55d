// Which OpenGL context is current on the calling thread, for code that keeps objects per context,
// and whether an X display can show OpenGL at all.
#pragma once

namespace plat {

// An opaque id of the current context; null when none is current.
const void* CurrentGLContext();

// True when the X display (an Xlib Display*; null: the one DISPLAY names, opened and closed for
// the question) has the GLX extension.
bool DisplayHasGLX(void* xdisplay);

}  // namespace plat
