/*
 * Builds real dialogs from an in-memory template and compares the resulting windows with it: ids,
 * classes, texts, rectangles, visibility and enabled state. The tests share one template, which
 * the later two alter in their own copy before use. Expected rectangles are converted with base
 * units measured from a font at run time, so no pixel size is fixed here. A test that finds no
 * display skips itself before it creates a window.
 */
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "platform/gui/resource_dialog.h"
#include "platform/resource.h"
#include "platform/text.h"
#include "platform/winstyles.h"
#include "resource_toolkit.h"

namespace {

// Positions and sizes are in dialog units. The controls cover the special cases: a label with id
// -1, a combo box without WS_VISIBLE, a disabled Cancel and a class the toolkit has no control
// for.
plat::DialogTemplate Template() {
    plat::DialogTemplate t;
    t.caption = L"Bookmark";
    t.cx = 186;
    t.cy = 62;
    t.fontFace = L"MS Shell Dlg";
    t.fontSize = 8;
    t.style = plat::DS_MODALFRAME | plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU;
    using namespace plat;
    t.controls = {
        {-1, L"STATIC", L"&Name:", 7, 7, 40, 8, WS_CHILD | WS_VISIBLE | SS_LEFT, 0},
        {1000, L"EDIT", L"clip - 12", 7, 18, 172, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0},
        {1001, L"BUTTON", L"Remember", 7, 40, 60, 10, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0},
        {1002, L"COMBOBOX", L"", 70, 40, 50, 60, WS_CHILD | CBS_DROPDOWNLIST, 0},
        {1, L"BUTTON", L"OK", 75, 41, 50, 14, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON, 0},
        {2, L"BUTTON", L"Cancel", 129, 41, 50, 14, WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, 0},
        {1003, L"CustomSeekBar", L"", 0, 56, 186, 6, WS_CHILD | WS_VISIBLE, 0},
    };
    return t;
}

TEST(ResourceDialog, BuildsTheTemplatesControlsWithTheirIds) {
    if (!kptest::ToolkitUp()) GTEST_SKIP() << "no display";
    const plat::DialogTemplate t = Template();
    // Default construction makes no window yet; the builder creates it, so nothing may be asked of
    // the dialog before that call succeeds.
    wxDialog dlg;
    ASSERT_TRUE(plat::gui::CreateDialogFromTemplate(&dlg, nullptr, t));
    EXPECT_EQ(dlg.GetTitle(), wxString(L"Bookmark"));

    // Measured with the font the dialog ended up with. Zero units would shrink every expected
    // rectangle to nothing, hence the two checks before any geometry is compared.
    const plat::gui::DialogBaseUnits u = plat::gui::GetDialogBaseUnits(&dlg, dlg.GetFont());
    ASSERT_GT(u.x, 0);
    ASSERT_GT(u.y, 0);
    EXPECT_EQ(dlg.GetClientSize(),
              wxSize(plat::DialogUnitsToPixelsX(186, u.x), plat::DialogUnitsToPixelsY(62, u.y)));

    // The cast gives null both for a missing id and for a control of the wrong type, so one
    // assertion covers both and guards the calls below.
    auto* edit = dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1000));
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->GetValue(), wxString(L"clip - 12"));
    EXPECT_EQ(edit->GetRect(), plat::gui::DialogRectToPixels(7, 18, 172, 14, u));
    EXPECT_TRUE(dynamic_cast<wxCheckBox*>(dlg.FindWindow(1001)));
    auto* combo = dynamic_cast<wxChoice*>(dlg.FindWindow(1002));
    ASSERT_TRUE(combo);
    EXPECT_FALSE(combo->IsShown());  // no WS_VISIBLE
    auto* ok = dynamic_cast<wxButton*>(dlg.FindWindow(1));
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->GetLabel(), wxString(L"OK"));
    EXPECT_EQ(ok->GetRect(), plat::gui::DialogRectToPixels(75, 41, 50, 14, u));
    auto* cancel = dlg.FindWindow(2);
    ASSERT_TRUE(cancel);
    EXPECT_FALSE(cancel->IsEnabled());
    // The toolkit's stock OK and Cancel ids are not 1 and 2, so the dialog has to be told which
    // buttons Enter and Escape stand for.
    EXPECT_EQ(dlg.GetAffirmativeId(), 1);
    EXPECT_EQ(dlg.GetEscapeId(), 2);
    // A class the toolkit does not know is a plain window with its id, for its owner to paint.
    wxWindow* custom = dlg.FindWindow(1003);
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->GetRect(), plat::gui::DialogRectToPixels(0, 56, 186, 6, u));
    // The label without an id.
    bool label = false;
    // An id of -1 means "any" to the toolkit, so this control can't be looked up by id and is
    // searched by type and text. GetLabel keeps the mnemonic's ampersand.
    for (wxWindow* w : dlg.GetChildren()) {
        if (auto* s = dynamic_cast<wxStaticText*>(w)) label = label || s->GetLabel() == wxString(L"&Name:");
    }
    EXPECT_TRUE(label);
}

// Only the direction is compared, because the exact units depend on the fonts installed.
TEST(ResourceDialog, BaseUnitsFollowTheFont) {
    if (!kptest::ToolkitUp()) GTEST_SKIP() << "no display";
    wxDialog dlg(nullptr, wxID_ANY, L"x");
    plat::DialogTemplate t = Template();
    t.fontSize = 8;
    const auto small = plat::gui::GetDialogBaseUnits(&dlg, plat::gui::DialogFont(t));
    t.fontSize = 16;
    const auto large = plat::gui::GetDialogBaseUnits(&dlg, plat::gui::DialogFont(t));
    EXPECT_GT(large.x, small.x);
    EXPECT_GT(large.y, small.y);
}

// The caller's factory makes the controls it draws itself, at their template rectangles; the
// builder still applies visibility and the disabled state, and makes everything the factory leaves.
TEST(ResourceDialog, ControlFactoryMakesTheCallersControls) {
    if (!kptest::ToolkitUp()) GTEST_SKIP() << "no display";
    using namespace plat;
    DialogTemplate t = Template();
    t.controls.push_back({1004, L"BUTTON", L"Play", 10, 20, 24, 24, WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0});
    t.controls.push_back(
        {1005, L"msctls_trackbar32", L"", 7, 2, 450, 14, WS_CHILD | WS_VISIBLE | WS_DISABLED | TBS_BOTH, 0});
    // A type of its own lets the casts below tell the factory's windows from the plain windows the
    // builder makes for unknown classes.
    struct Own : wxWindow {
        using wxWindow::wxWindow;
    };
    std::vector<int> asked;
    wxRect madeAt;
    // Returning null hands the control back to the builder. A window made here belongs to its
    // parent, which deletes it.
    auto factory = [&](wxWindow* parent, const DialogControl& c, const wxRect& r) -> wxWindow* {
        asked.push_back(c.id);
        // The button kinds are numbers in the low bits, not separate flags, so they are masked and
        // compared. BS_AUTOCHECKBOX (3) & BS_OWNERDRAW (11) is 3, and a bare bit test would take
        // the check box for an owner-drawn button.
        const bool ownerDrawn =
            EqualsNoCase(c.className, L"BUTTON") && (c.style & BS_TYPEMASK) == BS_OWNERDRAW;
        if (!ownerDrawn && !EqualsNoCase(c.className, L"msctls_trackbar32")) return nullptr;
        if (c.id == 1004) madeAt = r;
        return new Own(parent, c.id, r.GetPosition(), r.GetSize());
    };
    wxDialog dlg;
    ASSERT_TRUE(gui::CreateDialogFromTemplate(&dlg, nullptr, t, factory));
    // Nine calls: the seven template controls and the two added here, including those the factory
    // declines.
    EXPECT_EQ(asked.size(), t.controls.size());
    const gui::DialogBaseUnits u = gui::GetDialogBaseUnits(&dlg, dlg.GetFont());
    wxWindow* play = dlg.FindWindow(1004);
    ASSERT_TRUE(dynamic_cast<Own*>(play));
    // With base units of 7 by 13, 24 by 24 dialog units are 42 by 39 pixels. The next check shows
    // that the builder leaves the window where the factory put it.
    EXPECT_EQ(madeAt, gui::DialogRectToPixels(10, 20, 24, 24, u));
    EXPECT_EQ(play->GetRect(), madeAt);
    wxWindow* seek = dlg.FindWindow(1005);
    ASSERT_TRUE(dynamic_cast<Own*>(seek));
    // The factory ignores WS_DISABLED, so this state can only come from the builder.
    EXPECT_FALSE(seek->IsEnabled());
    // What the factory left is the builder's own.
    EXPECT_TRUE(dynamic_cast<wxButton*>(dlg.FindWindow(1)));
    EXPECT_TRUE(dynamic_cast<wxTextCtrl*>(dlg.FindWindow(1000)));
}

}  // namespace
