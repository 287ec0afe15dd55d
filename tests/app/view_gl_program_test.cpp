// The real program with OpenGL drawing on, on the test's X server: the picture drawn in the view's
// context fills the view; a context cut down below what the programs need, and a display without
// GLX, leave the setting alone and play through SDL with the reason in the log.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <chrono>
#include <thread>

#include "common/private_x_server.h"
#include "common/scoped_env.h"
#include "frame_program.h"

using namespace frametest;

namespace {

constexpr const char* kOpenGLOn = "\"OpenGLDraw\"=\"1\"\r\n";
constexpr const char* kOpenGLStored = "\"OpenGLDraw\"=\"1\"";

class ViewGLProgramTest : public FrameProgramFixture {
  protected:
    // The clip's six colour bars, left to right (the moving parts of the test picture pass over
    // them now and then, so a check is polled).
    static constexpr int kBars[6][3] = {{253, 0, 0}, {0, 254, 0}, {253, 253, 0}, {0, 0, 254}, {254, 0, 253}, {0, 255, 255}};

    // The bars lie where a picture stretched over the whole view puts them (OpenGL), or where a
    // picture of the clip's 16:9 centred in the view puts them (SDL, black beside it).
    bool BarsAsDrawn(FrameProgram& p, bool stretched) {
        const wxRect view = places_.frame.view;
        const Shot s = p.Capture(view);
        const int pictureWidth = stretched ? view.width : view.height * 16 / 9;
        const int left = (view.width - pictureWidth) / 2;
        const int y = view.height * 9 / 10;
        for (int k = 0; k < 6; ++k) {
            const int x = left + (2 * k + 1) * pictureWidth / 12;
            if (!s.Is(x, y, kBars[k][0], kBars[k][1], kBars[k][2], 24)) return false;
        }
        // The view's edges: picture or black.
        const bool edgeBlack = s.Is(2, y, 0, 0, 0, 6) && s.Is(view.width - 3, y, 0, 0, 0, 6);
        return stretched ? s.Is(2, y, 253, 0, 0, 24) && s.Is(view.width - 3, y, 0, 255, 255, 24) : edgeBlack;
    }
    bool Moves(FrameProgram& p) {
        const Shot a = p.Capture(places_.frame.view);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return p.Capture(places_.frame.view).Difference(a) > 0.02;
    }
};

TEST_F(ViewGLProgramTest, PictureIsDrawnWithOpenGLOverTheWholeView) {
    FrameProgram p({clip_}, "", {}, kOpenGLOn);
    StartPlaying(p);
    EXPECT_TRUE(p.LogHas("CKivoPlayerView::InitOpenGL - OpenGL ", 5000));
    EXPECT_TRUE(kptest::PollUntil([&] { return BarsAsDrawn(p, true); }, 10000));
    EXPECT_TRUE(Moves(p));
    EXPECT_EQ(p.Log().find("OpenGL drawing is not possible"), std::string::npos);
    EXPECT_EQ(p.Log().find("OpenGL error"), std::string::npos);
    p.Close();
    EXPECT_EQ(p.WaitExit(15000), 0);
    EXPECT_EQ(p.Log().find("OpenGL error"), std::string::npos);
    EXPECT_NE(p.Registry().find(kOpenGLStored), std::string::npos) << "the setting stays";
}

TEST_F(ViewGLProgramTest, ContextWithoutFragmentShadersPlaysThroughSdl) {
    FrameProgram p({clip_}, "", {"MESA_GL_VERSION_OVERRIDE=1.4", "MESA_EXTENSION_OVERRIDE=-GL_ARB_fragment_shader"},
                   kOpenGLOn);
    StartPlaying(p);
    EXPECT_TRUE(p.LogHas("OpenGL drawing is not possible, files play through SDL: OpenGL 1.4", 5000));
    EXPECT_TRUE(kptest::PollUntil([&] { return BarsAsDrawn(p, false); }, 10000));
    EXPECT_TRUE(Moves(p));
    EXPECT_EQ(FrameProgram::Count(p.Log(), "OpenGL drawing is not possible"), 1);
    p.Close();
    EXPECT_EQ(p.WaitExit(15000), 0);
    EXPECT_NE(p.Registry().find(kOpenGLStored), std::string::npos) << "the setting stays";
}

TEST_F(ViewGLProgramTest, DisplayWithoutGlxStartsAndLogsTheReason) {
    kptest::PrivateXServer plain;
    if (!plain.Start({"-extension", "GLX"})) GTEST_SKIP() << "needs Xvfb";
    kptest::ScopedEnv display("DISPLAY", plain.display().c_str());
    FrameProgram p({clip_}, "", {}, kOpenGLOn);
    ASSERT_TRUE(p.Ready());
    EXPECT_TRUE(p.LogHas("OpenGL drawing is not possible, files play through SDL: Unable to get a DC", 10000));
    p.Close();
    EXPECT_EQ(p.WaitExit(15000), 0);
}

}  // namespace
