/*
 * Gives out the X11 id of a toolkit window and moves posted application messages onto the event
 * loop. The wakeup set by InstallAppMsgPump queues a single CallAfter, whose handler runs
 * DispatchAppMessages; two atomic flags keep posting threads and the event loop in step.
 */
#include "platform/gui/wxnative.h"

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/window.h>

#include <atomic>

#include "platform/appmsg.h"

namespace plat {

unsigned long NativeWindowOf(wxWindow* window) {
    if (!window) return 0;
    GtkWidget* widget = window->GetHandle();
    if (!widget) return 0;
    if (!gtk_widget_get_realized(widget)) gtk_widget_realize(widget);
    GdkWindow* gdk = window->GTKGetDrawingWindow();
    if (!gdk) gdk = gtk_widget_get_window(widget);
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return 0;
    // The player draws through its own connection: the window must exist on the server.
    if (!gdk_window_ensure_native(gdk)) return 0;
    // Waits until the server has processed the window's creation, so another connection can use
    // the id at once.
    gdk_display_sync(gdk_window_get_display(gdk));
    return static_cast<unsigned long>(gdk_x11_window_get_xid(gdk));
}

namespace {
std::atomic<bool> g_pumpActive{false};
std::atomic<bool> g_dispatchQueued{false};
}  // namespace

void InstallAppMsgPump() {
    SetAppMsgUiThread();
    g_pumpActive = true;
    SetAppMsgWakeup([] {
        // One queued dispatch serves every message posted before it runs.
        if (!g_pumpActive || g_dispatchQueued.exchange(true)) return;
        if (wxApp* app = static_cast<wxApp*>(wxApp::GetInstance())) {
            app->CallAfter([] {
                // Cleared before dispatching, so a message posted meanwhile queues a new dispatch.
                g_dispatchQueued = false;
                if (g_pumpActive) DispatchAppMessages();
            });
        } else {
            g_dispatchQueued = false;
        }
    });
}

void RemoveAppMsgPump() {
    // A dispatch already queued still runs, but finds this flag cleared and does nothing.
    g_pumpActive = false;
    SetAppMsgWakeup(nullptr);
}

}  // namespace plat
