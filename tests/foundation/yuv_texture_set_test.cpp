// The off-screen render target and the YUV texture set, on Mesa's OpenGL under the test's Xvfb:
// a picture decoded by FFmpeg drawn into the target and read back, the binding rules and both
// kinds of target (multisampled with a resolve framebuffer, or with a depth texture).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/zvYuvTextureSet.h"

#include "common/gl_test_context.h"

namespace {

struct Yuv420 {
    int width = 0, height = 0;
    std::vector<uint8_t> y, u, v;
};

// One picture of the SMPTE bars decoded to planar 4:2:0 by the ffmpeg tool: wide flat areas.
Yuv420 DecodedBars(const kptest::TempDir& dir, int width, int height) {
    Yuv420 p;
    const std::string path = dir.path() + "/bars.yuv";
    const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=" + std::to_string(width) + "x" +
                            std::to_string(height) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo '" + path + "'";
    if (std::system(cmd.c_str()) != 0) return p;
    const std::string bytes = kptest::ReadFileBytes(path);
    const std::size_t ySize = static_cast<std::size_t>(width) * height, cSize = ySize / 4;
    if (bytes.size() != ySize + 2 * cSize) return p;
    p.width = width;
    p.height = height;
    p.y.assign(bytes.begin(), bytes.begin() + ySize);
    p.u.assign(bytes.begin() + ySize, bytes.begin() + ySize + cSize);
    p.v.assign(bytes.begin() + ySize + cSize, bytes.end());
    return p;
}

// Whether the planes are flat around a pixel, so that filtering cannot change it.
bool Flat(const Yuv420& p, int x, int y) {
    const int cx = x / 2, cy = y / 2, cw = p.width / 2;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const int xx = x + i, yy = y + j;
            if (xx < 0 || yy < 0 || xx >= p.width || yy >= p.height) return false;
            if (p.y[yy * p.width + xx] != p.y[y * p.width + x]) return false;
            const int ci = xx / 2, cj = yy / 2;
            if (p.u[cj * cw + ci] != p.u[cy * cw + cx] || p.v[cj * cw + ci] != p.v[cy * cw + cx]) return false;
        }
    return true;
}

// The set's result read from the target that holds its colour texture; rows in picture order.
std::vector<uint8_t> ReadResult(zvYuvTextureSet& set) {
    zvFrameBufferObject* fbo = set.GetFrameBufferObject();
    const GLuint holder = fbo->GetResolveFramebuffer() ? fbo->GetResolveFramebuffer() : fbo->GetFramebuffer();
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, holder);
    std::vector<uint8_t> pixels = kptest::GLTestContext::ReadRgba(0, 0, set.GetWidth(), set.GetHeight());
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return pixels;
}

// Every flat pixel of the picture converts by the BT.601 formula, within 3 steps.
void ExpectConverted(const Yuv420& p, const std::vector<uint8_t>& rgba) {
    int checked = 0;
    for (int y = 2; y < p.height - 2; y += 3)
        for (int x = 2; x < p.width - 2; x += 3) {
            if (!Flat(p, x, y)) continue;
            const kptest::Rgb want =
                kptest::Bt601(p.y[y * p.width + x], p.u[(y / 2) * (p.width / 2) + x / 2], p.v[(y / 2) * (p.width / 2) + x / 2]);
            const uint8_t* got = &rgba[(static_cast<std::size_t>(y) * p.width + x) * 4];
            ASSERT_NEAR(got[0], want.r, 3) << x << "," << y;
            ASSERT_NEAR(got[1], want.g, 3) << x << "," << y;
            ASSERT_NEAR(got[2], want.b, 3) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 50);
}

GLint BoundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &name);
    return name;
}

class TextureSetTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(gl.ok()) << "no OpenGL on this display"; }
    kptest::GLTestContext gl;
    kptest::TempDir dir;
};

TEST_F(TextureSetTest, DecodedPictureDrawsThroughTheProgramAndUpdates) {
    const Yuv420 bars = DecodedBars(dir, 128, 96);
    ASSERT_EQ(bars.width, 128);
    zvYuvTextureSet set;
    ASSERT_EQ(set.Create(bars.width, bars.height, bars.y.data(), bars.u.data(), bars.v.data()), 0);
    EXPECT_EQ(BoundFramebuffer(), 0);
    ExpectConverted(bars, ReadResult(set));

    // New contents of the same size: the picture changes, upside down bars differ from the first.
    Yuv420 flipped = bars;
    for (int y = 0; y < bars.height; ++y)
        std::copy(bars.y.begin() + (bars.height - 1 - y) * bars.width, bars.y.begin() + (bars.height - y) * bars.width,
                  flipped.y.begin() + y * bars.width);
    const int cw = bars.width / 2, ch = bars.height / 2;
    for (int y = 0; y < ch; ++y) {
        std::copy(bars.u.begin() + (ch - 1 - y) * cw, bars.u.begin() + (ch - y) * cw, flipped.u.begin() + y * cw);
        std::copy(bars.v.begin() + (ch - 1 - y) * cw, bars.v.begin() + (ch - y) * cw, flipped.v.begin() + y * cw);
    }
    set.Update(flipped.y.data(), flipped.u.data(), flipped.v.data());
    ExpectConverted(flipped, ReadResult(set));

    GLint unit = 0, texture = 0;
    set.BindResult();
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    EXPECT_EQ(unit, GL_TEXTURE0);
    EXPECT_EQ(static_cast<GLuint>(texture), set.GetFrameBufferObject()->GetColorTexture());
    set.Release();
    EXPECT_EQ(set.GetFrameBufferObject(), nullptr);
    EXPECT_EQ(set.GetWidth(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureSetTest, SmallPicturesAndAReleaseOfNothing) {
    zvYuvTextureSet never;
    never.Release();  // no names were made: nothing to delete, no error
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // 5 x 3: chroma planes of 2 x 1 texels.
    const uint8_t y[15] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
    const uint8_t u[2] = {128, 128}, v[2] = {128, 128};
    zvYuvTextureSet set;
    ASSERT_EQ(set.Create(5, 3, y, u, v), 0);
    GLint bound = -1;
    glActiveTexture(GL_TEXTURE1);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);  // the plane units are left unbound
    glActiveTexture(GL_TEXTURE0);
    const std::vector<uint8_t> rgba = ReadResult(set);
    for (int i = 0; i < 15; ++i) EXPECT_NEAR(rgba[i * 4], 0, 3) << i;  // video black
    set.Release();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureSetTest, BindingNestsOneLevelAndUnbindChoosesWhatStaysBound) {
    zvFrameBufferObject a, b;
    a.Init(GL_RGBA8, GL_DEPTH_COMPONENT24, 8, 32, 1, 2);
    b.Init(GL_RGBA8, GL_DEPTH_COMPONENT24, 8, 32, 1, 2);
    ASSERT_EQ(a.Create(32, 32, 32, 32), 0);
    ASSERT_EQ(b.Create(16, 16, 16, 16), 0);

    a.Bind();
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(a.GetFramebuffer()));
    EXPECT_EQ(zvFrameBufferObject::Current(), &a);
    b.Bind();
    EXPECT_EQ(a.GetBindState(), zvFrameBufferObject::kSuspended);
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(b.GetFramebuffer()));
    b.Unbind(0);
    EXPECT_EQ(a.GetBindState(), zvFrameBufferObject::kBound);
    EXPECT_EQ(BoundFramebuffer(), static_cast<GLint>(a.GetFramebuffer()));
    EXPECT_EQ(zvFrameBufferObject::Current(), &a);
    a.Unbind(0);
    EXPECT_EQ(zvFrameBufferObject::Current(), nullptr);
    EXPECT_EQ(BoundFramebuffer(), 0);

    // Mesa has the multisample pair: a resolve framebuffer, which mode 2 leaves bound.
    ASSERT_NE(a.GetResolveFramebuffer(), 0u);
    EXPECT_EQ(a.GetDepthTexture(), 0u);
    for (int mode : {0, 1, 2}) {
        a.Bind();
        a.Unbind(mode);
        const GLint want[] = {0, static_cast<GLint>(a.GetFramebuffer()), static_cast<GLint>(a.GetResolveFramebuffer())};
        EXPECT_EQ(BoundFramebuffer(), want[mode]) << mode;
    }
    glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    a.Release();
    b.Release();
    EXPECT_EQ(a.GetFramebuffer(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(TextureSetStatus, EveryStatusHasItsCodeAndMessage) {
    struct Row {
        GLenum status;
        int code;
        const char* message;
    };
    const Row rows[] = {
        {GL_FRAMEBUFFER_COMPLETE_EXT, 0, nullptr},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, 100000004, "Framebuffer incomplete, duplicate attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, 100000003, "Framebuffer incomplete, missing attachment\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, 100000005,
         "Framebuffer incomplete, attached images must have same dimensions\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, 100000006,
         "Framebuffer incomplete, attached images must have same format\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, 100000007, "Framebuffer incomplete, missing draw buffer\n"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, 100000008, "Framebuffer incomplete, missing read buffer\n"},
        {GL_FRAMEBUFFER_UNSUPPORTED_EXT, 100000002, "Unsupported framebuffer format\n"},
        {0x1234, 100000009, "Unknown"},
    };
    for (const Row& r : rows) {
        const char* message = "unset";
        EXPECT_EQ(zvFrameBufferObject::StatusCode(r.status, &message), r.code) << r.status;
        if (r.message)
            EXPECT_STREQ(message, r.message);
        else
            EXPECT_EQ(message, nullptr);
    }
}

// An incomplete target (no storage for a size of 0) stops the set and leaves framebuffer 0 bound.
TEST_F(TextureSetTest, IncompleteTargetStopsTheSet) {
    zvYuvTextureSet set;
    const uint8_t plane[1] = {0};
    const int code = set.Create(0, 0, plane, plane, plane);
    EXPECT_NE(code, 0) << code;
    EXPECT_EQ(BoundFramebuffer(), 0);
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(program, 0);  // nothing was drawn
    set.Release();
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Without the multisample extension (removed for this process before its first context) the
// target takes a depth texture and no blit.
TEST(TextureSetNoMultisample, DepthTextureTargetDrawsTheSamePicture) {
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_framebuffer_multisample", 1);
    kptest::GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    if (glewGetExtension("GL_EXT_framebuffer_multisample"))
        GTEST_SKIP() << "the driver read its overrides before this test (run it in a process of its own)";
    kptest::TempDir dir;
    const Yuv420 bars = DecodedBars(dir, 64, 48);
    ASSERT_EQ(bars.width, 64);
    zvYuvTextureSet set;
    ASSERT_EQ(set.Create(bars.width, bars.height, bars.y.data(), bars.u.data(), bars.v.data()), 0);
    zvFrameBufferObject* fbo = set.GetFrameBufferObject();
    EXPECT_EQ(fbo->GetColorSamples(), 0);
    EXPECT_EQ(fbo->GetCoverageSamples(), 0);
    EXPECT_EQ(fbo->GetResolveFramebuffer(), 0u);
    EXPECT_NE(fbo->GetDepthTexture(), 0u);
    ExpectConverted(bars, ReadResult(set));
    set.Release();
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

}  // namespace
