// What the user sees of a picture: the view's pixels, read back from the X server, against the
// decoded frame scaled to the output rectangle and converted with the colour matrix the SDL
// output chooses for it. One tolerance for every case and every way the engine presents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "engine_fixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "common/x11_probe.h"

using namespace enginetest;

namespace {

// The tolerance, for downscaling and upscaling alike. Scalers differ at sharp edges (each
// filters its own way), so single pixels may differ a lot; what must hold is the mean, and the
// mean of every 16x16 block: a wrong colour matrix, range, place or size moves whole blocks.
// The OpenGL renderer scaling picture-size textures comes to a mean of 3.1 and blocks of 7.9 at
// most here; a BT.601 display of a BT.709 picture has blocks 21 apart.
constexpr double kMeanTolerance = 4.5;    // mean |difference| per channel, 0..255
constexpr double kBlockTolerance = 12.0;  // largest |difference| of a 16x16 block's mean
constexpr int kBarTolerance = 4;          // the bars around a picture stay black

struct Clip {
    const char* name;
    int width, height;
    const char* colour;  // the scale filter's output matrix and range, and the container's tags
};

// All-intra at a fixed quantiser: every frame decodes to the same picture, so whichever one is
// on the screen is the reference frame.
std::string StillClip(const Clip& c) {
    std::string args = std::string("-f lavfi -i testsrc2=size=") + std::to_string(c.width) + "x" +
                       std::to_string(c.height) + ":rate=10,trim=end_frame=1,loop=loop=39:size=1,setpts=N/10/TB " +
                       c.colour + " -frames:v 40 -c:v libx264 -preset ultrafast -qp 16 -g 1";
    return Fixture(std::string("still-") + c.name + ".mkv", args);
}

const char* kUntagged = "-vf format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p";
const char* kBt709 =
    "-vf format=rgb24,scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
    "-color_primaries bt709 -color_trc bt709 -color_range tv";
const char* kBt601 =
    "-vf format=rgb24,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace smpte170m "
    "-color_primaries smpte170m -color_trc smpte170m -color_range tv";
const char* kSdUntagged = "-vf format=rgb24,scale=out_color_matrix=bt601:out_range=tv,format=yuv420p";
const char* kFullRange =
    "-vf format=rgb24,scale=out_color_matrix=bt601:out_range=pc,format=yuv420p -colorspace smpte170m "
    "-color_range pc";

struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> px;  // RGB rows
    const uint8_t* at(int x, int y) const { return &px[(static_cast<size_t>(y) * width + x) * 3]; }
};

// The colour matrix and range SDL's YUV conversion mode gives the frame: full range is JPEG
// (BT.601); BT.709 and BT.601 as tagged; untagged by SDL's rule for the picture's size.
void Coefficients(const AVFrame* f, int* space, bool* full_range) {
    *full_range = f->color_range == AVCOL_RANGE_JPEG;
    if (*full_range) {
        *space = SWS_CS_ITU601;
    } else if (f->colorspace == AVCOL_SPC_BT709) {
        *space = SWS_CS_ITU709;
    } else if (f->colorspace == AVCOL_SPC_BT470BG || f->colorspace == AVCOL_SPC_SMPTE170M) {
        *space = SWS_CS_ITU601;
    } else {
        *space = SDL_GetYUVConversionModeForResolution(f->width, f->height) == SDL_YUV_CONVERSION_BT709
                     ? SWS_CS_ITU709
                     : SWS_CS_ITU601;
    }
}

// The clip's first picture scaled to width x height; `space` < 0 takes the frame's own matrix.
Rgb Reference(const std::string& path, int width, int height, int space = -1) {
    Rgb out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(ic, nullptr);
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    AVCodecContext* c = nullptr;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    if (index >= 0) {
        const AVCodec* codec = avcodec_find_decoder(ic->streams[index]->codecpar->codec_id);
        c = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(c, ic->streams[index]->codecpar);
        const bool opened = avcodec_open2(c, codec, nullptr) >= 0;
        bool got = false;
        while (opened && !got && av_read_frame(ic, pkt) >= 0) {
            if (pkt->stream_index == index && avcodec_send_packet(c, pkt) >= 0) got = avcodec_receive_frame(c, f) >= 0;
            av_packet_unref(pkt);
        }
        if (opened && !got) {
            avcodec_send_packet(c, nullptr);
            got = avcodec_receive_frame(c, f) >= 0;
        }
        if (got && f->width > 0) {
            int frame_space = 0;
            bool full = false;
            Coefficients(f, &frame_space, &full);
            if (space < 0) space = frame_space;
            SwsContext* sws = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                                             AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            const int* coef = sws_getCoefficients(space);
            sws_setColorspaceDetails(sws, coef, full ? 1 : 0, coef, 1, 0, 1 << 16, 1 << 16);
            out.width = width;
            out.height = height;
            out.px.resize(static_cast<size_t>(width) * height * 3 + 64);
            uint8_t* dst[4] = {out.px.data()};
            int stride[4] = {width * 3};
            sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride);
            out.px.resize(static_cast<size_t>(width) * height * 3);
            sws_freeContext(sws);
        }
    }
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&c);
    avformat_close_input(&ic);
    return out;
}

// A quarter turn clockwise: the bottom-left corner becomes the top-left one.
Rgb TurnedClockwise(const Rgb& in) {
    Rgb out;
    out.width = in.height;
    out.height = in.width;
    out.px.resize(in.px.size());
    for (int y = 0; y < out.height; y++)
        for (int x = 0; x < out.width; x++) {
            const uint8_t* from = in.at(y, in.height - 1 - x);
            std::copy(from, from + 3, &out.px[(static_cast<size_t>(y) * out.width + x) * 3]);
        }
    return out;
}

// The fit rectangle of a square-pixel picture in an area, as the display rectangle makes it.
SDL_Rect FitRect(int area_w, int area_h, int pic_w, int pic_h, float forced_aspect = 0.0f) {
    const float aspect = forced_aspect > 0.0f ? forced_aspect : static_cast<float>(pic_w) / static_cast<float>(pic_h);
    int w = static_cast<int>(area_h * aspect + 0.5f) & ~1, h = area_h;
    if (w > area_w) {
        w = area_w;
        h = static_cast<int>(area_w / aspect + 0.5f) & ~1;
    }
    return SDL_Rect{(area_w - w) / 2, (area_h - h) / 2, w, h};
}

struct Difference {
    double mean = 0;       // per channel
    double worst_block = 0;
};

Difference Compare(const Rgb& screen, const SDL_Rect& rect, const Rgb& ref) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < rect.h; y++)
        for (int x = 0; x < rect.w; x++)
            for (int k = 0; k < 3; k++) sum += std::abs(screen.at(rect.x + x, rect.y + y)[k] - ref.at(x, y)[k]);
    d.mean = sum / (3.0 * rect.w * rect.h);
    for (int by = 0; by + 16 <= rect.h; by += 16)
        for (int bx = 0; bx + 16 <= rect.w; bx += 16)
            for (int k = 0; k < 3; k++) {
                double s = 0, r = 0;
                for (int y = by; y < by + 16; y++)
                    for (int x = bx; x < bx + 16; x++) {
                        s += screen.at(rect.x + x, rect.y + y)[k];
                        r += ref.at(x, y)[k];
                    }
                d.worst_block = std::max(d.worst_block, std::fabs(s - r) / 256.0);
            }
    return d;
}

int WorstBar(const Rgb& screen, const SDL_Rect& rect) {
    int worst = 0;
    for (int y = 0; y < screen.height; y++)
        for (int x = 0; x < screen.width; x++) {
            if (x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h) continue;
            for (int k = 0; k < 3; k++) worst = std::max<int>(worst, screen.at(x, y)[k]);
        }
    return worst;
}

// A host window of the view's size at the screen's origin (each test has an X server of its own)
// and a player in it, paused on a shown picture.
struct View {
    MessageSink sink;
    plat::X11Window host = 0;
    std::unique_ptr<zaZIDazoVezovoz> player;
    int width, height;
    plat::X11Window capture_from = 0;  // the host, or the screen in full screen

    View(const std::string& clip, int w, int h, int rotation = 0, float aspect = 0.0f) : width(w), height(h) {
        host = plat::X11CreateHostWindow(w, h, "picture fidelity");
        plat::X11MoveWindow(host, 0, 0);
        player = MakePlayer(sink.wnd, false);
        player->SetParentWnd(host);
        player->rotation = rotation;
        player->aspect_override = aspect;
        if (!player->OpenFile(plat::Utf8ToWide(clip), 0)) return;
        if (!WaitUntil([&] { return player->frames_presented > 3; }, 10000)) return;
        player->Pause();
    }
    ~View() {
        if (player) player->Close();
        player.reset();
        plat::X11DestroyWindow(host);
    }
    void FullScreen() {
        int w = 0, h = 0;
        plat::X11GetOuterSize(plat::X11RootWindow(), &w, &h);
        const uint64_t shown = player->frames_presented;
        player->ToggleFullScreen();
        player->Display();
        WaitUntil([&] { return player->frames_presented > shown + 1; }, 5000);
        width = w;
        height = h;
        capture_from = plat::X11RootWindow();
    }
    void Resize(int w, int h) {
        width = w;
        height = h;
        plat::X11ResizeWindow(host, w, h);
        const uint64_t shown = player->frames_presented;
        player->SetWindowSize(w, h);
        player->Display();
        WaitUntil([&] { return player->frames_presented > shown + 1; }, 5000);
    }
    // The screen's pixels of the view, once two reads in a row agree (the last present is on).
    Rgb Screen() {
        kptest::X11Probe probe;
        Rgb out;
        out.width = width;
        out.height = height;
        std::vector<uint8_t> last;
        for (int i = 0; i < 50; i++) {
            player->Display();
            sink.Pump(60);
            std::vector<uint8_t> now = probe.Capture(capture_from ? capture_from : host, 0, 0, width, height);
            if (!now.empty() && now == last) break;
            last = std::move(now);
        }
        out.px = last;
        return out;
    }
};

struct Case {
    const char* name;
    Clip clip;
    int view_w, view_h;
    int resized_w = 0, resized_h = 0;  // the paused picture after a resize to this size
    bool full_screen = false;          // the paused picture in full screen (the whole screen)
    int rotation = 0;                  // the user's rotation (90: a quarter turn clockwise)
    float aspect = 0.0f;               // the user's aspect override (0: the picture's own)
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class PictureFidelity : public ::testing::TestWithParam<Case> {};

TEST_P(PictureFidelity, TheViewShowsTheDecodedFrameScaledToTheOutput) {
    const Case& c = GetParam();
    const std::string clip = StillClip(c.clip);
    ASSERT_FALSE(clip.empty());
    View view(clip, c.view_w, c.view_h, c.rotation, c.aspect);
    ASSERT_TRUE(view.player->IsPaused());
    if (c.resized_w) view.Resize(c.resized_w, c.resized_h);
    if (c.full_screen) view.FullScreen();
    const Rgb screen = view.Screen();
    ASSERT_EQ(screen.px.size(), static_cast<size_t>(view.width) * view.height * 3);
    const bool turned = c.rotation == 90;
    const SDL_Rect rect = turned ? FitRect(view.width, view.height, c.clip.height, c.clip.width)
                                 : FitRect(view.width, view.height, c.clip.width, c.clip.height, c.aspect);
    const Rgb ref = turned ? TurnedClockwise(Reference(clip, rect.h, rect.w)) : Reference(clip, rect.w, rect.h);
    ASSERT_EQ(ref.width, rect.w);
    const Difference d = Compare(screen, rect, ref);
    std::printf("%s: mean %.2f, worst 16x16 block %.2f, worst bar %d\n", c.name, d.mean, d.worst_block,
                WorstBar(screen, rect));
    EXPECT_LE(d.mean, kMeanTolerance);
    EXPECT_LE(d.worst_block, kBlockTolerance);
    EXPECT_LE(WorstBar(screen, rect), kBarTolerance);
}

const Case kCases[] = {
    {"Hd1080InAHalfSizeView", {"1080", 1920, 1080, kUntagged}, 960, 540},
    {"Hd1080Bt709Tagged", {"1080bt709", 1920, 1080, kBt709}, 960, 540},
    {"Hd1080Bt601Tagged", {"1080bt601", 1920, 1080, kBt601}, 960, 540},
    {"Small360UpscaledToA720View", {"360", 640, 360, kSdUntagged}, 1280, 720},
    {"FullRange360", {"360full", 640, 360, kFullRange}, 960, 540},
    {"PortraitPillarboxed", {"portrait", 360, 640, kSdUntagged}, 960, 540},
    {"PausedPictureAfterAResize", {"1080", 1920, 1080, kUntagged}, 960, 540, 640, 360},
    {"PausedPictureInFullScreen", {"360", 640, 360, kSdUntagged}, 960, 540, 0, 0, true},
    {"TurnedAQuarterClockwise", {"1080", 1920, 1080, kUntagged}, 960, 540, 0, 0, false, 90},
    {"AspectOverrideFourThirds", {"1080", 1920, 1080, kUntagged}, 960, 540, 0, 0, false, 0, 4.0f / 3.0f},
};
INSTANTIATE_TEST_SUITE_P(Cases, PictureFidelity, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The tolerance tells colour matrices apart: the BT.709 picture against a BT.601 reference is
// outside it, so a display in the wrong matrix fails the cases above.
TEST(PictureFidelityTolerance, AWrongColourMatrixIsOutsideIt) {
    const std::string clip = StillClip({"1080bt709", 1920, 1080, kBt709});
    ASSERT_FALSE(clip.empty());
    const Rgb right = Reference(clip, 960, 540), wrong = Reference(clip, 960, 540, SWS_CS_ITU601);
    ASSERT_EQ(right.width, 960);
    ASSERT_EQ(wrong.width, 960);
    const Difference d = Compare(right, SDL_Rect{0, 0, 960, 540}, wrong);
    EXPECT_GT(d.worst_block, kBlockTolerance);
}

}  // namespace
