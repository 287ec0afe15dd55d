// The application's main window: an undecorated frame with the player's own title bar, control
// panel and border around the view; keeps its placement in the registry, pauses while minimised,
// takes dropped files, slides the panels in and out in full screen, places the seek preview and
// shuts the player down in order when it closes.
#pragma once

#include <wx/frame.h>
#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/FrameLayout.h"
#include "app/commands/KivoAccelerators.h"
#include "app/commands/KivoCommands.h"
#include "app/commands/KivoCommandsWx.h"
#include "app/commands/KivoMenu.h"
#include "foundation/gui/zvButton.h"
#include "app/KivoHistoryMenus.h"

class CControlPanelDlg;
class CTitleDlg;
class CKivoPlayerDoc;
class CKivoPlayerView;
class CKivoHistoryStore;
class CKivoSeekPreview;
class IKivoEngine;
class IKivoPlayList;
class KivoMoveDrag;
class wxStatusBar;
class zvLanguageManager;
class zvSqliteField;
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

// The status bar's panes: four texts with these ids and widths, a stretching separator and the
// three lock-key indicators (Caps, Num and Scroll Lock).
inline constexpr int kStatusPaneIds[8] = {104, 101, 102, 103, 0, 0xE700, 0xE701, 0xE702};
inline constexpr int kStatusPaneWidths[4] = {30, 70, 50, 50};

class CMainFrame : public wxFrame {
  public:
    // The frame's border: the client area is inset by these pixels.
    static constexpr int kInsetLeft = kFrameInsetLeft, kInsetTop = kFrameInsetTop, kInsetRight = kFrameInsetRight,
                         kInsetBottom = kFrameInsetBottom;
    static constexpr int kBorder = 3;

    // Places and creates the frame (its creation steps included); null on failure.
    static CMainFrame* Create(CKivoPlayerDoc* doc);
    ~CMainFrame() override;

    void SetView(CKivoPlayerView* view);
    CKivoPlayerView* GetActiveKivoView() const { return m_pView; }
    CKivoPlayerDoc* GetKivoDocument() const { return m_pDoc; }
    // The engine of the active view's document, or null.
    IKivoEngine* GetEngine() const;
    CControlPanelDlg* GetControlPanel() const { return m_pControlPanel; }
    CTitleDlg* GetTitleBar() const { return m_pTitleDlg; }
    wxStatusBar* GetKivoStatusBar() const { return m_pStatusBar; }
    bool HasControlPanel() const { return m_pControlPanel != nullptr; }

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
    // The title bar's caption (the file or track playing); empty clears it.
    void SetTitleText(const std::wstring& text);
    std::wstring GetTitleText() const;
    void UpdateVolumeControls();

    // ---- the command entry ----
    // Commands by id (the panel's Open button, the Menu button's choice), through the command
    // route (view, document, frame, application).
    void OnCommand(int id);
    // The same after the event being handled is done.
    void PostCommand(int id);

    // ---- moving and sizing ----
    // Lets a left-button drag on `source` (title bar, panel, view) move the frame, outside full
    // screen. The move begins once the pointer passes the drag threshold with the button held, by
    // the window manager when one runs, else by the frame (with the pointer captured when asked).
    void AttachMoveDrag(wxWindow* source, bool capture);
    // Moves the frame by a pointer drag from `pressScreen` to `nowScreen` (the helper's own move).
    void MoveByDrag(const wxPoint& frameStart, const wxPoint& pressScreen, const wxPoint& nowScreen);
    // The screen point of the pointer event being handled at `client` in `source`: the event's
    // own screen coordinates, since the source's origin moves with the frame while it is dragged.
    static wxPoint PointerScreenPosition(const wxWindow* source, const wxPoint& client);
    // The user sizes the window by `side` (1..8) to `rect` (changed in place to the allowed size).
    void OnSizing(int side, wxRect& rect);
    // The size limits of the moment (panel minimum, aspect), also given to the window manager.
    KivoSizeLimits GetSizeLimits() const;
    void UpdateSizeHints();
    // Lays view, title bar and panel out in the client area again (the size of the frame is kept).
    void LayoutView();
    // Gives the keyboard focus to the frame (its view, which takes keys).
    void TakeFocus();

    // ---- full screen ----
    // The monitors, as rectangles; the display list of the system unless set (tests).
    using DisplayList = std::function<std::vector<wxRect>()>;
    void SetDisplayList(DisplayList list) { m_displayList = std::move(list); }
    // Covers the monitor nearest to the frame, keeping the rectangle to come back to.
    void EnterFullScreen();
    void LeaveFullScreen();
    const wxRect& GetSavedWindowRect() const { return m_rcSavedWindow; }
    bool IsFullScreen() const;
    // Full screen: slides the panel in when the pointer (screen coordinates) is in the bottom
    // zone, the title bar in the top zone, and each out again when it leaves.
    void AutoShowPanels(int x, int y);
    int IsPanelShown() const { return m_bPanelShown; }
    int IsTitleShown() const { return m_bTitleShown; }

    // ---- seek preview ----
    // pos is the seek slider's value 0..10000 under the pointer at (x, y) on the screen, or
    // negative to hide the preview.
    void ShowSeekPreview(int x, int y, int pos);
    void HideSeekPreview();
    bool IsPreviewShown() const { return m_bPreviewShown != 0; }
    CKivoSeekPreview* GetSeekPreview() const { return m_pPreview; }

    // ---- drops ----
    // Files and folders dropped on the main window (after the drop itself has ended): they replace
    // the play list and its first item plays; a subtitle alone goes to the file playing.
    void DropFiles(const std::vector<std::wstring>& paths);

    // ---- play list ----
    // Shows the play-list window when hidden, hides it when shown; `PlayList` keeps the state.
    // Nothing while the window does not exist.
    void TogglePlayList();

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    int GetAudioDriver() const { return m_nAudioDriver; }
    const std::wstring& GetAudioDeviceName() const { return m_strAudioDeviceName; }
    void SetAudioDeviceName(const std::wstring& name);
    int GetDeviceChannels() const { return m_nDeviceChannels; }
    // Keep Aspect on or off (the size hints follow).
    void SetAspectResizing(int on);
    bool IsClosing() const { return m_bClosing != 0; }
    bool IsMinimized() const { return m_bMinimized != 0; }
    // Copies the document's media path into a buffer of `size` characters (cut, always ended).
    void CopyMediaPath(wchar_t* buffer, std::size_t size) const;
    // The update rule of items that only work in window mode: enabled outside full screen.
    void OnUpdateWindowModeOnly(KivoCmdUI& ui) const;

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

    // ---- bookmarks and the saved-section menu (MainFrmBookmarks.cpp) ----
    void OnAddBookmark();
    // Rebuilds Open > Bookmarks and Open > Section for a menu about to be shown.
    void OnUpdateAddBookmark(KivoCmdUI& ui);
    void BuildBookmarkMenu();
    static int BookmarkRowCallback(int row, int columns, zvSqliteField* fields, void* user);
    void BuildSectionMenu();
    void OnOpenBookmark(uint32_t id);
    void OnDeleteBookmark(uint32_t id);
    void ResetBookmarkRecord(KivoBookmarkRecord& record);
    const std::vector<KivoBookmarkRecord>& GetBookmarkRecords() const { return m_bookmarkRecords; }
    // The output chosen in Audio > Device, and its channel count (0 while unknown).
    void SetAudioDriver(int driver) { m_nAudioDriver = driver; }
    void SetDeviceChannels(int channels) { m_nDeviceChannels = channels; }

    // Step 12 of the creation: the title bar's Menu button gets "Main" through the menu source.
    void OnCreateMenuButton();
    zvMenuSource* GetMenuSource() const { return m_pMenuSource.get(); }

  private:
    void OnCreateMenus();
    void RegisterFrameCommands();
    void RegisterBookmarkCommands();
    CKivoHistoryStore* HistoryStore() const;
    std::vector<KivoBookmarkRecord> m_bookmarkRecords;
    void OnCharHook(wxKeyEvent& event);
    zvLanguageManager* LanguageManager() const;
    std::shared_ptr<KivoMenu> m_pMenu;
    std::unique_ptr<zvMenuSource> m_pMenuSource;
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
    void CreateStatusBarHidden();
    void ChooseAudioOutput();
    std::vector<wxRect> Displays() const;
    void PlacePanels();
    int SizingEdgeAt(const wxPoint& client) const;
    void OnSizeEvent(wxSizeEvent& event);
    void OnMoveEvent(wxMoveEvent& event);
    void OnIconizeEvent(wxIconizeEvent& event);
    void OnPaintEvent(wxPaintEvent& event);
    void OnCloseEvent(wxCloseEvent& event);
    void OnTimerEvent(wxTimerEvent& event);
    void OnBorderMouse(wxMouseEvent& event);
    void OnBorderCaptureLost(wxMouseCaptureLostEvent& event);
    // The play-list pieces of creation and destruction (app/MainFrmPlayList.cpp).
    void StartPlayList();
    void DeletePlayList();

    CKivoPlayerDoc* m_pDoc = nullptr;
    CKivoPlayerView* m_pView = nullptr;
    wxStatusBar* m_pStatusBar = nullptr;
    CControlPanelDlg* m_pControlPanel = nullptr;
    CTitleDlg* m_pTitleDlg = nullptr;
    int m_bPanelShown = 0;
    int m_bTitleShown = 0;
    int m_bMinimized = 0;
    int m_nAspectResizing = 0;
    int m_bPreviewShown = 0;
    int m_bClosing = 0;
    std::wstring m_strAudioDeviceName;
    int m_nAudioDriver = 0;
    int m_nDeviceChannels = 0;
    int m_nCurItemId = 0;
    IKivoPlayList* m_pPlayList = nullptr;
    wxTimer m_createPlayListTimer;
    uintptr_t m_appMsgWindow = 0;

    CKivoSeekPreview* m_pPreview = nullptr;
    DisplayList m_displayList;
    wxRect m_rcSavedWindow;
    wxTimer m_foregroundTimer;
    std::vector<std::unique_ptr<KivoMoveDrag>> m_moveDrags;
    // The frame's own sizing by its border (no window manager): edge, start rectangle and pointer.
    int m_nSizingEdge = 0;
    wxRect m_rcSizingStart;
    wxPoint m_ptSizingStart;
};
