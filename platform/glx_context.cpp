/*
 * Asks GLX for the calling thread's current context and for the presence of the extension on a
 * display.
 */
#include "platform/glx_context.h"

#include <GL/glx.h>

namespace plat {

const void* CurrentGLContext() {
    return glXGetCurrentContext();
}

bool DisplayHasGLX(void* xdisplay) {
    Display* display = static_cast<Display*>(xdisplay);
    // Remembers who opened the connection: a caller's display stays open.
    const bool own = display == nullptr;
    if (own) display = XOpenDisplay(nullptr);
    if (!display) return false;
    int errorBase = 0, eventBase = 0;
    const bool has = glXQueryExtension(display, &errorBase, &eventBase);
    if (own) XCloseDisplay(display);
    return has;
}

}  // namespace plat
