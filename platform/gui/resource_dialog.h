// Dialog templates of the resource modules made into toolkit windows.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>

#include <functional>
#include <vector>

#include "platform/resource.h"

class wxDialog;
class wxWindow;

namespace plat::gui {

// The dialog font's average character width and height, the base of dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// The template's font; the Windows dialog faces ("MS Shell Dlg", ...) become the system's GUI font.
wxFont DialogFont(const DialogTemplate& t);
// As Windows measures it: the extent of the 52 Latin letters, averaged and rounded, and the height.
DialogBaseUnits GetDialogBaseUnits(wxWindow* window, const wxFont& font);
wxRect DialogRectToPixels(int x, int y, int cx, int cy, const DialogBaseUnits& units);

// The caller's own window for one template control (for example an owner-drawn button or a
// trackbar the program paints itself), made as a child of `parent` at `rect` (pixels) with the
// control's id; null leaves the control to the builder.
using ControlFactory =
    std::function<wxWindow*(wxWindow* parent, const DialogControl& control, const wxRect& rect)>;

// Creates the template's controls as children of `parent`, with their ids, positions and sizes:
// each through `factory` first, when one is given. Controls of a class the toolkit has no
// counterpart for are plain windows, for their owners to paint. Returns the windows in template
// order.
std::vector<wxWindow*> CreateDialogControls(wxWindow* parent, const DialogTemplate& t,
                                            const DialogBaseUnits& units, const ControlFactory& factory = {});

// Creates `dialog` from the template: caption, font, client size and controls (`factory` as for
// CreateDialogControls); the OK (1) and Cancel (2) buttons end it as they do on Windows.
bool CreateDialogFromTemplate(wxDialog* dialog, wxWindow* parent, const DialogTemplate& t,
                              const ControlFactory& factory = {});

}  // namespace plat::gui
