// The player's control interface: without a file, on a state without threads (the request logic),
// and end to end on playing files.
#include <cmath>
#include <cstring>

#include "control_fixtures.h"

using namespace enginetest;

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Every operation with behaviour, on a player that has no open file: never opened, and after its
// file ended on mainThread. None may touch a state or change what a later open starts with.
void ExpectNoFileBehaviour(zaZIDazoVezovoz* p, const char* when) {
    SCOPED_TRACE(when);
    p->Pause();
    p->Resume();
    p->TogglePause();
    p->Stop();
    p->SeekTo(5000000);
    p->SeekRelative(10);
    p->SetVolume(64);
    p->SetMute(1);
    p->Display();
    p->ToggleFullScreen();
    EXPECT_EQ(p->IsPaused(), 1);
    EXPECT_EQ(p->GetState(), 0);
    EXPECT_EQ(p->GetPosition(), 0);
    EXPECT_EQ(p->StepVolume(3), 0);
    EXPECT_EQ(p->ToggleMute(), 0);
    EXPECT_EQ(p->SelectAudioTrack(0), -1);
    EXPECT_EQ(p->audio_reopen.load(), 0);
    char name[256] = "x";
    p->GetAudioTrackName(0, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(p->is_full_screen.load(), 0);  // the toggle needs an open file
    EXPECT_EQ(p->EnableEmbeddedSubtitle(0), 1);
    EXPECT_EQ(p->EnableEmbeddedSubtitle(1), 0);
}

TEST(Control, WithoutAFile) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ExpectNoFileBehaviour(p.get(), "never opened");
    EXPECT_EQ(p->GetDuration(), 0);
    EXPECT_EQ(p->GetVideoWnd(), 0u);

    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
    ASSERT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    ASSERT_EQ(p->video_state.load(), nullptr);
    ExpectNoFileBehaviour(p.get(), "file ended");
    p->Close();
}

TEST(Control, SettersBeforeTheOpen) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->SetAudioOutput(0, "Speakers");
    EXPECT_EQ(p->audio_driver.load(), 0);
    EXPECT_EQ(p->AudioDeviceName(), "Speakers");
    EXPECT_EQ(p->audio_reopen.load(), 1);
    p->audio_reopen = 0;
    p->SetAudioOutput(-1, "");  // neither driver nor name given: both stay, a reopen is asked for
    EXPECT_EQ(p->audio_driver.load(), 0);
    EXPECT_EQ(p->AudioDeviceName(), "Speakers");
    EXPECT_EQ(p->audio_reopen.load(), 1);
    std::string long_name(300, 'n');
    p->SetAudioOutput(1, long_name.c_str());
    EXPECT_EQ(p->AudioDeviceName().size(), 131u);
    EXPECT_EQ(p->audio_driver.load(), 1);

    p->audio_filters_dirty = 0;
    p->audio_reopen = 0;
    p->RequestAudioFilterRebuild();
    EXPECT_EQ(p->audio_filters_dirty.load(), 1);
    EXPECT_EQ(p->audio_reopen.load(), 0);
    p->RequestAudioReopen();
    EXPECT_EQ(p->audio_reopen.load(), 1);

    int32_t saved = zaZIDazoVezovoz::GetChannelMask();
    zaZIDazoVezovoz::SetChannelMask(0x3);
    zaZIDazoVezovoz::AddChannelBits(0x30);
    EXPECT_EQ(zaZIDazoVezovoz::GetChannelMask(), 0x33);
    EXPECT_EQ(zaZIDazoVezovoz::HasChannelBits(0x10 | 0x400), 1);
    EXPECT_EQ(zaZIDazoVezovoz::HasChannelBits(0x400), 0);
    zaZIDazoVezovoz::RemoveChannelBits(0x1);
    EXPECT_EQ(zaZIDazoVezovoz::GetChannelMask(), 0x32);
    zaZIDazoVezovoz::SetChannelMask(saved);

    p->video_filters_dirty = 0;
    p->SetRotation(90);
    EXPECT_EQ(p->GetRotation(), 90);
    EXPECT_EQ(p->video_filters_dirty.load(), 1);
    p->SetWindowSize(320, 200);
    EXPECT_EQ(p->size_pending.load(), 1);
    EXPECT_EQ(p->refresh_requested.load(), 1);
    p->AddSubtitleDelay(0.5f);
    p->AddSubtitleDelay(-0.25f);
    EXPECT_DOUBLE_EQ(p->GetSubtitleDelay(), 0.25);
}

// The request logic on a state no read thread serves: what is pending stays visible.
TEST(Control, SeekRequests) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    p->seek_by_bytes = 0;
    {
        FakeState f(p.get());
        VideoState& is = f.state;
        // No clock yet: the position is the requested one.
        p->SeekTo(3000000);
        EXPECT_EQ(is.seek_request.load(), 1);
        EXPECT_EQ(p->GetPosition(), 3000000);
        // A second seek before the first is served is ignored.
        p->SeekTo(7000000);
        EXPECT_EQ(is.seek_position.load(), 3000000);
        p->SeekRelative(10);
        EXPECT_EQ(is.seek_position.load(), 3000000);

        // Served: relative seeks start from the pending position while the clock is unknown and
        // never go before the input's start time.
        is.seek_request = 0;
        f.ic->start_time = 1000000;
        p->SeekRelative(-10);
        EXPECT_EQ(is.seek_position.load(), 1000000);
        EXPECT_EQ(is.seek_relative.load(), -10000000);
        EXPECT_EQ(is.seek_flags & AVSEEK_FLAG_BYTE, 0);

        // From a known clock; a paused file steps once to show the new frame and pauses again.
        is.seek_request = 0;
        set_clock(&is.video_clock, 4.0, is.video_packets.serial);
        p->Pause();
        ASSERT_EQ(p->IsPaused(), 1);
        EXPECT_EQ(p->GetState(), 3);
        p->SeekRelative(2.5);
        EXPECT_NEAR(static_cast<double>(is.seek_position), 6500000.0, 2000.0);
        EXPECT_EQ(is.step.load(), 1);
        EXPECT_EQ(p->IsPaused(), 0);

        // SeekTo on a paused file steps as well.
        is.seek_request = 0;
        is.step = 0;
        p->Pause();
        p->SeekTo(1234);
        EXPECT_EQ(is.seek_position.load(), 1234);
        EXPECT_EQ(is.step.load(), 1);
        EXPECT_EQ(p->IsPaused(), 0);

        // Stop: nothing on a paused file; on a playing one it seeks to 0 and ends paused.
        is.seek_request = 0;
        is.step = 0;
        p->Pause();
        p->Stop();
        EXPECT_EQ(is.seek_request.load(), 0);
        p->Resume();
        EXPECT_EQ(p->GetState(), 2);
        p->Stop();
        EXPECT_EQ(is.seek_request.load(), 1);
        EXPECT_EQ(is.seek_position.load(), 0);
        EXPECT_EQ(is.step.load(), 1);  // shows the frame at 0, then pauses (video_refresh)
    }
    {
        // Byte seeking: by the bit rate, from the input's byte position.
        p->seek_by_bytes = 1;
        FakeState f(p.get());
        f.ic->bit_rate = 800000;
        p->SeekRelative(2);
        EXPECT_EQ(f.state.seek_position.load(), 200000);
        EXPECT_EQ(f.state.seek_relative.load(), 200000);
        EXPECT_NE(f.state.seek_flags & AVSEEK_FLAG_BYTE, 0);
        EXPECT_EQ(f.state.step.load(), 0);
        f.state.seek_request = 0;
        f.ic->bit_rate = 0;  // unknown: 180,000 bytes per second
        p->SeekRelative(-1);
        EXPECT_EQ(f.state.seek_position.load(), -180000);
        p->seek_by_bytes = -1;
    }
}

TEST(Control, PauseResumeToggleAndClosedState) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    FakeState f(p.get());
    struct Step {
        void (zaZIDazoVezovoz::*op)();
        int paused_before, step_before, paused_after, step_after;
    } steps[] = {
        {&zaZIDazoVezovoz::Pause, 0, 1, 1, 1},       {&zaZIDazoVezovoz::Pause, 1, 1, 1, 1},
        {&zaZIDazoVezovoz::Resume, 1, 1, 0, 0},      {&zaZIDazoVezovoz::Resume, 0, 1, 0, 0},
        {&zaZIDazoVezovoz::TogglePause, 0, 1, 1, 0}, {&zaZIDazoVezovoz::TogglePause, 1, 1, 0, 0},
    };
    for (const Step& s : steps) {
        if (f.state.paused != s.paused_before) p->stream_toggle_pause(&f.state);
        f.state.step = s.step_before;
        (p.get()->*s.op)();
        EXPECT_EQ(f.state.paused.load(), s.paused_after);
        EXPECT_EQ(f.state.step.load(), s.step_after);
        EXPECT_EQ(f.state.video_clock.paused.load(), s.paused_after);
    }
    p->Resume();
    p->closed = 1;
    EXPECT_EQ(p->GetState(), 4);
    p->Pause();
    EXPECT_EQ(p->GetState(), 3);
    p->closed = 0;
}

TEST(Control, VolumeAndMute) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    FakeState f(p.get());
    struct Case {
        int set;
        int expect;
    } sets[] = {{64, 64}, {500, 128}, {129, 128}, {-5, 0}, {0, 0}, {128, 128}};
    for (const Case& c : sets) {
        p->SetVolume(c.set);
        EXPECT_EQ(f.state.volume.load(), c.expect) << c.set;
    }
    p->SetVolume(0);
    EXPECT_EQ(p->StepVolume(1), 1);  // the step from silence moves by one
    p->SetVolume(64);
    int up = p->StepVolume(4);  // +3 dB
    EXPECT_NEAR(up, 64 * std::pow(10.0, 3.0 / 20.0), 1.0);
    EXPECT_LT(p->StepVolume(0), up);  // n <= 0 lowers
    p->SetVolume(128);
    EXPECT_EQ(p->StepVolume(10), 128);
    p->SetMute(1);
    EXPECT_EQ(f.state.muted.load(), 1);
    EXPECT_EQ(p->ToggleMute(), 0);
    EXPECT_EQ(p->ToggleMute(), 1);
}

TEST(Control, AudioTrackSelection) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    FakeState f(p.get());
    p->audio_track_count = 0;
    EXPECT_EQ(p->SelectAudioTrack(0), -1);  // no audio tracks: nothing happens
    EXPECT_EQ(p->audio_reopen.load(), 0);
    p->audio_track_count = 3;
    p->audio_track_streams = {1, 2, 3};
    for (int i = 0; i < 3; i++)
        p->audio_track_names.push_back("AAC - 48 kHz - " + std::to_string(i + 1) + " Channels");
    struct Case {
        int index, expect;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2}, {99, 2}};
    for (const Case& c : cases) {
        p->audio_reopen = 0;
        EXPECT_EQ(p->SelectAudioTrack(c.index), c.expect) << c.index;
        EXPECT_EQ(p->GetAudioTrack(), c.expect);
        EXPECT_EQ(p->audio_reopen.load(), 1);
    }
    char name[256];
    p->GetAudioTrackName(1, name);
    EXPECT_STREQ(name, "AAC - 48 kHz - 2 Channels");
    for (int bad : {-1, 3, 5}) {
        std::strcpy(name, "old");
        p->GetAudioTrackName(bad, name);
        EXPECT_STREQ(name, "") << bad;
    }
}

// The duration comes from the open; the file is never opened again for it.
TEST(Control, DurationNeverReopensTheFile) {
    MessageSink sink;
    std::string path = FixtureDir() + "/duration-" + std::to_string(::getpid()) + ".mp4";
    fs::copy_file(LongMp4(), path, fs::copy_options::overwrite_existing);
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(path), 0), nullptr);
    int64_t d = p->GetDuration();
    EXPECT_NEAR(static_cast<double>(d), 8000000.0, 200000.0);
    // A different file in its place, and the duration not published: still nothing is read.
    std::string other = path + ".other";
    fs::copy_file(Mp4(), other, fs::copy_options::overwrite_existing);
    fs::rename(other, path);
    p->duration_us = 0;
    EXPECT_EQ(p->GetDuration(), 0);
    p->duration_us = d;
    EXPECT_EQ(p->GetDuration(), d);
    p->Close();
    fs::remove(path);
}

// ---- end to end ----

TEST(ControlPlaying, PauseSeekStopOnAPlayingFile) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(Clip40s()), 0);
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(p->GetState(), 2);
    EXPECT_EQ(p->IsPaused(), 0);
    ASSERT_TRUE(WaitUntil([&] { return p->GetPosition() > 300000; }, 5000));

    p->SeekTo(20000000);
    ASSERT_TRUE(WaitUntil([&] { return !is->seek_request && p->GetPosition() >= 19500000; }, 5000));
    EXPECT_NEAR(static_cast<double>(p->GetPosition()), 20000000.0, 700000.0);

    p->Pause();
    EXPECT_EQ(p->GetState(), 3);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int64_t held = p->GetPosition();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(p->GetPosition(), held);

    // A seek while paused shows the new frame and stays paused.
    uint64_t shown = p->frames_presented;
    p->SeekTo(30000000);
    ASSERT_TRUE(WaitUntil([&] { return !is->seek_request && is->paused && p->frames_presented > shown; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(p->IsPaused(), 1);
    EXPECT_NEAR(get_clock(&is->video_clock), 30.0, 0.7);

    p->SeekRelative(-5);
    ASSERT_TRUE(
        WaitUntil([&] { return !is->seek_request && is->paused && get_clock(&is->video_clock) < 26.0; }, 5000));
    EXPECT_NEAR(get_clock(&is->video_clock), 25.0, 0.7);

    p->Resume();
    ASSERT_TRUE(WaitUntil([&] { return get_clock(&is->video_clock) > 25.5; }, 5000));
    p->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !is->seek_request && is->paused && get_clock(&is->video_clock) < 0.5; }, 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(p->GetState(), 3);
    EXPECT_LT(get_clock(&is->video_clock), 0.5);
    p->Close();
}

TEST(ControlPlaying, AudioTrackAndDeviceReopen) {
    MessageSink sink;
    startup_complete = 1;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(ThreeTracks()), 0);
    ASSERT_NE(is, nullptr);
    ASSERT_EQ(p->audio_track_count, 3);
    char name[256];
    p->GetAudioTrackName(2, name);
    EXPECT_EQ(std::string(name).rfind("AAC", 0), 0u) << name;
    EXPECT_EQ(p->SelectAudioTrack(99), 2);
    ASSERT_TRUE(WaitUntil([&] { return p->audio_reopen == 0; }, 5000));
    EXPECT_EQ(is->audio_stream_index.load(), p->audio_track_streams[2]);
    EXPECT_NE(p->audio_dev.load(), 0u);

    // Same device again (the driver stays the one the environment forces).
    p->SetAudioOutput(-1, "");
    ASSERT_TRUE(WaitUntil([&] { return p->audio_reopen == 0; }, 5000));
    EXPECT_EQ(is->audio_stream_index.load(), p->audio_track_streams[2]);
    EXPECT_NE(p->audio_dev.load(), 0u);
    uint64_t shown = p->frames_presented;
    EXPECT_TRUE(WaitUntil([&] { return p->frames_presented > shown + 3; }, 3000));  // video goes on
    p->Close();
    startup_complete = 0;

    auto v = MakePlayer(sink.wnd);
    ASSERT_NE(v->OpenFile(plat::Utf8ToWide(VideoOnly()), 0), nullptr);
    EXPECT_EQ(v->SelectAudioTrack(0), -1);
    EXPECT_EQ(v->audio_reopen.load(), 0);
    v->Close();
}

TEST(ControlPlaying, ThirtyAudioTracksAreAllListedInOrder) {
    std::string maps;
    for (int i = 0; i < 30; i++) maps += " -map 0:a";
    std::string file = Fixture("tracks30.mkv", "-f lavfi -i sine=frequency=440:duration=1" + maps + " -c:a mp2");
    ASSERT_FALSE(file.empty());
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(file), 0), nullptr);
    std::vector<std::string> names = p->GetAudioTrackNames();
    ASSERT_EQ(names.size(), 30u);
    ASSERT_EQ(p->audio_track_count, 30);
    for (int i = 0; i < 30; i++) {
        EXPECT_EQ(p->audio_track_streams[i], i);  // in the order of the file's streams
        EXPECT_EQ(names[i], "MP2 - 44 kHz - 1 Channels - 384 kbit/s") << i;
    }
    char name[256];
    p->GetAudioTrackName(29, name);
    EXPECT_EQ(std::string(name), names[29]);
    p->GetAudioTrackName(30, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(p->SelectAudioTrack(40), 29);
    p->Close();
}

// The device name goes to the read thread's reopen while the UI thread keeps changing it.
TEST(ControlPlaying, DeviceChangesDuringReopens) {
    MessageSink sink;
    startup_complete = 1;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(LongMp4()), 0), nullptr);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    for (int i = 0; std::chrono::steady_clock::now() < end; i++) {
        std::string name = "Output " + std::string(static_cast<size_t>(1 + i % 100), 'x');
        p->SetAudioOutput(-1, name.c_str());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(WaitUntil([&] { return p->audio_reopen == 0; }, 5000));
    // Names the driver does not know open its default device; the sound is back.
    EXPECT_EQ(p->AudioDeviceName().rfind("Output x", 0), 0u);
    EXPECT_NE(p->audio_dev.load(), 0u);
    p->Close();
    startup_complete = 0;
}

// Operations that need the renderer run on mainThread, whichever thread asks.
TEST(ControlPlaying, DisplayRunsOnMainThread) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    static std::atomic<SDL_threadID> drawn_on{0};
    static std::atomic<int> draws{0};
    p->SetAfterPresentCallback(
        [](void*, zvNativeWindow) -> const EngineOverlay* {
            drawn_on = SDL_ThreadID();
            draws++;
            return nullptr;
        },
        nullptr);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(is, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return draws > 2; }, 5000));
    SDL_threadID main_thread = drawn_on;
    EXPECT_NE(main_thread, SDL_ThreadID());
    p->Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int before = draws;
    drawn_on = 0;
    p->Display();  // waits for mainThread to draw
    EXPECT_EQ(draws.load(), before + 1);
    EXPECT_EQ(drawn_on.load(), main_thread);
    p->Close();
}

// The file ends and is freed on mainThread while the UI thread keeps calling into the player.
TEST(ControlPlaying, EveryCallIsSafeWhileTheFileEnds) {
    MessageSink sink;
    for (int round = 0; round < 3; round++) {
        auto p = MakePlayer(sink.wnd);
        sink.got.clear();
        ASSERT_NE(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
        char name[256];
        int calls = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (sink.Count(ZVFFMPEG_END_OF_VIDEO) == 0 && std::chrono::steady_clock::now() < end) {
            p->GetPosition();
            p->IsPaused();
            p->GetState();
            p->SetVolume(100);
            p->StepVolume(calls % 2 ? 1 : -1);
            p->ToggleMute();
            p->SetMute(0);
            p->GetAudioTrackName(0, name);
            p->Resume();
            if (calls % 50 == 0) {
                p->Display();
                p->ToggleFullScreen();
            }
            calls++;
            plat::DispatchAppMessages();
            // At the pace of a busy UI thread, not a spin: unpaced, the full-screen toggles
            // (each a reparent of the video window) came so fast on an idle machine that the
            // window was hardly ever shown and the file never played out.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(sink.Count(ZVFFMPEG_END_OF_VIDEO), 1);
        EXPECT_EQ(p->video_state.load(), nullptr);
        EXPECT_GT(calls, 100);
        p->Close();
    }
}

}  // namespace
