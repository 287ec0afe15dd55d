// Audio and video filter texts and graphs on FFmpeg 5.1, and the subtitle burn-in.
#include <cstring>
#include <filesystem>
#include <fstream>

#include "common/test_support.h"
#include "engine_fixtures.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/display.h>
}

using namespace enginetest;

namespace {

// FFmpeg channel masks, one bit per speaker: 0x3 is FL and FR, 0x4 is FC, 0x3F adds LFE, BL and BR
// to the front three, and 0x63F adds SL and SR to that. The number of set bits is the channel
// count, which the graph test relies on.
constexpr int64_t kStereo = 0x3, k51 = 0x3F, kMono = 0x4, k71 = 0x63F;

// In the pan filter "<" scales the gains of an output channel so that they add up to 1. For 5.1 to
// stereo the gains 3, 0.707, 0.707 and 1 sum to 5.414, so FL keeps about 55 percent of its own
// signal and the downmix cannot clip.
TEST(EngineFilters, PanTexts) {
    std::string t;
    zaZIDazoVezovoz::build_pan_filter(k51, kStereo, t);
    EXPECT_EQ(t, "pan=FL+FR|FL<3*FL+0.707*FC+0.707*LFE+BL|FR<3*FR+0.707*FC+0.707*LFE+BR");
    zaZIDazoVezovoz::build_pan_filter(kStereo, kStereo, t);
    EXPECT_EQ(t, "pan=FL+FR|FL<3*FL|FR<3*FR");
    // Channels the source lacks are made from the front pair: FC and LFE take half of each side,
    // BL and BR copy their own side. Their own name still appears, with a gain of 0.
    zaZIDazoVezovoz::build_pan_filter(kStereo, k51, t);
    EXPECT_EQ(t,
              "pan=FL+FR+FC+LFE+BL+BR|FL<3*FL|FR<3*FR|FC<0.5*FL+0.5*FR+0*FC|LFE<0.5*FL+0.5*FR+0*LFE|BL<FL+0*"
              "BL|BR<FR+0*"
              "BR");
    zaZIDazoVezovoz::build_pan_filter(0, kStereo, t);  // a source with an unknown channel
    EXPECT_EQ(t, "");
    zaZIDazoVezovoz::build_pan_filter(kStereo, 0, t);  // a stored layout of 0
    EXPECT_EQ(t, "");
}

// Looks for a filter by its type name, not by the name of the instance in the graph. A null graph
// has no filters and gives false.
bool GraphHas(AVFilterGraph* g, const char* filter) {
    for (unsigned i = 0; g && i < g->nb_filters; i++)
        if (!std::strcmp(g->filters[i]->filter->name, filter)) return true;
    return false;
}

// Builds a real graph from each generated text, since a text can look right and still be refused
// by libavfilter. The sink's channel count must equal the bits set in the target mask, for example
// 6 for 0x3F.
TEST(EngineFilters, AudioGraphsAcceptThePanTextsAndTheNormaliser) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    struct Case {
        int64_t src, dst;
        bool norm;
    } cases[] = {{kStereo, kStereo, false}, {k51, kStereo, false}, {kStereo, k51, true},
                 {k71, kStereo, true},      {k51, k71, false},     {kStereo, kMono | kStereo, false}};
    for (const Case& c : cases) {
        VideoState is;
        is.audio_filter_source.sample_rate = 48000;
        is.audio_filter_source.sample_format = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_from_mask(&is.audio_filter_source.layout, c.src);
        std::string text;
        zaZIDazoVezovoz::build_pan_filter(c.src, c.dst, text);
        // The comma chains the normaliser behind pan, so it works on the channels after the mix.
        if (c.norm) text += ", dynaudnorm=f=250:g=21:p=0.95:m=20:n=1";
        ASSERT_EQ(p->configure_audio_filters(&is, text.c_str()), 0) << text;
        EXPECT_TRUE(GraphHas(is.audio_filter_graph, "pan")) << text;
        EXPECT_EQ(GraphHas(is.audio_filter_graph, "dynaudnorm"), c.norm) << text;
        AVChannelLayout out{};
        av_buffersink_get_ch_layout(is.audio_sink_filter, &out);
        EXPECT_EQ(out.nb_channels, av_popcount64(c.dst)) << text;
        av_channel_layout_uninit(&out);
        // The state is filled by hand here, so the test frees the graph and the source layout
        // itself before the next case.
        avfilter_graph_free(&is.audio_filter_graph);
        av_channel_layout_uninit(&is.audio_filter_source.layout);
    }
}

TEST(EngineFilters, MonoSourcePanThatCannotBeFedFallsBackToNoPan) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    VideoState is;
    is.audio_filter_source.sample_rate = 44100;
    is.audio_filter_source.sample_format = AV_SAMPLE_FMT_S16;
    av_channel_layout_from_mask(&is.audio_filter_source.layout, kMono);
    // NOSUCH is no channel name, so this pan cannot be built. The call still returns 0 and leaves
    // a graph without pan, so sound goes on without the remix.
    ASSERT_EQ(p->configure_audio_filters(&is, "pan=stereo|FL<NOSUCH"), 0);
    EXPECT_FALSE(GraphHas(is.audio_filter_graph, "pan"));
    avfilter_graph_free(&is.audio_filter_graph);
    av_channel_layout_uninit(&is.audio_filter_source.layout);
}

// A decodable video stream context for graph tests.
struct VideoGraph {
    AVFormatContext* ic = avformat_alloc_context();
    // Members are initialised in the order they are declared, so ic must stay above st. The stream
    // belongs to the context, and freeing the context in the destructor frees it too.
    AVStream* st = avformat_new_stream(ic, nullptr);
    VideoState is;
    AVFrame* frame = av_frame_alloc();
    VideoGraph(int w = 64, int h = 48) {
        st->time_base = {1, 25};
        st->avg_frame_rate = {25, 1};
        st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        st->codecpar->width = w;
        st->codecpar->height = h;
        is.format_context = ic;
        is.video_stream = st;
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = w;
        frame->height = h;
        // Format, width and height must be set before this call, because the plane sizes are
        // worked out from them.
        av_frame_get_buffer(frame, 0);
        // Rows are filled one at a time because linesize may be larger than the width. Luma 16
        // with chroma 128 is black in limited range, and BurntInPixels compares against this same
        // 16. The chroma planes have half the width and height in YUV420P.
        for (int y = 0; y < h; y++) std::memset(frame->data[0] + y * frame->linesize[0], 16, w);
        for (int y = 0; y < h / 2; y++) {
            std::memset(frame->data[1] + y * frame->linesize[1], 128, w / 2);
            std::memset(frame->data[2] + y * frame->linesize[2], 128, w / 2);
        }
        frame->pts = 0;
    }
    ~VideoGraph() {
        av_frame_free(&frame);
        avformat_free_context(ic);
    }
    // Builds the graph and runs the frame through it; the output frame or null.
    AVFrame* Run(zaZIDazoVezovoz* p, const zaZIDazoVezovoz::VFilterEntry* entry, int* ret_out) {
        AVFilterGraph* g = avfilter_graph_alloc();
        int ret = p->configure_video_filters(g, &is, entry, frame);
        *ret_out = ret;
        AVFrame* out = nullptr;
        if (ret >= 0) {
            // The buffer source takes over the reference it is given and empties the frame, so a
            // clone goes in and the fixture's own frame stays intact. The emptied clone still has
            // to be freed.
            AVFrame* in = av_frame_clone(frame);
            // The null frame marks the end of the stream, so a filter that holds frames back gives
            // them out before the sink is read.
            bool fed = av_buffersrc_add_frame(is.video_source_filter, in) >= 0 &&
                       av_buffersrc_add_frame(is.video_source_filter, nullptr) >= 0;
            av_frame_free(&in);
            if (!fed) *ret_out = -1;
            out = av_frame_alloc();
            // av_frame_free also sets the pointer to null, which is how a missing output frame
            // reaches the caller.
            if (av_buffersink_get_frame(is.video_sink_filter, out) < 0) av_frame_free(&out);
        }
        // Freeing the graph frees its filters, so the source and sink pointers left in the state
        // must not be used after Run. The output frame holds its own reference to the pixels and
        // stays valid.
        avfilter_graph_free(&g);
        return out;
    }
};

// Quarter turns swap the sides, 64x48 to 48x64. Flips, the half turn and a free angle such as 45
// keep the picture size.
TEST(EngineFilters, VideoGraphsForFlipsAndRotationsConfigure) {
    struct Case {
        int hflip, vflip, rotation;
        int out_w, out_h;
    } cases[] = {{0, 0, 0, 64, 48},   {1, 0, 0, 64, 48},   {0, 1, 0, 64, 48}, {0, 0, 90, 48, 64},
                 {1, 1, 180, 64, 48}, {0, 0, 270, 48, 64}, {0, 0, 45, 64, 48}};
    for (const Case& c : cases) {
        auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
        p->hflip = c.hflip;
        p->vflip = c.vflip;
        p->rotation = c.rotation;
        VideoGraph vg;
        int ret = 0;
        AVFrame* out = vg.Run(p.get(), nullptr, &ret);
        ASSERT_GE(ret, 0) << c.rotation;
        ASSERT_NE(out, nullptr) << c.rotation;
        EXPECT_EQ(out->width, c.out_w) << c.rotation;
        EXPECT_EQ(out->height, c.out_h) << c.rotation;
        av_frame_free(&out);
    }
}

TEST(EngineFilters, ChainOrderAndAutorotation) {
    using Steps = std::vector<zaZIDazoVezovoz::FilterStep>;
    // Joins the steps in list order, which is the order a frame passes them: the last name is the
    // one next to the sink.
    auto names = [](const Steps& s) {
        std::string out;
        for (const auto& f : s) out += f.name + (f.arg.empty() ? "" : "=" + f.arg) + " ";
        return out;
    };
    // Inserted from the sink backwards: vflip flag, then the 180-degree rotation.
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 1, 180, 0, nullptr, 0)),
              "rotate=PI hflip hflip vflip ");
    int32_t m[9];
    av_display_rotation_set(m, -90);
    // The two calls count in opposite directions: set takes clockwise degrees and get returns
    // anticlockwise ones. Setting -90 therefore reads back as 90, and -90 + 360 gives 270.
    double theta = -av_display_rotation_get(m) + 360;
    EXPECT_NEAR(theta, 270, 1e-6);
    // At a quarter turn the sign of m[3] tells a pure rotation from one combined with a mirror
    // image, and this picks the plain or the flip form of transpose.
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 0, 0, 1, m, theta)),
              std::string(m[3] < 0 ? "transpose=clock_flip " : "transpose=cclock "));
    av_display_rotation_set(m, 90);
    EXPECT_NEAR(-av_display_rotation_get(m), 90, 1e-6);
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 0, 0, 1, m, 90)),
              std::string(m[3] > 0 ? "transpose=cclock_flip " : "transpose=clock "));
    // A "rotate" tag without a matrix is a pure rotation.
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 0, 0, 1, nullptr, 180)), "hflip vflip ");
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 0, 0, 1, nullptr, 270)), "transpose=cclock ");
    // An angle that is no quarter turn goes to the rotate filter, which takes radians, so the
    // degrees are written as an expression with PI.
    EXPECT_EQ(names(zaZIDazoVezovoz::video_filter_steps(0, 0, 33, 0, nullptr, 0)),
              "rotate=33.000000*PI/180 ");
}

TEST(EngineFilters, SubtitlePathEscapeAndStyle) {
    // The path is parsed twice, first by the graph and then by the filter's options. The quotes
    // are used up by the first pass and leave C\:\\sub\\a.srt, and the second pass turns that into
    // C:\sub\a.srt. With one level only, the colon would end the file name.
    EXPECT_EQ(zaZIDazoVezovoz::EscapeSubtitlePath(L"C:\\sub\\a.srt"), L"C'\\:\\\\'sub'\\\\'a.srt");
    EXPECT_EQ(zaZIDazoVezovoz::EscapeSubtitlePath(L"D:\\it's.srt"), L"D'\\:\\\\'it\\\\\\'s.srt");
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->subtitle_font = L"Arial";
    p->subtitle_font_size = 30;
    p->subtitle_margin_v = 10;
    EXPECT_EQ(p->SubtitleStyleText(), L"fontname=Arial,fontsize=30,alignment=2,marginv=10");
    // A comma or an equals sign in the font name would be read as another style field, so the name
    // is left out while size, alignment and margin stay.
    p->subtitle_font = L"Evil,Font=1";
    EXPECT_EQ(p->SubtitleStyleText(), L"fontsize=30,alignment=2,marginv=10");
}

// The subtitle entry a player makes for a sidecar file (font and size as the tests draw them).
std::unique_ptr<zaZIDazoVezovoz> PlayerWithSidecar(const std::string& path, zaZIDazoVezovoz::VFilterEntry* entry) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->subtitle_font = L"DejaVu Sans";
    p->subtitle_font_size = 40;
    p->LoadSubtitleFile(plat::Utf8ToWide(path));
    EXPECT_EQ(p->HasExternalSubtitle(), 1);
    // The list is read under its mutex and the entry is copied out, so the caller can use it after
    // the lock is gone. The returned player must be kept for as long as the entry is used, because
    // a converted subtitle copy is deleted with it.
    std::lock_guard<std::mutex> lock(p->vfilters_mutex);
    EXPECT_EQ(p->vfilters_list.size(), 1u);
    // ASSERT macros cannot be used in a function that returns a value, so an empty list is tested
    // by hand before its first element is read.
    if (!p->vfilters_list.empty()) *entry = p->vfilters_list[0];
    return p;
}

// Runs a flat 320x240 picture through the graph with the entry: the pixels the burn-in changed
// from the background, or -1 when the graph failed.
int BurntInPixels(zaZIDazoVezovoz* p, const zaZIDazoVezovoz::VFilterEntry& entry) {
    VideoGraph vg(320, 240);
    int ret = 0;
    AVFrame* out = vg.Run(p, &entry, &ret);
    // Both tests are needed: a failed feed sets ret to -1 even if a frame came out, and that frame
    // must still be freed.
    if (ret < 0 || !out) {
        av_frame_free(&out);
        return -1;
    }
    int changed = 0;
    for (int y = 0; y < out->height; y++)
        for (int x = 0; x < out->width; x++) changed += out->data[0][y * out->linesize[0] + x] != 16;
    av_frame_free(&out);
    return changed;
}

// The file name holds the characters that separate filters, options and link labels in a graph
// text. The burn-in can only draw when the escaped name comes out of both parsing passes
// unchanged.
TEST(EngineFilters, BurnInOfASidecarWithGraphCharactersInItsName) {
    kptest::TempDir dir;
    std::string srt = dir.Write("a;b'c,d[e]:f.srt", "1\n00:00:00,000 --> 00:00:05,000\nHELLO WORLD\n\n");
    zaZIDazoVezovoz::VFilterEntry entry;
    auto p = PlayerWithSidecar(srt, &entry);
    EXPECT_TRUE(entry.subtitle);
    EXPECT_EQ(entry.subtitle_file, srt);  // UTF-8 already: the file itself, no character set named
    EXPECT_EQ(entry.subtitle_charset, "");
    // Text was drawn: some luma left the flat background value.
    EXPECT_GT(BurntInPixels(p.get(), entry), 50);
}

// Subtitle files in the encodings met in the wild: each is burnt in (pixels change where the text
// is drawn) and reads as the right text.
TEST(EngineFilters, SidecarsInCommonEncodingsAreBurntIn) {
    auto utf16 = [](const std::string& utf8, bool big, bool mark) {
        std::string le = plat::WideToUtf16LE(plat::Utf8ToWide(utf8));
        // The text is encoded as little endian first, and swapping each byte pair makes it big
        // endian. The mark is added after the swap, so it is given in its final byte order.
        if (big)
            for (size_t i = 0; i + 1 < le.size(); i += 2) std::swap(le[i], le[i + 1]);
        return (mark ? std::string(big ? "\xFE\xFF" : "\xFF\xFE") : std::string()) + le;
    };
    const std::string srt = "1\n00:00:00,000 --> 00:00:05,000\nCAFE d\xC3\xA9j\xC3\xA0 vu\n\n";
    // Files without a mark must be told apart by their bytes alone. A lone \xE9 is not valid UTF-8
    // and is read as Latin-1, while a single stray \xFF in otherwise good UTF-8 becomes U+FFFD and
    // the accents around it are kept.
    struct Case {
        const char* name;
        std::string bytes;
        const char* text;  // what the filter reads, in UTF-8
    } cases[] = {
        {"utf8", srt, "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf8 mark", "\xEF\xBB\xBF" + srt, "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf16le mark", utf16(srt, false, true), "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf16be mark", utf16(srt, true, true), "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf16le", utf16(srt, false, false), "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf16be", utf16(srt, true, false), "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"latin1", "1\n00:00:00,000 --> 00:00:05,000\nCAFE d\xE9j\xE0 vu\n\n", "CAFE d\xC3\xA9j\xC3\xA0 vu"},
        {"utf8 with a bad byte", "1\n00:00:00,000 --> 00:00:05,000\nCAFE d\xC3\xA9j\xC3\xA0 vu \xFF ok \xC3\xA9\n\n",
         "CAFE d\xC3\xA9j\xC3\xA0 vu \xEF\xBF\xBD ok \xC3\xA9"},
        {"cp949", "1\n00:00:00,000 --> 00:00:05,000\nCAFE \xC7\xD1\xB1\xDB\n\n", "CAFE \xED\x95\x9C\xEA\xB8\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kptest::TempDir dir;
        std::string path = dir.Write("sub.srt", c.bytes);
        zaZIDazoVezovoz::VFilterEntry entry;
        auto p = PlayerWithSidecar(path, &entry);
        ASSERT_TRUE(entry.subtitle);
        // The character set stays empty for converted files as well, because the entry then names
        // a UTF-8 copy. The next check reads that copy.
        EXPECT_EQ(entry.subtitle_charset, "");
        EXPECT_NE(kptest::ReadFileBytes(entry.subtitle_file).find(c.text), std::string::npos);
        EXPECT_GT(BurntInPixels(p.get(), entry), 50);
        // Our own copy goes with the player; the user's file stays.
        const std::wstring copy = p->temp_subtitle_path;
        // The path of the copy is saved first because reset destroys the player that holds it. It
        // is empty when no copy was needed, as for a file that is UTF-8 already.
        p.reset();
        if (!copy.empty()) {
            EXPECT_FALSE(std::filesystem::exists(plat::WideToUtf8(copy)));
        }
        EXPECT_TRUE(std::filesystem::exists(path));
    }
}

// The result says whether the text was changed. A line is cut at 4096 bytes, and the cue after the
// long line must come through whole, with its number and times.
TEST(EngineFilters, SidecarTextLimits) {
    std::string long_line(10000, 'w');
    std::string text = "1\n00:00:00,000 --> 00:00:05,000\n" + long_line + "\n\n2\n00:00:05,000 --> 00:00:06,000\nshort\n\n";
    EXPECT_TRUE(zaZIDazoVezovoz::LimitSubtitleText(text, true));
    EXPECT_EQ(text, "1\n00:00:00,000 --> 00:00:05,000\n" + long_line.substr(0, 4096) +
                        "\n\n2\n00:00:05,000 --> 00:00:06,000\nshort\n\n");
    // A character is never cut in two.
    std::string accents;
    for (int i = 0; i < 3000; i++) accents += "\xC3\xA9";
    std::string t2 = accents + "\n";
    EXPECT_TRUE(zaZIDazoVezovoz::LimitSubtitleText(t2, true));
    EXPECT_TRUE(plat::IsValidUtf8(t2));
    // 3000 accents are 6000 bytes; the cut leaves 2048 of them, 4096 bytes, and the line break is
    // kept.
    EXPECT_EQ(t2.size(), 4096u + 1);
    // An SRT event of many lines stops at its limit; an ASS file is cut by lines only.
    std::string many;
    for (int i = 0; i < 100; i++) many += std::string(1000, 'm') + "\n";
    // Each line of 1000 bytes is under the line limit, but 100 of them make about 100 KB in one
    // event. The event limit of 16384 bytes applies here, and the margin of 100 leaves room for
    // the number, the times and the line breaks.
    std::string srt_event = "1\n00:00:00,000 --> 00:00:05,000\n" + many + "\n";
    EXPECT_TRUE(zaZIDazoVezovoz::LimitSubtitleText(srt_event, true));
    EXPECT_LT(srt_event.size(), 16384u + 100u);
    std::string ass = many;
    EXPECT_FALSE(zaZIDazoVezovoz::LimitSubtitleText(ass, false));
    std::string plain = "1\n00:00:00,000 --> 00:00:01,000\nfine\n";
    EXPECT_FALSE(zaZIDazoVezovoz::LimitSubtitleText(plain, true));
}

// A refused file must leave no trace in the player: neither the flag nor a filter entry is set.
TEST(EngineFilters, SidecarInNoKnownEncodingIsNotShown) {
    kptest::TempDir dir;
    // Bytes no candidate reads: undefined in Windows-1252 (0x81) after a CP949 lead that cannot
    // take it, and no UTF-8.
    std::string path = dir.Write("bad.srt", "1\n00:00:00,000 --> 00:00:05,000\n\x81\x20\x8D\x81\x90\n\n");
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->LoadSubtitleFile(plat::Utf8ToWide(path));
    EXPECT_EQ(p->HasExternalSubtitle(), 0);
    std::lock_guard<std::mutex> lock(p->vfilters_mutex);
    EXPECT_TRUE(p->vfilters_list.empty());
}

// Sidecar pick-up at open.
struct SidecarCase : ::testing::Test {
    kptest::TempDir dir;
    std::string media;
    void SetUp() override {
        // The film is copied into the test's own directory so that sidecars with the same base
        // name can lie beside it. Each test writes its sidecars before it calls Open, since they
        // are looked for during the open.
        media = dir.path() + "/movie.mp4";
        std::filesystem::copy_file(Mp4(), media);
    }
    std::unique_ptr<zaZIDazoVezovoz> Open(MessageSink& sink) {
        auto p = MakePlayer(sink.wnd);
        // Must come before OpenFile, because the search for a sidecar is part of opening.
        p->EnableAutoSubtitle();
        p->subtitle_font = L"DejaVu Sans";
        zaZIDazoVezovoz::zvSlashToBackslash(p->media_path, plat::Utf8ToWide(media));
        EXPECT_NE(p->OpenFile(p->media_path, 0), nullptr);
        return p;
    }
};

TEST_F(SidecarCase, AssWinsOverSrtAndTheUsersFileIsKept) {
    dir.Write("movie.srt", "1\n00:00:00,000 --> 00:00:01,000\nsrt\n\n");
    dir.Write("movie.ass",
              "[Script Info]\nScriptType: v4.00+\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
              "Dialogue: 0,0:00:00.00,0:00:01.00,Default,ass\n");
    MessageSink sink;
    {
        auto p = Open(sink);
        EXPECT_EQ(p->subtitle_file_path, plat::Utf8ToWide(dir.path() + "/movie.ass"));
        EXPECT_EQ(p->external_subtitle, 1);
        // The notice comes once the open has returned, after the caller's own on-screen text
        // (the volume), which would otherwise replace it at once.
        EXPECT_EQ(sink.Count(ZVFFMPEG_SUBTITLE_LOADED), 0);
        // The notice is a posted message, so it is counted only after the sink has handled its
        // queue.
        sink.Pump(50);
        EXPECT_EQ(sink.Count(ZVFFMPEG_SUBTITLE_LOADED), 1);
        p->Close();
    }
    // The player is destroyed at the end of the block above, so these checks also cover what its
    // destructor deletes.
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/movie.srt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/movie.ass"));
}

TEST_F(SidecarCase, SrtIsPickedUp) {
    dir.Write("movie.srt", "1\n00:00:00,000 --> 00:00:01,000\nsrt\n\n");
    MessageSink sink;
    auto p = Open(sink);
    EXPECT_EQ(p->subtitle_file_path, plat::Utf8ToWide(dir.path() + "/movie.srt"));
    p->Close();
}

// The SMI file is chosen although an SRT lies beside it. Its second SYNC holds only a blank, the
// SAMI way to clear the text, so the line ends at 1000 ms.
TEST_F(SidecarCase, SmiIsConvertedToATemporarySrtDeletedWithThePlayer) {
    dir.Write("movie.smi",
              "<SAMI><BODY><SYNC Start=0><P Class=KRCC>Hello from SMI<SYNC Start=1000><P Class=KRCC>&nbsp;"
              "</BODY></SAMI>");
    dir.Write("movie.srt", "1\n00:00:00,000 --> 00:00:01,000\nsrt\n\n");
    MessageSink sink;
    std::wstring temp;
    {
        auto p = Open(sink);
        temp = p->temp_srt_path;
        ASSERT_FALSE(temp.empty());
        EXPECT_EQ(p->subtitle_file_path, temp);
        EXPECT_NE(kptest::ReadFileBytes(plat::WideToUtf8(temp)).find("Hello from SMI"), std::string::npos);
        p->Close();
        // Close keeps the converted file; it goes only when the player is destroyed at the end of
        // this block.
        EXPECT_TRUE(std::filesystem::exists(plat::WideToUtf8(temp)));
    }
    EXPECT_FALSE(std::filesystem::exists(plat::WideToUtf8(temp)));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/movie.srt"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() + "/movie.smi"));
}

// Without a SYNC block there is nothing to convert, so no temporary file is made and the path of
// the SMI itself is kept.
TEST_F(SidecarCase, SmiWithoutTracksGoesToTheFilterAsItIs) {
    dir.Write("movie.smi", "not a sami file at all");
    MessageSink sink;
    auto p = Open(sink);
    EXPECT_TRUE(p->temp_srt_path.empty());
    EXPECT_EQ(p->subtitle_file_path, plat::Utf8ToWide(dir.path() + "/movie.smi"));
    p->Close();
}

// The content starts with a zero byte, so its length of 12 is passed explicitly; taken as a C
// string it would be empty.
TEST_F(SidecarCase, ABrokenSidecarIsDroppedAndTheFilePlaysOn) {
    // Not a subtitle file the subtitles filter can open.
    dir.Write("movie.ass", std::string("\x00\x01\x02garbage\xff\xfe", 12));
    MessageSink sink;
    auto p = Open(sink);
    EXPECT_TRUE(WaitUntil([&] { return p->frames_presented > 5; }, 5000));
    // Read only after frames have been shown, by which time the subtitle has been tried and
    // dropped. Reaching the end of the video then shows that playback did not stop with it.
    EXPECT_EQ(p->external_subtitle, 0);
    EXPECT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 10000));
    p->Close();
}

}  // namespace
