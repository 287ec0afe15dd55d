// Audio output: device fallbacks, the driver ladder and the samples the device receives.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "common/test_support.h"
#include "engine_fixtures.h"
#include "zvFFMpeg/zvFFMpegAudio.h"

using namespace enginetest;

namespace {

// What one call of the opener asked for; the tests compare the order of these requests.
struct Attempt {
    int channels, freq, samples;
};
// Global because the opener is a plain function without a user pointer. SetUp empties it, and a
// test that opens more than once clears it in between.
std::vector<Attempt> g_attempts;
int g_accept_channels = 0;  // the fake device accepts this count (0: nothing)

// Stands in for SDL's device open: it records each request and grants only the channel count in
// g_accept_channels, at whatever rate is asked. An accepted spec is returned unchanged, with the
// buffer size in bytes for 16-bit samples, e.g. 2048 samples * 1 channel * 2 = 4096.
SDL_AudioDeviceID FakeOpener(const char*, const SDL_AudioSpec* want, SDL_AudioSpec* have, int) {
    g_attempts.push_back({want->channels, want->freq, want->samples});
    if (g_accept_channels && want->channels == g_accept_channels) {
        *have = *want;
        have->size = want->samples * want->channels * 2;
        // Any id but 0 will do, since 0 is how SDL reports a failed open.
        return 77;
    }
    SDL_SetError("refused");
    return 0;
}

struct FakeDevice : ::testing::Test {
    void SetUp() override {
        g_attempts.clear();
        g_accept_channels = 0;
        SetAudioDeviceOpener(FakeOpener);
    }
    // The opener is shared by the whole process; null puts the real one back for the tests that
    // play files.
    void TearDown() override { SetAudioDeviceOpener(nullptr); }
    // Runs audio_open on a fresh player and returns its result: -1 when every combination was
    // refused, a positive number otherwise. After a success the caller must release out->layout.
    int Open(int channels, int rate, AudioFormat* out) {
        auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
        AVChannelLayout l{};
        av_channel_layout_default(&l, channels);
        int r = p->audio_open(&l, rate, out);
        p->audio_dev = 0;  // the fake id is not SDL's
        av_channel_layout_uninit(&l);
        return r;
    }
};

TEST_F(FakeDevice, FallbackLadderOfChannelsAndRates) {
    AudioFormat out;
    EXPECT_EQ(Open(2, 48000, &out), -1);
    std::vector<std::pair<int, int>> tried;
    for (auto& a : g_attempts) tried.push_back({a.channels, a.freq});
    // At each rate the channel count goes down first; then the next lower rate starts again from
    // the count asked for.
    EXPECT_EQ(tried, (std::vector<std::pair<int, int>>{{2, 48000}, {1, 48000}, {2, 44100}, {1, 44100}}));
    EXPECT_EQ(g_attempts[0].samples, 2048);

    g_attempts.clear();
    EXPECT_EQ(Open(2, 44100, &out), -1);
    for (auto& a : g_attempts) EXPECT_EQ(a.freq, 44100);  // no other rate below it

    g_attempts.clear();
    g_accept_channels = 1;
    EXPECT_GT(Open(6, 48000, &out), 0);
    std::vector<int> counts;
    for (auto& a : g_attempts) counts.push_back(a.channels);
    // One channel is accepted at the first rate, so 44100 is never reached and the output keeps
    // 48000.
    EXPECT_EQ(counts, (std::vector<int>{6, 4, 2, 1}));
    EXPECT_EQ(out.layout.nb_channels, 1);
    EXPECT_EQ(out.sample_rate, 48000);
    // Bytes for one sample of all channels: 1 channel * 2 bytes.
    EXPECT_EQ(out.frame_size, 2);
    av_channel_layout_uninit(&out.layout);

    g_attempts.clear();
    g_accept_channels = 2;
    EXPECT_GT(Open(2, 96000, &out), 0);
    // The buffer grows with the rate to cover the same time: 2048 / 48000 and 4096 / 96000 are
    // both about 43 ms.
    EXPECT_EQ(g_attempts[0].samples, 4096);
    av_channel_layout_uninit(&out.layout);
}

// The result tells which rung worked, counted from 0: the second attempt gives 1, the third 2. A
// driver forced by the environment gives 3, and -1 means that none started.
TEST(EngineAudio, DriverLadder) {
    struct Probe {
        std::vector<std::string> tried;
        std::string works;
    };
    // Captures nothing, so that it can be passed as a function pointer; the Probe travels through
    // the user argument. A null name asks for SDL's own choice.
    auto try_init = [](const char* name, void* user) {
        auto* p = static_cast<Probe*>(user);
        p->tried.push_back(name ? name : "(default)");
        return p->works == (name ? name : "(default)");
    };
    Probe a{{}, "alsa"};
    EXPECT_EQ(zvAudioDriverLadder(1, nullptr, try_init, &a), 1);
    EXPECT_EQ(a.tried, (std::vector<std::string>{"pulseaudio", "alsa"}));
    Probe b{{}, "(default)"};
    EXPECT_EQ(zvAudioDriverLadder(0, nullptr, try_init, &b), 2);
    EXPECT_EQ(b.tried, (std::vector<std::string>{"alsa", "pulseaudio", "(default)"}));
    Probe c{{}, "(default)"};
    EXPECT_EQ(zvAudioDriverLadder(1, "dummy", try_init, &c), 3);  // the environment's driver wins
    EXPECT_EQ(c.tried, (std::vector<std::string>{"(default)"}));
    // Matches no name the ladder tries, so every rung fails.
    Probe d{{}, "none"};
    EXPECT_EQ(zvAudioDriverLadder(1, nullptr, try_init, &d), -1);
}

TEST(EngineAudio, MissingSavedDeviceFallsBackToTheDefault) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    p->SetAudioOutput(-1, "a device that was unplugged");
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(AudioOnly()), 0), nullptr);
    {
        // The state is freed on another thread when the file ends. The lock keeps it alive between
        // the null check and the read.
        std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
        ASSERT_NE(p->video_state.load(), nullptr);
        EXPECT_GE(p->video_state.load()->audio_stream_index, 0);
    }
    p->Close();
}

TEST(EngineAudio, ChannelMaskHelpers) {
    // The mask is one global for all players, so the value found here is put back at the end.
    int32_t saved = channel_layout_mask;
    zaZIDazoVezovoz::SetDefaultChannelLayout(6);
    // Six channels set the six lowest bits.
    EXPECT_EQ(channel_layout_mask, 0x3F);
    zaZIDazoVezovoz::SetDefaultChannelLayout(0);
    EXPECT_EQ(channel_layout_mask, 0);
    // An empty or unknown device name counts as stereo.
    EXPECT_EQ(zaZIDazoVezovoz::GetAudioDeviceChannels(""), 2);
    EXPECT_EQ(zaZIDazoVezovoz::GetAudioDeviceChannels("no such device"), 2);
    channel_layout_mask = saved;
}

// Plays a file into SDL's "disk" driver and returns the samples it wrote.
std::vector<int16_t> PlayToDisk(const std::string& media, int volume, bool muted, int32_t mask,
                                int* channels) {
    kptest::TempDir dir;
    std::string out = dir.path() + "/out.raw";
    // SDL picks the driver when the audio subsystem starts, so it has to be shut down before the
    // environment is changed and started again after.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    ::unsetenv("SDL_DISKAUDIODELAY");  // real-time pace, so the mute below comes in time
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
    int32_t saved = channel_layout_mask;
    // Mask and volume must be in place before OpenFile, which starts the playback.
    channel_layout_mask = mask;
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    p->startup_volume = volume;
    VideoState* is = p->OpenFile(plat::Utf8ToWide(media), 0);
    EXPECT_NE(is, nullptr);
    if (is) {
        // The file is already playing here, so a little sound may get out before the mute takes
        // hold.
        is->muted = muted ? 1 : 0;
        *channels = is->vis_channels;
        EXPECT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 15000));
    }
    p->Close();
    channel_layout_mask = saved;
    // Back to the dummy driver for the tests that follow. The output is read only after the device
    // is closed, and before dir goes out of scope.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    SDL_InitSubSystem(SDL_INIT_AUDIO);
    std::string bytes = kptest::ReadFileBytes(out);
    // The file is raw 16-bit samples with the channels interleaved; an odd last byte would be
    // dropped.
    std::vector<int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// The loudest sample of a channel: unlike a mean, it does not depend on how much silence the
// device wrote around the sound.
double Peak(const std::vector<int16_t>& s, int channels, int channel) {
    double peak = 0;
    // Steps over the other channels: channel 1 of stereo reads samples 1, 3, 5 and so on. The
    // conversion to double comes before the absolute value, as 32768 does not fit in 16 bits.
    for (size_t i = channel; i < s.size(); i += channels) peak = std::max(peak, std::fabs(double(s[i])));
    return peak;
}

TEST(EngineAudio, DiskDriverSamplesFollowVolumeMuteAndTheChannelMask) {
    std::string media =
        Fixture("sine-stereo.flac", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 -ac 2");
    int ch = 0;
    auto full = PlayToDisk(media, 100, false, static_cast<int32_t>(0x80000003u), &ch);
    // Peak below steps by two, so any other channel count would mix up the samples.
    ASSERT_EQ(ch, 2);
    double peak_full = Peak(full, 2, 0);
    // Shows that there was sound at all; without it the ratio and the silence checked below would
    // prove nothing.
    EXPECT_GT(peak_full, 1000);
    auto half = PlayToDisk(media, 50, false, static_cast<int32_t>(0x80000003u), &ch);
    double peak_half = Peak(half, 2, 0);
    // Volume acts linearly on the samples: 50 of 100 halves the peak.
    EXPECT_NEAR(peak_half / peak_full, 0.5, 0.03);
    auto muted = PlayToDisk(media, 100, true, static_cast<int32_t>(0x80000003u), &ch);
    // The mute is set right after the open: what follows the first quarter is silent.
    std::vector<int16_t> tail(muted.begin() + static_cast<long>(muted.size() / 4), muted.end());
    // An empty tail would have a peak of 0 and pass as silent. One second of stereo at 48 kHz is
    // 96,000 samples, so three quarters of it is far above this limit.
    ASSERT_GT(tail.size(), 10000u);
    EXPECT_LT(Peak(tail, 2, 0), 1.0);
    // A mono output mask: one channel leaves the filter and the device opens with it.
    auto mono = PlayToDisk(media, 100, false, static_cast<int32_t>(0x80000004u), &ch);
    EXPECT_EQ(ch, 1);
    EXPECT_GT(Peak(mono, 1, 0), 1000);
}

}  // namespace

namespace {

TEST(EngineAudio, LiveReopenRebuildsTheAudioAndTheVideoPlaysOn) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(is, nullptr);
    // Lets some frames through first, so that the reopen meets a file in full playback.
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 5; }, 5000));
    int audio_stream = is->audio_stream_index;
    ASSERT_GE(audio_stream, 0);
    startup_complete = 1;
    // The flag is both request and answer: it is set to 1 here, and goes back to 0 once the reopen
    // is done.
    p->audio_reopen = 1;
    EXPECT_TRUE(WaitUntil([&] { return p->audio_reopen == 0; }, 5000));
    startup_complete = 0;
    EXPECT_EQ(is->audio_stream_index, audio_stream);
    EXPECT_NE(p->audio_dev.load(), 0u);
    // Counted from after the reopen, so frames shown before or during it do not help the check
    // below.
    uint64_t shown = p->frames_presented;
    EXPECT_TRUE(WaitUntil([&] { return p->frames_presented > shown + 10; }, 5000));
    // Sound flows again: the audio clock runs on the new device.
    EXPECT_TRUE(WaitUntil([&] { return !std::isnan(get_clock(&is->audio_clock)); }, 3000));
    p->Close();
}

}  // namespace

namespace {

// The loudness normaliser holds seconds of sound before it lets any out: with it on, a file still
// plays to its end, both with sound only and with a picture beside it.
TEST(EngineAudio, NormalisedSoundPlaysToTheEnd) {
    const std::string sound_only =
        Fixture("sine-8s.flac", "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 8 -ac 2");
    // A global setting that applies to every player, so it is saved here and put back after both
    // files.
    const int saved = audio_normalize;
    audio_normalize = 1;
    for (const std::string& media : {sound_only, LongMp4()}) {
        SCOPED_TRACE(media);
        MessageSink sink;
        auto p = MakePlayer(sink.wnd);
        const auto start = std::chrono::steady_clock::now();
        VideoState* is = p->OpenFile(plat::Utf8ToWide(media), 0);
        ASSERT_NE(is, nullptr);
        double latest = 0;
        bool ended = false;
        // Waits in steps of 100 ms to read the audio clock in between, as it can't be read once
        // the state is gone. Both files last about 8 seconds; the limit of 20 turns a stalled
        // playback into a failure instead of a hang.
        while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            ended = sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 100);
            if (!ended) {
                std::lock_guard<std::recursive_mutex> lock(p->state_mutex);
                // The state can already be gone although the end message has not been seen yet, so
                // it is read anew under the lock in each round.
                if (VideoState* now = p->video_state) {
                    const double clock = get_clock(&now->audio_clock);
                    // NaN means the clock has no valid time at that moment. Keeping the maximum
                    // preserves the furthest point reached, whatever the clock reads later.
                    if (!std::isnan(clock)) latest = std::max(latest, clock);
                }
            }
        }
        EXPECT_TRUE(ended);
        // The sound came to the last second: the normaliser's tail was not lost.
        EXPECT_GT(latest, 7.0);
        p->Close();
    }
    audio_normalize = saved;
}

}  // namespace
