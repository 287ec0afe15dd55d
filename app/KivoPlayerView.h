// The video surface of the main frame: hosts the player's picture, runs the play timers, turns the
// player's end message into stopping and storing position 0, and shows two lines of on-screen text.
#pragma once

#include <wx/docview.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/KivoEngine.h"
#include "app/commands/KivoCommands.h"

class CKivoPlayerDoc;
class CMainFrame;
class zvSqliteField;

// Turns every field of a database row into text and discards it; the count of fields that had
// text (a null field has none).
int KivoRowFieldsToText(const std::vector<zvSqliteField>& fields);
class CKivoPlayerView;

// The view's own window, a child of the main frame.
class CKivoViewWnd : public wxWindow {
  public:
    CKivoViewWnd(wxWindow* parent, CKivoPlayerView* view);
    ~CKivoViewWnd() override;
    void Detach() { m_pView = nullptr; }

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    CKivoPlayerView* m_pView;
};

class CKivoPlayerView : public wxView {
  public:
    static constexpr std::size_t kOsdLineChars = 4095;

    CKivoPlayerView();
    ~CKivoPlayerView() override;

    bool OnCreate(wxDocument* doc, long flags) override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC* dc) override;

    CKivoPlayerDoc* GetKivoDocument() const;
    CMainFrame* GetMainFrame() const { return m_pFrame; }
    wxWindow* GetViewWindow() const { return m_pWnd; }
    // The native window the player's picture is a child of (0 when there is none).
    unsigned long GetNativeWindow();
    // The receiver of the player's application messages (0 when none is registered).
    uintptr_t GetEventWindow() const { return m_eventWindow; }

    void StartTimer();
    // The update notice's two timers (show after 1 s, clear after 21 s); nothing calls it: the
    // same two calls stand where the view is made and where a file starts.
    void StartUpdateNoticeTimers();
    void EndTimer();
    // Timers keyed by id, as the window timers they stand for: setting a running one restarts it.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    bool IsTimerRunning(int id) const;
    void OnTimer(int id);

    // Only lines 0 and 1 exist; text longer than a line holds is cut.
    void SetOsdLine(int line, const wchar_t* text);
    void ShowOsdMessage(unsigned stringId);
    std::wstring GetOsdLine(int line) const;
    // Draws the two lines on a toolkit surface of the view's size.
    void DrawOsdText(wxDC& dc);
    // The player's after-present hook: the overlay of the two lines, or null when both are empty.
    static const KivoOverlay* EngineDrawCallback(void* view, unsigned long window);

    // The view's messages; handled ones return 0.
    intptr_t WindowProc(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Delivered later on the UI thread, in order.
    void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);

    // The view operations the control panel and the title bar call directly.
    void OnPlayPause();
    void OnSoundMute();
    void OnPreviousFile();
    // Enters full screen on the monitor nearest the frame, or leaves it for the exact rectangle
    // the frame had.
    void OnFullScreen();

    // From the window.
    void OnWindowSize(int width, int height);
    void OnWindowPaint(wxDC& dc);
    void OnWindowDestroyed();

    // ---- commands (KivoPlayerViewCommands.cpp) ----
    KivoCommandMap& GetCommandMap() { return m_commandMap; }
    void RegisterCommands();
    // Whether the view made its OpenGL context (only then may a player draw with OpenGL).
    bool HasGLContext() const;
    void OnUpdateWhilePlaying(KivoCmdUI& ui);
    void OnUpdateFullScreen(KivoCmdUI& ui);
    void OnFilledScreenExtending();
    void OnUpdateFilledScreenExtending(KivoCmdUI& ui);
    void OnFilledScreenCropping();
    void OnUpdateFilledScreenCropping(KivoCmdUI& ui);
    void OnHide();
    void OnLButtonDblClk();
    void OnUpdateHide(KivoCmdUI& ui);
    void OnVolumeUp();
    void OnVolumeDown();
    void OnForward5Sec();
    void OnForward30Sec();
    void OnForward1Min();
    void OnForward5Min();
    void OnBackward5Min();
    void OnBackward1Min();
    void OnBackward30Sec();
    void OnBackward5Sec();
    void OnStop();
    void OnNextFile();
    void OnRepeatNone();
    void OnRepeatFile();
    void OnRepeatPlayList();
    void OnUpdateRepeatNone(KivoCmdUI& ui);
    void OnUpdateRepeatFile(KivoCmdUI& ui);
    void OnUpdateRepeatPlayList(KivoCmdUI& ui);
    void OnThumb5Sec();
    void OnThumb30Sec();
    void OnThumb1Min();
    void OnThumb5Min();
    void OnUpdateThumb5Sec(KivoCmdUI& ui);
    void OnUpdateThumb30Sec(KivoCmdUI& ui);
    void OnUpdateThumb1Min(KivoCmdUI& ui);
    void OnUpdateThumb5Min(KivoCmdUI& ui);
    void SetThumbStep(int seconds);
    void UpdateThumbCheck(KivoCmdUI& ui, int seconds);
    void OnSubtitleFaster();
    void OnSubtitleSlower();
    void ChangeSubtitleDelay();
    void OnDomeFovUp();
    void OnDomeFovDown();
    void OnDomeDirectionRight();
    void OnDomeDirectionLeft();
    void OnPlaybackcontrolHardwaredecoding();
    void OnUpdatePlaybackcontrolHardwaredecoding(KivoCmdUI& ui);
    void OnPlaybackcontrolOpenglrendering();
    void OnUpdatePlaybackcontrolOpenglrendering(KivoCmdUI& ui);
    // Mouse input of the view's window (positions in the view's client coordinates).
    void OnMouseWheel(int rotation, bool vertical);
    void OnXButtonDown(int button);
    void OnLButtonDown(int x, int y);
    void OnMouseMove(int x, int y, bool leftDown);
    void OnLButtonUp();
    // The 1-pixel black frame around the view.
    void OnNcPaint(wxDC& dc, int width, int height);
    void BindMouseInput();
    int m_bDragging = 0;
    int m_nDragStartX = 0, m_nDragStartY = 0;
    wxPoint m_dragFrameStart, m_dragPressScreen;  // where the frame and the pointer were at the press
    // ---- end of commands ----

    // ---- OpenGL mode (KivoPlayerViewGL.cpp) ----
    virtual bool SetupPixelFormat();
    virtual bool CreateGLContext();
    bool InitOpenGL();
    void MakeCheckerTexture();
    void RenderGLFrame(IKivoEngine* engine);
    void SetGLError(int index);
    const char* GetGLError() const { return m_pGLErrorText; }
    // Whether the next file can be drawn with OpenGL: the setting is on and the canvas, its
    // context and the renderer's programs came up (made now when they are missing). With the
    // setting off the canvas goes, so that the next file plays through SDL.
    bool CanPresentGL();
    // The canvas with its context and textures goes (a player drawing with it first frees its
    // objects while the context is current).
    void ReleaseGL();
    // Makes the view's context current, when there is one (before a player's renderer goes).
    void MakeGLCurrent();
    wxWindow* GetGLCanvas() const;
    void OnGLCanvasPaint();
    // ---- end of OpenGL mode ----

    int m_bTimersRunning = 0;
    int m_nFullScreen = 0;
    int m_nRepeatMode = 0;
    int m_nThumbStep = 5;

  private:
    struct Overlay {
        std::vector<uint8_t> pixels;
        KivoOverlay image;
    };
    void RebuildOverlay();
    void OnTimerEvent(wxTimerEvent& event);

    // OpenGL mode: the canvas over the view's window (the client DC's counterpart), its context,
    // the checkerboard and the on-screen text's texture, the first set-up failure.
    void CreateGLCanvas();
    void SetUpGL();
    bool IsGLUsable(std::wstring* reason);
    void DrawGLOverlay();
    bool m_bGLSetUpPending = false;
    class CKivoGLCanvas* m_pGLCanvas = nullptr;
    class wxGLContext* m_hGLContext = nullptr;
    unsigned m_nCheckerTexture = 0;
    unsigned m_nOverlayTexture = 0;
    uint64_t m_overlayTextureVersion = 0;
    const char* m_pGLErrorText = "No Error";
    enum class GLState { kNone, kUsable, kFailed };
    GLState m_glState = GLState::kNone;

    KivoCommandMap m_commandMap;
    CKivoViewWnd* m_pWnd = nullptr;
    CMainFrame* m_pFrame = nullptr;
    std::map<int, std::unique_ptr<wxTimer>> m_timers;
    uintptr_t m_eventWindow = 0;

    // The lines are written on the UI thread; the overlay is read on the player's drawing thread.
    mutable std::mutex m_osdLock;
    std::wstring m_strOsd[2];
    std::shared_ptr<const Overlay> m_overlay;  // guarded by m_osdLock
    std::shared_ptr<const Overlay> m_drawing;  // the drawing thread's own reference
    uint64_t m_overlayVersion = 0;

    wxDECLARE_DYNAMIC_CLASS(CKivoPlayerView);
};
