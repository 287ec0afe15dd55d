/*
 * Chooses the skinned window for a dialog template control by its class name and, for buttons, its
 * type.
 */
#include "app/controls/SkinControls.h"

#include "app/controls/KivoSliderCtrl.h"
#include "foundation/gui/zvButton.h"
#include "platform/text.h"
#include "platform/winstyles.h"

plat::gui::ControlFactory SkinControlFactory() {
    return [](wxWindow* parent, const plat::DialogControl& c, const wxRect& r) -> wxWindow* {
        const int id = c.id < 0 ? wxID_ANY : c.id;
        // The button type is a number within the style bits, so it is masked out and compared
        // whole.
        if (plat::EqualsNoCase(c.className, L"BUTTON") && (c.style & plat::BS_TYPEMASK) == plat::BS_OWNERDRAW)
            return new zvButton(parent, id, wxString(c.text), r.GetPosition(), r.GetSize());
        if (plat::EqualsNoCase(c.className, L"msctls_trackbar32"))
            return new CKivoSliderCtrl(parent, id, r.GetPosition(), r.GetSize());
        return nullptr;
    };
}
