// The engine's native windows: X11 windows made through the layer's own Xlib connection, safe to
// create, move, resize, show, hide and destroy from any thread.
#pragma once

#include <string>

namespace plat {

using X11Window = unsigned long;  // 0 = none

// Opens the layer's connection (XInitThreads first). False without a display.
bool X11EngineInit();
// Calls XInitThreads once; must come before any other Xlib call of the process.
void X11InitThreads();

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

}  // namespace plat
