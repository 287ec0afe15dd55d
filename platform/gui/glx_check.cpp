/*
 * Hands the toolkit's own X connection to plat::DisplayHasGLX, so that no second one is opened for
 * the question.
 */
#include "platform/gui/glx_check.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include "platform/glx_context.h"

namespace plat::gui {

bool DisplayHasGLX() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
    Display* x = gdk_x11_display_get_xdisplay(display);
    return x && plat::DisplayHasGLX(x);
}

}  // namespace plat::gui
