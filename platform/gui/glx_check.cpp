#include "platform/gui/glx_check.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <GL/glx.h>

namespace plat::gui {

bool DisplayHasGLX() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    int errorBase = 0, eventBase = 0;
    return x && glXQueryExtension(x, &errorBase, &eventBase);
}

}  // namespace plat::gui
