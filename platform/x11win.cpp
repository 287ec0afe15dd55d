#include "platform/x11win.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>

namespace plat {
namespace {

struct Layer {
    std::mutex mutex;
    Display* display = nullptr;
    bool tried = false;
    std::set<X11Window> top_levels;
    std::set<X11Window> children;
};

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

Display* Dpy() {
    Layer& l = L();
    if (!l.tried) {
        l.tried = true;
        X11InitThreads();
        l.display = XOpenDisplay(nullptr);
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

void X11InitThreads() {
    static std::once_flag once;
    std::call_once(once, [] { XInitThreads(); });
}

bool X11EngineInit() {
    std::lock_guard<std::mutex> lock(L().mutex);
    return Dpy() != nullptr;
}

X11Window X11CreateEngineChild(X11Window parent, int width, int height, const std::string& name) {
    Layer& l = L();
    std::lock_guard<std::mutex> lock(l.mutex);
    Display* d = Dpy();
    if (!d || !parent) return 0;
    XWindowAttributes pa;
    if (!XGetWindowAttributes(d, parent, &pa)) return 0;
    if (width <= 0) width = 1;
    if (height <= 0) height = 1;
    XSetWindowAttributes attrs{};
    attrs.background_pixel = BlackPixel(d, DefaultScreen(d));
    Window w = XCreateWindow(d, parent, 0, 0, width, height, 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWBackPixel, &attrs);
    if (!w) return 0;
    XStoreName(d, w, name.c_str());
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
    Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, width, height, 0, CopyFromParent, InputOutput,
                             CopyFromParent, CWBackPixel | (popup ? CWOverrideRedirect : 0), &attrs);
    if (!w) return 0;
    SetClassAndName(d, w, name);
    XSync(d, False);
    l.top_levels.insert(w);
    return w;
}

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
    if (!XGetGeometry(d, window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = static_cast<int>(w + 2 * border);
    *height = static_cast<int>(h + 2 * border);
    return true;
}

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

bool X11SelectEngineEvents(void* sdl_display, X11Window window) {
    Display* d = static_cast<Display*>(sdl_display);
    if (!d || !window) return false;
    long mask = ExposureMask | StructureNotifyMask;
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
    XUndefineCursor(d, window);
    XFlush(d);
}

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

}  // namespace plat
