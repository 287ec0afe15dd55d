// Small floating windows (tips, drag images, drop markers) on this desktop: pointer input that
// passes through them, translucency where a compositing manager runs, per-pixel alpha.
#pragma once

#include <cstdint>

class wxCursor;
class wxDC;
class wxWindow;

namespace plat {

// A compositing manager runs on the default screen: translucent windows show as translucent.
bool IsCompositing();

// Pointer input passes through the window to whatever lies below it.
void SetInputTransparent(wxWindow* window);

// Whole-window opacity, 0..255. A window that is not realised yet gets it when it is.
void SetWindowOpacity(wxWindow* window, int alpha);

// Chooses a visual with an alpha channel for the window, so that PaintPremultiplied shows
// per-pixel alpha. Call before the window is first shown; false when the screen has none or the
// window is realised already.
bool UseAlphaVisual(wxWindow* window);

// Replaces the dc's pixels from (0, 0) by width x height premultiplied ARGB words
// (alpha << 24 | r << 16 | g << 8 | b), alpha included. False when the dc cannot take them.
bool PaintPremultiplied(wxDC& dc, const std::uint32_t* pixels, int width, int height);

// Where a top-level window stands in the screen's stacking order: higher is nearer the viewer;
// -1 when it is not on the screen.
int StackingOrder(wxWindow* topLevel);

// Shows the cursor while the window holds the pointer capture, also where the pointer is over
// other windows (the toolkit only updates it over the capturing window's own top-level).
void ShowCursorDuringCapture(wxWindow* window, const wxCursor& cursor);

// A drop-down control shows its own list (a focus change into that list is no loss of focus).
bool IsDropDownShown(wxWindow* control);

}  // namespace plat
