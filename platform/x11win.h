// The engine's native windows: X11 windows made through the layer's own Xlib connection, safe to
// create, move, resize, show, hide and destroy from any thread.
#pragma once

#include <string>
#include <vector>

namespace plat {

using X11Window = unsigned long;  // 0 = none

// Opens the layer's connection (XInitThreads first). False without a display.
bool X11EngineInit();
// Calls XInitThreads once; must come before any other Xlib call of the process.
void X11InitThreads();
// The toolkit and SDL are to talk X11 (also in a Wayland session, through XWayland): sets their
// backend choice in the environment, where the environment has not made one. Before either starts.
void X11PreferBackends();

// A child of `parent` at (0, 0) of the given size, or a top-level window with WM_CLASS
// "FFMPEGVIDEOWNDCLASS" (`popup`: no decorations). 0 on failure.
X11Window X11CreateEngineChild(X11Window parent, int width, int height, const std::string& name);
X11Window X11CreateEngineTopLevel(int width, int height, bool popup, const std::string& name);
bool X11IsEngineTopLevel(X11Window window);

bool X11GetOuterSize(X11Window window, int* width, int* height);
bool X11ResizeWindow(X11Window window, int width, int height);
bool X11MoveWindow(X11Window window, int x, int y);
bool X11ShowWindow(X11Window window);
bool X11HideWindow(X11Window window);
bool X11DestroyWindow(X11Window window);
bool X11WindowExists(X11Window window);

// On SDL's own connection (`sdl_display` is its Display*): exposure and structure events for
// every engine window, plus button and key events for a top-level one (a hosted child lets
// pointer and key events fall through to its host).
bool X11SelectEngineEvents(void* sdl_display, X11Window window);
// After SDL hid its cursor: a hosted child shows its host's cursor again.
void X11ResetChildCursor(void* sdl_display, X11Window window);

// A plain top-level window (for hosts without a toolkit, e.g. tests and benchmarks).
X11Window X11CreateHostWindow(int width, int height, const std::string& title);

// ---- full screen: monitors, placement and reparenting ----

struct X11Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

// Where the engine's full screen learns the monitors and the window's place on the desktop.
// The default reads them from the layer's own connection (XRandR monitors, else the whole
// screen); tests install a fake.
class X11ScreenGeometry {
  public:
    virtual ~X11ScreenGeometry() = default;
    virtual std::vector<X11Rect> Monitors() = 0;
    // The window's rectangle in root coordinates.
    virtual bool WindowRect(X11Window window, X11Rect* rect) = 0;
};
X11ScreenGeometry& X11DefaultScreenGeometry();

// Index of the monitor a window of rectangle `window` is on: the one it overlaps most, else the
// one nearest to it; -1 when there is no monitor.
int X11NearestMonitor(const std::vector<X11Rect>& monitors, const X11Rect& window);

// The window's rectangle relative to its parent, and its parent (0 on failure).
bool X11GetGeometry(X11Window window, X11Rect* rect);
X11Window X11GetParent(X11Window window);
X11Window X11RootWindow();
// Moves the window under `parent` (0: the desktop's root window) at (x, y). A window under the
// root is made override-redirect (placed exactly, undecorated, above the others); one moved back
// under a host loses that again.
bool X11ReparentWindow(X11Window window, X11Window parent, int x, int y);
// Moves, sizes and raises a window in one go.
bool X11PlaceWindowOnTop(X11Window window, int x, int y, int width, int height);

}  // namespace plat
