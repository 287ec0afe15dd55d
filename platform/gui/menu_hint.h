// A menu entry's hint text (the part after the tab of a menu text) shown at the entry's right edge
// without binding any key: the toolkit would parse it as an accelerator and bind it, or drop it
// when it cannot parse it ("Num +").
#pragma once

#include <wx/string.h>

class wxMenuItem;

namespace plat::gui {

// Call once, right after the item joined its menu; the item's label must not change afterwards.
void SetMenuItemHint(wxMenuItem* item, const wxString& hint);
// The hint shown on an item (empty when none), for tests.
wxString GetMenuItemHint(wxMenuItem* item);

}  // namespace plat::gui
