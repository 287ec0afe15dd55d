// Which OpenGL context is current on the calling thread, for code that keeps objects per context.
#pragma once

namespace plat {

// An opaque id of the current context; null when none is current.
const void* CurrentGLContext();

}  // namespace plat
