// SDL video output: display rectangles, default size, texture formats and uploads.
#include <cstring>
#include <mutex>
#include <vector>

#include "engine_fixtures.h"

extern "C" {
#include <libavutil/imgutils.h>
}

using namespace enginetest;

namespace {

TEST(EngineVideo, DisplayRectangleFillModesAndZoom) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    struct Case {
        int fill, zoom, x, y, w, h;
    } cases[] = {{0, 100, 0, 219, 1000, 562},
                 {1, 100, -389, 0, 1778, 1000},
                 {2, 100, 0, 0, 1000, 1000},
                 {0, 110, -50, 191, 1100, 618},
                 {0, 0, 500, 500, 1, 1}};
    for (const Case& c : cases) {
        p->fill_mode = c.fill;
        p->zoom_percent = c.zoom;
        SDL_Rect r;
        p->calculate_display_rect(&r, 0, 0, 1000, 1000, 1920, 1080, AVRational{1, 1});
        EXPECT_EQ(r.x, c.x) << c.fill << "/" << c.zoom;
        EXPECT_EQ(r.y, c.y) << c.fill << "/" << c.zoom;
        EXPECT_EQ(r.w, c.w) << c.fill << "/" << c.zoom;
        EXPECT_EQ(r.h, c.h) << c.fill << "/" << c.zoom;
    }
    p->fill_mode = 0;
    p->zoom_percent = 100;
    SDL_Rect a, b;
    p->calculate_display_rect(&a, 0, 0, 1000, 1000, 1920, 1080, AVRational{0, 1});  // 0/1 counts as 1
    p->calculate_display_rect(&b, 0, 0, 1000, 1000, 1920, 1080, AVRational{1, 1});
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
}

TEST(EngineVideo, DefaultWindowSizeWithoutOverflow) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->set_default_window_size(1920, 1080, AVRational{1, 1});
    EXPECT_EQ(p->default_width, 1920);
    EXPECT_EQ(p->default_height, 1080);
    p->screen_width = 960;
    p->set_default_window_size(1920, 1080, AVRational{1, 1});
    EXPECT_EQ(p->default_width, 960);
    EXPECT_EQ(p->default_height, 540);
    p->screen_width = 0;
    p->fill_mode = 2;  // stretch with nothing forced: the picture's own size, no wrap-around
    p->set_default_window_size(640, 360, AVRational{1, 1});
    EXPECT_GT(p->default_width, 0);
    EXPECT_EQ(p->default_height, 360);
}

TEST(EngineVideo, PixelFormatTable) {
    struct Case {
        AVPixelFormat f;
        Uint32 sdl;
        SDL_BlendMode blend;
    } cases[] = {{AV_PIX_FMT_YUV420P, SDL_PIXELFORMAT_IYUV, SDL_BLENDMODE_NONE},
                 {AV_PIX_FMT_NV12, SDL_PIXELFORMAT_NV12, SDL_BLENDMODE_NONE},
                 {AV_PIX_FMT_BGRA, SDL_PIXELFORMAT_ARGB8888, SDL_BLENDMODE_BLEND},
                 {AV_PIX_FMT_RGB24, SDL_PIXELFORMAT_RGB24, SDL_BLENDMODE_NONE},
                 {AV_PIX_FMT_YUV422P, SDL_PIXELFORMAT_UNKNOWN, SDL_BLENDMODE_NONE},
                 {AV_PIX_FMT_VAAPI, SDL_PIXELFORMAT_NV12, SDL_BLENDMODE_NONE}};
    for (const Case& c : cases) {
        Uint32 f;
        SDL_BlendMode b;
        zaZIDazoVezovoz::get_sdl_pix_fmt_and_blendmode(c.f, &f, &b);
        EXPECT_EQ(f, c.sdl) << av_get_pix_fmt_name(c.f);
        EXPECT_EQ(b, c.blend) << av_get_pix_fmt_name(c.f);
    }
}

// A picture whose top half is bright and bottom half dark, stored bottom-up in a buffer of
// exactly its size.
struct BottomUpFrame {
    AVFrame* f = av_frame_alloc();
    uint8_t* buf = nullptr;
    BottomUpFrame(AVPixelFormat fmt, int w, int h) {
        f->format = fmt;
        f->width = w;
        f->height = h;
        int size = av_image_get_buffer_size(fmt, w, h, 1);
        buf = static_cast<uint8_t*>(av_malloc(size));
        av_image_fill_arrays(f->data, f->linesize, buf, fmt, w, h, 1);
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(fmt);
        for (int p = 0; p < 4 && f->data[p]; p++) {
            int rows = (p == 1 || p == 2) ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
            for (int y = 0; y < rows; y++) {
                uint8_t v = p == 0 ? (y < rows / 2 ? 235 : 16) : 128;
                std::memset(f->data[p] + y * f->linesize[p], v, f->linesize[p]);
            }
            // Bottom-up: the first row the picture shows is the last in memory.
            f->data[p] += f->linesize[p] * (rows - 1);
            f->linesize[p] = -f->linesize[p];
        }
    }
    ~BottomUpFrame() {
        av_frame_free(&f);
        av_free(buf);
    }
};

struct Renderer : ::testing::Test {
    SDL_Window* win = nullptr;
    std::unique_ptr<zaZIDazoVezovoz> p{zaZIDazoVezovoz::Create()};
    void SetUp() override {
        win = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
        ASSERT_NE(win, nullptr);
        p->sdl_renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
        ASSERT_NE(p->sdl_renderer, nullptr);
    }
    void TearDown() override {
        SDL_DestroyRenderer(p->sdl_renderer);
        p->sdl_renderer = nullptr;
        SDL_DestroyWindow(win);
    }
    // Brightness of the texture's first and last row after drawing it unflipped.
    std::pair<int, int> TopAndBottom(SDL_Texture* tex) {
        SDL_RenderClear(p->sdl_renderer);
        SDL_RenderCopy(p->sdl_renderer, tex, nullptr, nullptr);
        uint32_t px[64 * 64];
        SDL_RenderReadPixels(p->sdl_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px, 64 * 4);
        return {static_cast<int>(px[32] & 0xFF), static_cast<int>(px[63 * 64 + 32] & 0xFF)};
    }
};

TEST_F(Renderer, BottomUp422And444ThroughTheConverter) {
    for (AVPixelFormat fmt : {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_YUV420P}) {
        BottomUpFrame b(fmt, 64, 64);
        SDL_Texture* tex = nullptr;
        ASSERT_EQ(p->upload_texture(&tex, b.f), 0) << av_get_pix_fmt_name(fmt);
        auto [top, bottom] = TopAndBottom(tex);
        // Stored in memory order (the display flips it back): every row of every plane from the
        // right place, and nothing read outside the buffer.
        EXPECT_GT(top, 200) << av_get_pix_fmt_name(fmt);
        EXPECT_LT(bottom, 60) << av_get_pix_fmt_name(fmt);
        SDL_DestroyTexture(tex);
    }
}

TEST_F(Renderer, UnknownFormatGoesToBgraTexture) {
    BottomUpFrame b(AV_PIX_FMT_GBRP, 64, 64);
    SDL_Texture* tex = nullptr;
    ASSERT_EQ(p->upload_texture(&tex, b.f), 0);
    Uint32 format;
    SDL_QueryTexture(tex, &format, nullptr, nullptr, nullptr);
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_BGRA8888));
    SDL_DestroyTexture(tex);
}

TEST(EngineVideo, BitmapSubtitlesAreQueuedAndDrawnOverThePicture) {
    std::string media = WithBitmapSubtitles();
    ASSERT_FALSE(media.empty());
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(media), 0);
    ASSERT_NE(is, nullptr);
    EXPECT_GE(is->subtitle_stream_index, 0);
    // The subtitle texture is made when the box is first drawn (from 0.2 s on).
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::recursive_mutex> lock(p->state_mutex);  // the file may end meanwhile
            SDL_LockMutex(p->display_mutex);
            bool made = p->video_state.load() == is && is->subtitle_texture != nullptr;
            SDL_UnlockMutex(p->display_mutex);
            return made;
        },
        5000));
    p->Close();
}

TEST(EngineVideo, TextSubtitleStreamsNeverEnterTheSubtitleQueue) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(WithSubtitleStream()), 0);
    ASSERT_NE(is, nullptr);
    EXPECT_GE(is->subtitle_stream_index, 0);
    // Past the first cue, while the file still plays (the state lives until its end).
    EXPECT_TRUE(WaitUntil([&] { return p->frames_presented > 40; }, 5000));
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        ASSERT_EQ(p->video_state.load(), is);
        EXPECT_EQ(frame_queue_nb_remaining(&is->subtitle_queue), 0);
    }
    p->Close();
}

std::mutex g_shown_mutex;
std::vector<double> g_shown;
void RecordShown(zaZIDazoVezovoz*, double pts, double) {
    std::lock_guard<std::mutex> lock(g_shown_mutex);
    g_shown.push_back(pts);
}

// The shift of burnt-in subtitles goes on in the source's time base and off in the sink's: a
// filter that halves the time base (the deinterlacer) must leave the picture times as they were.
TEST(EngineVideo, SubtitleDelayLeavesPictureTimesAlone) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    p->subtitle_delay = 0.5f;
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(VideoOnly()), 0), nullptr);
    p->opt_add_vfilter("yadif=0:-1:0");
    p->video_filters_dirty = 1;
    {
        std::lock_guard<std::mutex> lock(g_shown_mutex);
        g_shown.clear();
    }
    zvPictureShownHook = RecordShown;
    EXPECT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    zvPictureShownHook = nullptr;
    p->Close();
    std::lock_guard<std::mutex> lock(g_shown_mutex);
    ASSERT_GT(g_shown.size(), 20u);
    // 25 pictures a second for 2 s: no jump, and the last one near the end of the clip.
    for (size_t i = 1; i < g_shown.size(); i++) EXPECT_LT(g_shown[i] - g_shown[i - 1], 0.2) << i;
    EXPECT_LT(g_shown.back(), 2.1);
}

}  // namespace
