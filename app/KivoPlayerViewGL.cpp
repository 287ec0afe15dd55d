// The view's OpenGL mode. A canvas fills the view's window; its context is made when the canvas is
// first on the screen (a GLX context cannot be made current on a window that is not there yet),
// and the set-up checks that the renderer's programs run on it before any file is drawn with it.
// Without a usable context every file plays through SDL, and the setting stays as it is.
#include <GL/glew.h>
#include <GL/glxew.h>

#include "app/KivoPlayerViewGL.h"

#include <wx/dcclient.h>
#include <wx/glcanvas.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

#include "app/KivoMessages.h"
#include "app/KivoPlayerDoc.h"
#include "app/KivoPlayerView.h"
#include "foundation/zvYuvTextureSet.h"
#include "foundation/zvLog.h"
#include "platform/gui/glx_check.h"
#include "platform/gui/wxnative.h"
#include "platform/text.h"
#include "zvFFMpeg/zvGLRenderer.h"

namespace {

// The set-up's error texts, by index; the first failure is kept.
const char* const kGLErrorTexts[8] = {
    "No Error",         "Unable to get a DC",     "ChoosePixelFormat failed", "SelectPixelFormat failed",
    "wglCreateContext failed", "wglMakeCurrent failed", "wglDeleteContext failed", "SwapBuffers failed",
};

void ShowGLMessage(const std::wstring& text) {
    KivoGLSeams& seams = KivoGLTestSeams();
    if (seams.showMessage) {
        seams.showMessage(text);
        return;
    }
    // Shown once the set-up is over: never as a modal loop inside a paint or an open.
    if (wxTheApp)
        wxTheApp->CallAfter([text] { wxMessageBox(wxString(text), wxT("KivoPlayer"), wxOK | wxICON_NONE); });
}

// The OpenGL version of the current context as major x 10 + minor, 0 when unreadable.
int ContextVersion(std::string* text) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (text) *text = version ? version : "";
    int major = 0, minor = 0;
    if (!version || std::sscanf(version, "%d.%d", &major, &minor) != 2) return 0;
    return major * 10 + minor;
}

// The frame quad: two triangles A B C, A C D with their texture coordinates (top left 0, 0).
struct QuadVertex {
    float x, y, s, t;
};
constexpr QuadVertex kQuad[6] = {{-25, 25, 0, 0}, {25, 25, 1, 0},  {25, -25, 1, 1},
                                 {-25, 25, 0, 0}, {25, -25, 1, 1}, {-25, -25, 0, 1}};

void DrawQuad(float sScale, float tScale, float depth) {
    glBegin(GL_TRIANGLES);
    for (const QuadVertex& v : kQuad) {
        glTexCoord2f(v.s * sScale, v.t * tScale);
        glColor3f(0, 0, 0);
        glVertex3f(v.x, v.y, depth);
    }
    glEnd();
}

}  // namespace

KivoGLSwapHook g_kivoGLSwapHook = nullptr;

KivoGLSeams& KivoGLTestSeams() {
    static KivoGLSeams seams;
    return seams;
}

const unsigned char* KivoCheckerImage() {
    static unsigned char image[64 * 64 * 4];
    static std::once_flag filled;
    std::call_once(filled, [] {
        for (int j = 0; j < 64; ++j)
            for (int i = 0; i < 64; ++i) {
                unsigned char* p = &image[(j * 64 + i) * 4];
                const unsigned char level = ((i & 32) != (j & 32)) ? 255 : 200;
                p[0] = p[1] = p[2] = level;
                p[3] = 255;
            }
    });
    return image;
}

// ---- the canvas ----

class CKivoGLCanvas : public wxGLCanvas {
  public:
    CKivoGLCanvas(wxWindow* parent, CKivoPlayerView* view, const wxGLAttributes& attrs)
        : wxGLCanvas(parent, attrs, wxID_ANY, wxPoint(0, 0), parent->GetClientSize(),
                     wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
          m_pView(view) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CKivoGLCanvas::OnPaint, this);
        Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
        // The view's window handles the pointer: clicks, wheel and motion go on to it.
        for (const wxEventTypeTag<wxMouseEvent>& type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MOTION, wxEVT_MOUSEWHEEL,
                                 wxEVT_AUX1_DOWN, wxEVT_AUX2_DOWN, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP,
                                 wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP})
            Bind(type, &CKivoGLCanvas::ForwardMouse, this);
    }
    void Detach() { m_pView = nullptr; }

  private:
    void OnPaint(wxPaintEvent&) {
        wxPaintDC dc(this);
        if (m_pView) m_pView->OnGLCanvasPaint();
    }
    void ForwardMouse(wxMouseEvent& event) {
        wxWindow* parent = GetParent();
        if (parent) {
            wxMouseEvent copy(event);
            copy.SetEventObject(parent);
            copy.SetId(parent->GetId());
            const wxPoint at = parent->ScreenToClient(ClientToScreen(event.GetPosition()));
            copy.SetPosition(at);
            parent->GetEventHandler()->ProcessEvent(copy);
        }
        event.Skip();
    }
    CKivoPlayerView* m_pView;
};

// ---- set-up ----

void CKivoPlayerView::SetGLError(int index) {
    if (index < 0 || index > 7) return;
    if (m_nGLError != 0) return;  // the first failure is kept
    m_nGLError = index;
    zvLogError(L"CKivoPlayerView - OpenGL: %s", plat::Utf8ToWide(kGLErrorTexts[index]));
}

const char* CKivoPlayerView::GetGLError() const {
    return kGLErrorTexts[m_nGLError];
}

bool CKivoPlayerView::HasGLContext() const {
    return m_glState == GLState::kUsable && m_hGLContext != nullptr;
}

wxWindow* CKivoPlayerView::GetGLCanvas() const {
    return m_pGLCanvas;
}

void CKivoPlayerView::CreateGLCanvas() {
    if (m_pGLCanvas || !m_pWnd) return;
    // No wxGLCanvas call without GLX: the toolkit would end the program.
    if (!plat::gui::DisplayHasGLX()) {
        SetGLError(1);
        return;
    }
    // One sample per pixel: the picture's quad fills the viewport, so more samples would change
    // no pixel, and on a software renderer they cost about two thirds more CPU per picture.
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    const wxGLAttributes* attrs = wxGLCanvas::IsDisplaySupported(attributes) ? &attributes : nullptr;
    if (!attrs) {
        SetGLError(2);
        return;
    }
    wxLogNull quiet;  // the toolkit's own failure box would be modal
    m_pGLCanvas = new CKivoGLCanvas(m_pWnd, this, *attrs);
}

bool CKivoPlayerView::SetupPixelFormat() {
    // The canvas chose its visual when it was made (an X window's visual is fixed); the first
    // context is an old-style one on it.
    {
        wxLogNull quiet;
        m_hGLContext = new wxGLContext(m_pGLCanvas);
    }
    if (!m_hGLContext->IsOK()) {
        delete m_hGLContext;
        m_hGLContext = nullptr;
        SetGLError(4);
        return false;
    }
    if (!m_hGLContext->SetCurrent(*m_pGLCanvas)) {
        SetGLError(5);
        return false;
    }
    return true;
}

bool CKivoPlayerView::CreateGLContext() {
    KivoGLSeams& seams = KivoGLTestSeams();
    const bool arb = seams.hasCreateContext ? seams.hasCreateContext() : glxewIsSupported("GLX_ARB_create_context");
    if (!arb) {
        ShowGLMessage(kOldContextText);
        return true;  // the first context stays current
    }
    wxGLContextAttrs attrs;
    attrs.PlatformDefaults().CompatibilityProfile().OGLVersion(4, 5).EndList();
    wxGLContext* fresh = nullptr;
    {
        wxLogNull quiet;
        fresh = new wxGLContext(m_pGLCanvas, nullptr, &attrs);
    }
    if (!fresh->IsOK()) {
        delete fresh;
        SetGLError(4);
        m_hGLContext->SetCurrent(*m_pGLCanvas);
        return false;
    }
    delete m_hGLContext;
    m_hGLContext = fresh;
    if (!m_hGLContext->SetCurrent(*m_pGLCanvas)) {
        SetGLError(5);
        return false;
    }
    return true;
}

bool CKivoPlayerView::InitOpenGL() {
    // No canvas (a display without GLX): logged by the caller, no box; files play through SDL.
    if (!m_pGLCanvas) {
        SetGLError(1);
        return false;
    }
    if (!SetupPixelFormat()) return false;
    glewExperimental = GL_TRUE;
    KivoGLSeams& seams = KivoGLTestSeams();
    const unsigned result = seams.glewInit ? seams.glewInit() : glewInit();
    if (result != GLEW_OK) {
        zvLogError(L"CKivoPlayerView::InitOpenGL - glewInit failed: %u", result);
        ShowGLMessage(kGlewFailedText);
        return false;
    }
    CreateGLContext();  // a failure keeps the first context
    return true;
}

void CKivoPlayerView::MakeCheckerTexture() {
    const unsigned char* image = KivoCheckerImage();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!m_nCheckerTexture) glGenTextures(1, &m_nCheckerTexture);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_nCheckerTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 64, 64, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    // Its mipmaps once, here: the image never changes.
    glGenerateMipmap(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
}

bool CKivoPlayerView::IsGLUsable(std::wstring* reason) {
    std::string versionText;
    const int version = ContextVersion(&versionText);
    std::string missing;
    if (version < 20 && !(glewGetExtension("GL_ARB_shader_objects") && glewGetExtension("GL_ARB_fragment_shader")))
        missing = "fragment shaders (GL_ARB_shader_objects, GL_ARB_fragment_shader)";
    else if (version < 13 && !glewGetExtension("GL_ARB_multitexture"))
        missing = "GL_ARB_multitexture";
    else if (version < 12 && !glewGetExtension("GL_EXT_bgra"))
        missing = "GL_EXT_bgra";
    if (!missing.empty()) {
        *reason = plat::Utf8ToWide("OpenGL " + versionText + " has no " + missing);
        return false;
    }
    std::string programs;
    if (!zvCheckGLRendererPrograms(&programs)) {
        *reason = plat::Utf8ToWide("OpenGL " + versionText + ": " + programs);
        return false;
    }
    return true;
}

void CKivoPlayerView::SetUpGL() {
    if (m_glState != GLState::kNone) return;
    std::wstring reason;
    bool usable = InitOpenGL();
    if (usable) {
        MakeCheckerTexture();
        usable = IsGLUsable(&reason);
    } else {
        reason = m_nGLError ? plat::Utf8ToWide(kGLErrorTexts[m_nGLError]) : L"GLEW could not be initialized";
    }
    if (usable) {
        m_glState = GLState::kUsable;
        zvLogDebug(L"CKivoPlayerView::InitOpenGL - OpenGL %s", plat::Utf8ToWide(reinterpret_cast<const char*>(
                                                                     glGetString(GL_VERSION))));
    } else {
        zvLogError(L"CKivoPlayerView::InitOpenGL - OpenGL drawing is not possible, files play through SDL: %s",
                   reason);
        ReleaseGL();
        m_glState = GLState::kFailed;
    }
    SetTimer(ID_TIMER_UPDATE_NOTICE, 1000);
    SetTimer(ID_TIMER_UPDATE_NOTICE_CLEAR, 21000);
}

bool CKivoPlayerView::CanPresentGL() {
    CKivoPlayerDoc* doc = GetKivoDocument();
    if (!doc || !doc->m_bOpenGLDraw) {
        ReleaseGL();
        return false;
    }
    if (m_glState == GLState::kNone) {
        CreateGLCanvas();
        // A file opened before the main window is shown (the command line) needs the canvas's X
        // window now: a context is made current only on a window that exists on the server.
        if (m_pGLCanvas) plat::NativeWindowOf(m_pGLCanvas);
        if (!m_pGLCanvas || m_pGLCanvas->GetXWindow()) SetUpGL();
    }
    // A canvas that was not set up must not cover the player's window.
    if (!HasGLContext() && m_pGLCanvas) ReleaseGL();
    return HasGLContext();
}

void CKivoPlayerView::MakeGLCurrent() {
    if (m_hGLContext && m_pGLCanvas && m_pGLCanvas->GetXWindow()) m_hGLContext->SetCurrent(*m_pGLCanvas);
}

void CKivoPlayerView::ReleaseGL() {
    if (m_hGLContext && m_pGLCanvas && m_pGLCanvas->GetXWindow() && m_hGLContext->SetCurrent(*m_pGLCanvas)) {
        // A player still drawing with this context frees its objects first.
        CKivoPlayerDoc* doc = GetKivoDocument();
        if (doc && doc->GetEngine() && doc->GetEngine()->IsGLRender()) doc->GetEngine()->ReleaseGLRenderer();
        if (m_nCheckerTexture) glDeleteTextures(1, &m_nCheckerTexture);
        if (m_nOverlayTexture) glDeleteTextures(1, &m_nOverlayTexture);
        if (const GLenum error = glGetError(); error != GL_NO_ERROR)
            zvLogError(L"CKivoPlayerView::OnDestroy - OpenGL error 0x%04x", static_cast<unsigned>(error));
    }
    m_nCheckerTexture = 0;
    m_nOverlayTexture = 0;
    m_overlayTextureVersion = 0;
    delete m_hGLContext;
    m_hGLContext = nullptr;
    if (m_pGLCanvas) {
        m_pGLCanvas->Detach();
        m_pGLCanvas->Destroy();
        m_pGLCanvas = nullptr;
    }
    m_glState = GLState::kNone;
}

void CKivoPlayerView::OnGLCanvasPaint() {
    if (m_glState == GLState::kNone) {
        // The canvas is on the screen now; the set-up runs after this paint.
        if (!m_bGLSetUpPending) {
            m_bGLSetUpPending = true;
            CallAfter([this] {
                m_bGLSetUpPending = false;
                if (m_pGLCanvas && m_pGLCanvas->GetXWindow()) SetUpGL();
                if (m_pGLCanvas) m_pGLCanvas->Refresh(false);
            });
        }
        return;
    }
    CKivoPlayerDoc* doc = GetKivoDocument();
    IKivoEngine* engine = doc ? doc->GetEngine() : nullptr;
    RenderGLFrame(engine && engine->IsGLRender() ? engine : nullptr);
}

// ---- drawing ----

void CKivoPlayerView::RenderGLFrame(IKivoEngine* engine) {
    if (m_glState != GLState::kUsable || !m_pGLCanvas || !m_hGLContext || !m_pGLCanvas->GetXWindow()) return;
    if (!m_hGLContext->SetCurrent(*m_pGLCanvas)) {
        SetGLError(5);
        return;
    }
    const wxSize size = m_pGLCanvas->GetClientSize() * m_pGLCanvas->GetContentScaleFactor();
    const int width = std::max(1, size.x), height = std::max(1, size.y);
    zvLoadQuadView(width, height);

    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glActiveTexture(GL_TEXTURE0);
    glFrontFace(GL_CW);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);

    if (engine) {
        // An opaque picture covers the whole checkerboard, which is then not drawn, and needs no
        // blending. The kind is the one the player's pictures already had: it stays for a file,
        // and a new player starts with none, so its first tick draws the checkerboard. Without
        // any picture (a file of sound only) the checkerboard alone is drawn.
        const IKivoEngine::GLPicture before = engine->GetGLPicture();
        glUseProgramObjectARB(0);
        if (before != IKivoEngine::kGLOpaquePicture) {
            // Pass 0: the checkerboard, every 64 pixels, through the fixed pipeline (no program
            // of the picture may stay bound for it).
            glPushMatrix();
            glBindTexture(GL_TEXTURE_2D, m_nCheckerTexture);
            glScalef(4, 4, 4);
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            DrawQuad(width / 64.0f, height / 64.0f, 0);
            glPopMatrix();
        } else {
            glDisable(GL_BLEND);
        }
        // Pass 1: the newest picture with the program and textures the player binds, 1 unit in
        // front. Its textures have no mipmaps and need none (linear filters).
        engine->RenderGLFrame();
        if (engine->GetGLPicture() != IKivoEngine::kGLNoPicture) {
            glPushMatrix();
            glScalef(4, 4, 4);
            glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            DrawQuad(1, 1, 1);
            glPopMatrix();
            glUseProgramObjectARB(0);
        }
        glEnable(GL_BLEND);
    }
    DrawGLOverlay();

    glFlush();
    if (!m_pGLCanvas->SwapBuffers()) SetGLError(7);
    if (KivoGLSwapHook hook = g_kivoGLSwapHook) hook(engine);
}

// The two on-screen lines, as the view renders them for the player's windows, blended last.
void CKivoPlayerView::DrawGLOverlay() {
    std::shared_ptr<const Overlay> overlay;
    {
        std::lock_guard<std::mutex> lock(m_osdLock);
        overlay = m_overlay;
    }
    if (!overlay || overlay->image.width <= 0 || overlay->image.height <= 0) return;
    glActiveTexture(GL_TEXTURE0);
    if (!m_nOverlayTexture) glGenTextures(1, &m_nOverlayTexture);
    glBindTexture(GL_TEXTURE_2D, m_nOverlayTexture);
    if (m_overlayTextureVersion != overlay->image.version) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, overlay->image.pitch / 4);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, overlay->image.width, overlay->image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, overlay->image.rgba);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        m_overlayTextureVersion = overlay->image.version;
    }
    glDisable(GL_DEPTH_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, 1);
    glTexCoord2f(1, 0);
    glVertex2f(1, 1);
    glTexCoord2f(1, 1);
    glVertex2f(1, -1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, -1);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glBindTexture(GL_TEXTURE_2D, 0);
}
