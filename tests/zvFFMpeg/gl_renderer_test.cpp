// The OpenGL renderer on Mesa under the test's Xvfb: pictures made with libavutil go through
// FrameToUploadFrame and the upload queue, are drawn with the program RenderGLFrame binds, and
// are read back with glReadPixels and compared with the BT.601 conversion of their source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "zvFFMpeg/zvGLRenderer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include "common/gl_test_context.h"

namespace {

using kptest::Bt601;
using kptest::Rgb;

// FFmpeg's log lines of the renderer, kept for the tests that read them.
std::mutex g_logMutex;
// Guarded by g_logMutex, as FFmpeg may log from any thread. The fixture empties it in SetUp, so a
// count there covers one test.
std::vector<std::string> g_log;
void KeepLog(void*, int level, const char* format, va_list args) {
    // FFmpeg's levels rise as they get less severe, so this drops info, verbose and debug lines
    // and keeps warnings and errors.
    if (level > AV_LOG_WARNING) return;
    char line[1024];
    // The arguments are valid during this call alone, so the text is formatted before it is
    // stored. Longer lines are cut at 1023 characters.
    std::vsnprintf(line, sizeof line, format, args);
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.emplace_back(line);
}
// Counts the kept lines that contain `part`; a line holding it twice still counts once.
int LogCount(const std::string& part) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    int n = 0;
    for (const std::string& l : g_log) n += l.find(part) != std::string::npos;
    return n;
}

struct FrameFree {
    // av_frame_free wants the address of the pointer and clears it; here that is the deleter's own
    // copy. It also drops the frame's buffer references.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

// Gives a reference-counted frame whose contents are not set, or null when the buffers cannot be
// had. Alignment 0 lets FFmpeg choose the row padding, so linesize can exceed the width and pixels
// must be addressed through it.
FramePtr MakeFrame(AVPixelFormat format, int width, int height) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->width = width;
    f->height = height;
    if (av_frame_get_buffer(f.get(), 0) < 0) return nullptr;
    return f;
}

// A picture of 4 x 2 blocks of 4 x 4 pixels, each block of its own colour.
constexpr int kW = 16, kH = 8;
struct Block {
    int y, u, v, a;
};
// For bx 0..3 and by 0..1 the index i runs from 0 to 7, and all four values stay within a byte: y
// 40..215, u 60..193, v 200..81, a 255..45. Block (1, 1) has i = 5 and gives y 165, u 155, v 115,
// a 105.
Block BlockAt(int bx, int by) {
    const int i = by * 4 + bx;
    return {40 + i * 25, 60 + i * 19 % 140, 200 - i * 17 % 150, 255 - i * 30};
}

// Fills a YUV420P, YUVA420P, NV12 or NV21 frame with the blocks.
void FillBlocks(AVFrame* f) {
    for (int y = 0; y < f->height; ++y)
        for (int x = 0; x < f->width; ++x) {
            const Block b = BlockAt(x / 4, y / 4);
            f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(b.y);
            if (f->format == AV_PIX_FMT_YUVA420P) f->data[3][y * f->linesize[3] + x] = static_cast<uint8_t>(b.a);
            // Chroma is halved both ways, so it is written once per 2 x 2 pixels, from the even
            // coordinates. The 4 x 4 blocks line up with that grid, and no chroma sample is shared
            // by two colours.
            if (x % 2 || y % 2) continue;
            const int cx = x / 2, cy = y / 2;
            if (f->format == AV_PIX_FMT_NV12 || f->format == AV_PIX_FMT_NV21) {
                // Both NV layouts keep chroma in one plane of byte pairs, hence the step of 2 per
                // sample; they differ in which of U and V comes first.
                uint8_t* pair = &f->data[1][cy * f->linesize[1] + 2 * cx];
                pair[0] = static_cast<uint8_t>(f->format == AV_PIX_FMT_NV12 ? b.u : b.v);
                pair[1] = static_cast<uint8_t>(f->format == AV_PIX_FMT_NV12 ? b.v : b.u);
            } else {
                f->data[1][cy * f->linesize[1] + cx] = static_cast<uint8_t>(b.u);
                f->data[2][cy * f->linesize[2] + cx] = static_cast<uint8_t>(b.v);
            }
        }
}

class GLRendererTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A failed assertion here ends the set-up, and gtest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(gl.ok()) << "no OpenGL on this display";
        {
            std::lock_guard<std::mutex> lock(g_logMutex);
            g_log.clear();
        }
        av_log_set_callback(KeepLog);
    }
    void TearDown() override {
        // GL puts off deleting a program that is still in use, so it is unbound before the
        // renderer releases its objects. The context member outlives this call, as the release
        // needs it current.
        glUseProgramObjectARB(0);
        state.ReleaseGLRenderer();
        av_log_set_callback(av_log_default_callback);
    }

    // Hands the frame through the decoder side and the queue, and binds what the host draws.
    void Render(const AVFrame* frame) {
        // The record is moved into the queue, so each call starts with a fresh one. A failed
        // assertion leaves this function alone; the calling test goes on with the failure
        // recorded.
        UploadFrame record;
        ASSERT_TRUE(state.FrameToUploadFrame(frame, &record));
        ASSERT_TRUE(upload_queue_push(queue, std::move(record)));
        ASSERT_TRUE(state.RenderGLFrame(queue));
    }

    // Draws the bound program over a viewport of the picture's size onto a background; the
    // pixels in picture order (top row first), RGBA.
    std::vector<uint8_t> Draw(int width, int height, Rgb background = {0, 0, 0}, bool blend = false) {
        glViewport(0, 0, width, height);
        // With both matrices at identity the vertices are in clip coordinates, and the quad from
        // -1 to 1 covers the whole viewport whatever an earlier test left in the matrices.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glClearColor(background.r / 255.0f, background.g / 255.0f, background.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (blend) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
        glBegin(GL_QUADS);
        // Texture row 0 goes to the upper edge (y = 1), so a picture uploaded top row first
        // appears upright.
        glTexCoord2f(0, 0);
        glVertex2f(-1, 1);
        glTexCoord2f(1, 0);
        glVertex2f(1, 1);
        glTexCoord2f(1, 1);
        glVertex2f(1, -1);
        glTexCoord2f(0, 1);
        glVertex2f(-1, -1);
        glEnd();
        glDisable(GL_BLEND);
        const std::vector<uint8_t> up = kptest::GLTestContext::ReadRgba(0, 0, width, height);
        std::vector<uint8_t> rows(up.size());
        // glReadPixels counts rows from the bottom, so they are copied in reverse: with a height
        // of 8, output row 0 comes from row 7 of what was read.
        for (int y = 0; y < height; ++y)
            std::copy(up.begin() + (height - 1 - y) * width * 4, up.begin() + (height - y) * width * 4,
                      rows.begin() + y * width * 4);
        return rows;
    }

    // Compares red, green and blue separately, each within `tolerance` levels to leave room for
    // rounding in the shader and the blend. The alpha read back is not checked.
    static void ExpectPixel(const std::vector<uint8_t>& rgba, int width, int x, int y, Rgb want, int tolerance = 3) {
        const uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
        EXPECT_NEAR(p[0], want.r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p[1], want.g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p[2], want.b, tolerance) << "at " << x << "," << y;
    }

    // The blocks, drawn over `background` with their alpha when `alpha`, at every block centre.
    void ExpectBlocks(const std::vector<uint8_t>& rgba, bool swapChroma, bool alpha, Rgb background = {0, 0, 0}) {
        for (int by = 0; by < 2; ++by)
            for (int bx = 0; bx < 4; ++bx) {
                const Block b = BlockAt(bx, by);
                Rgb want = swapChroma ? Bt601(b.y, b.v, b.u) : Bt601(b.y, b.u, b.v);
                if (alpha) want = Over(want, b.a, background);
                // Offsets 1 and 2 keep clear of the block's edge even if chroma is filtered
                // linearly. Pixel 1 has its centre at 1.5 / 2 = 0.75 chroma samples, between the
                // block's own samples at 0.5 and 1.5; pixel 0 would be at 0.25 and mix in the
                // neighbour.
                for (int d : {1, 2}) ExpectPixel(rgba, kW, bx * 4 + d, by * 4 + d, want);
            }
    }

    // The same sum as the blend function set in Draw, rounded to the nearest level. A red of 250
    // with alpha 100 over 20 gives (250 * 100 + 20 * 155) / 255 = 110.2, so 110.
    static Rgb Over(Rgb c, int a, Rgb bg) {
        auto mix = [&](int s, int d) { return static_cast<int>(std::lround((s * a + d * (255 - a)) / 255.0)); };
        return {mix(c.r, bg.r), mix(c.g, bg.g), mix(c.b, bg.b)};
    }

    kptest::GLTestContext gl;
    GLRenderState state;
    UploadFrameQueue queue;
};

TEST_F(GLRendererTest, EachUploadTypeDrawsItsLayout) {
    // One renderer state draws all the layouts in turn, so changing from one upload type to the
    // next is tested along with each layout.
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FramePtr f = MakeFrame(format, kW, kH);
        FillBlocks(f.get());
        Render(f.get());
        ExpectBlocks(Draw(kW, kH), false, false);
    }
    // The same bytes read as NV21 instead of NV12: the chroma pair is swapped on the screen.
    FramePtr nv = MakeFrame(AV_PIX_FMT_NV12, kW, kH);
    FillBlocks(nv.get());
    // Both formats have the same plane sizes, so changing the label leaves a valid frame with its
    // bytes untouched.
    nv->format = AV_PIX_FMT_NV21;
    Render(nv.get());
    EXPECT_EQ(state.upload_type, kUploadNv21);
    ExpectBlocks(Draw(kW, kH), true, false);

    // Alpha from the A texture, over a known background.
    const Rgb background{200, 50, 100};
    FramePtr yuva = MakeFrame(AV_PIX_FMT_YUVA420P, kW, kH);
    FillBlocks(yuva.get());
    Render(yuva.get());
    EXPECT_EQ(state.upload_type, kUploadYuva420p);
    // The block alphas run from 255 down to 45, so the result depends on the alpha plane at nearly
    // every block; a renderer that ignored it would pass at the first block alone.
    ExpectBlocks(Draw(kW, kH, background, true), false, true, background);

    FramePtr bgra = MakeFrame(AV_PIX_FMT_BGRA, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &bgra->data[0][y * bgra->linesize[0] + 4 * x];
            // Bytes in memory order B, G, R, A. Blue follows x and green follows y, so exchanged
            // channels or axes show up as wrong colours.
            p[0] = static_cast<uint8_t>(x * 15), p[1] = static_cast<uint8_t>(y * 30), p[2] = 180;
            p[3] = static_cast<uint8_t>(x < 8 ? 255 : 64);
        }
    Render(bgra.get());
    EXPECT_EQ(state.upload_type, kUploadBgra);
    const std::vector<uint8_t> drawn = Draw(kW, kH, background, true);
    // One opaque and one translucent column. At (12, 6) the source is 180 in all channels with
    // alpha 64, which over the background gives 195, 83, 120.
    for (int y : {1, 6})
        for (int x : {2, 12}) ExpectPixel(drawn, kW, x, y, Over({180, y * 30, x * 15}, x < 8 ? 255 : 64, background));
    EXPECT_EQ(LogCount("OpenGL error"), 0);
}

TEST_F(GLRendererTest, OtherFormatsArriveConverted) {
    // 10-bit 4:2:2 and grey as YUV420P.
    FramePtr deep = MakeFrame(AV_PIX_FMT_YUV422P10LE, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Block b = BlockAt(x / 4, y / 4);
            // linesize counts bytes, so the row offset is added before the cast to 16-bit samples.
            // Times 4 takes an 8-bit level to 10 bits: the largest luma, 215, becomes 860.
            reinterpret_cast<uint16_t*>(deep->data[0] + y * deep->linesize[0])[x] = static_cast<uint16_t>(b.y * 4);
            // 4:2:2 halves chroma across but not down, so odd columns are skipped and each row
            // gets its own chroma.
            if (x % 2) continue;
            reinterpret_cast<uint16_t*>(deep->data[1] + y * deep->linesize[1])[x / 2] = static_cast<uint16_t>(b.u * 4);
            reinterpret_cast<uint16_t*>(deep->data[2] + y * deep->linesize[2])[x / 2] = static_cast<uint16_t>(b.v * 4);
        }
    UploadFrame record;
    // This record is looked at for its format and does not enter the queue; Render below converts
    // the frame a second time into a record of its own.
    ASSERT_TRUE(state.FrameToUploadFrame(deep.get(), &record));
    EXPECT_EQ(record.format, AV_PIX_FMT_YUV420P);
    Render(deep.get());
    ExpectBlocks(Draw(kW, kH), false, false);

    FramePtr grey = MakeFrame(AV_PIX_FMT_GRAY8, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) grey->data[0][y * grey->linesize[0] + x] = static_cast<uint8_t>(BlockAt(x / 4, y / 4).y);
    ASSERT_TRUE(state.FrameToUploadFrame(grey.get(), &record));
    EXPECT_EQ(record.format, AV_PIX_FMT_YUV420P);
    Render(grey.get());
    std::vector<uint8_t> drawn = Draw(kW, kH);
    // Grey is full range: the conversion keeps its brightness.
    for (int bx = 0; bx < 4; ++bx) {
        // The lower blocks have levels 140, 165, 190 and 215. If grey were taken for limited
        // range, 215 would be stretched to (215 - 16) * 255 / 219 = 232, far outside the
        // tolerance.
        const int g = BlockAt(bx, 1).y;
        ExpectPixel(drawn, kW, bx * 4 + 1, 5, {g, g, g});
    }

    // RGBA and grey with alpha as BGRA, the alpha from the A texture.
    const Rgb background{20, 220, 60};
    FramePtr rgba = MakeFrame(AV_PIX_FMT_RGBA, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &rgba->data[0][y * rgba->linesize[0] + 4 * x];
            // The upper half is opaque and the lower half has alpha 100, so one picture shows both
            // that alpha survives the conversion and that it is applied by row.
            p[0] = 250, p[1] = static_cast<uint8_t>(x * 16), p[2] = 30, p[3] = static_cast<uint8_t>(y < 4 ? 255 : 100);
        }
    ASSERT_TRUE(state.FrameToUploadFrame(rgba.get(), &record));
    EXPECT_EQ(record.format, AV_PIX_FMT_BGRA);
    Render(rgba.get());
    drawn = Draw(kW, kH, background, true);
    ExpectPixel(drawn, kW, 5, 1, Over({250, 80, 30}, 255, background));
    // Green is 10 * 16 = 160 in the source, and row 6 has alpha 100: over the background the
    // expected pixel is 110, 196, 48.
    ExpectPixel(drawn, kW, 10, 6, Over({250, 160, 30}, 100, background));

    FramePtr ya = MakeFrame(AV_PIX_FMT_YA8, kW, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &ya->data[0][y * ya->linesize[0] + 2 * x];
            // YA8 stores grey and then alpha for each pixel. Here alpha changes by column, at x =
            // 8, rather than by row.
            p[0] = static_cast<uint8_t>(x * 16), p[1] = static_cast<uint8_t>(x < 8 ? 255 : 128);
        }
    ASSERT_TRUE(state.FrameToUploadFrame(ya.get(), &record));
    EXPECT_EQ(record.format, AV_PIX_FMT_BGRA);
    Render(ya.get());
    drawn = Draw(kW, kH, background, true);
    ExpectPixel(drawn, kW, 3, 2, Over({48, 48, 48}, 255, background));
    // Grey 12 * 16 = 192 with alpha 128 over 20, 220, 60 gives 106, 206, 126: the background's
    // tint must come through a grey source.
    ExpectPixel(drawn, kW, 12, 5, Over({192, 192, 192}, 128, background));
}

TEST_F(GLRendererTest, TinyPicturesKeepEveryPlane) {
    // Chroma sizes are rounded up, so a 1 x 1 picture still has one U and one V sample. Rounding
    // down would leave those planes empty and lose the colour.
    FramePtr one = MakeFrame(AV_PIX_FMT_YUV420P, 1, 1);
    one->data[0][0] = 150, one->data[1][0] = 90, one->data[2][0] = 170;
    Render(one.get());
    ExpectPixel(Draw(1, 1), 1, 0, 0, Bt601(150, 90, 170));

    // 5 x 3: chroma of 3 x 2, whose two rows both reach the picture.
    FramePtr odd = MakeFrame(AV_PIX_FMT_YUV420P, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) odd->data[0][y * odd->linesize[0] + x] = static_cast<uint8_t>(60 + 10 * x + 30 * y);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            // The two chroma rows are far apart in colour, so a lost or repeated second row shows
            // in the bottom pixels.
            odd->data[1][y * odd->linesize[1] + x] = static_cast<uint8_t>(y ? 60 : 190);
            odd->data[2][y * odd->linesize[2] + x] = static_cast<uint8_t>(y ? 200 : 70);
        }
    Render(odd.get());
    GLint w = 0, h = 0;
    // The size query answers for the texture on the active unit. Unit 1 must hold a chroma plane
    // of (5 + 1) / 2 by (3 + 1) / 2 samples; unit 0 is made active again for the drawing that
    // follows.
    glActiveTexture(GL_TEXTURE1);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    const std::vector<uint8_t> drawn = Draw(5, 3);
    ExpectPixel(drawn, 5, 0, 0, Bt601(60, 190, 70));
    // The last pixel has luma 60 + 10 * 4 + 30 * 2 = 160 and the second chroma row. Its centre,
    // 2.5 / 3 of the way down, is at 1.67 chroma rows, past the centre of that row at 1.5, so the
    // first row has no share in it.
    ExpectPixel(drawn, 5, 4, 2, Bt601(60 + 40 + 60, 60, 200));
}

TEST_F(GLRendererTest, BottomUpPictureIsDrawnUpright) {
    for (AVPixelFormat format : {AV_PIX_FMT_YUV420P, AV_PIX_FMT_GRAY8}) {
        SCOPED_TRACE(av_get_pix_fmt_name(format));
        FramePtr f = MakeFrame(format, kW, kH);
        // In the buffer the dark half comes first. Read from its last row upwards, the bright half
        // must end up on top.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) f->data[0][y * f->linesize[0] + x] = static_cast<uint8_t>(y < 4 ? 40 : 220);
        if (format == AV_PIX_FMT_YUV420P)
            for (int p : {1, 2})
                for (int y = 0; y < kH / 2; ++y) std::fill_n(f->data[p] + y * f->linesize[p], kW / 2, 128);
        // Stored bottom-up, as vflip hands it on: the picture's first row is the buffer's last.
        const int rows[4] = {kH, kH / 2, kH / 2, 0};
        // Each plane's pointer goes to its last row and its stride turns negative, so adding the
        // stride walks up through the buffer: luma moves by 7 rows, chroma by 3. The loop ends at
        // the first plane the format does not have.
        for (int p = 0; p < 3 && f->data[p]; ++p) {
            f->data[p] += static_cast<std::ptrdiff_t>(rows[p] - 1) * f->linesize[p];
            f->linesize[p] = -f->linesize[p];
        }
        Render(f.get());
        const std::vector<uint8_t> drawn = Draw(kW, kH);
        // The picture's top is the buffer's bottom (grey is full range, kept as it is).
        auto shade = [&](int level) { return format == AV_PIX_FMT_GRAY8 ? Rgb{level, level, level} : Bt601(level, 128, 128); };
        ExpectPixel(drawn, kW, 5, 1, shade(220));
        ExpectPixel(drawn, kW, 5, 6, shade(40));
        for (int p = 0; p < 3 && f->data[p]; ++p) {
            // The stride is made positive first; the pointer is then moved back by as many rows as
            // it was moved forward. The other order would move it further away from the start of
            // the buffer.
            f->linesize[p] = -f->linesize[p];
            f->data[p] -= static_cast<std::ptrdiff_t>(rows[p] - 1) * f->linesize[p];
        }
    }
}

TEST_F(GLRendererTest, StorageFollowsTypeAndSizeAndLastPictureStays) {
    FramePtr big = MakeFrame(AV_PIX_FMT_YUV420P, kW, kH);
    FillBlocks(big.get());
    Render(big.get());
    // Kept to show below that a change of size reuses the texture object and does not make a new
    // one.
    const GLuint texture = state.tex_y;

    // A smaller picture redefines the storage; a later one of that size only fills it.
    FramePtr small = MakeFrame(AV_PIX_FMT_YUV420P, 8, 4);
    for (uint8_t level : {90, 180}) {
        // Fills whole rows including their padding, 4 rows of luma and 2 of chroma for a height of
        // 4. Chroma 128 is neutral, so the level alone decides the grey that is drawn.
        std::fill_n(small->data[0], small->linesize[0] * 4, level);
        for (int p : {1, 2}) std::fill_n(small->data[p], small->linesize[p] * 2, 128);
        Render(small.get());
        EXPECT_EQ(state.tex_y, texture);
        GLint w = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        EXPECT_EQ(w, 8);
        ExpectPixel(Draw(8, 4), 8, 3, 2, Bt601(level, 128, 128));
    }

    // Nothing new: the last picture is bound and drawn again, whatever was bound in between.
    glUseProgramObjectARB(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The queue is empty here, so RenderGLFrame must succeed by binding the textures it already
    // has; an unchanged counter shows that nothing was uploaded again.
    const uint64_t uploads = state.uploads;
    ASSERT_TRUE(state.RenderGLFrame(queue));
    EXPECT_EQ(state.uploads, uploads);
    ExpectPixel(Draw(8, 4), 8, 3, 2, Bt601(180, 128, 128));

    // A record that cannot be drawn (empty, or a layout outside the five) keeps the picture.
    UploadFrame empty;
    EXPECT_FALSE(state.UploadFrameToTextures(empty));
    UploadFrame odd;
    ASSERT_TRUE(AllocUploadFrame(&odd, 8, 4, AV_PIX_FMT_RGB24));
    // Marked as filled by hand, so that the record is refused for its RGB24 layout and not for
    // lacking a picture.
    odd.filled = 1;
    EXPECT_FALSE(state.UploadFrameToTextures(odd));
    state.BindUploadProgram();
    ExpectPixel(Draw(8, 4), 8, 3, 2, Bt601(180, 128, 128));
    EXPECT_EQ(LogCount("OpenGL error"), 0);
}

TEST_F(GLRendererTest, NewestOfThreeQueuedIsDrawnAndTheOthersFreed) {
    for (uint8_t level : {50, 120, 210}) {
        FramePtr f = MakeFrame(AV_PIX_FMT_YUV420P, 8, 4);
        std::fill_n(f->data[0], f->linesize[0] * 4, level);
        for (int p : {1, 2}) std::fill_n(f->data[p], f->linesize[p] * 2, 128);
        f->pts = level;
        // Pushing moves the record away, so every round needs its own. Nothing is drawn between
        // the pushes, which leaves all three waiting for the single render below.
        UploadFrame record;
        ASSERT_TRUE(state.FrameToUploadFrame(f.get(), &record));
        ASSERT_TRUE(upload_queue_push(queue, std::move(record)));
    }
    ASSERT_TRUE(state.RenderGLFrame(queue));
    EXPECT_TRUE(queue.frames.empty());
    // One upload for three records: the two older ones were taken out of the queue without being
    // sent to the textures. The pts equals the level, so it tells which one was kept.
    EXPECT_EQ(state.uploads, 1u);
    EXPECT_EQ(state.shown_pts, 210);
    ExpectPixel(Draw(8, 4), 8, 4, 2, Bt601(210, 128, 128));
}

// Stands in for glMapBufferRange, which reports failure with a null pointer.
void* RefuseMap(GLenum, GLintptr, GLsizeiptr, GLbitfield) {
    return nullptr;
}

TEST_F(GLRendererTest, FailedMapGivesTheSamePictureDirectly) {
    FramePtr f = MakeFrame(AV_PIX_FMT_YUVA420P, kW, kH);
    FillBlocks(f.get());
    Render(f.get());
    // Without usable pixel buffers the first picture would have gone the direct way too, and the
    // comparison would prove nothing.
    ASSERT_TRUE(state.pbo_usable);
    const Rgb background{10, 10, 10};
    const std::vector<uint8_t> throughBuffers = Draw(kW, kH, background, true);

    GLRenderState direct;
    // Set before the first render, so that no plane of this second renderer gets through a mapped
    // buffer.
    direct.map_buffer = &RefuseMap;
    UploadFrame record;
    ASSERT_TRUE(direct.FrameToUploadFrame(f.get(), &record));
    ASSERT_TRUE(upload_queue_push(queue, std::move(record)));
    ASSERT_TRUE(direct.RenderGLFrame(queue));
    const std::vector<uint8_t> directly = Draw(kW, kH, background, true);
    // Both ways hand over the same bytes to the same shader, so the drawings must be identical,
    // with no tolerance.
    EXPECT_EQ(directly, throughBuffers);
    ExpectBlocks(directly, false, true, background);
    // One line for each of the Y, U, V and A planes.
    EXPECT_EQ(LogCount("UploadLumaPlane: glMapBufferRange failed, fallback to direct upload."), 4);
    EXPECT_EQ(LogCount("OpenGL error"), 0);
    // TearDown releases `state` alone, so this renderer is released here, while the context is
    // still current and with its program no longer in use.
    glUseProgramObjectARB(0);
    direct.ReleaseGLRenderer();
}

TEST_F(GLRendererTest, ReleaseDeletesEveryObject) {
    FramePtr f = MakeFrame(AV_PIX_FMT_YUVA420P, kW, kH);
    FillBlocks(f.get());
    Render(f.get());
    // The names are copied because the renderer is asked to forget them; GL itself is then asked
    // whether they still exist.
    const GLuint textures[4] = {state.tex_y, state.tex_u, state.tex_v, state.tex_a};
    const GLuint buffer = state.ring_y.buffers[0];
    const GLhandleARB program = state.prog_yuv420p, shader = state.shaders[0];
    ASSERT_TRUE(glIsProgram(program));
    // A program in use would just be marked for deletion, and glIsProgram would go on answering
    // true.
    glUseProgramObjectARB(0);
    state.ReleaseGLRenderer();
    for (GLuint t : textures) EXPECT_FALSE(glIsTexture(t));
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_FALSE(glIsProgram(program));
    EXPECT_FALSE(glIsShader(shader));
    EXPECT_FALSE(state.ready);
    EXPECT_EQ(state.upload_type, kUploadNothing);
    EXPECT_EQ(state.alpha_frame, nullptr);

    // Set up again on the same context: the programs are made anew.
    Render(f.get());
    EXPECT_TRUE(state.ready);
}

TEST_F(GLRendererTest, RecordsWithoutConversion) {
    UploadFrame record;
    EXPECT_FALSE(AllocUploadFrame(&record, 0, 4, AV_PIX_FMT_YUV420P));
    // -1 is AV_PIX_FMT_NONE, which has no planes to allocate.
    EXPECT_FALSE(AllocUploadFrame(&record, 4, 4, -1));
    ASSERT_TRUE(AllocUploadFrame(&record, 6, 4, AV_PIX_FMT_NV12));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record.buffer) % 32, 0u);
    EXPECT_FALSE(record.filled);

    FramePtr f = MakeFrame(AV_PIX_FMT_NV12, 6, 4);
    // Each row holds its own number, so the byte at row 3, column 5 checks the last luma pixel
    // after a copy between two possibly different strides.
    for (int i = 0; i < 4; ++i) std::fill_n(f->data[0] + i * f->linesize[0], 6, static_cast<uint8_t>(i));
    f->pts = 77;
    ASSERT_TRUE(CopyToUploadFrame(f.get(), &record));
    EXPECT_TRUE(record.filled);
    EXPECT_EQ(record.pts, 77);
    EXPECT_EQ(record.data[0][3 * record.linesize[0] + 5], 3);

    FramePtr view(av_frame_alloc());
    // The view points into the record's memory and holds no reference to it, so the record has to
    // outlive it.
    UploadFrameAsAVFrame(record, view.get());
    EXPECT_EQ(view->data[1], record.data[1]);
    EXPECT_EQ(view->format, AV_PIX_FMT_NV12);
    EXPECT_EQ(view->pts, 77);
    EXPECT_EQ(view->buf[0], nullptr);  // owns nothing

    // Packed rows are used in place; padded or bottom-up rows are packed.
    std::vector<uint8_t> scratch;
    const uint8_t rows[12] = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
    // Stride and row width are both 3, so the very same pointer must come back, without a copy.
    EXPECT_EQ(PackPlaneRows(rows, 3, 3, 2, scratch), rows);
    const uint8_t* packed = PackPlaneRows(rows, 4, 3, 3, scratch);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 9), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // Starts at the third row (offset 8) and steps back 4 bytes per row, so the rows come out in
    // picture order, last one first, without the zero padding.
    packed = PackPlaneRows(rows + 8, -4, 3, 3, scratch);
    EXPECT_EQ(std::vector<uint8_t>(packed, packed + 9), (std::vector<uint8_t>{7, 8, 9, 4, 5, 6, 1, 2, 3}));

    EXPECT_TRUE(PixFmtHasAlpha(AV_PIX_FMT_YA8));
    EXPECT_FALSE(PixFmtHasAlpha(AV_PIX_FMT_NV12));
    EXPECT_TRUE(PixFmtIsHw(AV_PIX_FMT_VAAPI));
    EXPECT_FALSE(PixFmtIsHw(AV_PIX_FMT_NONE));
}

TEST(GLRendererHelpers, CompileAndLinkReportFailures) {
    kptest::GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    av_log_set_callback(KeepLog);
    EXPECT_EQ(CompileFragShaderARB("void main(void) { gl_FragColor = nonsense; }"), 0u);
    EXPECT_EQ(LogCount("Fragment shader compile error:"), 1);
    // 0 is what a failed compile returns, so the two helpers can be chained without a check
    // between them.
    EXPECT_EQ(LinkProgARB(0), 0u);
    EXPECT_EQ(LogCount("LinkProgARB: fragment shader is null."), 1);
    const GLhandleARB shader = CompileFragShaderARB("void main(void) { gl_FragColor = vec4(1.0); }");
    ASSERT_NE(shader, 0u);
    const GLhandleARB program = LinkProgARB(shader);
    EXPECT_NE(program, 0u);
    // Both handles belong to the caller once linking has succeeded, so the shader is deleted as
    // well as the program.
    glDeleteObjectARB(program);
    glDeleteObjectARB(shader);
    std::string reason;
    EXPECT_TRUE(zvCheckGLRendererPrograms(&reason)) << reason;
    av_log_set_callback(av_log_default_callback);
}

// A context without fragment shaders (cut down for this process before its first context): the
// set-up fails once, is logged once and is not tried again at the next paint.
TEST(GLRendererCutDown, FailedSetUpIsLoggedOnceAndNotRetried) {
    setenv("MESA_GL_VERSION_OVERRIDE", "1.4", 1);
    setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_fragment_shader", 1);
    kptest::GLTestContext gl;
    ASSERT_TRUE(gl.ok());
    // rfind with position 0 tests for a prefix. If the version does not start with 1.4 the
    // overrides had no effect, and the failure this test needs cannot be brought about.
    if (std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).rfind("1.4", 0) != 0)
        GTEST_SKIP() << "the driver read its overrides before this test (run it in a process of its own)";
    av_log_set_callback(KeepLog);
    GLRenderState state;
    UploadFrameQueue queue;
    // The queue is empty, so the failure comes from the set-up and not from a picture. The second
    // call must fail as well, but without adding a log line.
    EXPECT_FALSE(state.RenderGLFrame(queue));
    EXPECT_FALSE(state.RenderGLFrame(queue));
    EXPECT_FALSE(state.setup_error.empty());
    EXPECT_EQ(LogCount("InitGLRenderer:"), 1);
    // The failed set-up leaves no program or shader handle behind.
    EXPECT_EQ(state.prog_yuv420p, 0u);
    EXPECT_EQ(state.shaders[0], 0u);
    std::string reason;
    EXPECT_FALSE(zvCheckGLRendererPrograms(&reason));
    EXPECT_FALSE(reason.empty());
    state.ReleaseGLRenderer();
    av_log_set_callback(av_log_default_callback);
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    unsetenv("MESA_EXTENSION_OVERRIDE");
}

}  // namespace
