#include "app/MainFrm.h"

#include <SDL2/SDL.h>
#include <wx/dcclient.h>
#include <wx/display.h>

#include "app/KivoEngine.h"
#include "app/KivoMessages.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "foundation/zvAudioEndpoint.h"
#include "foundation/zvLog.h"
#include "foundation/zvSystem.h"
#include "platform/text.h"

namespace {

const wxColour kSkinColour(60, 60, 60);
const wxRect kDefaultPlacement(300, 200, 950, 650);

}  // namespace

wxRect KivoPlaceMainWindow(const wxRect& saved, const std::vector<wxRect>& displays) {
    for (const wxRect& display : displays) {
        const wxRect overlap = display.Intersect(saved);
        if (overlap.width > 100 && overlap.height > 100) return saved;
    }
    return kDefaultPlacement;
}

KivoAudioChoice KivoChooseAudioDevice(const std::wstring& driverSetting, const std::wstring& savedDevice,
                                      const std::vector<std::wstring>& devices,
                                      const std::wstring& defaultOutput) {
    KivoAudioChoice choice;
    if (driverSetting == kpset::kAudioDriverPulseAudio)
        choice.driver = 1;
    else if (driverSetting == kpset::kAudioDriverAlsa)
        choice.driver = 0;
    for (const std::wstring& name : devices) {
        if (!savedDevice.empty() && name == savedDevice) {
            choice.device = name;
            return choice;
        }
    }
    for (const std::wstring& name : devices) {
        if (!defaultOutput.empty() && name == defaultOutput) {
            choice.device = name;
            break;
        }
    }
    return choice;
}

CMainFrame* CMainFrame::Create(CKivoPlayerDoc* doc) {
    // PreCreateWindow: the saved placement, kept only where a display shows it.
    const wxRect saved(KivoRead(kpset::WinPosX), KivoRead(kpset::WinPosY), KivoRead(kpset::WinWidth),
                       KivoRead(kpset::WinHeight));
    std::vector<wxRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) displays.push_back(wxDisplay(i).GetGeometry());
    return new CMainFrame(doc, KivoPlaceMainWindow(saved, displays));
}

CMainFrame::CMainFrame(CKivoPlayerDoc* doc, const wxRect& placement)
    : wxFrame(nullptr, wxID_ANY, wxT("KivoPlayer"), placement.GetPosition(), placement.GetSize(),
              wxBORDER_NONE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxCLIP_CHILDREN),
      m_pDoc(doc) {
    m_nAspectResizing = KivoRead(kpset::AspectResizing);
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &CMainFrame::OnSizeEvent, this);
    Bind(wxEVT_MOVE, &CMainFrame::OnMoveEvent, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconizeEvent, this);
    Bind(wxEVT_PAINT, &CMainFrame::OnPaintEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);
    OnCreateSteps();
}

CMainFrame::~CMainFrame() {
    // The base destructors still send events (destroy, size); none may reach this part of the
    // object any more.
    m_bClosing = 1;
    Unbind(wxEVT_SIZE, &CMainFrame::OnSizeEvent, this);
    Unbind(wxEVT_MOVE, &CMainFrame::OnMoveEvent, this);
    Unbind(wxEVT_ICONIZE, &CMainFrame::OnIconizeEvent, this);
    Unbind(wxEVT_PAINT, &CMainFrame::OnPaintEvent, this);
    Unbind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);
    if (m_pDoc) m_pDoc->SetMainFrame(nullptr);
}

void CMainFrame::OnCreateSteps() {
    zvWatchAudioEndpoints();
    ChooseAudioOutput();
    zvLogDebug(L"CMainFrame::OnCreate - End of Wnd : %d", static_cast<int>(GetId()));
}

void CMainFrame::ChooseAudioOutput() {
    const std::wstring savedDevice = KivoRead(kpset::AudioDevice);
    const std::wstring driver = KivoRead(kpset::AudioDriver);
    std::vector<std::wstring> devices;
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            devices.push_back(name ? plat::Utf8ToWide(name) : std::wstring());
        }
    }
    std::wstring defaultOutput;
    bool savedFound = false;
    for (const auto& d : devices) savedFound = savedFound || (!savedDevice.empty() && d == savedDevice);
    if (!savedFound) zvGetDefaultAudioEndpointName(defaultOutput);
    const KivoAudioChoice choice = KivoChooseAudioDevice(driver, savedDevice, devices, defaultOutput);
    m_nAudioDriver = choice.driver;
    m_strAudioDeviceName = choice.device;
    if (savedFound) {
        const KivoEngineServices* services = KivoEngine();
        if (services && services->audio_device_channels)
            m_nDeviceChannels = services->audio_device_channels(plat::WideToUtf8(choice.device));
    }
}

void CMainFrame::UpdatePlayButton() {
    if (HasControlPanel())
        zvLogDebug(L"CMainFrame::UpdatePlayButton - Success");
    else
        zvLogDebug(L"CMainFrame::UpdatePlayButton - Fail");
}

void CMainFrame::UpdateAudioSelectMenu(IKivoEngine* engine) {
    zvLogDebug(L"CMainFrame::UpdateAudioSelectMenu");
    if (!engine) return;
    // The menus join with the control panel and title bar.
    zvLogDebug(L"CMainFrame::UpdateAudioSelectMenu - Fail");
}

void CMainFrame::KeepAspectResizeWindow() {}

PlayListItem* CMainFrame::PlayNextItem(bool) {
    // No play list yet: there is never a next item.
    m_pCurItem = nullptr;
    return nullptr;
}

PlayListItem* CMainFrame::PlayPreviousItem(bool) {
    m_pCurItem = nullptr;
    return nullptr;
}

void CMainFrame::UpdateTitleText() {
    if (!m_pCurItem) return;
}

void CMainFrame::SetTitleText(const std::wstring& text) {
    m_strTitleText = text;
    SetTitle(text.empty() ? wxString(wxT("KivoPlayer")) : wxString(text));
}

void CMainFrame::LayoutView() {
    wxWindow* view = m_pView ? m_pView->GetViewWindow() : nullptr;
    if (!view) return;
    const wxSize size = GetClientSize();
    if (m_pView->m_nFullScreen) {
        view->SetSize(0, 0, size.x, size.y);
    } else {
        view->SetSize(kInsetLeft, kInsetTop, std::max(0, size.x - kInsetLeft - kInsetRight),
                      std::max(0, size.y - kInsetTop - kInsetBottom));
    }
}

void CMainFrame::OnMinimize() {
    zvLogDebug(L"CMainFrame::OnSize - Minimize");
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (engine && engine->HasOpenFile()) engine->Pause();
    m_bMinimized = 1;
    zvRestoreScreenSaver(kpset::kAppName, kpset::kSectionSetting);
}

void CMainFrame::OnRestore() {
    IKivoEngine* engine = m_pDoc ? m_pDoc->GetEngine() : nullptr;
    if (engine && engine->HasOpenFile() && m_bMinimized) engine->Resume();
    if (m_bMinimized) {
        zvSuspendScreenSaver(kpset::kAppName, kpset::kSectionSetting);
        m_bMinimized = 0;
    }
}

void CMainFrame::OnIconizeEvent(wxIconizeEvent& event) {
    event.Skip();
    if (m_bClosing) return;
    if (event.IsIconized())
        OnMinimize();
    else
        OnRestore();
}

void CMainFrame::OnSizeEvent(wxSizeEvent&) {
    if (m_bClosing) return;
    if (IsIconized()) {
        if (!m_bMinimized) OnMinimize();
        return;
    }
    zvLogDebug(L"CMainFrame::OnSize - Normal Display");
    OnRestore();
    if (!m_pView || !m_pView->m_nFullScreen) {
        const wxSize size = GetSize();
        KivoWrite(kpset::WinWidth, size.x);
        KivoWrite(kpset::WinHeight, size.y);
    }
    LayoutView();
    Refresh(false);
}

void CMainFrame::OnMoveEvent(wxMoveEvent& event) {
    event.Skip();
    if (m_bClosing || IsIconized()) return;
    if (m_pView && m_pView->m_nFullScreen) return;
    const wxPoint position = GetPosition();
    KivoWrite(kpset::WinPosX, position.x);
    KivoWrite(kpset::WinPosY, position.y);
}

void CMainFrame::OnPaintEvent(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (m_pView && m_pView->m_nFullScreen) return;
    // The own border: three pixels of the skin colour around the inset.
    const int w = size.x, h = size.y;
    dc.SetBrush(wxBrush(kSkinColour));
    dc.DrawRectangle(0, 0, w, kBorder);
    dc.DrawRectangle(0, kBorder, kBorder, h - 2 * kBorder);
    dc.DrawRectangle(w - kBorder, kBorder, kBorder, h - 2 * kBorder);
    dc.DrawRectangle(0, h - kBorder, w, kBorder);
}

void CMainFrame::OnCloseEvent(wxCloseEvent&) {
    if (m_bClosing) return;
    m_bClosing = 1;
    CKivoPlayerApp* app = KivoApp();
    // The position the file is left at goes to the history before the database closes.
    if (m_pDoc) m_pDoc->SaveClosingPosition();
    if (app) app->CloseDatabase();
    const KivoEngineServices* services = KivoEngine();
    if (services && services->global_uninit) services->global_uninit();
    zvRestoreScreenSaver(kpset::kAppName, kpset::kSectionSetting);
    // The sound-output watcher's thread ends with the run.
    zvSetAudioEndpoints(nullptr);
    if (m_pDoc) m_pDoc->Close();
    Destroy();
}

void CMainFrame::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    CallAfter([this, message, wParam, lParam] { WindowProc(message, wParam, lParam); });
}

intptr_t CMainFrame::WindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
    switch (message) {
        case WM_UPDATE_PLAYER_UI:
            zvLogDebug(L"CMainFrame::WindowProc - WM_UPDATE_PLAYER_UI Start");
            if (HasControlPanel()) {
                zvLogDebug(L"CMainFrame::WindowProc - WM_UPDATE_PLAYER_UI Update UI");
                UpdatePlayButton();
                UpdateAudioSelectMenu(m_pDoc ? m_pDoc->GetEngine() : nullptr);
                KeepAspectResizeWindow();
            }
            return 0;
        case WM_SET_CURRENT_ITEM:
            m_pCurItem = reinterpret_cast<PlayListItem*>(wParam);
            UpdateTitleText();
            return 0;
        default:
            return 0;
    }
}
