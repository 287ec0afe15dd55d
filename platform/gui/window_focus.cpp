/*
 * Focuses a top-level window through the toolkit where that suffices, and with a direct X11
 * request when the window is viewable but no window manager offers activation.
 */
#include "platform/gui/window_focus.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace plat {

void FocusTopLevelWindow(wxWindow* topLevel) {
    if (!topLevel) return;
    GtkWidget* widget = topLevel->GetHandle();
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    // X11 refuses the focus to a window that is not viewable, so such a window takes the toolkit's
    // path.
    if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !gdk_window_is_viewable(gdk)) {
        topLevel->SetFocus();
        return;
    }
    GdkScreen* screen = gdk_window_get_screen(gdk);
    if (gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_ACTIVE_WINDOW"))) {
        topLevel->SetFocus();
        return;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
    // The window may be unmapped before the server handles the request; untrapped, the resulting X
    // error would end the program.
    gdk_x11_display_error_trap_push(gdk_window_get_display(gdk));
    XSetInputFocus(display, gdk_x11_window_get_xid(gdk), RevertToParent, CurrentTime);
    XFlush(display);
    gdk_x11_display_error_trap_pop_ignored(gdk_window_get_display(gdk));
}

}  // namespace plat
