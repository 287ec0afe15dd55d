// Opening, playing and closing files end to end on the test host window.
#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>

#include "common/test_support.h"
#include "engine_fixtures.h"
#include "zvFFMpeg/zvTextEncoding.h"

using namespace enginetest;

namespace {

std::atomic<int> g_pictures{0};
void CountPicture(zaZIDazoVezovoz*, double, double) {
    g_pictures++;
}
// The first picture shown at or beyond one second (the old file position is below it).
std::atomic<double> g_first_far{-1};
void FirstFarPicture(zaZIDazoVezovoz*, double pts, double) {
    double none = -1;
    if (pts > 1.0) g_first_far.compare_exchange_strong(none, pts);
}

TEST(EngineOpen, PlaysToTheEndAndPostsOneEndMessage) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    std::string path = Mp4();
    ASSERT_FALSE(path.empty());
    VideoState* is = p->OpenFile(plat::Utf8ToWide(path), 0);
    ASSERT_NE(is, nullptr);
    EXPECT_TRUE(zvPlayerRegistryContains(p.get()));
    EXPECT_EQ(p->GetVideoWidth(), 320);
    EXPECT_EQ(p->GetVideoHeight(), 240);
    EXPECT_GT(p->duration_us, 1900000);
    EXPECT_NE(p->video_hwnd.load(), 0u);
    ASSERT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    sink.Pump(200);
    EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 1);
    EXPECT_EQ(sink.got.back().w, reinterpret_cast<uintptr_t>(p.get()));
    EXPECT_EQ(static_cast<uint32_t>(sink.got.back().l), p->generation.load());
    EXPECT_NE(sink.got.back().l, 0);
    EXPECT_EQ(p->video_state.load(), nullptr);  // closed on mainThread
    EXPECT_EQ(p->video_hwnd.load(), 0u);
    EXPECT_GT(p->frames_presented.load(), 10u);
    p->Close();
    EXPECT_FALSE(zvPlayerRegistryContains(p.get()));
}

TEST(EngineOpen, FailsWithoutHangOnBadInputs) {
    MessageSink sink;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {{"missing", FixtureDir() + "/does-not-exist.mp4"},
                 {"not media", NotMedia()},
                 {"header cut", HeaderCut()},
                 {"no duration", NoDuration()}};
    for (const Case& c : cases) {
        auto p = MakePlayer(sink.wnd);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(c.path), 0), nullptr) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << c.name;
        EXPECT_FALSE(zvPlayerRegistryContains(p.get())) << c.name;
        EXPECT_EQ(p->video_state.load(), nullptr) << c.name;
        EXPECT_EQ(p->video_hwnd.load(), 0u) << c.name;
        p->Close();
    }
    sink.Pump(100);
    EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 0);
}

TEST(EngineOpen, NoVideoWindowNoOpen) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    p->SetParentWnd(0x7FFFFFF0);  // no such X11 window
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
    EXPECT_EQ(p->video_state.load(), nullptr);
    EXPECT_FALSE(zvPlayerRegistryContains(p.get()));
    p->Close();
}

TEST(EngineOpen, CloseOfAReadThreadStuckInTheKernelIsBounded) {
    // A named pipe that no writer ever opens blocks the read thread inside open(2), where the
    // interrupt callback cannot reach it: the open gives up and the close lets go of the thread.
    std::string fifo = FixtureDir() + "/stuck-" + std::to_string(::getpid()) + ".fifo";
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    zvSetOpenTimeout(300);
    std::atomic<bool> returned{false};
    std::thread rescue([&] {
        // Without the bound the open would never return: after 5 s the pipe is opened for it.
        if (!WaitUntil([&] { return returned.load(); }, 5000)) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(fifo), 0), nullptr);
    auto took = std::chrono::steady_clock::now() - start;
    returned = true;
    rescue.join();
    zvSetOpenTimeout(15000);
    EXPECT_LT(took, std::chrono::milliseconds(300 + 1000));
    EXPECT_NE(p->GetOpenError(), "");
    p->Close();
    p.reset();
    // The thread that was let go of ends once its open returns, and frees what it kept.
    int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    EXPECT_TRUE(WaitUntil([] { return zvReleasedReadThreads() == 0; }, 5000));
    ::unlink(fifo.c_str());
}

TEST(EngineOpen, SilentNetworkInputGivesUpInTime) {
    // A listener that accepts the connection and never answers: the interrupt callback ends it.
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/clip.mp4";
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    zvSetOpenTimeout(300);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(url), 0), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300 + 1000));
    zvSetOpenTimeout(15000);
    p->Close();
    ::close(listener);
}

TEST(EngineOpen, FfmpegErrorsReachTheEngineLogAndTheOpenSaysWhy) {
    // A name of this process only: test processes running side by side share the log file.
    std::string bad = FixtureDir() + "/notmedia-" + std::to_string(::getpid()) + ".mp4";
    std::filesystem::copy_file(NotMedia(), bad, std::filesystem::copy_options::overwrite_existing);
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);  // a player exists while FFmpeg reports
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(bad), 0), nullptr);
    EXPECT_EQ(p->GetOpenError(), "Invalid data found when processing input");
    std::ifstream in(ffmpeg_log_path());
    std::string log((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(log.find(bad + ": Invalid data found when processing input\n"), std::string::npos);
    p->Close();
    std::filesystem::remove(bad);
}

// Every picture of this clip claims a size of 0 x 0, which the decoder refuses.
std::string UndecodablePictures() {
    return Fixture("undecodable.avi", "-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -c:v mjpeg -f avi",
                   [](const std::string& path) {
                       std::string bytes;
                       {
                           std::ifstream in(path, std::ios::binary);
                           bytes.assign(std::istreambuf_iterator<char>(in), {});
                       }
                       for (size_t i = bytes.find("\xFF\xC0"); i != std::string::npos; i = bytes.find("\xFF\xC0", i + 2))
                           if (i + 9 <= bytes.size()) bytes.replace(i + 5, 4, std::string(4, '\0'));
                       std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
                   });
}

TEST(EngineOpen, VideoThatDecodesNoPictureCannotBePlayed) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(UndecodablePictures()), 0), nullptr);
    EXPECT_EQ(p->GetOpenError(), "no picture of the video stream could be decoded");
    EXPECT_FALSE(zvPlayerRegistryContains(p.get()));
    p->Close();
    // A clip whose pictures decode still opens, and says nothing went wrong.
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(VideoOnly()), 0), nullptr);
    EXPECT_EQ(p->GetOpenError(), "");
    p->Close();
}

TEST(EngineOpen, FileCutInItsMediaDataEndsThroughTheNormalPath) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(DataCut()), 0), nullptr);
    ASSERT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    sink.Pump(200);
    EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 1);
    p->Close();
}

TEST(EngineOpen, AudioOnlyAndTopLevelWindow) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd, /*hosted=*/false);
    p->window_width = 320;
    p->window_height = 200;
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(AudioOnly()), 0), nullptr);
    EXPECT_TRUE(plat::X11IsEngineTopLevel(p->video_hwnd));
    plat::X11MoveWindow(p->video_hwnd, kOffScreen, kOffScreen);
    EXPECT_EQ(p->GetVideoWidth(), 0);
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        VideoState* is = p->video_state;
        ASSERT_NE(is, nullptr);
        EXPECT_EQ(is->video_stream_index, -1);
        EXPECT_GE(is->audio_stream_index, 0);
        EXPECT_EQ(is->show_mode, kShowSpectrum);
    }
    EXPECT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    p->Close();
}

TEST(EngineOpen, PlainPathsWithProtocolLikeNamesPlayAsFiles) {
    namespace fs = std::filesystem;
    std::string odd = FixtureDir() + "/concat:x-" + std::to_string(::getpid()) + ".mp4";
    fs::copy_file(Mp4(), odd, fs::copy_options::overwrite_existing);
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    // Relative to the folder so that the name itself starts with the protocol-like prefix.
    auto old = fs::current_path();
    fs::current_path(FixtureDir());
    std::string rel = fs::path(odd).filename().string();
    VideoState* is = p->OpenFile(plat::Utf8ToWide(rel), 0);
    fs::current_path(old);
    EXPECT_NE(is, nullptr);
    p->Close();
    fs::remove(odd);
}

TEST(EngineOpen, HardwareDecodingFallsBackToSoftware) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    p->SetHardwareDecoding(1);
    p->hwaccel = "no-such-device-type";
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(VideoOnly()), 0), nullptr);
    EXPECT_EQ(p->hw_fallback_used, 1);
    EXPECT_TRUE(WaitUntil([&] { return p->frames_presented > 3; }, 5000));
    p->Close();
}

TEST(EngineOpen, SeekPauseAndStep) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(is, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 3; }, 5000));
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        g_first_far = -1;
        zvPictureShownHook = FirstFarPicture;
        p->stream_seek(is, 5 * 1000000LL, 0, 0);
    }
    // The first picture after the seek is the one at the target (a key frame every second).
    ASSERT_TRUE(WaitUntil([&] { return g_first_far >= 0; }, 5000));
    zvPictureShownHook = nullptr;
    EXPECT_NEAR(g_first_far.load(), 5.0, 0.041);
    p->TogglePause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double held = get_clock(&is->video_clock);
    g_pictures = 0;
    zvPictureShownHook = CountPicture;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(get_clock(&is->video_clock), held);
    EXPECT_EQ(g_pictures, 0);  // a paused file takes no new picture (an exposure may redraw the old one)
    zvPictureShownHook = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        p->step_to_next_frame(is);
    }
    // One picture later the file is paused again.
    ASSERT_TRUE(WaitUntil([&] { return is->paused && get_clock(&is->video_clock) > held; }, 3000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(is->paused);
    EXPECT_NEAR(get_clock(&is->video_clock) - held, 0.04, 0.045);
    p->Close();
}

TEST(EngineOpen, StaleQuitEventNeverClosesTheNextFile) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* first = p->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(first, nullptr);
    uint32_t first_gen = p->generation;
    // A quit event of the first open still waiting when that file is closed.
    SDL_Event ev{};
    ev.type = FF_QUIT_EVENT;
    ev.user.data1 = first;
    ev.user.data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(first_gen));
    p->Close();
    SDL_PushEvent(&ev);
    auto p2 = MakePlayer(sink.wnd);
    VideoState* second = p2->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(p2->generation.load(), first_gen);
    sink.Pump(500);
    EXPECT_NE(p2->video_state.load(), nullptr);
    EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 0);
    p2->Close();
}

TEST(EngineOpen, CloseFromTheUiThreadWhileTheFileEnds) {
    MessageSink sink;
    for (int round = 0; round < 6; round++) {
        auto p = MakePlayer(sink.wnd);
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
        p->SeekTo(p->GetDuration() - 100000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100 + round * 40));
        p->Close();
        EXPECT_EQ(p->video_state.load(), nullptr);
        EXPECT_FALSE(zvPlayerRegistryContains(p.get()));
    }
    sink.Pump(100);
}

TEST(EngineOpen, DestroyingWithoutCloseUnregisters) {
    MessageSink sink;
    zaZIDazoVezovoz* raw = nullptr;
    {
        auto p = MakePlayer(sink.wnd);
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
        raw = p.get();
        EXPECT_TRUE(zvPlayerRegistryContains(raw));
    }
    EXPECT_FALSE(zvPlayerRegistryContains(raw));
}

}  // namespace

namespace {

std::atomic<double> g_after_seek{-1};
std::atomic<int> g_armed{0};
void AfterSeekPicture(zaZIDazoVezovoz*, double pts, double) {
    double none = -1;
    if (g_armed) g_after_seek.compare_exchange_strong(none, pts);
}

TEST(EngineOpen, ByteSeekWhilePausedShowsTheFirstPictureWhereverItLands) {
    // A stream of timestamp discontinuities seeks by bytes; its byte offsets, read as time, lie
    // well past the pictures the seek lands on.
    std::string ts = Fixture("bytes-noise-small.ts",
                             "-f lavfi -i testsrc=size=320x240:rate=25 -t 4 -vf noise=alls=80:allf=t -c:v "
                             "mpeg2video -q:v 1 -g 12 -f mpegts");
    ASSERT_FALSE(ts.empty());
    auto size = std::filesystem::file_size(ts);
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(ts), 0);
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(p->seek_by_bytes, 1);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 3; }, 5000));
    int64_t target = static_cast<int64_t>(size / 3);
    // Read as microseconds the byte offset lies past the pictures a third of the bytes holds
    // (the stream starts at 1.4 s; a third of 4 s in, plus a group of pictures, is below 3.4 s).
    ASSERT_GT(target / 1000000.0, 3.9);
    p->TogglePause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_after_seek = -1;
    zvPictureShownHook = AfterSeekPicture;
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        p->stream_seek(is, target, 0, 1);
        g_armed = 1;
    }
    ASSERT_TRUE(WaitUntil([&] { return g_after_seek >= 0; }, 5000));
    zvPictureShownHook = nullptr;
    g_armed = 0;
    EXPECT_LT(g_after_seek.load(), 3.4);
    EXPECT_GT(g_after_seek.load(), 2.0);
    p->Close();
}

}  // namespace

namespace {

std::mutex g_log_mutex;
std::string g_log_text;
void CaptureLog(void*, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_INFO) return;
    std::string line(1024, '\0');
    const int n = std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(n > 0 ? std::min<size_t>(static_cast<size_t>(n), line.size() - 1) : 0);
    std::lock_guard<std::mutex> lock(g_log_mutex);
    g_log_text += line;
}

// Two Vorbis files one after the other: the second brings new tags to the same stream.
std::string ChainedOgg() {
    const std::string first = Fixture("chain-a.ogg", "-f lavfi -i sine=d=0.6 -metadata title=First -c:a libvorbis");
    const std::string second =
        Fixture("chain-b.ogg", "-f lavfi -i sine=d=0.6:f=660 -metadata title=Second -c:a libvorbis");
    const std::string chain = FixtureDir() + "/chain.ogg";
    if (!std::filesystem::exists(chain)) {
        const std::string tmp = chain + ".tmp" + std::to_string(::getpid());
        std::ofstream(tmp, std::ios::binary) << kptest::ReadFileBytes(first) << kptest::ReadFileBytes(second);
        std::filesystem::rename(tmp, chain);
    }
    return chain;
}

// With the status display on, tags a stream receives while playing are written to FFmpeg's log,
// one line per tag; with it off, nothing is.
TEST(EngineRead, NewStreamTagsAreLoggedWithTheStatusDisplay) {
    for (int status : {1, 0}) {
        SCOPED_TRACE(status);
        {
            std::lock_guard<std::mutex> lock(g_log_mutex);
            g_log_text.clear();
        }
        av_log_set_callback(CaptureLog);
        MessageSink sink;
        auto p = MakePlayer(sink.wnd);
        p->show_status = status;
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(ChainedOgg()), 0), nullptr);
        EXPECT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 10000));
        p->Close();
        av_log_set_callback(ffmpeg_log_callback);
        std::lock_guard<std::mutex> lock(g_log_mutex);
        const size_t at = g_log_text.find("\r  New metadata for stream 0");
        if (status) {
            ASSERT_NE(at, std::string::npos) << g_log_text;
            EXPECT_NE(g_log_text.find("\n    title           : Second", at), std::string::npos) << g_log_text;
        } else {
            EXPECT_EQ(at, std::string::npos);
        }
    }
}

// Every decoder is opened with 16 extra hardware frames, whether or not a device was made.
TEST(EngineRead, EveryDecoderGetsTheExtraHardwareFrames) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Mp4()), 0);
    ASSERT_NE(is, nullptr);
    {
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        if (p->video_state == is) {
            ASSERT_NE(is->video_decoder.avctx, nullptr);
            ASSERT_NE(is->audio_decoder.avctx, nullptr);
            EXPECT_EQ(is->video_decoder.avctx->extra_hw_frames, 16);
            EXPECT_EQ(is->audio_decoder.avctx->extra_hw_frames, 16);
        }
    }
    p->Close();
}

}  // namespace
