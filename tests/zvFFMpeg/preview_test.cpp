// Seek-bar preview: layout and label, pictures against an independent decode, and its life with the
// player's file.
#include <cmath>

#include "control_fixtures.h"

extern "C" {
#include <libswscale/swscale.h>
}

using namespace enginetest;

namespace {

// B-frames (the decoder holds pictures back) and a key frame every second exactly.
std::string PreviewClip() {
    // With 25 frames a second, keyint=25 and min-keyint=25 put key frames at 0 s, 1 s, 2 s and so
    // on, and scenecut=0 keeps extra ones out. The positions 2 s and 5 s used below are therefore
    // key frames.
    return Fixture(
        "preview.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -t 8 -c:v libx264 "
        "-preset veryfast -bf 3 -x264-params keyint=25:min-keyint=25:scenecut=0 -pix_fmt yuv420p "
        "-c:a aac -movflags +faststart -shortest");
}

// The picture at `seconds`, decoded from the start and scaled as the preview scales.
std::vector<uint8_t> ReferencePicture(const std::string& path, double seconds, int w, int h) {
    // Stays empty when the file can't be opened or no frame matches, which is why callers check
    // for an empty result before comparing.
    std::vector<uint8_t> out;
    AVFormatContext* ic = nullptr;
    if (avformat_open_input(&ic, path.c_str(), nullptr, nullptr) < 0) return out;
    avformat_find_stream_info(ic, nullptr);
    int vs = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(ic->streams[vs]->codecpar->codec_id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, ic->streams[vs]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    AVRational tb = ic->streams[vs]->time_base;
    bool found = false;
    // One packet may release no picture or several, so this drains the decoder until it asks for
    // more input or the wanted picture is found.
    auto take = [&] {
        while (!found && avcodec_receive_frame(ctx, frame) >= 0) {
            double t = frame->best_effort_timestamp * av_q2d(tb);
            // Frames are 0.04 s apart, so a tolerance of 0.02 s picks one of them: for 2.0 s the
            // neighbours at 1.96 and 2.04 are both out of reach.
            if (std::fabs(t - seconds) < 0.02) {
                SwsContext* sws =
                    sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), w,
                                   h, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
                // Rows are packed without padding, 240 * 4 = 960 bytes each for a 240-wide
                // picture, to match the preview's stride so the two buffers can be compared byte
                // by byte.
                out.assign(static_cast<size_t>(w) * h * 4, 0);
                uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
                int stride[4] = {w * 4, 0, 0, 0};
                sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
                sws_freeContext(sws);
                found = true;
            }
            av_frame_unref(frame);
        }
    };
    // The decoder is not flushed when the file ends, so the last few pictures it holds back are
    // not seen; `seconds` has to lie well before the end.
    while (!found && av_read_frame(ic, pkt) >= 0) {
        if (pkt->stream_index == vs) avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        take();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return out;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Buffers that are empty or differ in size get a huge difference, so a missing picture fails
    // the "less than" checks instead of passing as equal.
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); i++) sum += std::abs(int(a[i]) - int(b[i]));
    return sum / a.size();
}

// A player with only its preview open, as OpenFile leaves it for a video.
std::unique_ptr<zaZIDazoVezovoz> PreviewPlayer(const std::string& path, int w, int h) {
    // Nothing is opened here. The path and picture size are filled in by hand, and each test calls
    // preview_open itself so that it can check the result.
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->input_filename = path;
    p->video_width = w;
    p->video_height = h;
    return p;
}

TEST(Preview, LayoutAndTimeLabel) {
    // The width is fixed at 240 and the height follows the aspect ratio: 240 * 1080 / 1920 = 135,
    // with the label at 135 - 10 = 125. An unknown width or height falls back to 135 and 80.
    // Extreme shapes are limited to heights from 1 to 4096; at height 1 the label lands at -10,
    // not -9.
    struct Layout {
        int vw, vh, height, label_bottom;
    } layouts[] = {
        {1920, 1080, 135, 125}, {320, 240, 180, 170}, {0, 0, 135, 80},
        {0, 480, 135, 80},      {10000, 1, 1, -10},   {1, 100000, 4096, 4086},
    };
    for (const Layout& c : layouts) {
        zvPreviewLayout l = zaZIDazoVezovoz::PreviewLayout(c.vw, c.vh);
        EXPECT_EQ(l.width, 240) << c.vw << "x" << c.vh;
        EXPECT_EQ(l.height, c.height) << c.vw << "x" << c.vh;
        EXPECT_EQ(l.label_bottom, c.label_bottom) << c.vw << "x" << c.vh;
        EXPECT_EQ(l.label_x, 120);
        EXPECT_EQ(l.label_color, 0xFFFF00u);
    }
    // Fractions of a second are cut, not rounded: 3723.9 s is 1 h 2 min 3.9 s and shows 01:02:03.
    // Hours are padded to two digits but may grow to three.
    struct Label {
        int64_t us;
        const wchar_t* text;
    } labels[] = {{3723900000LL, L"01:02:03"},
                  {0, L"00:00:00"},
                  {59999999, L"00:00:59"},
                  {360000000000LL, L"100:00:00"},
                  {600000000, L"00:10:00"}};
    for (const Label& c : labels) EXPECT_EQ(zaZIDazoVezovoz::PreviewTimeLabel(c.us), c.text) << c.us;
}

TEST(Preview, PictureOfAPositionMatchesAnIndependentDecode) {
    std::string path = PreviewClip();
    ASSERT_FALSE(path.empty());
    auto p = PreviewPlayer(path, 320, 240);
    ASSERT_EQ(p->preview_open(), 0);
    std::vector<uint8_t> ref2 = ReferencePicture(path, 2.0, 240, 180);
    std::vector<uint8_t> ref5 = ReferencePicture(path, 5.0, 240, 180);
    ASSERT_FALSE(ref2.empty());
    ASSERT_FALSE(ref5.empty());
    // Without a clear gap between the references, a preview stuck on the wrong position could pass
    // the 0.5 limit below.
    ASSERT_GT(MeanDifference(ref2, ref5), 3.0);  // the positions look different

    zvPreviewPicture pic;
    // Before the first request there is no picture to fetch. Afterwards the picture is ready as
    // soon as ShowPreview returns, so the test needs no waiting.
    EXPECT_FALSE(p->GetPreviewPicture(&pic));
    EXPECT_EQ(p->ShowPreview(2000000), 0);
    ASSERT_TRUE(p->GetPreviewPicture(&pic));
    EXPECT_EQ(pic.width, 240);
    EXPECT_EQ(pic.height, 180);
    EXPECT_EQ(pic.stride, 960);
    EXPECT_EQ(pic.target_us, 2000000);
    EXPECT_LT(MeanDifference(pic.bgra, ref2), 0.5);
    uint64_t serial = pic.serial;

    p->ShowPreview(5000000);
    ASSERT_TRUE(p->GetPreviewPicture(&pic));
    // The serial has to grow with a new picture, which lets a caller tell a fresh one from the one
    // it already has.
    EXPECT_GT(pic.serial, serial);
    EXPECT_LT(MeanDifference(pic.bgra, ref5), 0.5);

    // Back again: nothing the decoder held from 5 s may come out for 2 s.
    p->ShowPreview(2000000);
    ASSERT_TRUE(p->GetPreviewPicture(&pic));
    EXPECT_LT(MeanDifference(pic.bgra, ref2), 0.5);
}

TEST(Preview, NoPictureWhenDisabledInOpenGLModeOrWithoutVideo) {
    std::string path = PreviewClip();
    zvPreviewPicture pic;
    {
        auto p = PreviewPlayer(path, 320, 240);
        ASSERT_EQ(p->preview_open(), 0);
        // ShowPreview still returns 0 when it makes nothing, so its result doesn't tell whether a
        // picture exists; GetPreviewPicture does.
        p->SetPreviewEnabled(0);
        EXPECT_EQ(p->ShowPreview(2000000), 0);
        EXPECT_FALSE(p->GetPreviewPicture(&pic));
        // The preview is enabled again first, so that the OpenGL mode alone accounts for the
        // missing picture.
        p->SetPreviewEnabled(1);
        p->EnableGLRender();
        EXPECT_EQ(p->ShowPreview(2000000), 0);
        EXPECT_FALSE(p->GetPreviewPicture(&pic));
    }
    for (const std::string& bad : {AudioOnly(), NotMedia(), FixtureDir() + "/missing-preview.mp4"}) {
        auto p = PreviewPlayer(bad, 320, 240);
        EXPECT_EQ(p->preview_open(), -1) << bad;
        // A failed preview_open leaves the player usable: a request is accepted and simply yields
        // no picture.
        EXPECT_EQ(p->ShowPreview(500000), 0);
        EXPECT_FALSE(p->GetPreviewPicture(&pic)) << bad;
    }
    // Cut in its media data: a position past the cut gives no picture, and no hang.
    auto p = PreviewPlayer(DataCut(), 320, 240);
    // Opening the cut file may succeed or fail, and both are accepted; the time limit applies only
    // if it opened.
    if (p->preview_open() == 0) {
        auto start = std::chrono::steady_clock::now();
        p->ShowPreview(2800000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

TEST(Preview, MadeByOpenFileAndReleasedWithTheFile) {
    MessageSink sink;
    zvPreviewPicture pic;
    {
        auto p = MakePlayer(sink.wnd);
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(PreviewClip()), 0), nullptr);
        EXPECT_NE(p->preview_ic, nullptr);
        p->ShowPreview(3000000);
        ASSERT_TRUE(p->GetPreviewPicture(&pic));
        EXPECT_EQ(pic.height, 180);
        p->Close();
        // Closing must drop both the preview's own file context and the last picture, which could
        // be fetched just before.
        EXPECT_EQ(p->preview_ic, nullptr);
        EXPECT_FALSE(p->GetPreviewPicture(&pic));
    }
    struct Case {
        const char* what;
        std::string path;
        bool audio_only, enabled;
    } cases[] = {{"audio file", AudioOnly(), false, true},
                 {"audio-only player", PreviewClip(), true, true},
                 {"preview disabled", PreviewClip(), false, false}};
    for (const Case& c : cases) {
        auto p = MakePlayer(sink.wnd);
        if (c.audio_only) p->SetAudioOnly();
        p->SetPreviewEnabled(c.enabled);
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(c.path), 0), nullptr) << c.what;
        EXPECT_EQ(p->preview_ic, nullptr) << c.what;
        // Enabling the preview after the file is open must not create one. In the last case this
        // also shows that the picture is missing because OpenFile skipped the preview, not because
        // the switch is still off.
        p->SetPreviewEnabled(1);
        p->ShowPreview(500000);
        EXPECT_FALSE(p->GetPreviewPicture(&pic)) << c.what;
        p->Close();
    }
}

// The file ends on mainThread (which releases the preview) while the UI thread hovers.
TEST(Preview, HoverWhileTheFileEnds) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
    int calls = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (sink.Count(ZVFFMPEG_END_OF_VIDEO) == 0 && std::chrono::steady_clock::now() < end) {
        // The hover position cycles through 0 to 1.9 s in steps of 0.1 s, so requests keep
        // changing while the file plays out. The loop gives up after 15 s if the end message
        // doesn't come.
        p->ShowPreview((calls % 20) * 100000);
        calls++;
        plat::DispatchAppMessages();
    }
    ASSERT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 1);
    // Guards against an empty run: the hovering must really have overlapped with playback.
    EXPECT_GT(calls, 5);
    // Checked before Close, so it is the end of the file that released the preview. Requests
    // arriving later still return 0 and find no picture.
    EXPECT_EQ(p->preview_ic, nullptr);
    EXPECT_EQ(p->ShowPreview(1000000), 0);
    zvPreviewPicture pic;
    EXPECT_FALSE(p->GetPreviewPicture(&pic));
    p->Close();
}

}  // namespace
