// Helpers of the skinned-control tests: the toolkit's loop pumped for a while, a window's pixels as
// the X server shows them, and a PNG composed over a face colour as the reference to compare with.
// Include it after the toolkit's headers (Xlib's macros clash with them).
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <cstdlib>
#include <functional>

#include "common/x11_probe.h"

namespace kptest {

// Runs the toolkit's loop until `done` holds or `ms` have passed.
inline void PumpFor(int ms, const std::function<bool()>& done = nullptr) {
    for (int waited = 0; waited <= ms; waited += 5) {
        wxTheApp->Yield(true);
        if (done && done()) return;
        wxMilliSleep(5);
    }
}

// Shows the window's top level, raised, and waits until it and `w` are painted.
inline bool ShowAndWait(wxWindow* top, wxWindow* w) {
    top->Show();
    top->Raise();
    PumpFor(3000, [&] { return w->IsShownOnScreen(); });
    top->Update();
    PumpFor(150);
    return w->IsShownOnScreen();
}

// The pixels of a screen rectangle, read back from the X server.
inline wxImage ScreenImage(const wxRect& r) {
    X11Probe probe;
    if (!probe.ok() || r.IsEmpty()) return wxImage();
    Display* d = XOpenDisplay(nullptr);
    const Window root = DefaultRootWindow(d);
    XCloseDisplay(d);
    std::vector<uint8_t> rgb = probe.Capture(root, r.x, r.y, r.width, r.height);
    if (rgb.size() != static_cast<std::size_t>(r.width) * r.height * 3) return wxImage();
    wxImage img(r.width, r.height, false);
    std::copy(rgb.begin(), rgb.end(), img.GetData());
    return img;
}

// What the screen shows of a window's client area.
inline wxImage WindowImage(wxWindow* w) {
    return ScreenImage(w->GetScreenRect());
}

// A PNG with alpha composed over an opaque face colour.
inline wxImage ComposeOver(const wxImage& png, const wxColour& face) {
    wxImage out(png.GetWidth(), png.GetHeight(), false);
    for (int y = 0; y < png.GetHeight(); ++y)
        for (int x = 0; x < png.GetWidth(); ++x) {
            const int a = png.HasAlpha() ? png.GetAlpha(x, y) : 255;
            auto mix = [&](int c, int f) { return (c * a + f * (255 - a) + 127) / 255; };
            out.SetRGB(x, y, mix(png.GetRed(x, y), face.Red()), mix(png.GetGreen(x, y), face.Green()),
                       mix(png.GetBlue(x, y), face.Blue()));
        }
    return out;
}

// Mean absolute difference per channel of two images of one size (255 when the sizes differ).
inline double MeanDifference(const wxImage& a, const wxImage& b) {
    if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return 255;
    const std::size_t n = static_cast<std::size_t>(a.GetWidth()) * a.GetHeight() * 3;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += std::abs(int(a.GetData()[i]) - int(b.GetData()[i]));
    return sum / n;
}

inline bool IsColour(const wxImage& img, int x, int y, const wxColour& c, int tolerance = 2) {
    return std::abs(img.GetRed(x, y) - c.Red()) <= tolerance &&
           std::abs(img.GetGreen(x, y) - c.Green()) <= tolerance &&
           std::abs(img.GetBlue(x, y) - c.Blue()) <= tolerance;
}

}  // namespace kptest
