// What one playing file costs in threads, and the renderer it presents through where OpenGL is
// drawn in software.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine_fixtures.h"
#include "zvFFMpeg/cmdutils.h"

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/log.h>
}

using namespace enginetest;

namespace {

TEST(DecoderThreads, FollowThePictureSizeWithinTheCores) {
    // The expected cap lies between 2 and 8 whatever the machine. With 4 cores the 1920x1080 row
    // expects min(5, 4) = 4, while a single core still expects 2.
    const int cap = std::max(2, std::min(av_cpu_count(), 8));
    struct Row {
        AVMediaType type;
        int width, height, threads;
    };
    // The rows cover both ends of the range: a video of unknown size gets the floor of 2 and a
    // 16000x16000 one stops at 8. The subtitle row carries a full picture size to show that size
    // counts for video alone.
    for (const Row& r : {Row{AVMEDIA_TYPE_VIDEO, 320, 240, 2}, Row{AVMEDIA_TYPE_VIDEO, 1280, 720, 2},
                         Row{AVMEDIA_TYPE_VIDEO, 1920, 1080, 5}, Row{AVMEDIA_TYPE_VIDEO, 3840, 2160, 8},
                         Row{AVMEDIA_TYPE_VIDEO, 16000, 16000, 8}, Row{AVMEDIA_TYPE_VIDEO, 0, 0, 2},
                         Row{AVMEDIA_TYPE_AUDIO, 0, 0, 1}, Row{AVMEDIA_TYPE_SUBTITLE, 1920, 1080, 1}}) {
        AVCodecParameters* par = avcodec_parameters_alloc();
        par->codec_type = r.type;
        par->width = r.width;
        par->height = r.height;
        const int expected = r.type == AVMEDIA_TYPE_VIDEO ? std::min(r.threads, cap) : 1;
        EXPECT_EQ(zvDecoderThreads(par), expected) << r.width << "x" << r.height;
        avcodec_parameters_free(&par);
    }
    // Missing parameters must give a usable count of one, not a crash.
    EXPECT_EQ(zvDecoderThreads(nullptr), 1);
}

// Zero and negative requests both come back as 1; a positive request such as 3 is passed through
// unchanged.
TEST(FilterGraphThreads, AutomaticMeansOne) {
    EXPECT_EQ(zvFilterGraphThreads(0), 1);
    EXPECT_EQ(zvFilterGraphThreads(-1), 1);
    EXPECT_EQ(zvFilterGraphThreads(3), 3);
}

// Threads of this process by name (threads carry the name of the thread that started them).
std::map<std::string, int> ThreadNames() {
    // Linux lists each thread of the process as a directory under /proc/self/task, with its name
    // in comm. A thread that ends during the walk leaves its name unread and is counted under the
    // empty string.
    std::map<std::string, int> names;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(e.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names[name]++;
    }
    return names;
}

// The threads are counted while the clip is still playing: it holds about 100 frames (4 s at 25
// fps) and the wait ends after 11. Counting earlier could miss threads not started yet, and
// counting after the end would miss those already gone.
TEST(PlaybackThreads, NoFilterOrScalerPoolAndBoundedDecoderThreads) {
    const std::string clip = Fixture("hd720.mp4",
                                     "-f lavfi -i testsrc2=size=1280x720:rate=25 -f lavfi -i sine -t 4 -c:v "
                                     "libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest");
    ASSERT_FALSE(clip.empty());
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(clip), 0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 10; }, 10000));
    std::map<std::string, int> names = ThreadNames();
    // The decoder threads alone: their graphs run on them.
    EXPECT_EQ(names["video_decoder"], 1);
    EXPECT_EQ(names["audio_decoder"], 1);
    // The read thread and the frame threads it started with the video decoder.
    AVCodecParameters* par = avcodec_parameters_alloc();
    par->codec_type = AVMEDIA_TYPE_VIDEO;
    par->width = 1280;
    par->height = 720;
    // For 1280x720 the bound is 1 + 2 = 3. Indexing the map gives 0 for an absent name, so this
    // line checks an upper limit only, whereas the two equality checks above also prove their
    // thread exists.
    EXPECT_LE(names["read_thread"], 1 + zvDecoderThreads(par));
    avcodec_parameters_free(&par);
    p->Close();
}

// A picture scaled to the rectangle before the upload: an IYUV texture of the rectangle's size
// with the picture's rows where they belong; other formats and empty sizes are refused.
TEST(ScaledUpload, PlanarPictureIntoATextureOfTheRectanglesSize) {
    SDL_Window* win = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(win, nullptr);
    std::unique_ptr<zaZIDazoVezovoz> p{zaZIDazoVezovoz::Create()};
    p->sdl_renderer = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(p->sdl_renderer, nullptr);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 200;
    f->height = 100;
    // The format, width and height must be set before this call, which sizes the planes from them.
    // The rows may be padded, so the fill below steps by linesize and not by width.
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    for (int plane = 0; plane < 3; plane++) {
        // In 4:2:0 the two chroma planes have half the luma's rows, 50 for a height of 100. Chroma
        // 128 is neutral, so luma 235 over 16 gives a white upper half and a black lower half.
        const int rows = plane ? 50 : 100;
        for (int y = 0; y < rows; y++)
            std::memset(f->data[plane] + y * f->linesize[plane], plane ? 128 : (y < rows / 2 ? 235 : 16),
                        static_cast<size_t>(f->linesize[plane]));
    }
    SDL_Texture* tex = nullptr;
    ASSERT_EQ(p->upload_scaled_texture(&tex, f, 64, 32), 0);
    Uint32 format = 0;
    int w = 0, h = 0;
    SDL_QueryTexture(tex, &format, nullptr, &w, &h);
    EXPECT_EQ(format, static_cast<Uint32>(SDL_PIXELFORMAT_IYUV));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    SDL_RenderClear(p->sdl_renderer);
    // Null rectangles stretch the 64x32 texture over the whole 64x64 target, so row 4 samples the
    // white half and row 60 the black one. The picture is grey, so the blue byte is enough to tell
    // them apart.
    SDL_RenderCopy(p->sdl_renderer, tex, nullptr, nullptr);
    uint32_t px[64 * 64];
    SDL_RenderReadPixels(p->sdl_renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px, 64 * 4);
    EXPECT_GT(static_cast<int>(px[4 * 64 + 32] & 0xFF), 200);
    EXPECT_LT(static_cast<int>(px[60 * 64 + 32] & 0xFF), 60);

    EXPECT_EQ(p->upload_scaled_texture(&tex, f, 0, 32), -1);
    // Only the format label changes; the buffers stay as they were allocated, and the label is put
    // back before the frame is freed.
    f->format = AV_PIX_FMT_NV12;
    EXPECT_EQ(p->upload_scaled_texture(&tex, f, 64, 32), -1);
    f->format = AV_PIX_FMT_YUV420P;
    av_frame_free(&f);
    // The texture goes before the renderer that owns it. Clearing the player's field then keeps a
    // dangling pointer out of the player, which outlives this renderer until the end of the scope.
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(p->sdl_renderer);
    p->sdl_renderer = nullptr;
    SDL_DestroyWindow(win);
}

// Guards g_log, since FFmpeg may call the log callback from any thread that logs.
std::mutex g_log_mutex;
std::vector<std::string> g_log;
// FFmpeg hands a custom callback messages of every level, so the filter has to be here; larger
// numbers are more detailed, and debug output is dropped. Lines longer than 1023 characters are
// cut.
void KeepLog(void*, int level, const char* fmt, va_list args) {
    if (level > AV_LOG_VERBOSE) return;
    char line[1024];
    vsnprintf(line, sizeof line, fmt, args);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log.push_back(line);
}
// Matches the beginning of a stored line only, so callers can leave out a varying tail such as a
// driver version.
bool Logged(const std::string& start) {
    std::lock_guard<std::mutex> lock(g_log_mutex);
    for (const std::string& l : g_log)
        if (l.rfind(start, 0) == 0) return true;
    return false;
}

TEST(SoftwareRasterisedOpenGL, GivesWayToTheSoftwareRendererWithItsLogLines) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    // The player's constructor quiets FFmpeg's log: this test reads the renderer's lines.
    av_log_set_level(AV_LOG_VERBOSE);
    av_log_set_callback(KeepLog);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 3; }, 10000));
    // The default callback returns before the checks, so the lines examined are those logged while
    // the file was opening and showing its first frames.
    av_log_set_callback(av_log_default_callback);
    av_log_set_level(AV_LOG_WARNING);
    SDL_RendererInfo info{};
    ASSERT_EQ(SDL_GetRendererInfo(p->sdl_renderer, &info), 0);
    // The test X server has no GPU: Mesa draws OpenGL in software.
    EXPECT_TRUE(Logged("Initialized opengl renderer."));
    // Mesa has more than one software rasteriser, and either name is accepted.
    EXPECT_TRUE(Logged("OpenGL renders in software (llvmpipe") || Logged("OpenGL renders in software (softpipe"));
    EXPECT_TRUE(Logged("Initialized software renderer."));
    EXPECT_STREQ(info.name, "software");
    p->Close();
}

}  // namespace
