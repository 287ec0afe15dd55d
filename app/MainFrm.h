// The application's main window: an undecorated frame with the player's own border around the
// view; keeps its placement in the registry, pauses while minimised and shuts the player down in
// order when it closes.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/KivoAccelerators.h"
#include "app/commands/KivoCommands.h"
#include "app/commands/KivoCommandsWx.h"
#include "app/commands/KivoMenu.h"

class CKivoPlayerDoc;
class CKivoPlayerView;
class IKivoEngine;
class IKivoPlayList;
class zvLanguageManager;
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

    // ---- menus, accelerators and the frame's own commands (MainFrmMenus.cpp) ----
    // The kept menu (its popup "Main" at position 0), the route every command takes, and the
    // frame's and the application's command maps.
    KivoMenu* GetKivoMenu() const { return m_pMenu.get(); }
    const std::shared_ptr<KivoMenu>& GetKivoMenuShared() const { return m_pMenu; }
    KivoCommandRouter& GetCommandRouter() { return m_commandRouter; }
    KivoCommandMap& GetCommandMap() { return m_commandMap; }
    KivoCommandMap& GetAppCommandMap() { return m_appCommandMap; }
    // Runs the command of a key press; false when no accelerator matched.
    bool TranslateAccelerator(const KivoKeyRecord& key);
    // The menu source of the title bar's Menu button: the update pass, then the toolkit menu of
    // "Main"; CommandOfMenuId maps the chosen toolkit id back to its command (0 for none).
    std::unique_ptr<wxMenu> BuildMainPopup();
    uint32_t CommandOfMenuId(int toolkitId) const { return m_toolkitMenu.CommandOf(toolkitId); }
    void ScaleToVideoSize(int k);
    void OnVideoSize05();
    void OnVideoSize10();
    void OnVideoSize15();
    void OnVideoSize20();
    void OnUpdateVideoSize(KivoCmdUI& ui);
    void OnKeepAspect();
    void OnUpdateKeepAspect(KivoCmdUI& ui);
    void OnUpdateAudioSelectInTurn(KivoCmdUI& ui);
    void OnUpdateLanguage(KivoCmdUI& ui);
    void OnLanguage(unsigned id);
    void OnPlayList();
    void OnUpdatePlayList(KivoCmdUI& ui);
    void OnHelpLicense();
    void HideMenuBar();
    void ShowMenuBar();
    bool IsMenuBarShown() const { return m_bMenuBarShown; }
    int GetAspectResizing() const { return m_nAspectResizing; }
    // Audio > Device's texts as built, whole ("ALSA : <name>"); empty where no item was made.
    const std::wstring& GetDeviceMenuText(int driver, int index) const;
    // Where the device names come from (SDL's output devices unless set; a null name is a device
    // that went away after the count).
    void SetAudioDeviceSource(std::function<int()> count, std::function<const char*(int)> name);
    // The language manager of the menu (the application's unless set).
    void SetLanguageManager(zvLanguageManager* manager) { m_pLanguageManager = manager; }

  private:
    void OnCreateMenus();
    void RegisterFrameCommands();
    void OnCharHook(wxKeyEvent& event);
    zvLanguageManager* LanguageManager() const;
    std::shared_ptr<KivoMenu> m_pMenu;
    KivoCommandRouter m_commandRouter;
    KivoCommandMap m_commandMap;
    KivoCommandMap m_appCommandMap;
    KivoAcceleratorMatcher m_accelerators;
    KivoToolkitMenu m_toolkitMenu;
    std::wstring m_szDeviceMenuText[2][32];
    std::function<int()> m_deviceCount;
    std::function<const char*(int)> m_deviceName;
    zvLanguageManager* m_pLanguageManager = nullptr;
    bool m_bMenuBarShown = false;
    // ---- end of the menu pieces ----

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
