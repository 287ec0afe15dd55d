/*
 * Shows the player's window and ties playback to it: a child window passes its paint and size
 * events to the view, and the view passes sizes to the engine and draws the on-screen text. That
 * text reaches the screen by two routes, painted straight onto a device context or turned into an
 * RGBA overlay that the engine fetches through a callback. Timers drive OpenGL frames, position
 * saving and the expiry of text, while posted messages report the end of a video and loaded
 * subtitles. The text and the overlay share one lock. Window and view can each be destroyed first,
 * so each has a step that cuts the link to the other.
 */
#include "app/KivoPlayerView.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <algorithm>

#include "app/KivoMessages.h"
#include "app/KivoPlayerApp.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoSettings.h"
#include "app/MainFrm.h"
#include "app/panels/ControlPanelDlg.h"
#include "foundation/zvLog.h"
#include "platform/appmsg.h"
#include "platform/gui/wxnative.h"

wxIMPLEMENT_DYNAMIC_CLASS(CKivoPlayerView, wxView);

namespace {
const wxColour kOsdColour(0, 255, 255);
constexpr int kOsdMargin = 10;

// The one layout of the two on-screen lines: line 0 at the top left, line 1 at the top right of an
// area of `size`, in the window's font (when there is a window).
void DrawOsdLines(wxDC& dc, const wxWindow* window, const wxSize& size, const wxColour& colour,
                  const std::wstring& line0, const std::wstring& line1) {
    if (window) dc.SetFont(window->GetFont());
    dc.SetTextForeground(colour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (!line0.empty()) dc.DrawText(line0, kOsdMargin, kOsdMargin);
    if (!line1.empty()) dc.DrawText(line1, size.x - kOsdMargin - dc.GetTextExtent(line1).x, kOsdMargin);
}

}  // namespace

// ---- window ----

CKivoViewWnd::CKivoViewWnd(wxWindow* parent, CKivoPlayerView* view)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
               wxBORDER_NONE | wxCLIP_CHILDREN | wxFULL_REPAINT_ON_RESIZE),
      m_pView(view) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetBackgroundColour(*wxBLACK);
    Bind(wxEVT_PAINT, &CKivoViewWnd::OnPaint, this);
    Bind(wxEVT_SIZE, &CKivoViewWnd::OnSize, this);
    Bind(wxEVT_ERASE_BACKGROUND, &CKivoViewWnd::OnEraseBackground, this);
}

CKivoViewWnd::~CKivoViewWnd() {
    Unbind(wxEVT_PAINT, &CKivoViewWnd::OnPaint, this);
    Unbind(wxEVT_SIZE, &CKivoViewWnd::OnSize, this);
    Unbind(wxEVT_ERASE_BACKGROUND, &CKivoViewWnd::OnEraseBackground, this);
    // Tells the view while the base window still exists, so the view can release what depends on
    // it and drop its pointers.
    if (m_pView) m_pView->OnWindowDestroyed();
}

void CKivoViewWnd::OnPaint(wxPaintEvent&) {
    // A paint handler must create a wxPaintDC even if it draws nothing; on Windows the area would
    // otherwise stay invalid and paint events would keep coming.
    wxPaintDC dc(this);
    if (m_pView) {
        m_pView->OnWindowPaint(dc);
    } else {
        dc.SetBackground(*wxBLACK_BRUSH);
        dc.Clear();
    }
}

void CKivoViewWnd::OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    if (m_pView) m_pView->OnWindowSize(size.x, size.y);
}

// ---- view ----

CKivoPlayerView::CKivoPlayerView() {
    m_nRepeatMode = KivoRead(kpset::Repeat);
    m_nThumbStep = KivoRead(kpset::ThumbMouse);
    RegisterCommands();
    Bind(wxEVT_TIMER, &CKivoPlayerView::OnTimerEvent, this);
    // The callback captures this, so the registration must not outlive the view; the destructor
    // removes it before anything else.
    m_eventWindow = plat::RegisterAppMsgWindow([this](uint32_t message, uintptr_t wParam, intptr_t lParam) {
        return WindowProc(message, wParam, lParam);
    });
}

CKivoPlayerView::~CKivoPlayerView() {
    plat::UnregisterAppMsgWindow(m_eventWindow);
    // The document's pointer is cleared only if it still refers to this view, so another view that
    // has taken over stays connected.
    if (CKivoPlayerDoc* doc = GetKivoDocument(); doc && doc->GetKivoView() == this) doc->SetView(nullptr);
    m_timers.clear();
    if (m_pWnd) {
        // Detach comes before Destroy because the window's destructor calls OnWindowDestroyed on
        // whatever view it still holds, and this one is already being destroyed.
        m_pWnd->Detach();
        m_pWnd->Destroy();
        m_pWnd = nullptr;
    }
}

// Builds the frame, then the child window, then links frame and document back to the view. Without
// a frame it fails before anything is linked. A document of another class gives a null kivoDoc,
// which is tolerated and takes the path without OpenGL.
bool CKivoPlayerView::OnCreate(wxDocument* doc, long flags) {
    if (!wxView::OnCreate(doc, flags)) return false;
    auto* kivoDoc = wxDynamicCast(doc, CKivoPlayerDoc);
    CMainFrame* frame = CMainFrame::Create(kivoDoc);
    if (!frame) return false;
    m_pFrame = frame;
    SetFrame(frame);
    m_pWnd = new CKivoViewWnd(frame, this);
    BindMouseInput();
    frame->SetView(this);
    if (kivoDoc) {
        kivoDoc->SetView(this);
        kivoDoc->SetMainFrame(frame);
    }
    if (!kivoDoc || !kivoDoc->m_bOpenGLDraw) {
        // Both timers act once, because their handlers stop them. The notice appears after 1
        // second and goes at 21, so it can stay up for 20 seconds.
        SetTimer(ID_TIMER_UPDATE_NOTICE, 1000);
        SetTimer(ID_TIMER_UPDATE_NOTICE_CLEAR, 21000);
    } else {
        // The context follows once the canvas is on the screen, the notice timers after it.
        CreateGLCanvas();
        if (!m_pGLCanvas) SetUpGL();
    }
    return true;
}

bool CKivoPlayerView::OnClose(bool) {
    // The frame's close has closed the document already.
    return true;
}

CKivoPlayerDoc* CKivoPlayerView::GetKivoDocument() const {
    return wxDynamicCast(GetDocument(), CKivoPlayerDoc);
}

unsigned long CKivoPlayerView::GetNativeWindow() {
    return m_pWnd ? plat::NativeWindowOf(m_pWnd) : 0;
}

// With an OpenGL engine the frame is rendered here, and with no engine the area is cleared to
// black. With any other engine the background is left alone, so its picture is not wiped before
// the text is drawn.
void CKivoPlayerView::OnDraw(wxDC* dc) {
    if (!dc) return;
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (doc && doc->GetEngine() && doc->GetEngine()->IsGLRender()) {
        RenderGLFrame(doc->GetEngine());
    } else if (!doc || !doc->GetEngine()) {
        dc->SetBackground(*wxBLACK_BRUSH);
        dc->Clear();
    }
    DrawOsdText(*dc);
}

void CKivoPlayerView::OnWindowPaint(wxDC& dc) {
    // The player's picture covers the window while it presents; underneath it is black.
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    DrawOsdText(dc);
    if (m_pWnd) OnNcPaint(dc, m_pWnd->GetSize().x, m_pWnd->GetSize().y);
}

void CKivoPlayerView::OnWindowSize(int width, int height) {
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (doc && doc->GetEngine()) doc->GetEngine()->SetWindowSize(width, height);
    if (wxWindow* canvas = GetGLCanvas()) canvas->SetSize(0, 0, width, height);
    // The overlay is as large as the client area and holds right-aligned text, so a new size makes
    // the old one unusable.
    RebuildOverlay();
}

void CKivoPlayerView::OnWindowDestroyed() {
    // The window goes with the frame: its OpenGL objects and its timers stop first.
    ReleaseGL();
    // Clearing the map alone would stop the timers, but EndTimer also resets m_bTimersRunning, so
    // an end-of-video message arriving later is not acted on.
    EndTimer();
    m_timers.clear();
    m_pWnd = nullptr;
    m_pFrame = nullptr;
    SetFrame(nullptr);
}

// ---- timers ----

void CKivoPlayerView::StartTimer() {
    zvLogDebug(L"CKivoPlayerView::StartTimer");
    SetTimer(ID_TIMER_PLAY_TICK, 10);
    SetTimer(ID_TIMER_PLAY_STATUS, 2000);
    // This flag also guards the end-of-video handling in WindowProc, which runs only while it is
    // 1.
    m_bTimersRunning = 1;
    zvLogDebug(L"CKivoPlayerView::StartTimer - Finish");
}

void CKivoPlayerView::EndTimer() {
    zvLogDebug(L"CKivoPlayerView::EndTimer");
    KillTimer(ID_TIMER_PLAY_TICK);
    KillTimer(ID_TIMER_PLAY_STATUS);
    m_bTimersRunning = 0;
    zvLogDebug(L"CKivoPlayerView::EndTimer - Finish");
}

// Creates the timer on first use and reuses it afterwards. Starting a running timer restarts its
// interval, and it repeats until KillTimer; a stopped timer stays in the map.
void CKivoPlayerView::SetTimer(int id, int milliseconds) {
    auto& timer = m_timers[id];
    if (!timer) timer = std::make_unique<wxTimer>(this, id);
    timer->Start(milliseconds);
}

void CKivoPlayerView::KillTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end()) it->second->Stop();
}

bool CKivoPlayerView::IsTimerRunning(int id) const {
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->IsRunning();
}

void CKivoPlayerView::OnTimerEvent(wxTimerEvent& event) {
    OnTimer(event.GetId());
}

void CKivoPlayerView::OnTimer(int id) {
    CKivoPlayerDoc* doc = GetKivoDocument();
    switch (id) {
        case ID_TIMER_UPDATE_NOTICE:
            if (CKivoPlayerApp* app = KivoApp(); app && app->m_bUpdateAvailable)
                SetOsdLine(1, KivoLoadString(IDS_UPDATE_NOTICE).c_str());
            KillTimer(id);
            break;
        case ID_TIMER_UPDATE_NOTICE_CLEAR:
            SetOsdLine(1, L"");
            KillTimer(id);
            break;
        case ID_TIMER_OSD_CLEAR:
            SetOsdLine(0, L"");
            // The kill must follow SetOsdLine, which starts this same timer again. In the other
            // order it would fire every 3 seconds for ever.
            KillTimer(id);
            break;
        case ID_TIMER_PLAY_TICK: {
            if (doc) doc->CheckSectionEnd();
            // The engine is fetched after CheckSectionEnd, so the pointer is the one that holds
            // once that call has returned.
            IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
            // Only a new picture is drawn here; paints draw the rest (exposure, size, text).
            if (engine && engine->IsGLRender() && engine->HasNewGLPicture()) RenderGLFrame(engine);
            break;
        }
        case ID_TIMER_PLAY_STATUS: {
            if (m_pFrame && m_pFrame->GetControlPanel()) m_pFrame->GetControlPanel()->UpdatePosition(-1);
            CKivoPlayerApp* app = KivoApp();
            // The check runs every 2 seconds, so in full screen the cursor goes roughly 3 to 5
            // seconds after the last mouse movement.
            if (m_nFullScreen && app && KivoTickCount() - app->m_dwLastMouseMove > 3000u)
                app->ShowMouseCursor(false);
            if (doc && doc->GetEngine()) doc->SavePlayPosition(doc->GetEngine()->GetPosition());
            break;
        }
        default:
            break;
    }
}

// ---- on-screen text ----

void CKivoPlayerView::SetOsdLine(int line, const wchar_t* text) {
    if (line < 0 || line > 1) return;
    std::wstring value = text ? text : L"";
    if (value.size() > kOsdLineChars) value.resize(kOsdLineChars);
    {
        // The inner block releases the lock before RebuildOverlay, which takes it again; a
        // std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(m_osdLock);
        m_strOsd[line] = std::move(value);
    }
    SetTimer(ID_TIMER_OSD_CLEAR, 3000);
    RebuildOverlay();
    if (m_pWnd) m_pWnd->Refresh(true);
    if (wxWindow* canvas = GetGLCanvas()) canvas->Refresh(false);
}

void CKivoPlayerView::ShowOsdMessage(unsigned stringId) {
    // The loaded string is a temporary that lives until the end of this statement, which is enough
    // because SetOsdLine copies it. An id of 0 clears the line.
    SetOsdLine(0, stringId ? KivoLoadString(stringId).c_str() : L"");
}

// Returns a copy made under the lock, so the caller can use it while another thread changes the
// line.
std::wstring CKivoPlayerView::GetOsdLine(int line) const {
    if (line < 0 || line > 1) return {};
    std::lock_guard<std::mutex> lock(m_osdLock);
    return m_strOsd[line];
}

void CKivoPlayerView::DrawOsdText(wxDC& dc) {
    const wxSize size = m_pWnd ? m_pWnd->GetClientSize() : dc.GetSize();
    DrawOsdLines(dc, m_pWnd, size, kOsdColour, GetOsdLine(0), GetOsdLine(1));
}

// Draws the text into a bitmap and converts it to RGBA without holding the lock, which is taken
// only to swap in the result. With no text or an empty client area the overlay becomes null, which
// removes the previous one.
void CKivoPlayerView::RebuildOverlay() {
    std::shared_ptr<Overlay> overlay;
    const bool empty = GetOsdLine(0).empty() && GetOsdLine(1).empty();
    const wxSize size = m_pWnd ? m_pWnd->GetClientSize() : wxSize();
    if (!empty && size.x > 0 && size.y > 0) {
        // White text on black; the brightness becomes the coverage of the text colour.
        wxBitmap bitmap(size.x, size.y, 24);
        {
            // The inner block ends the memory DC, so the bitmap is no longer selected into it when
            // it is converted.
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            DrawOsdLines(dc, m_pWnd, size, *wxWHITE, GetOsdLine(0), GetOsdLine(1));
        }
        const wxImage image = bitmap.ConvertToImage();
        overlay = std::make_shared<Overlay>();
        overlay->pixels.resize(static_cast<std::size_t>(size.x) * size.y * 4);
        const unsigned char* rgb = image.GetData();
        uint8_t* out = overlay->pixels.data();
        for (int i = 0; i < size.x * size.y; ++i, rgb += 3, out += 4) {
            // Every pixel gets the same text colour and only alpha varies: black gives 0 and is
            // transparent, full white gives 255, and smoothed edges fall between. Taking the
            // brightest channel also copes with coloured edge smoothing.
            const uint8_t coverage = std::max({rgb[0], rgb[1], rgb[2]});
            out[0] = kOsdColour.Red();
            out[1] = kOsdColour.Green();
            out[2] = kOsdColour.Blue();
            out[3] = coverage;
        }
        overlay->image.rgba = overlay->pixels.data();
        overlay->image.width = size.x;
        overlay->image.height = size.y;
        // Rows are packed without padding: a 640 x 360 area has a pitch of 2560 bytes and 921600
        // bytes in all.
        overlay->image.pitch = size.x * 4;
        overlay->image.version = ++m_overlayVersion;
    }
    std::lock_guard<std::mutex> lock(m_osdLock);
    m_overlay = std::move(overlay);
}

// The user pointer must be the view itself. m_drawing shares ownership of the overlay handed out,
// so RebuildOverlay can replace m_overlay without freeing pixels still being read. The result is
// valid until the next call, and null means there is nothing to draw.
const KivoOverlay* CKivoPlayerView::EngineDrawCallback(void* user, unsigned long) {
    auto* view = static_cast<CKivoPlayerView*>(user);
    if (!view) return nullptr;
    std::lock_guard<std::mutex> lock(view->m_osdLock);
    view->m_drawing = view->m_overlay;  // kept alive until the next present
    return view->m_drawing ? &view->m_drawing->image : nullptr;
}

// ---- messages ----

void CKivoPlayerView::PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    // Through the same queue as the player's messages, so they keep their order.
    if (m_eventWindow && plat::PostAppMessage(m_eventWindow, message, wParam, lParam)) return;
    // If the message cannot be queued, it is still handled later from the event loop, so
    // WindowProc does not run inside the caller.
    CallAfter([this, message, wParam, lParam] { WindowProc(message, wParam, lParam); });
}

intptr_t CKivoPlayerView::WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    switch (message) {
        case WM_UPDATE_PLAYER_UI:
            zvLogDebug(L"CKivoPlayerView::WindowProc - Process WM_UPDATE_PLAYER_UI Msg");
            if (m_pFrame) {
                zvLogDebug(L"CKivoPlayerView::WindowProc - Transfer WM_UPDATE_PLAYER_UI Msg to MainWindow");
                m_pFrame->PostMessage(WM_UPDATE_PLAYER_UI, 0, 0);
            }
            return 0;
        case ZVFFMPEG_END_OF_VIDEO: {
            zvLogDebug(L"CKivoPlayerView::WindowProc - Process ZVFFMPEG_END_OF_VIDEO Msg");
            CMainFrame* frame = m_pFrame;
            CKivoPlayerDoc* doc = GetKivoDocument();
            IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
            // The message names the open it ends; one that outlived its file is ignored.
            const bool current = engine && engine->GetGeneration() == static_cast<uint32_t>(lParam);
            // EndTimer sets the flag to 0, so a second message for the same open does nothing.
            if (current && m_bTimersRunning == 1) {
                zvLogDebug(L"CKivoPlayerView::WindowProc - End Timer");
                EndTimer();
                zvLogDebug(L"CKivoPlayerView::WindowProc - Delete Play Position");
                // Stored after the timers stop, so no later status tick writes a position over the
                // 0, and before the file is closed.
                doc->SavePlayPosition(0);
                doc->CloseFFPlay();
                if (frame) {
                    zvLogDebug(L"CKivoPlayerView::WindowProc - Update Window UI");
                    frame->UpdatePlayButton();
                    if (CControlPanelDlg* panel = frame->GetControlPanel()) {
                        panel->UpdatePosition(0);
                        panel->UpdatePlayState();
                        frame->PlayNextItem(m_nRepeatMode == 2);
                    }
                }
            }
            // The document is asked again because the engine pointer above may be stale after
            // CloseFFPlay. If PlayNextItem has opened another file, an engine exists and the title
            // stays.
            if (frame && (!doc || !doc->GetEngine())) frame->SetTitleText(L"");
            return 0;
        }
        case ZVFFMPEG_SUBTITLE_LOADED:
            // wParam picks the line, 0 or 1, and is checked at full width before it is narrowed to
            // int.
            if (lParam == 1 && wParam <= 1)
                SetOsdLine(static_cast<int>(wParam), KivoLoadString(IDS_SUBTITLE_LOADED).c_str());
            return 0;
        default:
            return 0;
    }
}
