#include "platform/gui/console_window.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <X11/Xutil.h>

namespace plat {

namespace {

using Moved = std::function<void(const TextScroll&)>;

GtkScrolledWindow* Scrolled(wxTextCtrl* text) {
    if (!text) return nullptr;
    GtkWidget* widget = text->GetHandle();
    if (!widget || !GTK_IS_SCROLLED_WINDOW(widget)) return nullptr;
    return GTK_SCROLLED_WINDOW(widget);
}

GtkAdjustment* VerticalAdjustment(wxTextCtrl* text) {
    GtkScrolledWindow* scrolled = Scrolled(text);
    return scrolled ? gtk_scrolled_window_get_vadjustment(scrolled) : nullptr;
}

GtkRange* VerticalBar(wxTextCtrl* text) {
    GtkScrolledWindow* scrolled = Scrolled(text);
    GtkWidget* bar = scrolled ? gtk_scrolled_window_get_vscrollbar(scrolled) : nullptr;
    return bar && GTK_IS_RANGE(bar) ? GTK_RANGE(bar) : nullptr;
}

gboolean OnChangeValue(GtkRange* range, GtkScrollType, gdouble value, gpointer data) {
    GtkAdjustment* adj = gtk_range_get_adjustment(range);
    TextScroll s;
    s.upper = gtk_adjustment_get_upper(adj);
    s.page = gtk_adjustment_get_page_size(adj);
    // The range clamps what it is asked for in the same way.
    const double last = s.upper - s.page;
    s.value = value < 0 ? 0 : (value > last ? last : value);
    (*static_cast<Moved*>(data))(s);
    return FALSE;  // the bar moves as usual
}

void FreeWatcher(gpointer data, GClosure*) {
    delete static_cast<Moved*>(data);
}

}  // namespace

bool SetTopLevelWindowClass(wxTopLevelWindow* window, const char* className) {
    if (!window || !className) return false;
    GtkWidget* widget = window->GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget)) return false;
    if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return false;
    // Set on the X11 window itself: GTK has written its own hint when it realised the window,
    // and window managers read the hint when the window is first mapped.
    XClassHint hint;
    hint.res_name = const_cast<char*>(className);
    hint.res_class = const_cast<char*>(className);
    XSetClassHint(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &hint);
    return true;
}

bool GetTextScroll(wxTextCtrl* text, TextScroll& scroll) {
    GtkAdjustment* adj = VerticalAdjustment(text);
    if (!adj) return false;
    scroll.value = gtk_adjustment_get_value(adj);
    scroll.upper = gtk_adjustment_get_upper(adj);
    scroll.page = gtk_adjustment_get_page_size(adj);
    return true;
}

bool IsAtEnd(const TextScroll& s) {
    return s.value + s.page >= s.upper - 1.0;
}

bool IsTextScrolledToEnd(wxTextCtrl* text) {
    TextScroll s;
    return !GetTextScroll(text, s) || IsAtEnd(s);
}

unsigned long WatchTextScrollbar(wxTextCtrl* text, std::function<void(const TextScroll&)> moved) {
    GtkRange* bar = VerticalBar(text);
    if (!bar || !moved) return 0;
    auto* callback = new Moved(std::move(moved));
    return g_signal_connect_data(bar, "change-value", G_CALLBACK(OnChangeValue), callback, FreeWatcher,
                                 static_cast<GConnectFlags>(0));
}

void UnwatchTextScrollbar(wxTextCtrl* text, unsigned long id) {
    GtkRange* bar = VerticalBar(text);
    if (bar && id) g_signal_handler_disconnect(bar, id);
}

}  // namespace plat
