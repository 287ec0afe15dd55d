/*
 * Gives small floating windows what wxWidgets does not offer directly, using GTK, Cairo and Xlib
 * on the widget behind a wxWindow. Some calls depend on when the native window is made: the alpha
 * visual has to be chosen before it, while an opacity may be set at any time because it is stored
 * on the widget and applied on realisation. The stacking and grab functions speak to the X server
 * and do their work just for X11 windows.
 */
#include "platform/gui/floating_window.h"

#include <X11/Xlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/cursor.h>
#include <wx/dc.h>
#include <wx/window.h>

namespace plat {

namespace {

constexpr const char* kOpacityKey = "kp-floating-opacity";

GtkWidget* WidgetOf(wxWindow* window) {
    return window ? static_cast<GtkWidget*>(window->GetHandle()) : nullptr;
}

void ApplyStoredOpacity(GtkWidget* widget) {
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk) return;
    // The stored number is alpha + 1, since missing data reads as 0. Nothing stored thus gives -1
    // and is skipped, while a fully transparent window, stored as 1, gives 0 and is applied.
    const int alpha = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kOpacityKey)) - 1;
    if (alpha >= 0) gdk_window_set_opacity(gdk, alpha / 255.0);
}

void OnRealize(GtkWidget* widget, gpointer) {
    ApplyStoredOpacity(widget);
}

}  // namespace

bool IsCompositing() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen && gdk_screen_is_composited(screen);
}

void SetInputTransparent(wxWindow* window) {
    GtkWidget* widget = WidgetOf(window);
    if (!widget) return;
    cairo_region_t* empty = cairo_region_create();
    // An empty input region leaves no point of the window that takes the pointer. The drawn shape
    // is separate and does not change. GTK keeps its own copy, so the region can be destroyed at
    // once.
    gtk_widget_input_shape_combine_region(widget, empty);
    cairo_region_destroy(empty);
}

void SetWindowOpacity(wxWindow* window, int alpha) {
    GtkWidget* widget = WidgetOf(window);
    if (!widget) return;
    if (alpha < 0) alpha = 0;
    if (alpha > 255) alpha = 255;
    // GTK drops an opacity given before the window exists on the server, so it is kept on the
    // widget and applied again when the widget is realised.
    GObject* object = G_OBJECT(widget);
    // Must be tested before the data is set: the missing key marks the first call, so that later
    // calls do not connect the handler again.
    if (!g_object_get_data(object, kOpacityKey))
        g_signal_connect_after(widget, "realize", G_CALLBACK(OnRealize), nullptr);
    g_object_set_data(object, kOpacityKey, GINT_TO_POINTER(alpha + 1));
    if (gtk_widget_get_realized(widget)) ApplyStoredOpacity(widget);
}

bool UseAlphaVisual(wxWindow* window) {
    GtkWidget* widget = WidgetOf(window);
    // An X window's visual is fixed when the window is created, so a realised widget is too late.
    if (!widget || gtk_widget_get_realized(widget)) return false;
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(widget));
    if (!visual) return false;
    gtk_widget_set_visual(widget, visual);
    // Keeps GTK from painting the theme's background, which would cover the transparent pixels.
    gtk_widget_set_app_paintable(widget, TRUE);
    return true;
}

bool PaintPremultiplied(wxDC& dc, const std::uint32_t* pixels, int width, int height) {
    auto* cr = static_cast<cairo_t*>(dc.GetHandle());
    if (!cr || !pixels || width <= 0 || height <= 0) return false;
    // Cairo's ARGB32 is premultiplied native-endian words: the caller's layout exactly.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(pixels)), CAIRO_FORMAT_ARGB32, width,
        height, width * 4);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_save(cr);
    // SOURCE overwrites the target, alpha included; Cairo's default operator would blend the new
    // pixels over the old ones. The save and restore around it leave the dc's own state as it was.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_surface_destroy(surface);
    return true;
}

int StackingOrder(wxWindow* topLevel) {
    GtkWidget* widget = WidgetOf(topLevel);
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return -1;
    Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
    Window w = GDK_WINDOW_XID(gdk);
    // A window manager puts the window into a frame: the frame is what the root stacks.
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    // Climbs until the parent is the root. For a window inside a frame, w ends as the frame;
    // without a window manager it stays the window itself. The child lists fetched on the way are
    // not needed, but Xlib allocates them and they must be freed.
    for (;;) {
        if (!XQueryTree(dpy, w, &root, &parent, &children, &n)) return -1;
        if (children) XFree(children);
        if (parent == root || parent == 0) break;
        w = parent;
    }
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return -1;
    int index = -1;
    // XQueryTree lists children from bottom to top, so the index itself is the order: the third of
    // five siblings gives 2.
    for (unsigned i = 0; i < n; ++i)
        if (children[i] == w) index = static_cast<int>(i);
    if (children) XFree(children);
    return index;
}

void ShowCursorDuringCapture(wxWindow* window, const wxCursor& cursor) {
    GtkWidget* widget = WidgetOf(window);
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    GdkCursor* native = cursor.IsOk() ? cursor.GetCursor() : nullptr;
    if (!gdk || !GDK_IS_X11_WINDOW(gdk) || !native) return;
    // The toolkit's grab carries a cursor of its own, fixed at the grab: change the grab's.
    Display* dpy = GDK_WINDOW_XDISPLAY(gdk);
    // This has an effect just while this client holds the pointer grab. The call replaces the
    // grab's event mask as well, so presses, releases and motion are named again to keep a drag
    // going.
    XChangeActivePointerGrab(dpy, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             gdk_x11_cursor_get_xcursor(native), CurrentTime);
    // The request has no reply to wait for; flushing sends it now and not with some later request.
    XFlush(dpy);
}

bool IsDropDownShown(wxWindow* control) {
    GtkWidget* widget = WidgetOf(control);
    if (!widget || !GTK_IS_COMBO_BOX(widget)) return false;
    gboolean shown = FALSE;
    g_object_get(G_OBJECT(widget), "popup-shown", &shown, nullptr);
    return shown != FALSE;
}

}  // namespace plat
