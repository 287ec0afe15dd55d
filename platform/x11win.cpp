/*
 * Creates, moves, queries and reparents raw X11 windows over one private display connection,
 * opened on first use and shared by the whole process. A single mutex guards that connection and
 * the record of windows created here, and it is held for the length of each operation on them. Two
 * functions work on a display passed in by the caller instead and consult the record only to tell
 * top-level windows from the rest. Requests are flushed or synchronized before returning, because
 * no event loop here would send them later. Monitor choice is plain rectangle arithmetic without X
 * calls.
 */
#include "platform/x11win.h"

#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

#include <climits>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>

namespace plat {
namespace {

// The mutex guards every other field. `tried` separates "not opened yet" from "opening failed",
// and the sets hold the IDs of windows created here until X11DestroyWindow removes them.
struct Layer {
    std::mutex mutex;
    Display* display = nullptr;
    bool tried = false;
    std::set<X11Window> top_levels;
    std::set<X11Window> children;
};

// Allocated once and never deleted, so the mutex and the connection stay usable for code that runs
// during static destruction at exit.
Layer& L() {
    static Layer* l = new Layer;
    return *l;
}

// Errors on a window another client already destroyed must not end the program (Xlib's default
// handler exits).
int IgnoreXError(Display*, XErrorEvent* e) {
    std::fprintf(stderr, "X11 error %d (request %d) ignored\n", e->error_code, e->request_code);
    return 0;
}

// The caller must hold L().mutex. The display is opened at most once: after a failure each later
// call returns null without another attempt.
Display* Dpy() {
    Layer& l = L();
    if (!l.tried) {
        l.tried = true;
        // XInitThreads has to come before the other Xlib calls, so it runs ahead of XOpenDisplay.
        X11InitThreads();
        l.display = XOpenDisplay(nullptr);
        // Xlib keeps one error handler per process, so this one also receives errors from other
        // connections, not only this one.
        if (l.display) XSetErrorHandler(IgnoreXError);
    }
    return l.display;
}

void SetClassAndName(Display* d, Window w, const std::string& name) {
    XClassHint hint;
    hint.res_name = const_cast<char*>("FFMPEGVIDEOWNDCLASS");
    hint.res_class = const_cast<char*>("FFMPEGVIDEOWNDCLASS");
    XSetClassHint(d, w, &hint);
    XStoreName(d, w, name.c_str());
}

}  // namespace

// The final 0 keeps a value that the user's environment already sets. The toolkits read these
// variables when they start, so this must run before they are initialized.
void X11PreferBackends() {
    ::setenv("GDK_BACKEND", "x11", 0);
    ::setenv("SDL_VIDEODRIVER", "x11", 0);
}

void X11InitThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

bool X11EngineInit() {
    std::lock_guard<std::mutex> lock(L().mutex);
    return Dpy() != nullptr;
}

// The new window is left unmapped; X11ShowWindow makes it visible.
X11Window X11CreateEngineChild(X11Window parent, int width, int height, const std::string& name) {
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    Display* d = Dpy();
    if (!d || !parent) return 0;
    XWindowAttributes pa;
    // Asking the server about the parent first turns a vanished parent into a plain 0.
    // XCreateWindow alone would still return an ID, and the error would arrive later.
    if (!XGetWindowAttributes(d, parent, &pa)) return 0;
    // X rejects windows of zero width or height, so the size is raised to at least 1 by 1.
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
    Window w = XCreateWindow(d, parent, 0, 0, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel, &attrs);
    if (!w) return 0;
    XStoreName(d, w, name.c_str());
    // Waits until the server has handled the creation, so that the ID can be used at once over
    // another connection.
    XSync(d, False);
    l.children.insert(w);
    return w;
}

X11Window X11CreateEngineTopLevel(int width, int height, bool popup, const std::string& name) {
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    Display* d = Dpy();
    if (!d) return 0;
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = WhitePixel(d, DefaultScreen(d));
    attrs.override_redirect = popup ? True : False;
    // A popup is override-redirect, which keeps the window manager from placing or decorating it;
    // the attribute takes effect only when its mask bit is passed too.
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | (popup ? CWOverrideRedirect : 0), &attrs);
    if (!w) return 0;
    SetClassAndName(d, w, name);
    XSync(d, False);
    l.top_levels.insert(w);
    return w;
}

// Takes the mutex itself, and std::mutex is not recursive, so it must not be called by code that
// already holds it.
bool X11IsEngineTopLevel(X11Window window) {
    std::lock_guard<std::mutex> lock(L().mutex);
    return L().top_levels.count(window) != 0;
}

bool X11GetOuterSize(X11Window window, int* width, int* height) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    Window root;
    int x, y;
    unsigned w, h, border, depth;
    // The reported size excludes the border, which is added once per side: a width of 100 with a
    // border of 2 gives 104.
    if (!XGetGeometry(d, window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = static_cast<int>(w + 2 * border);
    *height = static_cast<int>(h + 2 * border);
    return true;
}

// True means that the request was sent. An error from the server comes later and reaches only
// IgnoreXError.
bool X11ResizeWindow(X11Window window, int width, int height) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window || width <= 0 || height <= 0) return false;
    XResizeWindow(d, window, width, height);
    XFlush(d);
    return true;
}

bool X11MoveWindow(X11Window window, int x, int y) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    XMoveWindow(d, window, x, y);
    XFlush(d);
    return true;
}

bool X11ShowWindow(X11Window window) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    XMapWindow(d, window);
    XSync(d, False);
    return true;
}

bool X11HideWindow(X11Window window) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    XUnmapWindow(d, window);
    XFlush(d);
    return true;
}

bool X11DestroyWindow(X11Window window) {
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    // The IDs are forgotten along with the window, since a later window may receive the same
    // number.
    l.top_levels.erase(window);
    l.children.erase(window);
    XDestroyWindow(d, window);
    XSync(d, False);
    return true;
}

bool X11WindowExists(X11Window window) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(d, window, &a) != 0;
}

// Event masks are kept per client, so the selection must be made on the connection that will read
// the events, not on the private one. XSelectInput replaces that client's earlier mask for the
// window.
bool X11SelectEngineEvents(void* sdl_display, X11Window window) {
    Display* d = static_cast<Display*>(sdl_display);
    if (!d || !window) return false;
    long mask = ExposureMask | StructureNotifyMask;
    // Other windows get no input bits, so key and pointer events that nobody selects on them
    // propagate to their ancestors.
    if (X11IsEngineTopLevel(window))
        mask |= ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | PointerMotionMask |
                FocusChangeMask | EnterWindowMask | LeaveWindowMask;
    XSelectInput(d, window, mask);
    XFlush(d);
    return true;
}

void X11ResetChildCursor(void* sdl_display, X11Window window) {
    Display* d = static_cast<Display*>(sdl_display);
    if (!d || !window || X11IsEngineTopLevel(window)) return;
    // Without a cursor of its own the window shows its parent's.
    XUndefineCursor(d, window);
    XFlush(d);
}

// The window is mapped at once and not recorded, so X11IsEngineTopLevel returns false for it.
X11Window X11CreateHostWindow(int width, int height, const std::string& title) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d) return 0;
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, 0,
                                   BlackPixel(d, DefaultScreen(d)));
    if (!w) return 0;
    XStoreName(d, w, title.c_str());
    XMapWindow(d, w);
    XSync(d, False);
    return w;
}

// ---- full screen: monitors, placement and reparenting ----

namespace {

class DefaultScreenGeometry : public X11ScreenGeometry {
  public:
    std::vector<X11Rect> Monitors() override {
        std::vector<X11Rect> out;
        std::lock_guard<std::mutex> lock(L().mutex);
        Display* d = Dpy();
        if (!d) return out;
        Window root = DefaultRootWindow(d);
        int event_base = 0, error_base = 0, major = 0, minor = 0;
        // XRRGetMonitors needs RandR 1.5. With an older version, or when no monitor is reported,
        // the whole default screen counts as one monitor.
        if (XRRQueryExtension(d, &event_base, &error_base) && XRRQueryVersion(d, &major, &minor) &&
            (major > 1 || (major == 1 && minor >= 5))) {
            int n = 0;
            XRRMonitorInfo* m = XRRGetMonitors(d, root, True, &n);
            for (int i = 0; m && i < n; i++) out.push_back({m[i].x, m[i].y, m[i].width, m[i].height});
            if (m) XRRFreeMonitors(m);
        }
        if (out.empty()) {
            int s = DefaultScreen(d);
            out.push_back({0, 0, DisplayWidth(d, s), DisplayHeight(d, s)});
        }
        return out;
    }

    bool WindowRect(X11Window window, X11Rect* rect) override {
        std::lock_guard<std::mutex> lock(L().mutex);
        Display* d = Dpy();
        if (!d || !window) return false;
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, window, &a)) return false;
        int x = 0, y = 0;
        Window child;
        // The attributes give a position relative to the parent, which may be a window manager's
        // frame; translating the window's origin gives root coordinates, comparable with
        // Monitors().
        if (!XTranslateCoordinates(d, window, a.root, 0, 0, &x, &y, &child)) return false;
        *rect = {x, y, a.width, a.height};
        return true;
    }
};

// Shared area in pixels. {0,0,100,100} and {80,50,100,100} share 20 by 50, so 1000. Both sides are
// checked because two negative ones would multiply to a positive area.
long long Overlap(const X11Rect& a, const X11Rect& b) {
    long long w = std::min<long long>(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    long long h = std::min<long long>(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between the rectangles (0 when they touch or overlap).
long long Distance2(const X11Rect& a, const X11Rect& b) {
    // At most one of the two gaps per axis is positive. {0,0,100,100} and {130,140,50,50} are 30
    // and 40 apart, which gives 2500.
    long long dx = std::max<long long>({0, static_cast<long long>(b.x) - (a.x + a.width),
                                        static_cast<long long>(a.x) - (b.x + b.width)});
    long long dy = std::max<long long>({0, static_cast<long long>(b.y) - (a.y + a.height),
                                        static_cast<long long>(a.y) - (b.y + b.height)});
    return dx * dx + dy * dy;
}

}  // namespace

X11ScreenGeometry& X11DefaultScreenGeometry() {
    static DefaultScreenGeometry g;
    return g;
}

// The largest overlap wins. With monitors {0,0,1920,1080} and {1920,0,1920,1080}, the window
// {1800,100,400,300} covers 36000 and 84000 pixels, so the result is 1. On a tie the earlier index
// stays, and an empty list gives -1.
int X11NearestMonitor(const std::vector<X11Rect>& monitors, const X11Rect& window) {
    int best = -1;
    long long best_overlap = 0;
    for (size_t i = 0; i < monitors.size(); i++) {
        long long o = Overlap(monitors[i], window);
        if (o > best_overlap) {
            best_overlap = o;
            best = static_cast<int>(i);
        }
    }
    if (best >= 0) return best;
    // Reached when the window overlaps no monitor; the closest one is taken instead.
    long long best_distance = LLONG_MAX;
    for (size_t i = 0; i < monitors.size(); i++) {
        long long dist = Distance2(monitors[i], window);
        if (dist < best_distance) {
            best_distance = dist;
            best = static_cast<int>(i);
        }
    }
    return best;
}

// The position is relative to the parent, as X11ReparentWindow expects it, unlike the root
// coordinates of WindowRect.
bool X11GetGeometry(X11Window window, X11Rect* rect) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, window, &a)) return false;
    *rect = {a.x, a.y, a.width, a.height};
    return true;
}

X11Window X11GetParent(X11Window window) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return 0;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, window, &root, &parent, &children, &n)) return 0;
    // Xlib allocates the child list even though only the parent is wanted, so it must be freed
    // here.
    if (children) XFree(children);
    return parent;
}

X11Window X11RootWindow() {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    return d ? DefaultRootWindow(d) : 0;
}

// A `parent` of 0 means the root window; x and y are relative to the new parent.
bool X11ReparentWindow(X11Window window, X11Window parent, int x, int y) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window) return false;
    Window root = DefaultRootWindow(d);
    if (!parent) parent = root;
    XSetWindowAttributes attrs{};
    attrs.override_redirect = parent == root ? True : False;
    // Override-redirect is set before the window reaches the root, so that no window manager
    // takes it over; it is cleared only once it is a child again.
    if (parent == root) XChangeWindowAttributes(d, window, CWOverrideRedirect, &attrs);
    // The server unmaps a mapped window and maps it again while reparenting, and override-redirect
    // is consulted at that new mapping.
    XReparentWindow(d, window, parent, x, y);
    if (parent != root) XChangeWindowAttributes(d, window, CWOverrideRedirect, &attrs);
    XFlush(d);
    return true;
}

bool X11PlaceWindowOnTop(X11Window window, int x, int y, int width, int height) {
    std::lock_guard<std::mutex> lock(L().mutex);
    Display* d = Dpy();
    if (!d || !window || width <= 0 || height <= 0) return false;
    XMoveResizeWindow(d, window, x, y, width, height);
    // Raising changes the order among siblings only, so the window must already have the intended
    // parent.
    XRaiseWindow(d, window);
    XFlush(d);
    return true;
}

}  // namespace plat
