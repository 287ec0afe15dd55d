/*
 * Lets a window that draws its own border leave moving, sizing and full screen to the window
 * manager. Each of those requests first checks that the window is a GTK window and that the
 * manager announces the matching hint, and returns false before doing anything if not, so the
 * caller can do the work itself. Size hints, the pointer position of the current event and the
 * raising of a child window do not ask for such support.
 */
#include "platform/gui/frame_window.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/gdicmn.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace plat::gui {
namespace {

// Asks about the current window manager at each call, so callers should not treat an earlier
// answer as lasting: a manager may start or stop while the program runs.
bool ScreenSupports(const char* hint) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen || !GDK_IS_X11_SCREEN(screen)) return false;
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint)) != FALSE;
}

GtkWindow* GtkWindowOf(wxTopLevelWindow* window) {
    if (!window) return nullptr;
    GtkWidget* widget = window->GetHandle();
    return widget && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

guint32 EventTime() {
    // The event being handled (the press or the motion that started the drag).
    const guint32 t = gtk_get_current_event_time();
    return t != GDK_CURRENT_TIME ? t : GDK_CURRENT_TIME;
}

}  // namespace

bool WindowManagerMovesWindows() {
    return ScreenSupports("_NET_WM_MOVERESIZE");
}

bool WindowManagerDoesFullScreen() {
    return ScreenSupports("_NET_WM_STATE_FULLSCREEN");
}

bool BeginWindowMove(wxTopLevelWindow* window, int button, const wxPoint& screen) {
    GtkWindow* gtk = GtkWindowOf(window);
    if (!gtk || !WindowManagerMovesWindows()) return false;
    gtk_window_begin_move_drag(gtk, button, screen.x, screen.y, EventTime());
    return true;
}

bool BeginWindowResize(wxTopLevelWindow* window, int edge, int button, const wxPoint& screen) {
    // The order here is the meaning of `edge`, which counts from 1: edge 4 reads kEdges[3], the
    // top-left corner. The range check below has to come before the lookup.
    static const GdkWindowEdge kEdges[] = {GDK_WINDOW_EDGE_WEST,       GDK_WINDOW_EDGE_EAST,
                                           GDK_WINDOW_EDGE_NORTH,      GDK_WINDOW_EDGE_NORTH_WEST,
                                           GDK_WINDOW_EDGE_NORTH_EAST, GDK_WINDOW_EDGE_SOUTH,
                                           GDK_WINDOW_EDGE_SOUTH_WEST, GDK_WINDOW_EDGE_SOUTH_EAST};
    GtkWindow* gtk = GtkWindowOf(window);
    if (!gtk || edge < 1 || edge > 8 || !WindowManagerMovesWindows()) return false;
    gtk_window_begin_resize_drag(gtk, kEdges[edge - 1], button, screen.x, screen.y, EventTime());
    return true;
}

void SetWindowSizeHints(wxTopLevelWindow* window, int minWidth, int minHeight, float ratio, int baseWidth,
                        int baseHeight) {
    GtkWindow* gtk = GtkWindowOf(window);
    if (!gtk) return;
    GdkGeometry geometry{};
    // The mask tells GTK which fields count. As each call sets the whole mask anew, one without a
    // ratio also lifts an earlier ratio.
    int mask = GDK_HINT_MIN_SIZE;
    geometry.min_width = minWidth;
    geometry.min_height = minHeight;
    if (ratio > 0) {
        mask |= GDK_HINT_ASPECT | GDK_HINT_BASE_SIZE;
        // Equal limits allow a single ratio, measured after the base size is taken off. With ratio
        // 1.5 and a base of 0 x 40, a width of 600 goes with a height of 440, since 600 / (440 -
        // 40) is 1.5.
        geometry.min_aspect = geometry.max_aspect = ratio;
        geometry.base_width = baseWidth;
        geometry.base_height = baseHeight;
    }
    gtk_window_set_geometry_hints(gtk, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

bool RequestFullScreen(wxTopLevelWindow* window, bool on, int monitor) {
    GtkWindow* gtk = GtkWindowOf(window);
    if (!gtk || !WindowManagerDoesFullScreen()) return false;
    if (!on) {
        gtk_window_unfullscreen(gtk);
        return true;
    }
    GdkScreen* screen = gtk_window_get_screen(gtk);
    GdkDisplay* display = screen ? gdk_screen_get_display(screen) : nullptr;
    // An index outside the display's monitors is not an error: the request goes out without one
    // and the monitor is left to the window system. True means that the request was made, not that
    // the window has changed yet.
    if (display && monitor >= 0 && monitor < gdk_display_get_n_monitors(display))
        gtk_window_fullscreen_on_monitor(gtk, screen, monitor);
    else
        gtk_window_fullscreen(gtk);
    return true;
}

bool CurrentPointerEventScreenPosition(wxPoint& screen) {
    // GTK hands out a copy of the event that the caller must free, so the paths below all run on
    // to the gdk_event_free at the end. `screen` is written just when the result is true.
    GdkEvent* event = gtk_get_current_event();
    if (!event) return false;
    bool ok = false;
    switch (gdk_event_get_event_type(event)) {
        case GDK_MOTION_NOTIFY:
        case GDK_BUTTON_PRESS:
        case GDK_2BUTTON_PRESS:
        case GDK_3BUTTON_PRESS:
        case GDK_BUTTON_RELEASE: {
            gdouble x = 0, y = 0;
            if (gdk_event_get_root_coords(event, &x, &y)) {
                screen = wxPoint(static_cast<int>(x), static_cast<int>(y));
                ok = true;
            }
            break;
        }
        default:
            break;
    }
    gdk_event_free(event);
    return ok;
}

void RaiseAboveSiblings(wxWindow* child) {
    if (!child) return;
    GtkWidget* widget = child->GetHandle();
    if (!widget) return;
    if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return;
    // GDK may draw a child inside its parent's X window. It needs an X window of its own before it
    // can be stacked above a sibling that has one, so this comes before the raise.
    gdk_window_ensure_native(gdk);
    gdk_window_raise(gdk);
}

}  // namespace plat::gui
