/*
 * Checks the playback clocks, the volume step and the frame timing against a fake time source, so
 * no test waits in real time. The fixture routes engine time to a counter in microseconds that
 * Advance moves on. The counter is not reset between tests, so only differences in time matter. A
 * clock reads NaN once the serial it was set with differs from the serial it points to.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace {

std::atomic<int64_t> g_now{1000000000};
int64_t FakeNow() {
    return g_now;
}

struct ClockFixture : ::testing::Test {
    void SetUp() override { SetEngineTimeSource(FakeNow); }
    void TearDown() override { SetEngineTimeSource(nullptr); }
    void Advance(double s) { g_now += static_cast<int64_t>(s * 1000000); }
};

TEST_F(ClockFixture, AdvancesAtRealTimeHoldsWhilePausedAndGoesStaleOnNewSerial) {
    std::atomic<int> qserial{3};
    Clock c;
    init_clock(&c, &qserial);
    EXPECT_TRUE(std::isnan(get_clock(&c)));
    set_clock(&c, 10.0, 3);
    Advance(0.5);
    EXPECT_NEAR(get_clock(&c), 10.5, 1e-9);
    // Pausing takes two writes: the current reading, 10.5, goes into pts first, and the paused
    // clock then holds it while 2 s pass.
    c.pts = get_clock(&c);
    c.paused = 1;
    Advance(2.0);
    EXPECT_NEAR(get_clock(&c), 10.5, 1e-9);
    c.paused = 0;
    set_clock(&c, 10.5, 3);
    Advance(1.0);
    EXPECT_NEAR(get_clock(&c), 11.5, 1e-9);
    set_clock_speed(&c, 0.9);
    Advance(1.0);
    EXPECT_NEAR(get_clock(&c), 12.4, 1e-9);
    qserial = 4;  // a seek happened
    EXPECT_TRUE(std::isnan(get_clock(&c)));
}

TEST_F(ClockFixture, SlaveSyncOnlyBeyondTenSeconds) {
    std::atomic<int> s1{1};
    Clock ext, vid;
    // This clock points at its own serial, so the two cannot differ and it does not go stale.
    init_clock(&ext, &ext.serial);
    init_clock(&vid, &s1);
    set_clock(&vid, 5.0, 1);
    sync_clock_to_slave(&ext, &vid);  // ext was NaN
    EXPECT_NEAR(get_clock(&ext), 5.0, 1e-9);
    set_clock(&vid, 12.0, 1);
    sync_clock_to_slave(&ext, &vid);
    EXPECT_NEAR(get_clock(&ext), 5.0, 1e-9);
    set_clock(&vid, 16.0, 1);
    sync_clock_to_slave(&ext, &vid);
    EXPECT_NEAR(get_clock(&ext), 16.0, 1e-9);
}

// The step acts as decibels: 50 * 10^(0.75/20) is about 54.5 and gives 55. From 1, a step down
// would round back to 1, so the expected 0 shows that a step moves by at least one within 0 to
// 128.
TEST(Volume, StepsOnTheMixerScale) {
    struct Case {
        int from, sign, to;
    } cases[] = {{50, 1, 55}, {50, -1, 46}, {128, 1, 128}, {1, -1, 0}, {0, 1, 1}, {0, -1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(compute_volume_step(c.from, c.sign, 0.75), c.to) << c.from << " " << c.sign;
    EXPECT_EQ(compute_volume_step(64, 1, 1e12), 128);  // a huge step stays in range
}

TEST_F(ClockFixture, TargetDelayAndPictureDuration) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    VideoState is;
    is.max_frame_duration = 10.0;
    init_clock(&is.video_clock, &is.video_packets.serial);
    init_clock(&is.audio_clock, &is.audio_packets.serial);
    init_clock(&is.external_clock, &is.external_clock.serial);
    AVStream fake{};
    is.audio_stream = &fake;
    is.sync_type = kSyncAudio;
    set_clock(&is.video_clock, 10.0, 0);
    set_clock(&is.audio_clock, 10.5, 0);  // video is 0.5 s late
    EXPECT_NEAR(p->compute_target_delay(0.04, &is), 0.0, 1e-9);
    set_clock(&is.audio_clock, 9.5, 0);  // video early: delay doubles (short frame)
    EXPECT_NEAR(p->compute_target_delay(0.04, &is), 0.08, 1e-9);
    EXPECT_NEAR(p->compute_target_delay(0.2, &is), 0.7, 1e-9);
    Frame a, b;
    a.serial = b.serial = 1;
    a.pts = 1.0;
    a.duration = 0.04;
    // None of these gaps is usable: 0, negative, NaN, and 19 s against the limit of 10. The
    // frame's own 0.04 is used instead.
    for (double next : {1.0, 0.5, (double)NAN, 20.0}) {
        b.pts = next;
        EXPECT_DOUBLE_EQ(p->vp_duration(&is, &a, &b), 0.04);
    }
    b.pts = 1.1;
    EXPECT_NEAR(p->vp_duration(&is, &a, &b), 0.1, 1e-12);
    b.serial = 2;
    EXPECT_EQ(p->vp_duration(&is, &a, &b), 0.0);
}

}  // namespace
