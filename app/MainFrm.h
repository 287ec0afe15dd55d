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

class CControlPanelDlg;
class CTitleDlg;
class CKivoPlayerDoc;
class CKivoPlayerView;
class CKivoSeekPreview;
class IKivoEngine;
class KivoMoveDrag;
class wxStatusBar;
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
    void UpdateTitleText();
    // The title bar's caption (the file or track playing); empty clears it.
    void SetTitleText(const std::wstring& text);
    std::wstring GetTitleText() const;
    void UpdateVolumeControls();

    // ---- the command entry ----
    // Commands by id (the panel's Open button, the Menu button's choice): run through the route
    // the command layer sets; until it sets one, a command does nothing.
    using CommandRoute = std::function<void(int id)>;
    void SetCommandRoute(CommandRoute route) { m_commandRoute = std::move(route); }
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

    // ---- play list ----
    // Shows the play-list window when hidden, hides it when shown; `PlayList` keeps the state.
    // Nothing while the window does not exist.
    void OnPlayList();

    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void OnTimer(int id);
    bool IsTimerRunning(int id) const;

    int GetAudioDriver() const { return m_nAudioDriver; }
    const std::wstring& GetAudioDeviceName() const { return m_strAudioDeviceName; }
    void SetAudioDeviceName(const std::wstring& name);
    int GetDeviceChannels() const { return m_nDeviceChannels; }
    int GetAspectResizing() const { return m_nAspectResizing; }
    void SetAspectResizing(int on);
    bool IsClosing() const { return m_bClosing != 0; }
    bool IsMinimized() const { return m_bMinimized != 0; }
    // Copies the document's media path into a buffer of `size` characters (cut, always ended).
    void CopyMediaPath(wchar_t* buffer, std::size_t size) const;
    // The update rule of items that only work in window mode: enabled outside full screen.
    void OnUpdateWindowModeOnly(const std::function<void(bool enable)>& enable) const;

    // The minimise and restore steps (also reached from the toolkit's events).
    void OnMinimize();
    void OnRestore();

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
    PlayListItem* m_pCurItem = nullptr;

    CKivoSeekPreview* m_pPreview = nullptr;
    CommandRoute m_commandRoute;
    DisplayList m_displayList;
    wxRect m_rcSavedWindow;
    wxTimer m_foregroundTimer;
    std::vector<std::unique_ptr<KivoMoveDrag>> m_moveDrags;
    // The frame's own sizing by its border (no window manager): edge, start rectangle and pointer.
    int m_nSizingEdge = 0;
    wxRect m_rcSizingStart;
    wxPoint m_ptSizingStart;
};
