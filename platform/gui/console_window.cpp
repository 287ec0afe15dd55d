/*
 * Reaches through wxWidgets to the GTK widgets below it, for a log window's class hint, close
 * button, coloured text and scrolling. The text functions start from the control's scrolled window
 * and get their adjustment, scroll bar or text buffer from there; where that is missing they do
 * nothing or return a neutral answer. Callbacks handed to GTK signals live on the heap and belong
 * to the signal connection, which deletes them when it ends.
 */
#include "platform/gui/console_window.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/colour.h>
#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <cstdio>

#include <X11/Xutil.h>

namespace plat {

namespace {

using Moved = std::function<void(const TextScroll&)>;

// The common entry to the control's GTK parts. The type check turns away a control whose handle is
// some other widget, and the null result passes through the helpers below to their callers.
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

GtkTextBuffer* Buffer(wxTextCtrl* text) {
    GtkScrolledWindow* scrolled = Scrolled(text);
    GtkWidget* view = scrolled ? gtk_bin_get_child(GTK_BIN(scrolled)) : nullptr;
    return view && GTK_IS_TEXT_VIEW(view) ? gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)) : nullptr;
}

// Runs before the bar has moved, so the position comes from the `value` argument and not from the
// adjustment, which still holds the old one. With upper 1000 and page 200, a request for 950 is
// reported as 800, and one for -30 as 0.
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

// GLib calls this when the connection goes, through UnwatchTextScrollbar or with the scroll bar
// itself, so the callback must not be deleted anywhere else.
void FreeWatcher(gpointer data, GClosure*) {
    delete static_cast<Moved*>(data);
}

gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return TRUE;  // handled: the window stays
}

void FreeRequest(gpointer data, GClosure*) {
    delete static_cast<std::function<void()>*>(data);
}

}  // namespace

bool SetTopLevelWindowClass(wxTopLevelWindow* window, const char* className) {
    if (!window || !className) return false;
    GtkWidget* widget = window->GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget)) return false;
    // The X11 window exists once the widget is realised; without this a window not yet shown would
    // have nothing to carry the hint.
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

void AppendColouredText(wxTextCtrl* text, const wxString& added, const wxColour& colour) {
    GtkTextBuffer* buffer = Buffer(text);
    if (!buffer || added.empty()) return;
    char name[32];
    // The tag's name is made from its colour, so pure red gives "kp-fg-ff0000". Later text in the
    // same colour finds that tag in the buffer's table, and the table grows with the number of
    // colours, not of calls.
    std::snprintf(name, sizeof name, "kp-fg-%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
    GtkTextTag* tag = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(buffer), name);
    if (!tag) {
        GdkRGBA rgba{colour.Red() / 255.0, colour.Green() / 255.0, colour.Blue() / 255.0, 1.0};
        tag = gtk_text_buffer_create_tag(buffer, name, "foreground-rgba", &rgba, nullptr);
    }
    const wxScopedCharBuffer utf8 = added.utf8_str();
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(buffer, &end);
    // GTK takes the length in bytes of UTF-8, not in characters, hence the converted buffer's own
    // length.
    gtk_text_buffer_insert_with_tags(buffer, &end, utf8.data(), static_cast<gint>(utf8.length()), tag,
                                     nullptr);
}

void RemoveTextStart(wxTextCtrl* text, long characters) {
    GtkTextBuffer* buffer = Buffer(text);
    if (!buffer || characters <= 0) return;
    GtkTextIter from, to;
    gtk_text_buffer_get_start_iter(buffer, &from);
    // The offset counts characters, not bytes. One beyond the end yields the end iterator, so too
    // large a count empties the buffer.
    gtk_text_buffer_get_iter_at_offset(buffer, &to, static_cast<gint>(characters));
    gtk_text_buffer_delete(buffer, &from, &to);
}

void InterceptCloseRequest(wxTopLevelWindow* window, std::function<void()> request) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    if (!widget || !GTK_IS_WINDOW(widget) || !request) return;
    // The toolkit's own handler would turn the request into a close of the window; with it
    // blocked, ours is the only one the request reaches. (Blocking by signal id alone matches
    // nothing in this GLib: find them one by one.)
    const guint signal = g_signal_lookup("delete-event", GTK_TYPE_WIDGET);
    // Blocking a handler takes it out of the next search, which asks for unblocked ones, so the
    // loop moves on until none is found or 16 are blocked. Our handler is connected afterwards to
    // escape this. A second call for the same window blocks the earlier request too, and the newer
    // one takes its place.
    for (int i = 0; i < 16; ++i) {
        const gulong id = g_signal_handler_find(
            widget, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), signal, 0,
            nullptr, nullptr, nullptr);
        if (!id) break;
        g_signal_handler_block(widget, id);
    }
    g_signal_connect_data(widget, "delete-event", G_CALLBACK(OnDeleteEvent),
                          new std::function<void()>(std::move(request)), FreeRequest,
                          static_cast<GConnectFlags>(0));
}

// On false, `scroll` keeps what the caller had in it.
bool GetTextScroll(wxTextCtrl* text, TextScroll& scroll) {
    GtkAdjustment* adj = VerticalAdjustment(text);
    if (!adj) return false;
    scroll.value = gtk_adjustment_get_value(adj);
    scroll.upper = gtk_adjustment_get_upper(adj);
    scroll.page = gtk_adjustment_get_page_size(adj);
    return true;
}

// Positions are fractional, so one pixel of slack is allowed: with upper 1000 and page 200, a
// value of 799 counts as the end and 798 does not.
bool IsAtEnd(const TextScroll& s) {
    return s.value + s.page >= s.upper - 1.0;
}

bool IsTextScrolledToEnd(wxTextCtrl* text) {
    TextScroll s;
    // A control without a vertical adjustment counts as being at its end.
    return !GetTextScroll(text, s) || IsAtEnd(s);
}

void ScrollTextToEnd(wxTextCtrl* text) {
    GtkAdjustment* adj = VerticalAdjustment(text);
    if (!adj) return;
    const double last = gtk_adjustment_get_upper(adj) - gtk_adjustment_get_page_size(adj);
    // A text shorter than the view would give a negative position; it stays at the top instead.
    gtk_adjustment_set_value(adj, last > 0 ? last : 0);
}

unsigned long WatchTextScrollbar(wxTextCtrl* text, std::function<void(const TextScroll&)> moved) {
    GtkRange* bar = VerticalBar(text);
    if (!bar || !moved) return 0;
    // The connection owns this copy from here on. The handler id GLib returns serves as the watch
    // id, and 0 is free to mean none because GLib's ids for successful connections are above 0.
    auto* callback = new Moved(std::move(moved));
    return g_signal_connect_data(bar, "change-value", G_CALLBACK(OnChangeValue), callback, FreeWatcher,
                                 static_cast<GConnectFlags>(0));
}

void UnwatchTextScrollbar(wxTextCtrl* text, unsigned long id) {
    GtkRange* bar = VerticalBar(text);
    if (bar && id) g_signal_handler_disconnect(bar, id);
}

}  // namespace plat
