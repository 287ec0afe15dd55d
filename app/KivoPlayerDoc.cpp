#include "app/KivoPlayerDoc.h"

#include <algorithm>
#include <fstream>

#include "app/KivoHistory.h"
#include "app/KivoMessages.h"
#include "app/KivoPlayList.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "foundation/zvFile.h"
#include "foundation/zvLog.h"
#include "foundation/zvText.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "zvFFMpeg/zvCueSheet.h"

wxIMPLEMENT_DYNAMIC_CLASS(CKivoPlayerDoc, wxDocument);

namespace {

bool IsReadableFile(const std::wstring& path) {
    return plat::IsReadableRegularFile(path);
}

std::unique_ptr<zvCueSheet> LoadCueSheet(const std::wstring& path) {
    auto sheet = std::make_unique<zvCueSheet>();
    sheet->Init();
    sheet->Load(path);
    return sheet;
}

// The index of the first track whose media file exists (and, when a file is given, is that
// file), or -1.
int FirstTrackOf(const zvCueSheet& sheet, const std::wstring& file) {
    for (int i = 0; i < sheet.trackCount; ++i) {
        const std::wstring media = sheet.GetTrackMediaPath(i);
        if (!media.empty() && (file.empty() || media == file)) return i;
    }
    return -1;
}

}  // namespace

CKivoPlayerDoc::CKivoPlayerDoc() {
    m_bSaveLastFolder = KivoRead(kpset::SaveLastFolder);
    m_bSaveLastFile = KivoRead(kpset::SaveLastFile);
    m_bSavePlayPosition = KivoRead(kpset::SavePlayPosition);
    m_strLastFolder = KivoRead(kpset::LastFolder);
    m_strLastFile = KivoRead(kpset::LastFile);
    m_nListAddMethod = KivoRead(kpset::ListAddMethod);
    m_bHardwareDecoder = KivoRead(kpset::HardwareDecoder);
    m_bOpenGLDraw = KivoRead(kpset::OpenGLDraw);

    std::wstring capture = kpset::CaptureFolderDefault();
    zvEnsureFolder(capture);
    m_strCaptureFolder = KivoRead(kpset::CaptureFolder, capture);
    m_strCapturePrefix = KivoRead(kpset::CapturePrefix);

    // A stored volume outside the engine's range would be handed on as it stands.
    m_nVolume = std::clamp(KivoRead(kpset::Volume), 0, 128);
    m_bMute = KivoRead(kpset::Mute);
    m_strSubtitleFont = KivoRead(kpset::SubtitleFont);
    m_strSubtitleFontFile = KivoRead(kpset::SubtitleFontFile);
    m_nSubtitleSize = KivoRead(kpset::SubtitleSize);
    m_nSubtitleVPos = KivoRead(kpset::SubtitleVPos);
    m_nSubtitleHPos = KivoRead(kpset::SubtitleHPos);

    // Process-wide in the engine: every player's audio filter reads them when it is built, so a
    // stored value takes effect at the next file. Bit 31 marks the mask as the user's.
    KivoSetAudioNormalize(KivoRead(kpset::Normalize));
    KivoSetChannelLayoutMask(static_cast<uint32_t>(KivoRead(kpset::ChannelLayout)) | 0x80000000u);
    RegisterCommands();
    RegisterCaptureCommands();
}

CKivoPlayerDoc::~CKivoPlayerDoc() {
    CloseFFPlay();
}

bool CKivoPlayerDoc::OnNewDocument() {
    zvLogDebug(L"CKivoPlayerDoc::OnNewDocument");
    return wxDocument::OnNewDocument();
}

bool CKivoPlayerDoc::OnOpenDocument(const wxString& path) {
    return OnOpenDocumentW(path.ToStdWstring());
}

void CKivoPlayerDoc::ReportOpenFailure(const std::wstring& path) {
    if (m_strOpenFailure.empty())
        zvLogError(L"CKivoPlayerDoc::OnOpenDocument - Cannot play (%s)", path);
    else
        zvLogError(L"CKivoPlayerDoc::OnOpenDocument - Cannot play (%s): %s", path, m_strOpenFailure);
    m_strOpenFailure.clear();
    if (m_pView) m_pView->SetOsdLine(0, KivoLoadString(IDS_CANNOT_PLAY).c_str());
    // A file that was playing was closed for this open: the title shows that nothing plays.
    if (!m_pEngine && m_pFrame) m_pFrame->SetTitleText(L"");
}

bool CKivoPlayerDoc::OnOpenDocumentW(const std::wstring& path, std::optional<int64_t> start) {
    zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument of (%s)", path);

    const bool isCue = KivoIsCuePath(path);
    const bool isAudio = zvIsAudioFile(path) != 0;
    const bool isVideo = zvIsVideoFile(path) != 0;
    if (!isCue && !isAudio && !isVideo) return true;  // not a file this player plays

    if (!IsReadableFile(path)) {
        ReportOpenFailure(path);
        return false;
    }
    if (m_pEngine) CloseFFPlay();

    // A ".cue" sheet, or the sheet of the same name beside an audio file when it names that file:
    // a stale sheet (made for another file, or naming nothing that exists) must not keep the
    // audio file from playing by itself.
    std::unique_ptr<zvCueSheet> sheet;
    if (isAudio) {
        std::wstring besides = path;
        zvSetExtension(besides, L"cue");
        if (besides != path && IsReadableFile(besides)) {
            sheet = LoadCueSheet(besides);
            if (FirstTrackOf(*sheet, path) < 0) {
                zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument - (%s) does not name (%s): it plays by itself", besides,
                           path);
                sheet.reset();
            }
        }
    }
    if (!sheet && isCue) sheet = LoadCueSheet(path);

    bool played = false;
    m_nOpenMode = 0;
    const zvCueTrack* track = nullptr;
    if (sheet) {
        // The first track that has a media file plays as the list plays a track: its own section
        // of the file, from the track's start.
        const int first = FirstTrackOf(*sheet, {});
        track = sheet->GetTrack(first);
        m_strMediaPath = first >= 0 ? sheet->GetTrackMediaPath(first) : std::wstring();
        if (track && IsReadableFile(m_strMediaPath)) {
            ResetPlayPosition(m_strMediaPath);
            played = start ? PlayMovie(*start, true) : PlayMovie(track->start * 1000);
        }
    } else {
        m_strMediaPath = path;
        played = start ? PlayMovie(*start, true) : PlayMovie(0);
    }

    if (!played) {
        // Whatever played before was closed above: path and title stay empty.
        ReportOpenFailure(path);
        zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument - Update PlayList Fail");
        return false;
    }
    // A given start outside the first track plays on without the track's end.
    if (track && track->end > 0 && (!start || (*start >= track->start * 1000 && *start < track->end * 1000))) {
        m_nSectionStart = track->start * 1000;
        m_nSectionEnd = track->end * 1000;
        m_bSectionRepeat = 0;
    }
    m_strPathName = path;
    SetFilename(wxString(path), false);
    SetTitle(wxString(plat::FsTextForDisplay(path.substr(path.find_last_of(L'/') + 1))));
    SaveLastFolder();
    SaveLastFile();
    UpdatePlayList(path, isAudio, std::move(sheet));
    return true;
}

void CKivoPlayerDoc::UpdatePlayList(const std::wstring& path, bool isAudio, std::unique_ptr<zvCueSheet> sheet) {
    IKivoPlayList* list = m_pFrame ? m_pFrame->GetPlayList() : nullptr;
    m_pendingListUpdate.reset();
    if (!list || !m_pEngine) {
        zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument - Update PlayList Fail");
        if (m_pFrame && m_pEngine)
            m_pendingListUpdate.reset(new PendingListUpdate{path, isAudio, std::move(sheet)});
        return;
    }
    if (sheet) {
        list->ClearList();
        const PlayListItem* sheetRow = list->InsertCueSheet(std::move(sheet));
        // The track that plays is the sheet's first track row: it becomes current and selected.
        const PlayListItem* first = sheetRow ? list->FindNextItem(sheetRow->id, false) : nullptr;
        const int id = first && first->sheet == sheetRow->sheet ? first->id : 0;
        list->SelectPlayItem(id);
        m_pFrame->WindowProc(WM_SET_CURRENT_ITEM, static_cast<uintptr_t>(id), 0);
        list->SaveList();
        return;
    }
    zvLogDebug(L"CKivoPlayerDoc::OnOpenDocument - Update PlayList");
    // For audio the similar-name method becomes the whole folder.
    const int method = isAudio ? (m_nListAddMethod >= 1 ? 1 : 0) : m_nListAddMethod;
    list->AddFiles(path, method);
}

void CKivoPlayerDoc::RunPendingPlayListUpdate() {
    std::unique_ptr<PendingListUpdate> pending = std::move(m_pendingListUpdate);
    if (!pending || !m_pEngine || pending->path != m_strPathName) return;
    UpdatePlayList(pending->path, pending->isAudio, std::move(pending->sheet));
}

void CKivoPlayerDoc::OnOpenDocumentWithoutListUpdate(const std::wstring& path, int64_t start, int64_t end) {
    zvLogDebug(L"CKivoPlayerDoc::OnOpenDocumentWithoutListUpdate of (%s)", path);
    if (!IsReadableFile(path)) {
        ReportOpenFailure(path);
        return;
    }
    if (m_pEngine) CloseFFPlay();
    m_strPathName = path;
    m_strMediaPath = path;
    m_nOpenMode = 0;
    SaveLastFolder();
    SaveLastFile();
    // A section that ends where (or before) it starts would end the file after every seek.
    const bool section = end > 0 && start >= 0 && end > start;
    if (end > 0 && !section)
        zvLogError(L"CKivoPlayerDoc::OnOpenDocumentWithoutListUpdate - (%s) plays without its section %I64d~%I64d",
                   path, start, end);
    if (!PlayMovie(std::max<int64_t>(start, 0))) {
        ReportOpenFailure(path);
        return;
    }
    if (m_pEngine && section) {
        m_nSectionStart = start;
        m_nSectionEnd = end;
        m_bSectionRepeat = 0;
    }
}

bool CKivoPlayerDoc::OnCloseDocument() {
    zvLogDebug(L"CKivoPlayerDoc::OnCloseDocument");
    CloseFFPlay();
    return wxDocument::OnCloseDocument();
}

void CKivoPlayerDoc::SaveLastFolder() {
    if (!m_bSaveLastFolder) {
        // The document's copy stays: it is where this run's open dialog starts.
        KivoWrite(kpset::LastFolder, kpset::kLastFolderWhenNotSaved);
        return;
    }
    std::wstring folder;
    zvGetFolderPath(m_strPathName, folder);
    m_strLastFolder = folder;
    KivoWrite(kpset::LastFolder, folder);
}

void CKivoPlayerDoc::SaveLastFile() {
    if (!m_bSaveLastFile) {
        zvRegDeleteValue(kpset::kAppName, kpset::LastFile.section, kpset::LastFile.name);
        return;
    }
    m_strLastFile = m_strPathName;
    KivoWrite(kpset::LastFile, m_strPathName);
}

bool CKivoPlayerDoc::PlayMovie(int64_t start, bool startGiven) {
    zvLogDebug(L"CKivoPlayerDoc::PlayMovie");
    CKivoPlayerView* view = m_pView;
    CMainFrame* frame = m_pFrame;

    m_nSectionStart = -1;
    m_nSectionEnd = -1;
    m_bSectionRepeat = 0;

    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::Create");
    if (m_engineFactory) m_pEngine = m_engineFactory();
    if (!m_pEngine) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::OpenFile - Fail");
        return false;
    }

    KivoEngineSetup setup;
    // OpenGL needs the view's own context; without one the file plays through SDL.
    if (view && view->CanPresentGL()) {
        setup.gl_render = 1;
        setup.sdl_present = 0;
    } else {
        setup.sdl_present = 1;
        setup.parent_hwnd = view ? view->GetNativeWindow() : 0;
    }
    setup.hw_decode = m_bHardwareDecoder ? 1 : 0;
    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::SetEventWnd");
    setup.event_hwnd = view ? view->GetEventWindow() : 0;
    setup.subtitle_font = m_strSubtitleFontFile;
    setup.subtitle_font_size = m_nSubtitleSize;
    setup.subtitle_valign = m_nSubtitleVPos;
    setup.subtitle_halign = m_nSubtitleHPos;
    setup.aspect_width = m_fAspectWidth;
    setup.aspect_height = m_fAspectHeight;
    setup.auto_subtitle = 1;
    if (frame) {
        if (frame->GetAudioDriver() >= 0) setup.audio_driver = frame->GetAudioDriver();
        if (!frame->GetAudioDeviceName().empty())
            setup.audio_device_name = KivoEngineDeviceName(frame->GetAudioDeviceName());
    }
    setup.audio_reopen = 1;
    setup.player_name = L"MainPlayer";
    if (m_nOpenMode == 0) setup.preview_enabled = 1;
    const bool audioOnly = zvIsAudioFile(m_strMediaPath) != 0;
    setup.audio_only = audioOnly ? 1 : 0;
    setup.start_paused = 0;
    m_pEngine->Configure(setup);

    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::OpenFile");
    if (!m_pEngine->OpenFile(m_strMediaPath, m_nOpenMode)) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::OpenFile - Fail");
        m_strOpenFailure = m_pEngine->GetOpenError();
        CloseFFPlay();
        return false;
    }
    // One seek per open: an explicit start replaces the remembered position.
    if (startGiven ? start > 0 : start != 0) m_pEngine->SeekTo(start);

    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - zaZIDazoVezovoz::OpenFile - Success");
    if (view && view->m_nRepeatMode == 1) m_pEngine->SetRepeatFile(1);
    if (audioOnly) m_pEngine->ReadMetadata();
    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - OpenFile Success");

    if (view && m_pEngine->GetVideoWidth() > 0) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Saving Start Position");
        std::wstring name;
        zvGetFileName(m_strMediaPath, name);
        if (!startGiven && start == 0 && m_bSavePlayPosition && m_pHistory) {
            const int seconds = m_pHistory->GetLastPlayPosition(name);
            if (seconds > 0) m_pEngine->SeekTo(static_cast<int64_t>(seconds) * 1000000);
        }
        if (frame) frame->SetTitleText(plat::FsTextForDisplay(name));
    }
    // The on-screen text reaches every picture, audio-only files (cover art, visualisation) too.
    if (view) m_pEngine->SetAfterPresent(&CKivoPlayerView::EngineDrawCallback, view);
    if (frame) frame->LayoutView();

    ChangeVolume(0);
    SetMute(m_bMute);

    if (view) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer");
        view->StartTimer();
    } else {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer Fail");
    }

    if (frame && frame->HasControlPanel()) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Update UI");
        frame->UpdatePlayButton();
        frame->UpdateAudioSelectMenu(m_pEngine.get());
        frame->KeepAspectResizeWindow();
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Update UI Finish");
    } else {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Reserve Update UI");
        if (view) {
            zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Post WM_UPDATE_PLAYER_UI Msg to View");
            view->PostMessage(WM_UPDATE_PLAYER_UI, 0, 0);
        }
    }

    m_nHistoryRow =
        m_pHistory ? m_pHistory->AddPlayHistory(m_strMediaPath, m_pEngine->GetDuration(), m_nOpenMode == 3)
                   : -1;

    zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Finish");
    if (view) {
        view->SetTimer(ID_TIMER_UPDATE_NOTICE, 1000);
        view->SetTimer(ID_TIMER_UPDATE_NOTICE_CLEAR, 21000);
    }
    return true;
}

void CKivoPlayerDoc::SaveClosingPosition() {
    // Only a file that is still being played: after its end (the view stopped the timers and
    // saved position 0) nothing is saved over that.
    if (!m_pEngine || !m_pEngine->HasOpenFile()) return;
    if (m_pView && !m_pView->m_bTimersRunning) return;
    SavePlayPosition(m_pEngine->GetPosition());
}

void CKivoPlayerDoc::CloseFFPlay() {
    zvLogDebug(L"CKivoPlayerDoc::CloseFFPlay");
    if (m_pEngine) {
        // The status timer saves every 2 s; the position the file is left at is saved here.
        SaveClosingPosition();
        if (m_pView) m_pView->EndTimer();
        m_pEngine->Stop();
        m_pEngine->Close();
    }
    m_strPathName.clear();
    m_strMediaPath.clear();
    SetFilename(wxString(), false);
    SetTitle(wxString());
    zvLogDebug(L"CKivoPlayerDoc::DeleteFFMpeg");
    // A player that drew with the view's context frees its objects in that context.
    if (m_pView && m_pEngine && m_pEngine->IsGLRender()) m_pView->MakeGLCurrent();
    m_pEngine.reset();
    if (m_pFrame) {
        // The next file's preview must not wait for the pointer to leave the slider once.
        m_pFrame->HideSeekPreview();
        m_pFrame->UpdatePlayButton();
    } else {
        zvLogDebug(L"CMainFrame::UpdatePlayButton - Fail");
    }
}

int CKivoPlayerDoc::ChangeVolume(int step) {
    const int volume = std::clamp(m_nVolume + step, 0, 128);
    SetVolume(volume);
    return volume;
}

void CKivoPlayerDoc::SetVolume(int volume) {
    m_nVolume = std::clamp(volume, 0, 128);
    KivoWrite(kpset::Volume, m_nVolume);
    if (m_pEngine && m_pEngine->HasOpenFile()) m_pEngine->SetVolume(m_nVolume);
    if (m_pView) m_pView->SetOsdLine(0, plat::Format(KivoLoadString(IDS_CURRENT_VOLUME), m_nVolume).c_str());
    if (m_pFrame) m_pFrame->UpdateVolumeControls();
}

void CKivoPlayerDoc::SetMute(int mute) {
    m_bMute = mute;
    if (m_pEngine && m_pEngine->HasOpenFile()) m_pEngine->SetMute(mute);
    if (m_pFrame) m_pFrame->UpdateVolumeControls();
}

void CKivoPlayerDoc::SeekTo(int64_t microseconds) {
    if (m_pEngine) m_pEngine->SeekTo(microseconds);
}

void CKivoPlayerDoc::ResetPlayPosition(const std::wstring& path) {
    if (m_pHistory) m_pHistory->ResetPlayPosition(path);
}

void CKivoPlayerDoc::SavePlayPosition(int64_t position) {
    if (!m_bSavePlayPosition) return;
    double ratio = 0;
    if (m_pEngine) {
        const int64_t duration = m_pEngine->GetDuration();
        if (duration != 0) ratio = static_cast<double>(position) / static_cast<double>(duration);
    }
    if (ratio < 0.02 || ratio > 0.99) position = 0;
    if (!m_pHistory) return;
    if (ratio <= 0.99)
        m_pHistory->SavePlayPosition(m_nHistoryRow, static_cast<int>(position / 1000000), false);
    else
        m_pHistory->SavePlayPosition(m_nHistoryRow, 0, true);
}
