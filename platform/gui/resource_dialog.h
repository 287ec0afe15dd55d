// Dialog templates of the resource modules made into toolkit windows.
#pragma once

#include <wx/font.h>
#include <wx/gdicmn.h>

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

// Creates the template's controls as children of `parent`, with their ids, positions and sizes.
// Controls of a class the toolkit has no counterpart for are plain windows, for their owners to
// paint. Returns the windows in template order.
std::vector<wxWindow*> CreateDialogControls(wxWindow* parent, const DialogTemplate& t,
                                            const DialogBaseUnits& units);

// Creates `dialog` from the template: caption, font, client size and controls; the OK (1) and
// Cancel (2) buttons end it as they do on Windows.
bool CreateDialogFromTemplate(wxDialog* dialog, wxWindow* parent, const DialogTemplate& t);

}  // namespace plat::gui
