// The view's OpenGL mode with the stand-in player, on Mesa under the test's Xvfb: the canvas and
// its context made once the window is on the screen, the set-up's message boxes (through the
// seam), the checkerboard under a transparent picture, the on-screen text over the picture, the
// choice of the next file's mode, and the release of the player's objects in the view's context.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/KivoMessages.h"
#include "app/KivoPlayerViewGL.h"
#include "app/KivoSettings.h"
#include "app_support.h"
#include "common/test_helpers.h"
#include "platform/glx_context.h"
#include "platform/gui/wxnative.h"
#include "zvFFMpeg/zvGLRenderer.h"

extern "C" {
#include <libavutil/frame.h>
}

// Xlib last: its macros clash with the toolkit and the test framework.
#include "common/x11_probe.h"

using namespace apptest;

namespace {

// What the OpenGL stand-in did.
struct GLFakeState {
    int renders = 0, releases = 0, releasesWithContext = 0;
    bool destroyedInContext = false;
};

// The stand-in player with the real renderer behind it: the test hands it pictures.
class GLFakeEngine : public FakeEngine {
  public:
    GLFakeEngine(std::shared_ptr<FakeState> s, std::shared_ptr<GLFakeState> gl)
        : FakeEngine(std::move(s)), gl_(std::move(gl)) {}
    ~GLFakeEngine() override {
        // The real player frees its renderer in its destructor.
        gl_->destroyedInContext = plat::CurrentGLContext() != nullptr;
        renderer_.ReleaseGLRenderer();
    }
    void Configure(const KivoEngineSetup& setup) override {
        FakeEngine::Configure(setup);
        glRender_ = setup.gl_render;
    }
    int IsGLRender() override { return glRender_; }
    bool RenderGLFrame() override {
        gl_->renders++;
        return renderer_.RenderGLFrame(queue_);
    }
    bool HasNewGLPicture() override { return !queue_.frames.empty(); }
    GLPicture GetGLPicture() override {
        return !renderer_.HasPicture() ? kGLNoPicture : renderer_.IsOpaque() ? kGLOpaquePicture : kGLAlphaPicture;
    }
    void ReleaseGLRenderer() override {
        gl_->releases++;
        gl_->releasesWithContext += plat::CurrentGLContext() != nullptr;
        renderer_.ReleaseGLRenderer();
    }
    void Show(const AVFrame* frame) {
        UploadFrame record;
        if (renderer_.FrameToUploadFrame(frame, &record)) upload_queue_push(queue_, std::move(record));
    }

  private:
    std::shared_ptr<GLFakeState> gl_;
    GLRenderState renderer_;
    UploadFrameQueue queue_;
    int glRender_ = 0;
};

// A host with OpenGL drawing on and the OpenGL stand-in; the frame on the screen.
struct GLHost {
    explicit GLHost(const char* openGLDraw = "1") : host({}, {{"OpenGLDraw", openGLDraw}}) {
        auto state = host.fake;
        auto gl = glFake;
        host.doc->SetEngineFactory([this, state, gl] {
            auto* engine = new GLFakeEngine(state, gl);
            current = engine;
            return std::unique_ptr<IKivoEngine>(engine);
        });
        host.frame->SetSize(40, 30, 700, 500);
        host.frame->Show();
    }
    ~GLHost() { KivoGLTestSeams() = KivoGLSeams{}; }
    // Runs the toolkit until the condition holds (paints, idle calls, timers).
    bool Until(const std::function<bool()>& condition, int timeoutMs = 10000) {
        return kptest::PollUntil(
            [&] {
                wxTheApp->Yield(true);
                Pump();
                return condition();
            },
            timeoutMs, 10);
    }
    bool Open(const std::string& name) {
        current = nullptr;
        return host.doc->OnOpenDocumentW(host.File(name));
    }
    // The view's pixels as the X server shows them (RGB rows).
    std::vector<uint8_t> Screen(wxSize* size) {
        wxWindow* w = host.view->GetViewWindow();
        *size = w->GetClientSize();
        Pump();
        return probe.Capture(plat::NativeWindowOf(w), 0, 0, size->x, size->y);
    }

    // Ticks the play timer until the view's pixels pass the check (the X server shows a swap a
    // little after it).
    bool DrawsUntil(const std::function<bool(const std::vector<uint8_t>&, const wxSize&)>& check) {
        return Until([&] {
            host.view->OnTimer(ID_TIMER_PLAY_TICK);
            wxSize size;
            const std::vector<uint8_t> rgb = Screen(&size);
            return !rgb.empty() && check(rgb, size);
        });
    }

    DocHost host;
    std::shared_ptr<GLFakeState> glFake = std::make_shared<GLFakeState>();
    GLFakeEngine* current = nullptr;
    kptest::X11Probe probe;
};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A flat BGRA picture of one colour and alpha.
std::unique_ptr<AVFrame, FrameFree> Flat(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
    f->format = AV_PIX_FMT_BGRA;
    f->width = 64;
    f->height = 48;
    av_frame_get_buffer(f.get(), 0);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = f->data[0] + y * f->linesize[0] + 4 * x;
            p[0] = b, p[1] = g, p[2] = r, p[3] = a;
        }
    return f;
}

// A flat YUV420P picture (no alpha: drawn without the checkerboard under it).
std::unique_ptr<AVFrame, FrameFree> FlatYuv(uint8_t y, uint8_t u, uint8_t v) {
    std::unique_ptr<AVFrame, FrameFree> f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 64;
    f->height = 48;
    av_frame_get_buffer(f.get(), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane ? 24 : 48, bytes = plane ? 32 : 64;
        for (int r = 0; r < rows; ++r) memset(f->data[plane] + r * f->linesize[plane], plane == 0 ? y : plane == 1 ? u : v, bytes);
    }
    return f;
}

const uint8_t* At(const std::vector<uint8_t>& rgb, const wxSize& size, int x, int y) {
    return &rgb[(static_cast<std::size_t>(y) * size.x + x) * 3];
}

TEST(ViewGL, ContextComesUpOnceShownAndTheNextFileDrawsWithIt) {
    std::vector<std::wstring> boxes;
    KivoGLTestSeams().showMessage = [&](const std::wstring& t) { boxes.push_back(t); };
    GLHost h;
    // The notice timers wait for the set-up.
    EXPECT_FALSE(h.host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE));
    ASSERT_TRUE(h.Until([&] { return h.host.view->HasGLContext(); }));
    EXPECT_TRUE(h.host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE));
    EXPECT_TRUE(boxes.empty());
    EXPECT_STREQ(h.host.view->GetGLError(), "No Error");

    // No player: the canvas is cleared black.
    EXPECT_TRUE(h.Until([&] {
        h.host.view->RenderGLFrame(nullptr);
        wxSize size;
        const std::vector<uint8_t> rgb = h.Screen(&size);
        return !rgb.empty() && At(rgb, size, size.x / 2, size.y / 2)[0] < 10;
    }));

    ASSERT_TRUE(h.Open("clip.mp4"));
    EXPECT_EQ(h.host.fake->setup.gl_render, 1);
    EXPECT_EQ(h.host.fake->setup.sdl_present, 0);
    ASSERT_NE(h.current, nullptr);

    auto near = [](const uint8_t* p, int r, int g, int b) {
        return std::abs(p[0] - r) <= 3 && std::abs(p[1] - g) <= 3 && std::abs(p[2] - b) <= 3;
    };
    auto checkerboard = [&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        return near(At(rgb, size, 16, 16), 200, 200, 200) && near(At(rgb, size, 48, 16), 255, 255, 255) &&
               near(At(rgb, size, 48, 48), 200, 200, 200) && near(At(rgb, size, 80, 48), 255, 255, 255) &&
               near(At(rgb, size, size.x / 2 - size.x / 2 % 64 + 16, 16), 200, 200, 200);
    };
    // No picture yet (a file of sound only): the checkerboard alone, in 32-pixel squares.
    EXPECT_TRUE(h.Until([&] {
        h.host.view->RenderGLFrame(h.current);
        wxSize size;
        const std::vector<uint8_t> rgb = h.Screen(&size);
        return !rgb.empty() && checkerboard(rgb, size);
    }));

    // A transparent picture over the checkerboard: 32-pixel squares of white and 200 grey, also
    // after several ticks (no program of the picture may draw the squares).
    h.current->Show(Flat(255, 0, 0, 0).get());
    for (int i = 0; i < 3; ++i) h.host.view->OnTimer(ID_TIMER_PLAY_TICK);
    EXPECT_TRUE(h.DrawsUntil(checkerboard));
    EXPECT_GT(h.glFake->renders, 3);
    // One drawn frame asks the player for its newest picture once (each ask may upload one).
    const int rendersBefore = h.glFake->renders;
    h.host.view->RenderGLFrame(h.current);
    EXPECT_EQ(h.glFake->renders - rendersBefore, 1);

    // A picture without alpha: the checkerboard is left out, the picture alone is drawn; a
    // transparent one after it has the checkerboard again.
    h.current->Show(FlatYuv(81, 90, 240).get());  // BT.601 of about (255, 0, 0)
    EXPECT_TRUE(h.DrawsUntil([&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        return near(At(rgb, size, 16, 16), 255, 0, 0) && near(At(rgb, size, 48, 16), 255, 0, 0);
    }));
    h.current->Show(Flat(0, 0, 255, 0).get());
    EXPECT_TRUE(h.DrawsUntil(checkerboard));

    // An opaque picture covers it; the ticks without a new one draw it again.
    h.current->Show(Flat(30, 160, 90, 255).get());
    EXPECT_TRUE(h.DrawsUntil([&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        return near(At(rgb, size, 16, 16), 30, 160, 90) && near(At(rgb, size, size.x - 20, size.y - 20), 30, 160, 90);
    }));

    // An on-screen message is drawn over the picture.
    h.host.view->SetOsdLine(0, L"Volume 77");
    EXPECT_TRUE(h.DrawsUntil([&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        int cyan = 0;
        for (int y = 8; y < 40; ++y)
            for (int x = 8; x < 200; ++x) {
                const uint8_t* px = At(rgb, size, x, y);
                cyan += px[0] < 60 && px[1] > 200 && px[2] > 200;
            }
        return cyan > 20;
    }));

    // The player goes with the view's context current: its objects are freed in it.
    h.host.doc->CloseFFPlay();
    EXPECT_TRUE(h.glFake->destroyedInContext);
}

TEST(ViewGL, ClosingReleasesThePlayersObjectsInTheViewsContext) {
    GLHost h;
    ASSERT_TRUE(h.Until([&] { return h.host.view->HasGLContext(); }));
    ASSERT_TRUE(h.Open("clip.mp4"));
    h.current->Show(Flat(10, 20, 30, 255).get());
    h.host.view->OnTimer(ID_TIMER_PLAY_TICK);
    // The window goes while the file plays: the player frees its objects first.
    h.host.view->ReleaseGL();
    EXPECT_EQ(h.glFake->releases, 1);
    EXPECT_EQ(h.glFake->releasesWithContext, 1);
    EXPECT_FALSE(h.host.view->HasGLContext());
    EXPECT_EQ(h.host.view->GetGLCanvas(), nullptr);
}

TEST(ViewGL, GlewFailureShowsItsTextOnceAndFilesPlayThroughSdl) {
    std::vector<std::wstring> boxes;
    KivoGLTestSeams().showMessage = [&](const std::wstring& t) { boxes.push_back(t); };
    KivoGLTestSeams().glewInit = [] { return 1u; };
    GLHost h;
    ASSERT_TRUE(h.Until([&] { return h.host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE); }));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{kGlewFailedText}));
    EXPECT_FALSE(h.host.view->HasGLContext());
    EXPECT_EQ(h.host.view->GetGLCanvas(), nullptr);  // the player's own window shows the picture
    for (const char* name : {"a.mp4", "b.mp4"}) {
        ASSERT_TRUE(h.Open(name));
        EXPECT_EQ(h.host.fake->setup.gl_render, 0);
        EXPECT_EQ(h.host.fake->setup.sdl_present, 1);
        EXPECT_EQ(h.host.fake->setup.parent_hwnd, h.host.view->GetNativeWindow());
    }
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(KivoRead(kpset::OpenGLDraw), 1);  // the setting stays
}

TEST(ViewGL, WithoutContextCreationTheFirstContextIsKept) {
    std::vector<std::wstring> boxes;
    KivoGLTestSeams().showMessage = [&](const std::wstring& t) { boxes.push_back(t); };
    KivoGLTestSeams().hasCreateContext = [] { return false; };
    GLHost h;
    ASSERT_TRUE(h.Until([&] { return h.host.view->HasGLContext(); }));
    EXPECT_EQ(boxes, (std::vector<std::wstring>{kOldContextText}));
    ASSERT_TRUE(h.Open("clip.mp4"));
    EXPECT_EQ(h.host.fake->setup.gl_render, 1);
    h.current->Show(Flat(200, 100, 50, 255).get());
    EXPECT_TRUE(h.DrawsUntil([&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        return std::abs(At(rgb, size, size.x / 2, size.y / 2)[0] - 200) <= 3;
    }));
    EXPECT_EQ(boxes.size(), 1u);
}

TEST(ViewGL, TheFirstSetUpFailureIsKept) {
    GLHost h("0");
    EXPECT_STREQ(h.host.view->GetGLError(), "No Error");
    h.host.view->SetGLError(5);
    h.host.view->SetGLError(7);
    h.host.view->SetGLError(42);  // not a text: ignored
    EXPECT_STREQ(h.host.view->GetGLError(), "wglMakeCurrent failed");
}

TEST(ViewGL, TheSwitchDecidesTheNextFile) {
    GLHost h("0");
    ASSERT_TRUE(h.Open("a.mp4"));
    EXPECT_EQ(h.host.fake->setup.gl_render, 0);
    EXPECT_EQ(h.host.view->GetGLCanvas(), nullptr);

    // On during the run: the next file makes the canvas and has a picture.
    h.host.frame->GetCommandRouter().Execute(33093);
    ASSERT_TRUE(h.Open("b.mp4"));
    EXPECT_EQ(h.host.fake->setup.gl_render, 1);
    EXPECT_TRUE(h.host.view->HasGLContext());
    h.current->Show(Flat(40, 80, 220, 255).get());
    EXPECT_TRUE(h.DrawsUntil([&](const std::vector<uint8_t>& rgb, const wxSize& size) {
        return std::abs(At(rgb, size, size.x / 2, size.y / 2)[2] - 220) <= 3;
    }));

    // Off again: the next file plays through SDL and the canvas is gone.
    h.host.frame->GetCommandRouter().Execute(33093);
    ASSERT_TRUE(h.Open("c.mp4"));
    EXPECT_EQ(h.host.fake->setup.gl_render, 0);
    EXPECT_EQ(h.host.view->GetGLCanvas(), nullptr);
    EXPECT_FALSE(h.host.view->HasGLContext());
}

}  // namespace
