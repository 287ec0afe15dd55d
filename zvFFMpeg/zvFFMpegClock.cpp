#include "zvFFMpeg/zvFFMpegClock.h"

#include <cmath>

extern "C" {
#include <libavutil/common.h>
#include <libavutil/time.h>
}

namespace {
std::atomic<EngineTimeSource> g_time_source{nullptr};
}

void SetEngineTimeSource(EngineTimeSource source) {
    g_time_source = source;
}

int64_t engine_time_us() {
    EngineTimeSource src = g_time_source.load();
    return src ? src() : av_gettime_relative();
}

double get_clock(const Clock* c) {
    if (!c->queue_serial || *c->queue_serial != c->serial) return NAN;
    if (c->paused) return c->pts;
    double time = engine_time_s();
    return c->pts_drift + time - (time - c->last_updated) * (1.0 - c->speed);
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
    double clock = get_clock(c);
    double slave_clock = get_clock(slave);
    if (!std::isnan(slave_clock) &&
        (std::isnan(clock) || std::fabs(clock - slave_clock) > AV_NOSYNC_THRESHOLD))
        set_clock(c, slave_clock, slave->serial);
}

int compute_volume_step(int volume, int sign, double step) {
    double level = volume ? (20 * std::log(volume / 128.0) / std::log(10.0)) : -1000.0;
    double target = 128.0 * std::pow(10.0, (level + sign * step) / 20.0) + 0.5;
    // Clamped before the conversion so that a huge step can never overflow the int.
    target = FFMAX(-1.0, FFMIN(target, 1000.0));
    int new_volume = static_cast<int>(target);
    if (new_volume == volume) new_volume = volume + sign;
    return av_clip(new_volume, 0, SDL_MIX_MAXVOLUME_ENGINE);
}
