// The skinned controls in dialog templates: what the dialog builder makes for owner-drawn buttons
// and trackbars in the program's own windows.
#pragma once

#include "platform/gui/resource_dialog.h"

// Owner-drawn buttons become zvButton and trackbars CKivoSliderCtrl, with the template's id and
// rectangle; every other control is left to the builder.
plat::gui::ControlFactory SkinControlFactory();
