// Reading a program's window from outside, as a user sees it: found by its process id, its pixels
// read from the screen, closed as the window manager's close button does. Header only, so that the
// benchmarks use it too. Include it after the test framework (Xlib's macros clash with it).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "test_helpers.h"

namespace kptest {

// Starts a program with the current environment, the given "NAME=value" entries replacing
// inherited ones; standard error goes to /dev/null. The process id, or -1.
inline pid_t SpawnWithEnvironment(const std::vector<std::string>& argv,
                                  const std::vector<std::string>& extra) {
    std::vector<std::string> env = MergedEnvironment(extra);
    std::vector<std::string> args = argv;
    std::vector<char*> a, e;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    for (auto& s : env) e.push_back(s.data());
    e.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (::posix_spawn(&pid, a[0], &actions, nullptr, a.data(), e.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

class X11Probe {
  public:
    X11Probe() : display_(XOpenDisplay(nullptr)) {}
    ~X11Probe() {
        if (display_) XCloseDisplay(display_);
    }
    X11Probe(const X11Probe&) = delete;
    X11Probe& operator=(const X11Probe&) = delete;

    bool ok() const { return display_ != nullptr; }

    // The viewable top-level window of the process, 0 when there is none.
    Window FindWindowOf(pid_t pid) { return display_ ? Search(DefaultRootWindow(display_), pid) : 0; }

    // The window's rectangle on the screen.
    bool WindowRect(Window window, int& x, int& y, int& width, int& height) {
        XWindowAttributes a;
        if (!display_ || !window || !XGetWindowAttributes(display_, window, &a)) return false;
        Window child;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        width = a.width;
        height = a.height;
        return true;
    }

    // Real input as the X server gives it to every client (XTest; link the extension to use these):
    // the pointer to a screen point, a button, a key with an optional modifier held.
    void FakeMotion(int x, int y) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        XFlush(display_);
    }
    void FakeButton(unsigned button, bool down) {
        XTestFakeButtonEvent(display_, button, down, CurrentTime);
        XFlush(display_);
    }
    void FakeKey(KeySym sym, KeySym modifier = NoSymbol) {
        const KeyCode mod = modifier != NoSymbol ? XKeysymToKeycode(display_, modifier) : 0;
        const KeyCode key = XKeysymToKeycode(display_, sym);
        if (mod) XTestFakeKeyEvent(display_, mod, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, True, CurrentTime);
        XTestFakeKeyEvent(display_, key, False, CurrentTime);
        if (mod) XTestFakeKeyEvent(display_, mod, False, CurrentTime);
        XFlush(display_);
    }

    // The first viewable child of the root window that `match` accepts, 0 when none.
    Window FindTopLevel(const std::function<bool(Window, const XWindowAttributes&)>& match) {
        if (!display_) return 0;
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &n)) return 0;
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable && match(children[i], a))
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    // The pixels of a rectangle of the window, read from the screen, as RGB rows.
    std::vector<uint8_t> Capture(Window window, int x, int y, int width, int height) {
        std::vector<uint8_t> rgb;
        if (!display_ || !window) return rgb;
        int rx = 0, ry = 0;
        Window child;
        const Window root = DefaultRootWindow(display_);
        XTranslateCoordinates(display_, window, root, x, y, &rx, &ry, &child);
        XImage* image = XGetImage(display_, root, rx, ry, width, height, AllPlanes, ZPixmap);
        if (!image) return rgb;
        rgb.resize(static_cast<std::size_t>(width) * height * 3);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                uint8_t* o = &rgb[(static_cast<std::size_t>(j) * width + i) * 3];
                o[0] = (p >> 16) & 0xFF;
                o[1] = (p >> 8) & 0xFF;
                o[2] = p & 0xFF;
            }
        XDestroyImage(image);
        return rgb;
    }

    // As a window manager does when the user drags an edge.
    void Resize(Window window, int width, int height) {
        if (!display_ || !window) return;
        XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XFlush(display_);
    }

    // As a window manager does when the user drags the window.
    void Move(Window window, int x, int y) {
        if (!display_ || !window) return;
        XMoveWindow(display_, window, x, y);
        XFlush(display_);
    }

    void SendClose(Window window) {
        if (!display_ || !window) return;
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = window;
        ev.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(display_, window, False, NoEventMask, &ev);
        XFlush(display_);
    }

  private:
    Window Search(Window w, pid_t pid) {
        const Atom pidAtom = XInternAtom(display_, "_NET_WM_PID", True);
        if (pidAtom != None) {
            Atom type;
            int format;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display_, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                                   &after, &data) == Success &&
                data) {
                const long owner = count ? *reinterpret_cast<long*>(data) : 0;
                XFree(data);
                XWindowAttributes attributes;
                if (owner == pid && XGetWindowAttributes(display_, w, &attributes) &&
                    attributes.map_state == IsViewable && attributes.width > 100)
                    return w;
            }
        }
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(display_, w, &root, &parent, &children, &n)) {
            for (unsigned i = 0; i < n && !found; ++i) found = Search(children[i], pid);
            if (children) XFree(children);
        }
        return found;
    }

    Display* display_;
};

}  // namespace kptest
