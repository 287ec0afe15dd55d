#include "zvFFMpeg/zvFFMpegClock.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/time.h>
}

namespace {
std::atomic<EngineTimeSource> g_time_source{nullptr};
}

void SetEngineTimeSource(EngineTimeSource source) {
    g_time_source = source;
}

int64_t engine_time_us() {
    const EngineTimeSource source = g_time_source.load();
    return source ? source() : av_gettime_relative();
}

double get_clock(const Clock* c) {
    if (!c->queue_serial || *c->queue_serial != c->serial) return NAN;
    if (c->paused) return c->pts;
    // At speed 1 the clock is its drift plus the time; another speed stretches the time since
    // the last update.
    const double now = engine_time_s();
    return c->pts_drift + now - (now - c->last_updated) * (1.0 - c->speed);
}

void set_clock_at(Clock* c, double pts, int serial, double time) {
    c->pts = pts;
    c->last_updated = time;
    c->pts_drift = pts - time;
    c->serial = serial;
}

void set_clock(Clock* c, double pts, int serial) {
    set_clock_at(c, pts, serial, engine_time_s());
}

void set_clock_speed(Clock* c, double speed) {
    // Re-anchored at its present value first, so the new speed counts from now.
    set_clock(c, get_clock(c), c->serial);
    c->speed = speed;
}

void init_clock(Clock* c, const std::atomic<int>* queue_serial) {
    c->speed = 1.0;
    c->paused = 0;
    c->queue_serial = queue_serial;
    set_clock(c, NAN, -1);
}

void sync_clock_to_slave(Clock* c, const Clock* slave) {
    const double own = get_clock(c);
    const double other = get_clock(slave);
    if (std::isnan(other)) return;
    if (std::isnan(own) || std::fabs(own - other) > kNoSyncThreshold) set_clock(c, other, slave->serial);
}

int compute_volume_step(int volume, int sign, double step) {
    const double level_db = volume > 0 ? 20.0 * std::log10(volume / static_cast<double>(kMaxVolume)) : -1000.0;
    double scaled = kMaxVolume * std::pow(10.0, (level_db + sign * step) / 20.0) + 0.5;
    // Bounded before the conversion, so that a huge step can never overflow the int.
    scaled = std::clamp(scaled, -1.0, 1000.0);
    int next = static_cast<int>(scaled);
    // A step too small to change the volume still moves it by one unit.
    if (next == volume) next = volume + sign;
    return std::clamp(next, 0, kMaxVolume);
}
