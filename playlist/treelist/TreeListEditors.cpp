// The in-place editors of the tree-list control and the control's side of their host: the core
// decides what is edited where, these windows only show, take and give back the text.
#include <wx/dcclient.h>
#include <wx/settings.h>

#include "platform/gui/floating_window.h"
#include "playlist/treelist/TreeListCtrl.h"

// ---- static ----

CTreeListStaticCtrl::CTreeListStaticCtrl(CTreeListCtrl* owner)
    : wxWindow(owner, wxID_ANY, wxDefaultPosition, wxSize(0, 0), wxBORDER_SIMPLE | wxWANTS_CHARS),
      m_pOwner(owner) {
    SetLabel("123");
    // OnPaint fills the whole client area itself, so the separate background erase is turned off;
    // with it the label would flicker on each repaint.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTreeListStaticCtrl::OnPaint, this);
}

// The code is the one SetEditorAlignment hands on: 2 is right, 1 is centre and other values fall
// back to left. OnPaint reads it, so a repaint is enough to apply it.
void CTreeListStaticCtrl::SetAlignment(int align) {
    m_nAlign = align;
    Refresh(false);
}

bool CTreeListStaticCtrl::IsArrowKeyMessage(const wxKeyEvent& e) {
    switch (e.GetKeyCode()) {
        case WXK_LEFT:
        case WXK_UP:
        case WXK_RIGHT:
        case WXK_DOWN:
        case WXK_NUMPAD_LEFT:
        case WXK_NUMPAD_UP:
        case WXK_NUMPAD_RIGHT:
        case WXK_NUMPAD_DOWN:
            return true;
        default:
            return false;
    }
}

void CTreeListStaticCtrl::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize sz = GetClientSize();
    CTreeListWxCanvas canvas(dc, wxRect(sz));
    canvas.FillRect({0, 0, sz.x, sz.y}, TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.SetFont(GetFont());
    const unsigned align = m_nAlign == 2 ? DT_RIGHT : m_nAlign == 1 ? DT_CENTER : DT_LEFT;
    // The button-text colour belongs to the button face: readable on dark themes too.
    canvas.DrawText(GetLabel().ToStdWstring(), {3, 1, sz.x - 4, sz.y}, DT_SINGLELINE | DT_VCENTER | align,
                    TLFromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT)));
}

// ---- edit and combo ----

CTreeListEditCtrl::CTreeListEditCtrl(CTreeListCtrl* owner)
    : wxTextCtrl(owner, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                 wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxTE_CENTRE | wxBORDER_SIMPLE),
      m_pOwner(owner) {}

void CTreeListEditCtrl::SetAlignment(int align) {
    const long flag = align == 2 ? wxTE_RIGHT : align == 1 ? wxTE_CENTRE : wxTE_LEFT;
    // The old alignment bits go out before the new one comes in. wxTE_LEFT is zero, so left
    // alignment exists only as the absence of the other two, and a plain OR could not get back to
    // it.
    SetWindowStyleFlag((GetWindowStyleFlag() & ~(wxTE_LEFT | wxTE_CENTRE | wxTE_RIGHT)) | flag);
}

CTreeListComboCtrl::CTreeListComboCtrl(CTreeListCtrl* owner) : wxChoice(owner, wxID_ANY), m_pOwner(owner) {}

// ---- the control's side ----

void CTreeListCtrl::BindEditorKeys(wxWindow* editor) {
    // The hook runs before the editor and before a dialog turns Escape into Cancel.
    editor->Bind(wxEVT_CHAR_HOOK, [this, editor](wxKeyEvent& e) {
        // Returning without Skip consumes the key, so neither the editor nor an enclosing dialog
        // sees what the core has already acted on.
        if (OnEditorKey(e)) return;
        // The static editor has no caret to move, so its arrow keys end here; the text box and the
        // combo still get theirs through Skip.
        if (editor == m_pStaticEditor && CTreeListStaticCtrl::IsArrowKeyMessage(e)) return;
        e.Skip();
    });
    editor->Bind(wxEVT_KILL_FOCUS, [this, editor](wxFocusEvent& e) {
        OnEditorKillFocus(editor, e);
        // Skipped whatever was decided, because the native control needs the focus event for its
        // own state, such as the caret.
        e.Skip();
    });
}

// Translates the wx key to the virtual-key code the core expects and returns the core's answer.
// False means the key was not used, and the hook in BindEditorKeys then lets it travel on.
bool CTreeListCtrl::OnEditorKey(const wxKeyEvent& e) {
    if (!m_core.GetControlState(TLS_EDIT)) return false;
    int vk = 0;
    switch (e.GetKeyCode()) {
        case WXK_TAB:
            vk = VK_TAB;
            break;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
            vk = VK_RETURN;
            break;
        case WXK_ESCAPE:
            vk = VK_ESCAPE;
            break;
        default:
            return false;
    }
    // Shift is the one modifier passed on; Ctrl and Alt do not reach the core from here.
    return m_core.OnEditKey(vk, e.ShiftDown() ? static_cast<unsigned>(MK_SHIFT) : 0u);
}

// Decides whether a loss of focus touches the edit. The tip is hidden in each case, even when the
// edit goes on.
void CTreeListCtrl::OnEditorKillFocus(wxWindow* editor, wxFocusEvent& e) {
    m_core.GetTipCtrl().HideTip();
    wxWindow* other = e.GetWindow();
    // The combo's own list takes the focus while it is open: the edit goes on.
    if (editor == m_pComboEditor && plat::IsDropDownShown(m_pComboEditor)) return;
    // Focus moving between the control and its own windows is not a departure, so the core is not
    // told.
    if (IsOwnWindow(other)) return;
    // The first argument says whether the other window is one of the control's own, the second
    // whether focus is gained; here both are settled as false.
    m_core.OnFocusChange(false, false);
}

bool CTreeListCtrl::OnFocusChange(wxWindow* other, bool gaining) {
    return m_core.OnFocusChange(IsOwnWindow(other), gaining);
}

// Unknown types give null, and so does an editor that has not been created, so callers have to
// test the result as MoveEditor and HideEditor do.
wxWindow* CTreeListCtrl::GetEditorWindow(int type) {
    switch (type) {
        case TLET_STATIC:
            return m_pStaticEditor;
        case TLET_EDIT:
            return m_pEditEditor;
        case TLET_COMBO:
            return m_pComboEditor;
        default:
            return nullptr;
    }
}

wxWindow* CTreeListCtrl::GetEditControl(CTreeListItem* item, int column) {
    return GetEditorWindow(m_core.GetEditControlType(item, column));
}

void CTreeListCtrl::ResetEditors() {
    // One pointer stands for all three: the text box and the combo are used below without a test,
    // so the three editors must be created together.
    if (!m_pStaticEditor) return;
    m_pStaticEditor->SetLabel(wxEmptyString);
    // ChangeValue, unlike SetValue, sends no text event, so clearing the box is not mistaken for
    // typing.
    m_pEditEditor->ChangeValue(wxEmptyString);
    m_pComboEditor->Clear();
}

// Serves the static and text editors. The combo is left out because its text comes from its list,
// filled by InsertEditorChoice and picked by SelectEditorChoice.
void CTreeListCtrl::SetEditorText(int type, const std::wstring& text) {
    if (type == TLET_STATIC && m_pStaticEditor) {
        m_pStaticEditor->SetLabel(wxString(text));
        m_pStaticEditor->Refresh(false);
    } else if (type == TLET_EDIT && m_pEditEditor) {
        m_pEditEditor->ChangeValue(wxString(text));
    }
}

// A combo without a selection yields an empty string, the same result as an unknown type or a
// missing editor.
std::wstring CTreeListCtrl::GetEditorText(int type) {
    if (type == TLET_STATIC && m_pStaticEditor) return m_pStaticEditor->GetLabel().ToStdWstring();
    if (type == TLET_EDIT && m_pEditEditor) return m_pEditEditor->GetValue().ToStdWstring();
    if (type == TLET_COMBO && m_pComboEditor) return m_pComboEditor->GetStringSelection().ToStdWstring();
    return {};
}

void CTreeListCtrl::SetEditorAlignment(int type, int align) {
    if (type == TLET_STATIC && m_pStaticEditor) m_pStaticEditor->SetAlignment(align);
    if (type == TLET_EDIT && m_pEditEditor) m_pEditEditor->SetAlignment(align);
}

void CTreeListCtrl::SelectEditorText() {
    if (!m_pEditEditor) return;
    m_pEditEditor->SelectAll();
    // Scrolls the end of the text into view, which matters when the text is longer than the box.
    m_pEditEditor->ShowPosition(m_pEditEditor->GetLastPosition());
}

void CTreeListCtrl::InsertEditorChoice(int index, const std::wstring& text) {
    if (!m_pComboEditor) return;
    // An index outside the list appends. With three entries, -1 and 3 both add at the end, while 1
    // inserts before the second entry. The test also keeps a negative index from the unsigned cast
    // below.
    if (index < 0 || index >= static_cast<int>(m_pComboEditor->GetCount()))
        m_pComboEditor->Append(wxString(text));
    else
        m_pComboEditor->Insert(wxString(text), static_cast<unsigned>(index));
}

void CTreeListCtrl::SelectEditorChoice(int index) {
    if (m_pComboEditor) m_pComboEditor->SetSelection(index);
}

// The order matters: the editor gets its place before it is shown, so it does not flash at the old
// one, and it is enabled and visible before SetFocus, since a disabled or hidden window cannot
// take the focus.
void CTreeListCtrl::MoveEditor(int type, const TLRect& rect) {
    wxWindow* editor = GetEditorWindow(type);
    if (!editor || m_bDestroying) return;
    editor->SetSize(TLToWxRect(rect));
    editor->Enable();
    editor->Show();
    editor->Raise();
    editor->SetFocus();
}

void CTreeListCtrl::HideEditor(int type) {
    wxWindow* editor = GetEditorWindow(type);
    if (!editor || m_bDestroying) return;
    // The focus comes back to the control first: a hidden editor would leave it nowhere.
    for (wxWindow* f = wxWindow::FindFocus(); f; f = f->GetParent())
        if (f == editor) {
            // The loop climbs from the focused window through its parents, so focus held by a
            // child of the editor counts as well. If the focus is elsewhere it is left alone.
            SetFocus();
            break;
        }
    editor->Hide();
    editor->Disable();
}
