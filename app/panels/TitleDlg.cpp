/*
 * Runs the title strip: caption, four buttons and their layout. Create finds the controls, then
 * sets images, records the starting rectangles and binds the handlers, failing if any button is
 * absent. Each size event recomputes the button places from the current and starting rectangles;
 * clicks are sorted by id and go to the frame or its active view.
 */
#include "app/panels/TitleDlg.h"

#include <wx/dcclient.h>

#include "app/FrameLayout.h"
#include "app/KivoPlayerView.h"
#include "app/MainFrm.h"
#include "foundation/gui/zvButton.h"

bool CTitleDlg::Create(CMainFrame* owner) {
    if (!CreateFromTemplate(owner, IDD)) return false;
    DoDataExchange();
    return OnInitDialog();
}

void CTitleDlg::DoDataExchange() {
    m_btnMenu = FindWindow(IDC_MENU);
    m_btnMinimize = FindWindow(IDC_MINIMIZE);
    m_btnFullscreen = FindWindow(IDC_FULLSCREEN);
    m_btnClose = FindWindow(IDC_CLOSE);
}

bool CTitleDlg::OnInitDialog() {
    if (!m_btnMenu || !m_btnMinimize || !m_btnFullscreen || !m_btnClose) return false;
    SetButtonImages(IDC_CLOSE, 366, 367, 368);
    SetButtonImages(IDC_FULLSCREEN, 369, 370, 371);
    SetButtonImages(IDC_MINIMIZE, 375, 376, 377);
    SetButtonImages(IDC_MENU, 378, 379, 380);
    // Recorded before the size handler is bound, so Layout_ works from the template's places and
    // not from empty rectangles. The order must match the indices used there.
    m_rcInit = {m_btnMenu->GetRect(), m_btnMinimize->GetRect(), m_btnFullscreen->GetRect(), m_btnClose->GetRect()};

    Bind(wxEVT_SIZE, &CTitleDlg::OnSizeEvent, this);
    Bind(wxEVT_PAINT, &CTitleDlg::OnPaintEvent, this);
    // Button events are command events and travel up to the parent, so this one binding serves all
    // four buttons.
    Bind(wxEVT_BUTTON, &CTitleDlg::OnButtonEvent, this);
    InstallSharedHandlers();
    return true;
}

void CTitleDlg::SetTitleText(const wchar_t* text) {
    if (text && *text) {
        m_strCaption = KivoOneLineCaption(text);
        // Cut after the conversion to one line, so the limit applies to the text actually shown:
        // 1,500 characters become 1,023.
        if (m_strCaption.size() > kCaptionChars) m_strCaption.resize(kCaptionChars);
    } else {
        m_strCaption.clear();
    }
    Refresh(true);
}

void CTitleDlg::SetFullScreenImages(bool fullScreen) {
    if (fullScreen)
        SetButtonImages(IDC_FULLSCREEN, 372, 373, 374);
    else
        SetButtonImages(IDC_FULLSCREEN, 369, 370, 371);
}

void CTitleDlg::SetMenuButtonMenu(zvMenuSource* source) {
    auto* button = dynamic_cast<zvButton*>(m_btnMenu);
    // When the control is not a zvButton, m_pMenuSource keeps its earlier value too.
    if (!button) return;
    // The callback holds this copy of the frame pointer, so a later SetOwnerFrame does not reach
    // the menu until this method is called again.
    CMainFrame* frame = m_pOwner;
    // The choice runs after the menu has closed, through the frame's command entry.
    button->SetPopupMenu(source, [frame](int command) {
        if (frame) frame->PostCommand(command);
    });
    m_pMenuSource = source;
}

void CTitleDlg::OnSizeEvent(wxSizeEvent& event) {
    event.Skip();
    Layout_();
}

void CTitleDlg::Layout_() {
    // Testing one pointer is enough: the size handler is bound only after OnInitDialog has found
    // all four buttons.
    if (!m_btnMenu) return;
    const wxSize size = GetSize();
    const KivoTitleRects initial{m_rcInit[0], m_rcInit[1], m_rcInit[2], m_rcInit[3]};
    const KivoTitleRects current{m_btnMenu->GetRect(), m_btnMinimize->GetRect(), m_btnFullscreen->GetRect(),
                                 m_btnClose->GetRect()};
    const KivoTitleRects r = KivoLayoutTitle(size.x, size.y, current, initial);
    m_btnMenu->SetSize(r.menu);
    m_btnClose->SetSize(r.close);
    m_btnFullscreen->SetSize(r.fullscreen);
    m_btnMinimize->SetSize(r.minimize);
    Refresh(false);
}

void CTitleDlg::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    PaintBackground(dc);
    // With no caption the background is still painted.
    if (m_strCaption.empty()) return;
    const wxSize size = GetClientSize();
    dc.SetFont(GetFont());
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(SkinColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    // Drawn as it stands ('&' included), centred; a caption wider than the bar is clipped at both
    // ends.
    const wxString text(m_strCaption);
    const wxSize extent = dc.GetTextExtent(text);
    dc.SetClippingRegion(0, 0, size.x, size.y);
    // A caption wider than the bar gets a negative start: 460 pixels in a bar of 400 starts at -30
    // and loses 30 at each end.
    dc.DrawText(text, (size.x - extent.x) / 2, (size.y - extent.y) / 2);
}

void CTitleDlg::OnButtonEvent(wxCommandEvent& event) {
    switch (event.GetId()) {
        case IDC_MENU:
            // The button drops its menu down itself.
            break;
        case IDC_MINIMIZE:
            OnMinimize();
            break;
        case IDC_FULLSCREEN:
            OnFullscreen();
            break;
        case IDC_CLOSE:
            OnCloseButton();
            // Returns past ReturnFocus, since the frame has been asked to close; the other three
            // buttons fall through to it.
            return;
        default:
            event.Skip();
            return;
    }
    ReturnFocus();
}

void CTitleDlg::OnMinimize() {
    CMainFrame* frame = m_pOwner;
    // Deferred until the click has been handled; the lambda captures the frame, not this panel.
    if (frame) CallAfter([frame] { frame->Iconize(true); });
}

void CTitleDlg::OnFullscreen() {
    // Unlike minimizing and closing, this runs at once, within the click; without an owner or an
    // active view nothing happens.
    if (CKivoPlayerView* view = m_pOwner ? m_pOwner->GetActiveKivoView() : nullptr) view->OnFullScreen();
}

void CTitleDlg::OnCloseButton() {
    CMainFrame* frame = m_pOwner;
    // Queued so that the frame's close handling does not start inside the button's own event.
    if (frame) CallAfter([frame] { frame->Close(); });
}
