// Playback clocks: audio, video and external, each following the serial of one packet queue.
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
    std::atomic<double> pts_drift{0};
    std::atomic<double> last_updated{0};
    std::atomic<double> speed{1.0};
    std::atomic<int> serial{-1};
    std::atomic<int> paused{0};
    const std::atomic<int>* queue_serial = nullptr;
};

#define AV_SYNC_THRESHOLD_MIN 0.04
#define AV_SYNC_THRESHOLD_MAX 0.1
#define AV_SYNC_FRAMEDUP_THRESHOLD 0.1
#define AV_NOSYNC_THRESHOLD 10.0
#define EXTERNAL_CLOCK_MIN_FRAMES 2
#define EXTERNAL_CLOCK_MAX_FRAMES 10
#define EXTERNAL_CLOCK_SPEED_MIN 0.900
#define EXTERNAL_CLOCK_SPEED_MAX 1.010
#define EXTERNAL_CLOCK_SPEED_STEP 0.001
#define SDL_MIX_MAXVOLUME_ENGINE 128

enum { AV_SYNC_AUDIO_MASTER = 0, AV_SYNC_VIDEO_MASTER = 1, AV_SYNC_EXTERNAL_CLOCK = 2 };

double get_clock(const Clock* c);
void set_clock_at(Clock* c, double pts, int serial, double time);
void set_clock(Clock* c, double pts, int serial);
void set_clock_speed(Clock* c, double speed);
void init_clock(Clock* c, const std::atomic<int>* queue_serial);
void sync_clock_to_slave(Clock* c, const Clock* slave);

// Volume step on the 0..128 scale by `step` dB in the direction of `sign`.
int compute_volume_step(int volume, int sign, double step);
