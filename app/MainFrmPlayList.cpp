// The main frame's play-list pieces: the window made one second after the frame, the current
// item, and playing the next and previous item.
#include "app/KivoMessages.h"
#include "app/KivoPlayList.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "foundation/zvLog.h"
#include "platform/appmsg.h"

namespace {

// Creates the play-list window from a one-shot timer and steps through its items. The current item
// is remembered by id, with 0 for none, and looked up in the list when needed. Next and previous
// share one helper that records the id, opens the file through the document and selects the row.
// DeletePlayList undoes what StartPlayList and CreatePlayList set up.
constexpr int kCreatePlayListDelayMs = 1000;

}  // namespace

void CMainFrame::StartPlayList() {
    // The callback captures the frame, so it must be unregistered before the frame goes;
    // DeletePlayList does that.
    m_appMsgWindow = plat::RegisterAppMsgWindow(
        [this](uint32_t message, uintptr_t wParam, intptr_t lParam) { return WindowProc(message, wParam, lParam); });
    m_createPlayListTimer.SetOwner(this, ID_TIMER_CREATE_PLAYLIST);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            zvLogDebug(L"CMainFrame::OnTimer - Timer Process Start");
            CreatePlayList();
        },
        ID_TIMER_CREATE_PLAYLIST);
    m_createPlayListTimer.StartOnce(kCreatePlayListDelayMs);
}

void CMainFrame::CreatePlayList() {
    zvLogDebug(L"CMainFrame::OnCreate - Create PlayList");
    m_createPlayListTimer.Stop();
    // A second call keeps the existing window, and a closing frame gets none.
    if (m_pPlayList || m_bClosing) return;
    const KivoPlayListFactory factory = KivoGetPlayListFactory();
    if (!factory) return;
    m_pPlayList = factory(this);
    if (m_pPlayList && KivoRead(kpset::PlayList) != 0) m_pPlayList->ShowPlayList(true);
    // A file opened before the window existed gets its list now.
    if (m_pPlayList && m_pDoc) m_pDoc->RunPendingPlayListUpdate();
}

void CMainFrame::DeletePlayList() {
    m_createPlayListTimer.Stop();
    if (m_pPlayList) {
        IKivoPlayList* list = m_pPlayList;
        // Cleared before the destruction, so code that runs during it finds no list.
        m_pPlayList = nullptr;
        list->DestroyPlayList();
    }
    m_nCurItemId = 0;
    if (m_appMsgWindow) {
        plat::UnregisterAppMsgWindow(m_appMsgWindow);
        m_appMsgWindow = 0;
    }
}

PlayListItem* CMainFrame::GetCurrentItem() const {
    return m_pPlayList && m_nCurItemId ? m_pPlayList->GetItemById(m_nCurItemId) : nullptr;
}

namespace {

// Opens the record that became current: from its start, with its section for a track.
PlayListItem* PlayCurrentItem(CMainFrame& frame, PlayListItem* item) {
    IKivoPlayList* list = frame.GetPlayList();
    // Set even when there is no item: running off the end of the list leaves no current item.
    frame.SetCurrentItemId(item ? item->id : 0);
    if (!item || !list) return nullptr;
    // Taken before the file is opened, because the item pointer may not outlast changes to the
    // list. The item is looked up again by this id at the end.
    const int id = item->id;
    const std::wstring path = item->GetPlayPath();
    const int64_t start = item->start, end = item->end;
    if (CKivoPlayerDoc* doc = frame.GetKivoDocument()) {
        doc->ResetPlayPosition(path);
        doc->OnOpenDocumentWithoutListUpdate(path, start, end);
    }
    frame.UpdateTitleText();
    list->SelectPlayItem(id);
    return list->GetItemById(id);
}

}  // namespace

PlayListItem* CMainFrame::PlayNextItem(bool wrap) {
    return PlayCurrentItem(*this, m_pPlayList ? m_pPlayList->FindNextItem(m_nCurItemId, wrap) : nullptr);
}

PlayListItem* CMainFrame::PlayPreviousItem(bool wrap) {
    return PlayCurrentItem(*this, m_pPlayList ? m_pPlayList->FindPrevItem(m_nCurItemId, wrap) : nullptr);
}
