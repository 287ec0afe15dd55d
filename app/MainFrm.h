// The application's main window: an undecorated frame with the player's own border around the
// view; keeps its placement in the registry, pauses while minimised and shuts the player down in
// order when it closes.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <string>
#include <vector>

class CKivoPlayerDoc;
class CKivoPlayerView;
class IKivoEngine;
class IKivoPlayList;
struct PlayListItem;

// Where a saved main-window rectangle may stay: it must overlap one display by more than 100 x 100
// pixels, else the default placement is used.
wxRect KivoPlaceMainWindow(const wxRect& saved, const std::vector<wxRect>& displays);

// The audio output chosen for each new player: driver 1 ("PulseAudio") or 0 ("ALSA"), and the
// device whose name matches the saved one, else the device named like the default output.
struct KivoAudioChoice {
    int driver = 0;
    std::wstring device;
};
KivoAudioChoice KivoChooseAudioDevice(const std::wstring& driverSetting, const std::wstring& savedDevice,
                                      const std::vector<std::wstring>& devices,
                                      const std::wstring& defaultOutput);

class CMainFrame : public wxFrame {
  public:
    // The frame's border: the client area is inset by these pixels.
    static constexpr int kInsetLeft = 6, kInsetTop = 8, kInsetRight = 6, kInsetBottom = 6;
    static constexpr int kBorder = 3;

    // Places and creates the frame (its creation steps included); null on failure.
    static CMainFrame* Create(CKivoPlayerDoc* doc);
    ~CMainFrame() override;

    void SetView(CKivoPlayerView* view) { m_pView = view; }
    CKivoPlayerView* GetActiveKivoView() const { return m_pView; }
    CKivoPlayerDoc* GetKivoDocument() const { return m_pDoc; }

    void UpdatePlayButton();
    void UpdateAudioSelectMenu(IKivoEngine* engine);
    void KeepAspectResizeWindow();
    PlayListItem* PlayNextItem(bool wrap);
    PlayListItem* PlayPreviousItem(bool wrap);

    // The play-list window (null until ID_TIMER_CREATE_PLAYLIST has made it) and the current item,
    // held by its record's id: a record the list has released reads as none.
    IKivoPlayList* GetPlayList() const { return m_pPlayList; }
    PlayListItem* GetCurrentItem() const;
    int GetCurrentItemId() const { return m_nCurItemId; }
    void SetCurrentItemId(int id) { m_nCurItemId = id; }
    // ID_TIMER_CREATE_PLAYLIST's action: makes the window, shown when PlayList is 1.
    void CreatePlayList();
    // The receiver of the frame's application messages (WM_SET_CURRENT_ITEM).
    uintptr_t GetAppMsgWindow() const { return m_appMsgWindow; }
    void UpdateTitleText();
    // The caption of the title: the playing file's name, empty while nothing plays.
    void SetTitleText(const std::wstring& text);
    const std::wstring& GetTitleText() const { return m_strTitleText; }
    bool HasControlPanel() const { return false; }

    // Lays the view out in the client area again (the size of the frame is kept).
    void LayoutView();

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    int GetAudioDriver() const { return m_nAudioDriver; }
    const std::wstring& GetAudioDeviceName() const { return m_strAudioDeviceName; }
    int GetDeviceChannels() const { return m_nDeviceChannels; }
    bool IsClosing() const { return m_bClosing != 0; }
    bool IsMinimized() const { return m_bMinimized != 0; }

    // The minimise and restore steps (also reached from the toolkit's events).
    void OnMinimize();
    void OnRestore();

  private:
    CMainFrame(CKivoPlayerDoc* doc, const wxRect& placement);
    void OnCreateSteps();
    void ChooseAudioOutput();
    void OnSizeEvent(wxSizeEvent& event);
    void OnMoveEvent(wxMoveEvent& event);
    void OnIconizeEvent(wxIconizeEvent& event);
    void OnPaintEvent(wxPaintEvent& event);
    void OnCloseEvent(wxCloseEvent& event);
    // The play-list pieces of creation and destruction (app/MainFrmPlayList.cpp).
    void StartPlayList();
    void DeletePlayList();

    CKivoPlayerDoc* m_pDoc = nullptr;
    CKivoPlayerView* m_pView = nullptr;
    int m_bMinimized = 0;
    int m_nAspectResizing = 0;
    int m_bClosing = 0;
    std::wstring m_strAudioDeviceName;
    int m_nAudioDriver = 0;
    int m_nDeviceChannels = 0;
    int m_nCurItemId = 0;
    IKivoPlayList* m_pPlayList = nullptr;
    wxTimer m_createPlayListTimer;
    uintptr_t m_appMsgWindow = 0;
    std::wstring m_strTitleText;
};
