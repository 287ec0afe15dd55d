// Whether the toolkit's display can show OpenGL windows, asked before any OpenGL window is made.
#pragma once

namespace plat::gui {

// True when the toolkit's X display has the GLX extension; false without one (or without X).
bool DisplayHasGLX();

}  // namespace plat::gui
