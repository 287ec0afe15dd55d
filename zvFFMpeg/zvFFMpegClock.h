// The playback clocks: one each for the sound, the picture and an external clock that follows
// the master. A clock follows the serial of one packet queue and reads as NaN (unknown) while its
// own serial is older, so that a clock of the time before a seek is never used after it.
#pragma once

#include <atomic>
#include <cstdint>

// Engine time in microseconds (FFmpeg's relative clock); tests may install their own source.
using EngineTimeSource = int64_t (*)();
void SetEngineTimeSource(EngineTimeSource source);  // null restores the real clock
int64_t engine_time_us();
inline double engine_time_s() {
    return engine_time_us() / 1000000.0;
}

// Fields are written by one thread at a time (the audio callback, mainThread or the UI thread)
// and read by the others; each is atomic so that a read never tears.
struct Clock {
    std::atomic<double> pts{0};
    std::atomic<double> pts_drift{0};  // pts minus the time of the last update
    std::atomic<double> last_updated{0};
    std::atomic<double> speed{1.0};
    std::atomic<int> serial{-1};
    std::atomic<int> paused{0};
    const std::atomic<int>* queue_serial = nullptr;
};

// Synchronisation: the bounds of the threshold in the target delay (the upper one is also the
// frame timer's catch-up limit), the delay above which a late picture is held longer rather
// than twice as long, and the difference beyond which nothing is corrected.
inline constexpr double kSyncThresholdMin = 0.04;
inline constexpr double kSyncThresholdMax = 0.1;
inline constexpr double kFrameDuplicationThreshold = 0.1;
inline constexpr double kNoSyncThreshold = 10.0;
// The external clock of a live source runs slower while its queues run dry and faster while
// they fill.
inline constexpr int kExternalClockMinPackets = 2;
inline constexpr int kExternalClockMaxPackets = 10;
inline constexpr double kExternalClockSpeedMin = 0.900;
inline constexpr double kExternalClockSpeedMax = 1.010;
inline constexpr double kExternalClockSpeedStep = 0.001;
// The mixer's volume scale.
inline constexpr int kMaxVolume = 128;

// Which clock is the master: the sync type of a VideoState.
enum { kSyncAudio = 0, kSyncVideo = 1, kSyncExternal = 2 };

double get_clock(const Clock* c);
void set_clock_at(Clock* c, double pts, int serial, double time);
void set_clock(Clock* c, double pts, int serial);
void set_clock_speed(Clock* c, double speed);
void init_clock(Clock* c, const std::atomic<int>* queue_serial);
void sync_clock_to_slave(Clock* c, const Clock* slave);

// Volume step on the 0..kMaxVolume scale by `step` dB in the direction of `sign`.
int compute_volume_step(int volume, int sign, double step);
