// The view operations the control panel and the title bar call: play / pause, mute, the previous
// file and full screen.
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/panels/TitleDlg.h"

// With a player open this only toggles its pause. Without one it reopens the last file, provided
// m_bSaveLastFile is set and a name is stored; otherwise only the button is refreshed.
void CKivoPlayerView::OnPlayPause() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (!doc) return;
    if (IKivoEngine* engine = doc->GetEngine()) {
        engine->TogglePause();
    } else if (doc->m_bSaveLastFile && !doc->m_strLastFile.empty()) {
        // A copy keeps the name intact should the open assign m_strLastFile.
        const std::wstring last = doc->m_strLastFile;
        doc->OnOpenDocumentW(last);
        if (m_pFrame) m_pFrame->UpdateTitleText();
    }
    if (m_pFrame) m_pFrame->UpdatePlayButton();
}

void CKivoPlayerView::OnSoundMute() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (!doc) return;
    // Any non-zero mute state counts as muted and turns into 0. The new value goes to the settings
    // and to the document, so both agree.
    const int mute = doc->GetMute() ? 0 : 1;
    KivoWrite(kpset::Mute, mute);
    doc->SetMute(mute);
    if (m_pFrame) m_pFrame->UpdateVolumeControls();
}

void CKivoPlayerView::OnPreviousFile() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (doc && doc->GetEngine() && m_pFrame) m_pFrame->PlayPreviousItem(m_nRepeatMode == 2);
}

void CKivoPlayerView::OnFullScreen() {
    CMainFrame* frame = m_pFrame;
    if (!frame) return;
    CTitleDlg* title = frame->GetTitleBar();
    if (m_nFullScreen == 0) {
        m_nFullScreen = 1;
        frame->EnterFullScreen();
        if (title) title->SetFullScreenImages(true);
    } else {
        CKivoPlayerDoc* doc = GetKivoDocument();
        if (IKivoEngine* engine = doc ? doc->GetEngine() : nullptr) engine->SetFillMode(0);
        m_nFullScreen = 0;
        SetOsdLine(0, L"");
        frame->LeaveFullScreen();
        if (title) title->SetFullScreenImages(false);
    }
    frame->TakeFocus();
}
