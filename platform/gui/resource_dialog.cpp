/*
 * Turns a parsed dialog template into live toolkit windows. CreateDialogFromTemplate creates the
 * dialog, sets the template's font, measures that font to get the dialog units, sizes the client
 * area and then has CreateDialogControls build the children. A control goes to the caller's
 * factory first; when that gives null, MakeControl picks a toolkit class from the Windows class
 * name and style bits. The order matters: the units depend on the font, and the client size and
 * control rectangles depend on the units.
 */
#include "platform/gui/resource_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "platform/text.h"
#include "platform/winstyles.h"

namespace plat::gui {
namespace {

bool IsWindowsDialogFace(const std::wstring& face) {
    for (const wchar_t* f :
         {L"MS Shell Dlg", L"MS Shell Dlg 2", L"MS Sans Serif", L"System", L"Tahoma", L"Segoe UI"}) {
        if (EqualsNoCase(face, f)) return true;
    }
    // A template without a face name counts as a dialog face too, so DialogFont keeps the system's
    // GUI font for it.
    return face.empty();
}

wxWindow* MakeButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                     Style style) {
    // The button kind is a number in a masked field, not a set of flags: BS_AUTOCHECKBOX (3)
    // contains the bits of BS_DEFPUSHBUTTON (1) and BS_CHECKBOX (2), so only the whole field can
    // be compared.
    switch (style & BS_TYPEMASK) {
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
            return new wxCheckBox(parent, id, text, pos, size);
        case BS_3STATE:
        case BS_AUTO3STATE:
            return new wxCheckBox(parent, id, text, pos, size, wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON:
            // WS_GROUP marks the first radio button of a group; the ones made after it without the
            // flag join that group, so the controls must be created in template order.
            return new wxRadioButton(parent, id, text, pos, size, (style & WS_GROUP) ? wxRB_GROUP : 0);
        case BS_GROUPBOX:
            return new wxStaticBox(parent, id, text, pos, size);
        default: {
            auto* b = new wxButton(parent, id, text, pos, size);
            if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) b->SetDefault();
            return b;
        }
    }
}

wxWindow* MakeStatic(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                     Style style) {
    switch (style & SS_TYPEMASK) {
        case SS_LEFT:
        case SS_CENTER:
        case SS_RIGHT:
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP: {
            long align = wxALIGN_LEFT;
            if ((style & SS_TYPEMASK) == SS_CENTER) align = wxALIGN_CENTRE_HORIZONTAL;
            if ((style & SS_TYPEMASK) == SS_RIGHT) align = wxALIGN_RIGHT;
            // The label is set after creation because the two setters below treat '&' differently.
            // wxST_NO_AUTORESIZE keeps that later call from shrinking the control to its text,
            // which would also defeat centre and right alignment.
            auto* t = new wxStaticText(parent, id, wxEmptyString, pos, size, align | wxST_NO_AUTORESIZE);
            // With SS_NOPREFIX an '&' is shown as it stands; otherwise it marks the next letter as
            // the mnemonic, which is how SetLabel reads it.
            if (style & SS_NOPREFIX) {
                t->SetLabelText(text);
            } else {
                t->SetLabel(text);
            }
            return t;
        }
        case SS_ETCHEDHORZ:
            return new wxStaticLine(parent, id, pos, size, wxLI_HORIZONTAL);
        case SS_ETCHEDVERT:
            return new wxStaticLine(parent, id, pos, size, wxLI_VERTICAL);
        default:
            // Pictures, frames and owner-drawn statics are painted by their owners.
            return new wxWindow(parent, id, pos, size);
    }
}

wxWindow* MakeEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                   Style style) {
    long s = 0;
    if (style & ES_MULTILINE) s |= wxTE_MULTILINE;
    if (style & ES_READONLY) s |= wxTE_READONLY;
    if (style & ES_PASSWORD) s |= wxTE_PASSWORD;
    if (style & ES_CENTER) s |= wxTE_CENTRE;
    if (style & ES_RIGHT) s |= wxTE_RIGHT;
    return new wxTextCtrl(parent, id, text, pos, size, s);
}

wxWindow* MakeControl(wxWindow* parent, const DialogControl& c, int id, const wxPoint& pos,
                      const wxSize& size) {
    const wxString text(c.text);
    if (EqualsNoCase(c.className, L"BUTTON")) return MakeButton(parent, id, text, pos, size, c.style);
    if (EqualsNoCase(c.className, L"STATIC")) return MakeStatic(parent, id, text, pos, size, c.style);
    if (EqualsNoCase(c.className, L"EDIT")) return MakeEdit(parent, id, text, pos, size, c.style);
    if (EqualsNoCase(c.className, L"COMBOBOX")) {
        // The low two bits hold the combo box kind: 1 simple, 2 drop-down, 3 drop-down list. Only
        // kind 3 lacks an edit field and becomes a wxChoice, which takes no initial text; the
        // other values share wxComboBox.
        if ((c.style & 0x3) == CBS_DROPDOWNLIST) return new wxChoice(parent, id, pos, size);
        return new wxComboBox(parent, id, text, pos, size);
    }
    if (EqualsNoCase(c.className, L"LISTBOX"))
        return new wxListBox(parent, id, pos, size, 0, nullptr,
                             (c.style & LBS_MULTIPLESEL) ? wxLB_MULTIPLE : 0);
    // Sliders start at 0 in a range of 0 to 100, and the gauge below also gets a range of 100; the
    // template carries no range, so a caller needing another one sets it afterwards.
    if (EqualsNoCase(c.className, L"msctls_trackbar32"))
        return new wxSlider(parent, id, 0, 0, 100, pos, size,
                            (c.style & TBS_VERT) ? wxSL_VERTICAL : wxSL_HORIZONTAL);
    if (EqualsNoCase(c.className, L"msctls_progress32")) return new wxGauge(parent, id, 100, pos, size);
    return new wxWindow(parent, id, pos, size);
}

}  // namespace

wxFont DialogFont(const DialogTemplate& t) {
    wxFont font = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    if (!IsWindowsDialogFace(t.fontFace)) font.SetFaceName(t.fontFace);
    // A size of zero or less keeps the point size of the system font.
    if (t.fontSize > 0) font.SetPointSize(t.fontSize);
    return font;
}

DialogBaseUnits GetDialogBaseUnits(wxWindow* window, const wxFont& font) {
    int w = 0, h = 0;
    // The font is passed explicitly, so the result does not depend on the font the window
    // currently has.
    window->GetTextExtent(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h, nullptr, nullptr,
                          &font);
    // w covers 52 letters, so w / 26 is twice the average width; adding 1 before halving rounds to
    // nearest. For w = 338: 338 / 26 = 13, (13 + 1) / 2 = 7, where the true average is 6.5.
    return {(w / 26 + 1) / 2, h};
}

wxRect DialogRectToPixels(int x, int y, int cx, int cy, const DialogBaseUnits& u) {
    return wxRect(DialogUnitsToPixelsX(x, u.x), DialogUnitsToPixelsY(y, u.y), DialogUnitsToPixelsX(cx, u.x),
                  DialogUnitsToPixelsY(cy, u.y));
}

std::vector<wxWindow*> CreateDialogControls(wxWindow* parent, const DialogTemplate& t,
                                            const DialogBaseUnits& units, const ControlFactory& factory) {
    std::vector<wxWindow*> made;
    for (const DialogControl& c : t.controls) {
        const wxRect r = DialogRectToPixels(c.x, c.y, c.cx, c.cy, units);
        const wxPoint pos = r.GetPosition();
        const wxSize size = r.GetSize();
        const int id = c.id < 0 ? wxID_ANY : c.id;
        // An empty std::function must not be called, hence the test. The factory receives the
        // control with its original id, while MakeControl gets the one adjusted above.
        wxWindow* w = factory ? factory(parent, c, r) : nullptr;
        if (!w) w = MakeControl(parent, c, id, pos, size);
        // Applies to factory windows as well. The parent must already have its final font here,
        // and the size is set after the font so that a font change cannot alter it.
        w->SetFont(parent->GetFont());
        // A control keeps the size its template gives it, whatever its best size.
        w->SetSize(r);
        // Toolkit windows are created shown and enabled, so only the absence of WS_VISIBLE and the
        // presence of WS_DISABLED need action.
        if (!(c.style & WS_VISIBLE)) w->Hide();
        if (c.style & WS_DISABLED) w->Disable();
        made.push_back(w);
    }
    return made;
}

bool CreateDialogFromTemplate(wxDialog* dialog, wxWindow* parent, const DialogTemplate& t,
                              const ControlFactory& factory) {
    long style = wxCAPTION;
    if (t.style & WS_SYSMENU) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
    if (t.style & WS_THICKFRAME) style |= wxRESIZE_BORDER;
    // The dialog must be constructed but not yet created, since this is the second step of
    // two-step creation. On failure nothing below has been applied.
    if (!dialog->Create(parent, wxID_ANY, wxString(t.caption), wxDefaultPosition, wxDefaultSize, style))
        return false;
    const wxFont font = DialogFont(t);
    dialog->SetFont(font);
    const DialogBaseUnits units = GetDialogBaseUnits(dialog, font);
    dialog->SetClientSize(DialogUnitsToPixelsX(t.cx, units.x), DialogUnitsToPixelsY(t.cy, units.y));
    CreateDialogControls(dialog, t, units, factory);
    bool hasOk = false, hasCancel = false;
    for (const DialogControl& c : t.controls) {
        hasOk = hasOk || c.id == 1;
        hasCancel = hasCancel || c.id == 2;
    }
    // The toolkit's own OK and Cancel ids are not 1 and 2, so the dialog is told which buttons
    // confirm and dismiss it, but only for those the template really contains.
    if (hasOk) dialog->SetAffirmativeId(1);
    if (hasCancel) dialog->SetEscapeId(2);
    // Centring comes last because it depends on the final size.
    if (t.style & DS_CENTER) dialog->CentreOnParent();
    return true;
}

}  // namespace plat::gui
