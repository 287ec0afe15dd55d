// An OpenGL context of the test's own on the test's X server (Mesa under Xvfb): an unmapped
// window with a double-buffered RGBA visual, the context current on the calling thread and GLEW
// set up. Pixels are read back with glReadPixels. Include after the test framework (Xlib's macros).
#pragma once

#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kptest {

class GLTestContext {
  public:
    explicit GLTestContext(int width = 256, int height = 256) : width_(width), height_(height) {
        display_ = XOpenDisplay(nullptr);
        if (!display_) return;
        int attrs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8,
                       GLX_DEPTH_SIZE, 24, None};
        XVisualInfo* vi = glXChooseVisual(display_, DefaultScreen(display_), attrs);
        if (!vi) return;
        XSetWindowAttributes swa{};
        colormap_ = XCreateColormap(display_, RootWindow(display_, vi->screen), vi->visual, AllocNone);
        swa.colormap = colormap_;
        window_ = XCreateWindow(display_, RootWindow(display_, vi->screen), 0, 0, static_cast<unsigned>(width),
                                static_cast<unsigned>(height), 0, vi->depth, InputOutput, vi->visual, CWColormap, &swa);
        context_ = glXCreateContext(display_, vi, nullptr, True);
        XFree(vi);
        if (!context_ || !glXMakeCurrent(display_, window_, context_)) return;
        glewExperimental = GL_TRUE;
        ok_ = glewInit() == GLEW_OK;
        glViewport(0, 0, width, height);
    }
    ~GLTestContext() {
        if (!display_) return;
        glXMakeCurrent(display_, None, nullptr);
        if (context_) glXDestroyContext(display_, context_);
        if (window_) XDestroyWindow(display_, window_);
        if (colormap_) XFreeColormap(display_, colormap_);
        XCloseDisplay(display_);
    }
    GLTestContext(const GLTestContext&) = delete;
    GLTestContext& operator=(const GLTestContext&) = delete;

    bool ok() const { return ok_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool MakeCurrent() { return glXMakeCurrent(display_, window_, context_); }

    // RGBA rows of the bound read framebuffer, bottom row first (as OpenGL counts).
    static std::vector<uint8_t> ReadRgba(int x, int y, int width, int height) {
        std::vector<uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

  private:
    Display* display_ = nullptr;
    Window window_ = 0;
    Colormap colormap_ = 0;
    GLXContext context_ = nullptr;
    int width_, height_;
    bool ok_ = false;
};

// The BT.601 limited-range conversion of the renderer's programs, clamped as OpenGL clamps.
struct Rgb {
    int r, g, b;
};
inline Rgb Bt601(int y, int u, int v) {
    const double fy = 1.1643 * (y / 255.0 - 0.0625), fu = u / 255.0 - 0.5, fv = v / 255.0 - 0.5;
    auto clamp = [](double c) { return static_cast<int>((c < 0 ? 0 : c > 1 ? 1 : c) * 255.0 + 0.5); };
    return {clamp(fy + 1.5958 * fv), clamp(fy - 0.39173 * fu - 0.81290 * fv), clamp(fy + 2.017 * fu)};
}

}  // namespace kptest
