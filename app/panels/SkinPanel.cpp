/*
 * Builds a borderless panel from a dialog template and gives it a common look and input handling.
 * CreateFromTemplate has to come before InstallSharedHandlers, which binds only the children that
 * exist when it runs. Mouse releases and focus gains on the panel or those children end in
 * ReturnFocus, which hands the keyboard to the owner frame a little later.
 */
#include "app/panels/SkinPanel.h"

#include <wx/dc.h>

#include "app/MainFrm.h"
#include "app/controls/SkinControls.h"
#include "foundation/gui/zvButton.h"
#include "platform/gui/resource_dialog.h"


const wxColour& CKivoSkinPanel::SkinColour() {
    static const wxColour colour(60, 60, 60);
    return colour;
}

bool CKivoSkinPanel::CreateFromTemplate(CMainFrame* owner, int templateId) {
    // Looked up before the window is made, so a missing template or a null owner leaves nothing
    // created.
    const auto t = plat::LoadDialog(static_cast<std::uint32_t>(templateId));
    if (!t || !owner) return false;
    if (!wxPanel::Create(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
        return false;
    m_pOwner = owner;
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    const wxFont font = plat::gui::DialogFont(*t);
    // Dialog units scale with the font, so it is set before the units are measured and the
    // template's sizes converted.
    SetFont(font);
    const plat::gui::DialogBaseUnits units = plat::gui::GetDialogBaseUnits(this, font);
    SetSize(plat::DialogUnitsToPixelsX(t->cx, units.x), plat::DialogUnitsToPixelsY(t->cy, units.y));
    plat::gui::CreateDialogControls(this, *t, units, SkinControlFactory());
    return true;
}

void CKivoSkinPanel::InstallSharedHandlers() {
    Bind(wxEVT_KEY_DOWN, &CKivoSkinPanel::OnKeyDown, this);
    Bind(wxEVT_LEFT_UP, &CKivoSkinPanel::OnMouseUp, this);
    Bind(wxEVT_SET_FOCUS, &CKivoSkinPanel::OnSetFocus, this);
    // Key, mouse and focus events do not travel up to the parent in wxWidgets, so each direct
    // child needs its own binding.
    for (wxWindow* child : GetChildren()) {
        child->Bind(wxEVT_KEY_DOWN, &CKivoSkinPanel::OnKeyDown, this);
        child->Bind(wxEVT_LEFT_UP, &CKivoSkinPanel::OnMouseUp, this);
        child->Bind(wxEVT_SET_FOCUS, &CKivoSkinPanel::OnSetFocus, this);
    }
    if (m_pOwner) m_pOwner->AttachMoveDrag(this, true);
}

void CKivoSkinPanel::SetButtonImages(int id, int normal, int hover, int pressed) {
    // An id that is absent or belongs to another kind of control gives null here, and the call
    // does nothing.
    if (auto* button = dynamic_cast<zvButton*>(FindWindow(id))) {
        button->SetFaceColor(60, 60, 60);
        button->SetImages(normal, hover, pressed);
    }
}

int CKivoSkinPanel::GetButtonImage(int id) const {
    auto* button = dynamic_cast<zvButton*>(FindWindow(id));
    return button ? button->GetImageIds()[0] : 0;
}

void CKivoSkinPanel::PaintBackground(wxDC& dc) const {
    const wxSize s = GetSize();
    const int b = kBorderWidth;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(SkinColour()));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());
    dc.DrawRectangle(0, 0, s.x, b);
    // The side strips leave out the corners, which the top and bottom strips cover: at height 30
    // they start at 2 and are 26 tall.
    dc.DrawRectangle(0, b, b, s.y - 2 * b);
    dc.DrawRectangle(s.x - b, b, b, s.y - 2 * b);
    dc.DrawRectangle(0, s.y - b, s.x, b);
}

void CKivoSkinPanel::OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    // Enter and Escape never act on the panel.
    if (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE) return;
    // Skip passes other keys on to the control; returning without it, as above, swallows the key.
    event.Skip();
}

void CKivoSkinPanel::OnMouseUp(wxMouseEvent& event) {
    // Without Skip a button would not see the release that completes its click.
    event.Skip();
    ReturnFocus();
}

void CKivoSkinPanel::OnSetFocus(wxFocusEvent& event) {
    event.Skip();
    ReturnFocus();
}

void CKivoSkinPanel::ReturnFocus() {
    // Deferred so that focus does not move while a click or focus event is still being handled.
    // IsClosing is tested when the call runs, not when it is queued.
    CallAfter([this] {
        if (m_pOwner && !m_pOwner->IsClosing()) m_pOwner->TakeFocus();
    });
}
