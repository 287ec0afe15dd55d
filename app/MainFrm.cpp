/*
 * Builds and runs the player's borderless main window: Create picks a placement, the constructor
 * binds the event handlers, and OnCreateSteps then makes the status bar, play list, audio choice,
 * menus, panels and drop target in that order. Size events, a new view and full-screen changes all
 * end in LayoutView, which calls PlacePanels and then renews the size hints. Full-screen state is
 * read from the view, not kept here, and the engine is fetched through the document at each use.
 * The pointers to view, panels and play list may be null, so their users test them first. Once
 * m_bClosing is set, the command, layout and window-event handlers return early, which lets the
 * close sequence and the destructor take parts away safely.
 */
#include "app/MainFrm.h"

#include <SDL2/SDL.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cstring>

#include "app/FrameDrop.h"
#include "app/FrameMoveDrag.h"
#include "app/KivoEngine.h"
#include "app/KivoMessages.h"
#include "app/KivoPlayList.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/panels/ControlPanelDlg.h"
#include "app/panels/SeekPreview.h"
#include "app/panels/TitleDlg.h"
#include "foundation/zvAudioEndpoint.h"
#include "foundation/zvLog.h"
#include "foundation/zvSystem.h"
#include "foundation/zvWindowSize.h"
#include "platform/gui/frame_window.h"
#include "platform/format.h"
#include "platform/text.h"
#include "zvFFMpeg/zvCueSheet.h"
#include "foundation/zvText.h"

namespace {

const wxColour kSkinColour(60, 60, 60);
const wxRect kDefaultPlacement(300, 200, 950, 650);
// Corners of the sizing border reach this far along the edges.
constexpr int kSizingCorner = 16;

}  // namespace

// Both overlap sizes must exceed 100 on the same display. With a 1920 x 1080 display at the
// origin, a 950 wide window saved at x = 1819 overlaps by 101 and is kept, while at x = 1820 it
// overlaps by exactly 100 and the default is used. An empty display list also gives the default.
wxRect KivoPlaceMainWindow(const wxRect& saved, const std::vector<wxRect>& displays) {
    for (const wxRect& display : displays) {
        const wxRect overlap = display.Intersect(saved);
        if (overlap.width > 100 && overlap.height > 100) return saved;
    }
    return kDefaultPlacement;
}

// A driver setting that matches neither name leaves the structure's default, 0. When no listed
// device matches either name, the device stays empty.
KivoAudioChoice KivoChooseAudioDevice(const std::wstring& driverSetting, const std::wstring& savedDevice,
                                      const std::vector<std::wstring>& devices,
                                      const std::wstring& defaultOutput) {
    KivoAudioChoice choice;
    if (driverSetting == kpset::kAudioDriverPulseAudio)
        choice.driver = 1;
    else if (driverSetting == kpset::kAudioDriverAlsa)
        choice.driver = 0;
    // The whole list is searched for the saved name before the default is considered, so the saved
    // device wins even when it is listed after the default one.
    for (const std::wstring& name : devices) {
        // The test for an empty name matters because the list can hold empty entries:
        // ChooseAudioOutput adds one for a device without a name, and an unset saved name would
        // otherwise match it.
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
    auto* frame = new CMainFrame(doc, KivoPlaceMainWindow(saved, displays));
    // A constructor cannot return a failure, so the missing status bar, the first thing
    // OnCreateSteps makes, is the sign that creation stopped early. The frame already exists as a
    // window and is therefore removed with Destroy().
    if (!frame->m_pStatusBar) {
        frame->Destroy();
        return nullptr;
    }
    return frame;
}

CMainFrame::CMainFrame(CKivoPlayerDoc* doc, const wxRect& placement)
    : wxFrame(nullptr, wxID_ANY, wxT("KivoPlayer"), placement.GetPosition(), placement.GetSize(),
              wxBORDER_NONE | wxRESIZE_BORDER | wxMINIMIZE_BOX | wxCLIP_CHILDREN),
      m_pDoc(doc),
      m_foregroundTimer(this, ID_TIMER_FOREGROUND) {
    // Read before OnCreateSteps, whose LayoutView call already works out the size limits from it.
    m_nAspectResizing = KivoRead(kpset::AspectResizing);
    // Tells the toolkit not to erase the background by itself; OnPaintEvent fills the whole client
    // area, so nothing is left unpainted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_SIZE, &CMainFrame::OnSizeEvent, this);
    Bind(wxEVT_MOVE, &CMainFrame::OnMoveEvent, this);
    Bind(wxEVT_ICONIZE, &CMainFrame::OnIconizeEvent, this);
    Bind(wxEVT_PAINT, &CMainFrame::OnPaintEvent, this);
    Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);
    Bind(wxEVT_TIMER, &CMainFrame::OnTimerEvent, this);
    for (auto type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEAVE_WINDOW})
        Bind(type, &CMainFrame::OnBorderMouse, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CMainFrame::OnBorderCaptureLost, this);
    // Comes last, with the handlers already bound, so size and move events raised by the creation
    // steps reach this object while some of its panels are still null.
    OnCreateSteps();
}

// Also runs for a frame that Create gave up on, so nothing here may count on the later creation
// steps having been done.
CMainFrame::~CMainFrame() {
    // The base destructors still send events (destroy, size); none may reach this part of the
    // object any more.
    m_bClosing = 1;
    m_foregroundTimer.Stop();
    DeletePlayList();
    Unbind(wxEVT_SIZE, &CMainFrame::OnSizeEvent, this);
    Unbind(wxEVT_MOVE, &CMainFrame::OnMoveEvent, this);
    Unbind(wxEVT_ICONIZE, &CMainFrame::OnIconizeEvent, this);
    Unbind(wxEVT_PAINT, &CMainFrame::OnPaintEvent, this);
    Unbind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnCloseEvent, this);
    Unbind(wxEVT_TIMER, &CMainFrame::OnTimerEvent, this);
    for (auto type : {wxEVT_MOTION, wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEAVE_WINDOW})
        Unbind(type, &CMainFrame::OnBorderMouse, this);
    Unbind(wxEVT_MOUSE_CAPTURE_LOST, &CMainFrame::OnBorderCaptureLost, this);
    // The drag helpers refer to this frame and to the windows they were attached to, so they go
    // before the base destructor deletes the child windows.
    m_moveDrags.clear();
    // These are only cleared, not deleted: the toolkit deletes a window's children together with
    // it.
    m_pControlPanel = nullptr;
    m_pTitleDlg = nullptr;
    m_pPreview = nullptr;
    // The document outlives this point and must not keep a pointer to a frame that is gone.
    if (m_pDoc) m_pDoc->SetMainFrame(nullptr);
}

void CMainFrame::OnCreateSteps() {
    zvLogDebug(L"CMainFrame::OnCreate - Create Statusbar");
    CreateStatusBarHidden();
    // Leaves every later part unmade; Create sees the null pointer and discards the frame.
    if (!m_pStatusBar) return;
    StartPlayList();
    zvWatchAudioEndpoints();
    ChooseAudioOutput();
    OnCreateMenus();

    zvLogDebug(L"CMainFrame::OnCreate - Control Dialog");
    if (!m_pControlPanel) {
        zvLogDebug(L"CMainFrame::OnCreate - Create Control Dialog");
        auto* panel = new CControlPanelDlg;
        // There are three outcomes. A created panel is shown and stored; one that failed after
        // getting a native window goes through Destroy(); one that never got a native window is
        // simply deleted. The member is set only on success, so a null pointer means there is no
        // panel to use.
        if (panel->Create(this)) {
            panel->Show();
            panel->SetOwnerFrame(this);
            m_pControlPanel = panel;
        } else if (panel->GetHandle()) {
            panel->Destroy();
        } else {
            delete panel;
        }
    }
    if (!m_pTitleDlg) {
        auto* title = new CTitleDlg;
        if (title->Create(this)) {
            title->Show();
            title->SetOwnerFrame(this);
            m_pTitleDlg = title;
        } else if (title->GetHandle()) {
            title->Destroy();
        } else {
            delete title;
        }
    }
    // The preview gets a function instead of an engine pointer, so each request finds the
    // document's engine of that moment, or null.
    m_pPreview = new CKivoSeekPreview(this, [this] { return GetEngine(); });
    SetDropTarget(new KivoFrameDropTarget(this));
    // No view is attached yet, so this places just the title bar and the panel; SetView lays
    // everything out again.
    LayoutView();
    zvLogDebug(L"CMainFrame::OnCreate - End of Wnd : %d", static_cast<int>(GetId()));
    OnCreateMenuButton();
}

void CMainFrame::CreateStatusBarHidden() {
    m_pStatusBar = CreateStatusBar(8, wxSTB_DEFAULT_STYLE);
    if (!m_pStatusBar) return;
    // The -1 makes the fifth pane take whatever width is left, which pushes the last three panes
    // to the right end. Those start as zero and are filled in below.
    int widths[8] = {kStatusPaneWidths[0], kStatusPaneWidths[1], kStatusPaneWidths[2], kStatusPaneWidths[3], -1};
    const wchar_t* locks[3] = {L"CAP", L"NUM", L"SCRL"};
    // Measured from the text in the bar's own font, plus 8 pixels of room, so the widths follow
    // the system's font size.
    for (int i = 0; i < 3; ++i) widths[5 + i] = m_pStatusBar->GetTextExtent(locks[i]).x + 8;
    m_pStatusBar->SetStatusWidths(8, widths);
    for (int i = 0; i < 8; ++i) m_pStatusBar->SetStatusText(wxEmptyString, i);
    m_pStatusBar->Hide();
}

void CMainFrame::ChooseAudioOutput() {
    const std::wstring savedDevice = KivoRead(kpset::AudioDevice);
    const std::wstring driver = KivoRead(kpset::AudioDriver);
    std::vector<std::wstring> devices;
    // SDL can list devices only after its audio part has been started. Otherwise the list stays
    // empty and so does the chosen device name. A count of -1, SDL's answer when it cannot tell,
    // just skips the loop.
    if (SDL_WasInit(SDL_INIT_AUDIO)) {
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            // SDL returns null for a device it can no longer name; the empty entry made from it
            // can never be chosen.
            devices.push_back(name ? plat::Utf8ToWide(name) : std::wstring());
        }
    }
    std::wstring defaultOutput;
    bool savedFound = false;
    // Uses the same test as KivoChooseAudioDevice, so savedFound is true exactly when that
    // function will return the saved device.
    for (const auto& d : devices) savedFound = savedFound || (!savedDevice.empty() && d == savedDevice);
    // The default output's name is needed only as the fallback, so it is not asked for when the
    // saved device is present.
    if (!savedFound) zvGetDefaultAudioEndpointName(defaultOutput);
    const KivoAudioChoice choice = KivoChooseAudioDevice(driver, savedDevice, devices, defaultOutput);
    m_nAudioDriver = choice.driver;
    m_strAudioDeviceName = choice.device;
    // The channel count is looked up for the saved device alone; with the default device or none
    // it keeps its initial 0, which stands for unknown.
    if (savedFound) {
        const KivoEngineServices* services = KivoEngine();
        if (services && services->audio_device_channels)
            m_nDeviceChannels = services->audio_device_channels(plat::WideToUtf8(choice.device));
    }
}

// Accepts null to detach the view. The member is set first because the layout at the end, and the
// full-screen test inside it, read it.
void CMainFrame::SetView(CKivoPlayerView* view) {
    m_pView = view;
    if (m_pControlPanel) {
        m_pControlPanel->SetView(view);
        m_pControlPanel->SetDocument(m_pDoc);
        m_pControlPanel->UpdateVolume();
    }
    // The sizing border's cursors are the frame's own.
    if (wxWindow* w = view ? view->GetViewWindow() : nullptr) w->SetCursor(*wxSTANDARD_CURSOR);
    if (m_pControlPanel) m_pControlPanel->SetCursor(*wxSTANDARD_CURSOR);
    if (m_pTitleDlg) m_pTitleDlg->SetCursor(*wxSTANDARD_CURSOR);
    LayoutView();
}

// The result should not be kept across a call that opens or closes a file; DropFiles, for example,
// asks again after opening.
IKivoEngine* CMainFrame::GetEngine() const {
    return m_pDoc ? m_pDoc->GetEngine() : nullptr;
}

// ---- what other parts call ----

void CMainFrame::UpdatePlayButton() {
    // The panel is missing during creation, and again during closing, when OnCloseEvent clears the
    // pointer before it closes the document.
    if (HasControlPanel()) {
        zvLogDebug(L"CMainFrame::UpdatePlayButton - Success");
        m_pControlPanel->UpdatePlayState();
    } else {
        zvLogDebug(L"CMainFrame::UpdatePlayButton - Fail");
    }
}


void CMainFrame::UpdateTitleText() {
    // Read through the list's lookup: a record released by a list change is none.
    const PlayListItem* item = GetCurrentItem();
    // With no current item the caption already shown stays; it is not cleared.
    if (!item) return;
    if (item->type == PlayListItem::kVideo || item->type == PlayListItem::kAudio) {
        std::wstring name;
        zvGetFileName(item->path, name);
        SetTitleText(plat::Format(L"%s", name));
    } else if (item->type == PlayListItem::kCueTrack) {
        // A cue track is one part of a larger file, so its caption is built from the number, the
        // track's own texts and the sheet's texts. Missing performers or titles are passed on as
        // empty strings.
        KivoCueCaptionParts parts;
        parts.trackNumber = item->trackNumber;
        if (item->track) {
            parts.trackPerformer = item->track->performer.value_or(L"");
            parts.trackTitle = item->track->title.value_or(L"");
        }
        if (item->sheet) {
            parts.sheetPerformer = item->sheet->performer;
            parts.sheetTitle = item->sheet->title;
        }
        SetTitleText(KivoCueTrackCaption(parts));
    }
}

void CMainFrame::SetTitleText(const std::wstring& text) {
    if (m_pTitleDlg) m_pTitleDlg->SetTitleText(text.c_str());
    // The title bar receives the text as it is, while the system's window title gets a one-line
    // form. With an empty text the window title falls back to the program's name, so it is never
    // blank.
    SetTitle(text.empty() ? wxString(wxT("KivoPlayer")) : wxString(KivoOneLineCaption(text)));
}

std::wstring CMainFrame::GetTitleText() const {
    return m_pTitleDlg ? m_pTitleDlg->GetTitleText() : std::wstring();
}

void CMainFrame::UpdateVolumeControls() {
    if (m_pControlPanel) m_pControlPanel->UpdateVolume();
}

void CMainFrame::SetAudioDeviceName(const std::wstring& name) {
    m_strAudioDeviceName = name;
}

void CMainFrame::SetAspectResizing(int on) {
    m_nAspectResizing = on;
    // The new setting changes the ratio given to the window manager, which would otherwise go on
    // applying the old one.
    UpdateSizeHints();
}

void CMainFrame::CopyMediaPath(wchar_t* buffer, std::size_t size) const {
    // A size of 0 must be turned away here, because size - 1 below would wrap round to a huge
    // unsigned number.
    if (!buffer || size == 0) return;
    const std::wstring path = m_pDoc ? m_pDoc->GetMediaPath() : std::wstring();
    // One place is kept for the terminator: with a size of 5 and a path of 8 characters, 4 are
    // copied and the end mark goes to index 4.
    const std::size_t n = std::min(path.size(), size - 1);
    std::wmemcpy(buffer, path.data(), n);
    buffer[n] = L'\0';
}

void CMainFrame::OnUpdateWindowModeOnly(KivoCmdUI& ui) const {
    ui.Enable(!IsFullScreen());
}

// ---- command entry ----

void CMainFrame::OnCommand(int id) {
    // The test for a positive id comes before the cast, which would turn a negative id into a
    // large unsigned command number.
    if (!m_bClosing && id > 0) m_commandRouter.Execute(static_cast<uint32_t>(id));
}

void CMainFrame::PostCommand(int id) {
    if (!m_bClosing && id > 0) m_commandRouter.PostCommand(static_cast<uint32_t>(id));
}

// ---- moving and sizing ----

void CMainFrame::AttachMoveDrag(wxWindow* source, bool capture) {
    // The helpers are owned here and live until the destructor, so a source window should stay
    // alive as long as the frame does.
    if (source) m_moveDrags.push_back(std::make_unique<KivoMoveDrag>(this, source, capture));
}

wxPoint CMainFrame::PointerScreenPosition(const wxWindow* source, const wxPoint& client) {
    wxPoint screen;
    if (plat::gui::CurrentPointerEventScreenPosition(screen)) return screen;
    // Fallback when no pointer event is being handled: the point is converted by the source's
    // present origin, or returned unchanged when there is no source.
    return source ? source->ClientToScreen(client) : client;
}

void CMainFrame::MoveByDrag(const wxPoint& frameStart, const wxPoint& pressScreen, const wxPoint& nowScreen) {
    if (IsFullScreen() || m_bClosing) return;
    // The offset is taken from the press, not from the previous motion, so missed motions add no
    // error. A frame at (300, 200), pressed at (400, 210) with the pointer now at (430, 190),
    // moves to (330, 180).
    Move(frameStart + (nowScreen - pressScreen));
}

// Without a panel the minimum passed on is -1. The aspect is asked for only when the setting is on
// and an engine exists. Without a view the frame's size is passed in both places, so the two do
// not differ.
KivoSizeLimits CMainFrame::GetSizeLimits() const {
    const int panelMinimum = m_pControlPanel ? m_pControlPanel->GetMinimumWidth() : -1;
    IKivoEngine* engine = GetEngine();
    const wxWindow* view = m_pView ? m_pView->GetViewWindow() : nullptr;
    return KivoFrameSizeLimits(panelMinimum, m_nAspectResizing != 0 && engine != nullptr,
                               engine ? engine->GetVideoWidth() : 0, engine ? engine->GetVideoHeight() : 0,
                               GetSize(), view ? view->GetSize() : GetSize());
}

void CMainFrame::OnSizing(int side, wxRect& rect) {
    const KivoSizeLimits l = GetSizeLimits();
    // The aspect helper works on edges, not on a width and height: a rectangle at (300, 200) of
    // 950 x 650 becomes the edges 300, 200, 1250 and 850, and the adjusted edges are turned back
    // below.
    zvRect r{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height};
    zvKeepAspectOnSizing(this, side, &r, l.minWidth, 300, l.ratio, l.extraWidth, l.extraHeight);
    rect = wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void CMainFrame::UpdateSizeHints() {
    // Where no window manager moves windows there is nobody to give hints to; the frame then
    // applies its limits itself, through OnBorderMouse and OnSizing.
    if (m_bClosing || !plat::gui::WindowManagerMovesWindows()) return;
    KivoSizeLimits l = GetSizeLimits();
    // Full screen is the monitor's size, whatever the picture's ratio.
    if (IsFullScreen()) l.ratio = 0;
    plat::gui::SetWindowSizeHints(this, l.minWidth, l.minHeight, l.ratio, l.extraWidth, l.extraHeight);
}

void CMainFrame::LayoutView() {
    // During closing the panel pointer and the document are being taken away, so no layout may
    // start from a late event.
    if (m_bClosing) return;
    // The panel is given the current view and document at every layout, so a change of either
    // reaches it without a separate notice.
    if (m_pControlPanel) {
        m_pControlPanel->SetView(m_pView);
        m_pControlPanel->SetDocument(m_pDoc);
    }
    PlacePanels();
    UpdateSizeHints();
}

// Kept apart from LayoutView so that AutoShowPanels can move the panels at each step without
// sending new size hints. Title bar and panel heights come from the windows themselves, and a
// missing one counts as 0.
void CMainFrame::PlacePanels() {
    wxWindow* view = m_pView ? m_pView->GetViewWindow() : nullptr;
    const int tH = m_pTitleDlg ? m_pTitleDlg->GetSize().y : 0;
    const int pH = m_pControlPanel ? m_pControlPanel->GetSize().y : 0;
    const bool fullScreen = IsFullScreen();
    const KivoFrameRects r =
        KivoLayoutFrame(GetClientSize(), tH, pH, fullScreen, m_bPanelShown != 0, m_bTitleShown != 0);
    if (view) view->SetSize(r.view);
    if (m_pTitleDlg) m_pTitleDlg->SetSize(r.title);
    if (m_pControlPanel) m_pControlPanel->SetSize(r.panel);
    if (fullScreen) {
        // Above the picture, which another library draws into the view's own window.
        plat::gui::RaiseAboveSiblings(m_pControlPanel);
        plat::gui::RaiseAboveSiblings(m_pTitleDlg);
    }
}

void CMainFrame::TakeFocus() {
    // The toolkit presents the frame for a focus change: it must be on the screen.
    if (m_bClosing || !IsShownOnScreen()) return;
    wxWindow* view = m_pView ? m_pView->GetViewWindow() : nullptr;
    if (view)
        view->SetFocus();
    else
        SetFocus();
}

// Gives the WMSZ side code for a client point, or 0 away from the border and in full screen. The
// point must lie in the border strip of at least one side; kSizingCorner only decides whether that
// strip counts as a corner.
int CMainFrame::SizingEdgeAt(const wxPoint& p) const {
    if (IsFullScreen()) return 0;
    const wxSize s = GetClientSize();
    const bool left = p.x < kInsetLeft, right = p.x >= s.x - kInsetRight;
    const bool top = p.y < kInsetTop, bottom = p.y >= s.y - kInsetBottom;
    const bool nearLeft = p.x < kSizingCorner, nearRight = p.x >= s.x - kSizingCorner;
    const bool nearTop = p.y < kSizingCorner, nearBottom = p.y >= s.y - kSizingCorner;
    // Corners are tested before plain sides, which would otherwise claim them. In the left strip,
    // a point 10 pixels below the top gives the top-left corner because 10 < 16, while one 20
    // pixels below gives the left side.
    if ((top && nearLeft) || (left && nearTop)) return WMSZ_TOPLEFT;
    if ((top && nearRight) || (right && nearTop)) return WMSZ_TOPRIGHT;
    if ((bottom && nearLeft) || (left && nearBottom)) return WMSZ_BOTTOMLEFT;
    if ((bottom && nearRight) || (right && nearBottom)) return WMSZ_BOTTOMRIGHT;
    if (left) return WMSZ_LEFT;
    if (right) return WMSZ_RIGHT;
    if (top) return WMSZ_TOP;
    if (bottom) return WMSZ_BOTTOM;
    return 0;
}

void CMainFrame::OnBorderMouse(wxMouseEvent& event) {
    event.Skip();
    // Screen coordinates are needed because the frame's own origin moves when its left or top edge
    // is dragged.
    const wxPoint screen = PointerScreenPosition(this, event.GetPosition());
    // A nonzero edge means the frame is in the middle of sizing itself; until that ends, mouse
    // events go only to this branch.
    if (m_nSizingEdge) {
        // The frame sizes itself: no window manager does it. The release's point counts too (its
        // last motion may not have been seen).
        const bool release = event.GetEventType() == wxEVT_LEFT_UP;
        // Only a motion with the button held, or the release, changes the size. Any other event is
        // ignored, unless it shows that the button is already up: then the release was missed and
        // the sizing ends here.
        if (!release && (event.GetEventType() != wxEVT_MOTION || !event.LeftIsDown())) {
            if (!event.LeftIsDown()) {
                m_nSizingEdge = 0;
                if (HasCapture()) ReleaseMouse();
            }
            return;
        }
        // Measured from the start point and applied to the start rectangle, so a size refused by
        // the limits on one motion does not distort the next.
        const int dx = screen.x - m_ptSizingStart.x, dy = screen.y - m_ptSizingStart.y;
        wxRect r = m_rcSizingStart;
        const int e = m_nSizingEdge;
        // Moving the left edge changes position and width together so that the right edge stays
        // put: from x = 300 and width 950, dx = -50 gives x = 250 and width 1000, with the right
        // edge still at 1250.
        if (e == WMSZ_LEFT || e == WMSZ_TOPLEFT || e == WMSZ_BOTTOMLEFT) r.x += dx, r.width -= dx;
        if (e == WMSZ_RIGHT || e == WMSZ_TOPRIGHT || e == WMSZ_BOTTOMRIGHT) r.width += dx;
        if (e == WMSZ_TOP || e == WMSZ_TOPLEFT || e == WMSZ_TOPRIGHT) r.y += dy, r.height -= dy;
        if (e == WMSZ_BOTTOM || e == WMSZ_BOTTOMLEFT || e == WMSZ_BOTTOMRIGHT) r.height += dy;
        // Minimum size and aspect are applied before the frame takes the rectangle.
        OnSizing(e, r);
        SetSize(r);
        if (release) {
            m_nSizingEdge = 0;
            if (HasCapture()) ReleaseMouse();
        }
        return;
    }
    // Leaving the window counts as no edge, so the sizing cursor is taken off.
    const int edge = event.GetEventType() == wxEVT_LEAVE_WINDOW ? 0 : SizingEdgeAt(event.GetPosition());
    // Indexed by the WMSZ code, so the order must follow those values: 1 and 2 are left and right,
    // 3 is top, 4 and 5 the top corners, 6 is bottom, 7 and 8 the bottom corners. Entry 0 is a
    // filler, as edge 0 takes the null cursor.
    static const wxStockCursor kCursors[9] = {wxCURSOR_ARROW,      wxCURSOR_SIZEWE,   wxCURSOR_SIZEWE,
                                              wxCURSOR_SIZENS,     wxCURSOR_SIZENWSE, wxCURSOR_SIZENESW,
                                              wxCURSOR_SIZENS,     wxCURSOR_SIZENESW, wxCURSOR_SIZENWSE};
    SetCursor(edge ? wxCursor(kCursors[edge]) : wxNullCursor);
    if (event.GetEventType() != wxEVT_LEFT_DOWN || !edge) return;
    // The window manager is asked first. If it takes the sizing over, m_nSizingEdge stays 0 and
    // the mouse is not captured, so the two never size the frame at once.
    if (plat::gui::BeginWindowResize(this, edge, 1, screen)) return;
    m_nSizingEdge = edge;
    m_rcSizingStart = GetRect();
    m_ptSizingStart = screen;
    // With the capture, motions and the release keep arriving when the pointer runs outside the
    // frame, as it does whenever the window is enlarged.
    if (!HasCapture()) CaptureMouse();
}

void CMainFrame::OnBorderCaptureLost(wxMouseCaptureLostEvent&) {
    // The capture is already gone, so there is nothing to release; the frame keeps the size it had
    // reached.
    m_nSizingEdge = 0;
}

// ---- full screen ----

bool CMainFrame::IsFullScreen() const {
    return m_pView && m_pView->m_nFullScreen != 0;
}

std::vector<wxRect> CMainFrame::Displays() const {
    if (m_displayList) return m_displayList();
    std::vector<wxRect> displays;
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) displays.push_back(wxDisplay(i).GetGeometry());
    return displays;
}

// Does not set the view's full-screen flag, but the size hints, the layout and the size handler
// all read it. It should be set before this call, otherwise the monitor's size would be stored as
// the normal window size.
void CMainFrame::EnterFullScreen() {
    // Must be taken before any size change, since LeaveFullScreen restores exactly this rectangle.
    m_rcSavedWindow = GetRect();
    m_bPanelShown = m_bTitleShown = 0;
    const std::vector<wxRect> displays = Displays();
    const int index = KivoNearestDisplay(displays, m_rcSavedWindow);
    // A negative index means no display was found; the frame then keeps its present rectangle.
    const wxRect target = index >= 0 ? displays[index] : m_rcSavedWindow;
    // Comes before the request to grow, so that the picture's ratio no longer limits the frame
    // when it is to cover the monitor.
    UpdateSizeHints();
    // A window manager places a full-screen window itself; without one the frame covers the
    // monitor by its own size.
    if (m_displayList || !plat::gui::RequestFullScreen(this, true, index)) SetSize(target);
    LayoutView();
}

// The view's flag should already be cleared here, so that the layout at the end brings back the
// window-mode arrangement.
void CMainFrame::LeaveFullScreen() {
    m_bPanelShown = m_bTitleShown = 0;
    plat::gui::RequestFullScreen(this, false, -1);
    // The window manager is first told to end full screen, then the frame takes its old rectangle
    // back.
    SetSize(m_rcSavedWindow);
    LayoutView();
}

void CMainFrame::AutoShowPanels(int x, int y) {
    if (!IsFullScreen() || m_bClosing) return;
    const int tH = m_pTitleDlg ? m_pTitleDlg->GetSize().y : 0;
    const int pH = m_pControlPanel ? m_pControlPanel->GetSize().y : 0;
    const int clientY = ScreenToClient(wxPoint(x, y)).y;
    // The panels are placed again only when the step function returns true, so most of the cost is
    // avoided for pointer moves that need no change.
    if (KivoAutoShowStep(clientY, GetClientSize().y, pH, tH, m_bPanelShown, m_bTitleShown)) PlacePanels();
}

// ---- seek preview ----

void CMainFrame::ShowSeekPreview(int x, int y, int pos) {
    if (pos < 0) {
        HideSeekPreview();
        return;
    }
    IKivoEngine* engine = GetEngine();
    if (!engine || !engine->IsPreviewEnabled() || !m_pPreview) return;
    // Multiplies before dividing, because pos / kSeekRange alone would be 0 in whole numbers for
    // every position below the end. With a range of 10000, a duration of 600000 and pos = 2500
    // give 150000.
    const int64_t target = engine->GetDuration() * pos / kSeekRange;
    engine->ShowPreview(target);
    // A file without pictures (sound only) has no preview to show.
    KivoPreviewPicture picture;
    if (!engine->GetPreviewPicture(&picture)) return;
    m_pPreview->Move(KivoPreviewPlace(x, y, engine->GetVideoWidth(), engine->GetVideoHeight()));
    m_pPreview->ShowTime(target);
    // The preview is moved and given its time before it is first shown, so it does not appear at
    // an old place; later calls just update it.
    if (!m_bPreviewShown) {
        m_pPreview->Show();
        m_bPreviewShown = 1;
    }
}

void CMainFrame::HideSeekPreview() {
    if (!m_bPreviewShown) return;
    m_bPreviewShown = 0;
    if (m_pPreview) m_pPreview->Hide();
}

// ---- drops ----

void CMainFrame::DropFiles(const std::vector<std::wstring>& paths) {
    // Files dropped before the play-list window exists do nothing.
    if (m_bClosing || !m_pPlayList) return;
    const KivoDropPlan plan = KivoPlanDrop(paths);
    IKivoEngine* engine = GetEngine();
    const bool playing = engine && engine->HasOpenFile();
    const KivoDropAction action =
        KivoChooseDropAction(!plan.files.empty(), !plan.subtitle.empty(), playing, m_pPlayList->GetRowCount());
    if (action == KivoDropAction::Nothing) return;
    // The engine is used without a test here, so this action relies on `playing`, which is true
    // only when an engine with an open file exists.
    if (action == KivoDropAction::SubtitleToPlaying) {
        engine->LoadSubtitleFile(plan.subtitle);
        m_foregroundTimer.Start(1000);
        return;
    }
    int rows = m_pPlayList->GetRowCount();
    // ReplaceList returns the new number of rows, which below decides how the first item is
    // opened.
    if (action == KivoDropAction::ReplaceList) rows = m_pPlayList->ReplaceList(plan.files);

    PlayListItem* item = m_pPlayList->GetFirstPlayItem();
    m_nCurItemId = item ? item->id : 0;
    if (item && !item->GetPlayPath().empty()) {
        // The values are copied out of the record before the document opens the file, because
        // opening can change the list and release the record behind `item`.
        const int id = item->id;
        const std::wstring path = item->GetPlayPath();
        const int64_t start = item->start, end = item->end;
        m_pPlayList->SelectPlayItem(id);
        if (m_pDoc) {
            // One file: its folder joins the list by the add method.
            if (rows == 1)
                m_pDoc->OnOpenDocumentW(path);
            else
                m_pDoc->OnOpenDocumentWithoutListUpdate(path, start, end);
            if (m_pDoc->GetEngine()) UpdateTitleText();
        }
    }
    // The engine is fetched again because opening the file may have changed it. The subtitle is
    // loaded last, so that it goes to the file just opened.
    if (!plan.subtitle.empty())
        if (IKivoEngine* now = GetEngine()) now->LoadSubtitleFile(plan.subtitle);
    m_foregroundTimer.Start(1000);
}

// ---- play list ----

void CMainFrame::TogglePlayList() {
    if (!m_pPlayList) return;
    const bool show = !m_pPlayList->IsPlayListShown();
    m_pPlayList->ShowPlayList(show);
    KivoWrite(kpset::PlayList, show ? 1 : 0);
}

// ---- window events ----

void CMainFrame::OnMinimize() {
    zvLogDebug(L"CMainFrame::OnSize - Minimize");
    IKivoEngine* engine = GetEngine();
    if (engine && engine->HasOpenFile()) engine->Pause();
    m_bMinimized = 1;
    zvRestoreScreenSaver(kpset::kAppName, kpset::kSectionSetting);
}

void CMainFrame::OnRestore() {
    IKivoEngine* engine = GetEngine();
    // Runs at every ordinary size event, so the flag is essential: without it, each resize would
    // resume a file that the user had paused.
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
    UpdatePlayButton();
}

// The event is not skipped, so the toolkit's own size handling does not run and LayoutView alone
// places the children.
void CMainFrame::OnSizeEvent(wxSizeEvent&) {
    if (m_bClosing) return;
    if (IsIconized()) {
        if (!m_bMinimized) OnMinimize();
        TakeFocus();
        return;
    }
    zvLogDebug(L"CMainFrame::OnSize - Normal Display");
    OnRestore();
    // The full-screen size is not stored; otherwise the next start would open a window as large as
    // the monitor.
    if (!IsFullScreen()) {
        const wxSize size = GetSize();
        KivoWrite(kpset::WinWidth, size.x);
        KivoWrite(kpset::WinHeight, size.y);
    }
    if (m_pControlPanel && m_pTitleDlg) {
        m_pControlPanel->SetView(m_pView);
        m_pControlPanel->SetDocument(m_pDoc);
        m_pControlPanel->UpdateVolume();
        zvLogDebug(L"CMainFrame::OnSize - Change the Size of Control Dialog");
    }
    LayoutView();
    // The border is drawn along the edges, so a new size needs a full repaint; false leaves out
    // the erasing, as the paint handler covers everything.
    Refresh(false);
    TakeFocus();
}

void CMainFrame::OnMoveEvent(wxMoveEvent& event) {
    event.Skip();
    // A minimised window's position is no use as a placement for the next start, so it is not
    // stored.
    if (m_bClosing || IsIconized()) return;
    if (IsFullScreen()) return;
    const wxPoint position = GetPosition();
    KivoWrite(kpset::WinPosX, position.x);
    KivoWrite(kpset::WinPosY, position.y);
}

void CMainFrame::OnPaintEvent(wxPaintEvent&) {
    // A paint handler must create this object even if it draws little, because it marks the
    // damaged area as painted.
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxBLACK_BRUSH);
    dc.DrawRectangle(0, 0, size.x, size.y);
    if (IsFullScreen()) return;
    // The own border: three pixels of the skin colour around the inset.
    const int w = size.x, h = size.y;
    dc.SetBrush(wxBrush(kSkinColour));
    dc.DrawRectangle(0, 0, w, kBorder);
    // The side bars fit between the top and bottom ones: at a height of 650 and a border of 3 they
    // start at y = 3 and are 644 high.
    dc.DrawRectangle(0, kBorder, kBorder, h - 2 * kBorder);
    dc.DrawRectangle(w - kBorder, kBorder, kBorder, h - 2 * kBorder);
    dc.DrawRectangle(0, h - kBorder, w, kBorder);
}

void CMainFrame::OnCloseEvent(wxCloseEvent&) {
    if (m_bClosing) return;
    // Set before anything is taken down, so that a second close request and the events raised by
    // the steps below return at once.
    m_bClosing = 1;
    m_foregroundTimer.Stop();
    HideSeekPreview();
    CKivoPlayerApp* app = KivoApp();
    // The position the file is left at goes to the history before the database closes.
    if (m_pDoc) m_pDoc->SaveClosingPosition();
    if (app) app->CloseDatabase();
    const KivoEngineServices* services = KivoEngine();
    if (services && services->global_uninit) services->global_uninit();
    zvRestoreScreenSaver(kpset::kAppName, kpset::kSectionSetting);
    // The sound-output watcher's thread ends with the run.
    zvSetAudioEndpoints(nullptr);
    // The closing document's status updates find no panel; the window goes with the frame.
    m_pControlPanel = nullptr;
    if (m_pDoc) m_pDoc->Close();
    // The toolkit deletes a top-level window later, after pending events, so the destructor runs
    // once this handler has returned.
    Destroy();
}

void CMainFrame::OnTimerEvent(wxTimerEvent& event) {
    OnTimer(event.GetId());
}

void CMainFrame::OnTimer(int id) {
    zvLogDebug(L"CMainFrame::OnTimer - Timer Process Start");
    if (id == ID_TIMER_FOREGROUND) {
        // The thread-input attach has no counterpart here: the timer waits until the frame is
        // the active window.
        if (IsActive()) m_foregroundTimer.Stop();
    }
}

bool CMainFrame::IsTimerRunning(int id) const {
    return id == ID_TIMER_FOREGROUND && m_foregroundTimer.IsRunning();
}

void CMainFrame::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Runs from the event loop after the current event, so a caller may post from inside a handler
    // without WindowProc being entered at once.
    CallAfter([this, message, wParam, lParam] { WindowProc(message, wParam, lParam); });
}

intptr_t CMainFrame::WindowProc(uint32_t message, uintptr_t wParam, intptr_t) {
    switch (message) {
        case WM_UPDATE_PLAYER_UI:
            zvLogDebug(L"CMainFrame::WindowProc - WM_UPDATE_PLAYER_UI Start");
            // The whole update depends on the panel, so the audio menu and the aspect sizing are
            // left alone too when there is none.
            if (HasControlPanel()) {
                zvLogDebug(L"CMainFrame::WindowProc - WM_UPDATE_PLAYER_UI Update UI");
                UpdatePlayButton();
                UpdateAudioSelectMenu(GetEngine());
                KeepAspectResizeWindow();
            }
            return 0;
        case WM_SET_CURRENT_ITEM:
            // wParam carries the item's id. It must be stored first, because UpdateTitleText finds
            // the item through it.
            m_nCurItemId = static_cast<int>(wParam);
            UpdateTitleText();
            return 0;
        default:
            return 0;
    }
}
