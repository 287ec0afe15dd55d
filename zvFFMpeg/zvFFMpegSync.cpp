// Keeping sound, picture and the external clock in step; seek requests, pause, stepping and
// volume; and the video refresh that decides on mainThread when each picture is shown.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

std::atomic<PictureShownHook> zvPictureShownHook{nullptr};

int zaZIDazoVezovoz::get_master_sync_type(VideoState* is) {
    // A master that the file lacks gives way to the other stream's clock.
    switch (is->sync_type) {
        case kSyncVideo:
            return is->video_stream ? kSyncVideo : kSyncAudio;
        case kSyncAudio:
            return is->audio_stream ? kSyncAudio : kSyncVideo;
        default:
            return kSyncExternal;
    }
}

double zaZIDazoVezovoz::get_master_clock(VideoState* is) {
    switch (get_master_sync_type(is)) {
        case kSyncVideo:
            return get_clock(&is->video_clock);
        case kSyncAudio:
            return get_clock(&is->audio_clock);
        default:
            return get_clock(&is->external_clock);
    }
}

void zaZIDazoVezovoz::check_external_clock_speed(VideoState* is) {
    const bool video = is->video_stream_index >= 0, audio = is->audio_stream_index >= 0;
    const int video_packets = is->video_packets.nb_packets, audio_packets = is->audio_packets.nb_packets;
    const double speed = is->external_clock.speed;
    // A live source: slower while a queue runs dry, faster while every queue fills, else back
    // towards normal speed one step at a time.
    if ((video && video_packets <= kExternalClockMinPackets) || (audio && audio_packets <= kExternalClockMinPackets))
        set_clock_speed(&is->external_clock, std::max(kExternalClockSpeedMin, speed - kExternalClockSpeedStep));
    else if ((!video || video_packets > kExternalClockMaxPackets) && (!audio || audio_packets > kExternalClockMaxPackets))
        set_clock_speed(&is->external_clock, std::min(kExternalClockSpeedMax, speed + kExternalClockSpeedStep));
    else if (speed != 1.0)
        set_clock_speed(&is->external_clock, speed + (speed < 1.0 ? kExternalClockSpeedStep : -kExternalClockSpeedStep));
}

void zaZIDazoVezovoz::stream_seek(VideoState* is, int64_t pos, int64_t rel, int by_bytes) {
    // A request the read thread has not served yet stays as it is.
    if (is->seek_request) return;
    is->seek_position = pos;
    is->seek_relative = rel;
    const int flags = is->seek_flags & ~AVSEEK_FLAG_BYTE;
    is->seek_flags = by_bytes ? flags | AVSEEK_FLAG_BYTE : flags;
    is->seek_request = 1;
    if (is->continue_reading) SDL_CondSignal(is->continue_reading);
}

void zaZIDazoVezovoz::stream_toggle_pause(VideoState* is) {
    const int was_paused = is->paused;
    if (was_paused) {
        // Resuming: the time spent paused does not count against the pictures' schedule.
        is->frame_timer = is->frame_timer + engine_time_s() - is->video_clock.last_updated;
        if (is->read_pause_result != AVERROR(ENOSYS)) is->video_clock.paused = 0;
        set_clock(&is->video_clock, get_clock(&is->video_clock), is->video_clock.serial);
    }
    set_clock(&is->external_clock, get_clock(&is->external_clock), is->external_clock.serial);
    const int paused = !was_paused;
    is->paused = paused;
    is->audio_clock.paused = paused;
    is->video_clock.paused = paused;
    is->external_clock.paused = paused;
}

void zaZIDazoVezovoz::toggle_pause(VideoState* is) {
    stream_toggle_pause(is);
    is->step = 0;
}

int zaZIDazoVezovoz::toggle_mute(VideoState* is) {
    is->muted = !is->muted;
    return is->muted;
}

void zaZIDazoVezovoz::update_volume(VideoState* is, int sign, double step) {
    is->volume = compute_volume_step(is->volume, sign, step);
}

void zaZIDazoVezovoz::step_to_next_frame(VideoState* is) {
    // The step runs the file until the next picture is shown, which pauses it again.
    if (is->paused) stream_toggle_pause(is);
    is->step = 1;
}

double zaZIDazoVezovoz::compute_target_delay(double delay, VideoState* is) {
    double diff = 0;
    if (get_master_sync_type(is) != kSyncVideo) {
        // The picture follows another clock: late pictures come sooner, early ones later.
        diff = get_clock(&is->video_clock) - get_master_clock(is);
        const double threshold = std::max(kSyncThresholdMin, std::min(kSyncThresholdMax, delay));
        if (!std::isnan(diff) && std::fabs(diff) < is->max_frame_duration) {
            if (diff <= -threshold)
                delay = std::max(0.0, delay + diff);
            else if (diff >= threshold)
                delay = delay > kFrameDuplicationThreshold ? delay + diff : 2 * delay;
        }
    }
    av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -diff);
    return delay;
}

double zaZIDazoVezovoz::vp_duration(VideoState* is, Frame* picture, Frame* next) {
    if (picture->serial != next->serial) return 0.0;
    const double gap = next->pts - picture->pts;
    // A gap that makes no sense falls back to the picture's own duration.
    if (std::isnan(gap) || gap <= 0 || gap > is->max_frame_duration) return picture->duration;
    return gap;
}

void zaZIDazoVezovoz::update_video_pts(VideoState* is, double pts, int serial) {
    set_clock(&is->video_clock, pts, serial);
    sync_clock_to_slave(&is->external_clock, &is->video_clock);
}

void zaZIDazoVezovoz::video_refresh(VideoState* is, double* time_to_next) {
    if (!is->paused && get_master_sync_type(is) == kSyncExternal && is->realtime) check_external_clock_speed(is);

    if (!display_disable && is->show_mode != kShowVideo && is->audio_stream) {
        // The sound's picture is drawn rdftspeed apart.
        const double now = engine_time_s();
        if (is->force_refresh || now > is->last_visualisation_time + rdftspeed) {
            video_display(is);
            is->last_visualisation_time = now;
        }
        *time_to_next = std::min(*time_to_next, is->last_visualisation_time + rdftspeed - now);
    }

    if (is->video_stream) {
        show_due_picture(is, time_to_next);
        if (!display_disable && is->force_refresh && is->show_mode == kShowVideo && is->picture_queue.rindex_shown)
            video_display(is);
    }
    is->force_refresh = 0;
}

void zaZIDazoVezovoz::show_due_picture(VideoState* is, double* time_to_next) {
    FrameQueue& pictures = is->picture_queue;
    while (frame_queue_nb_remaining(&pictures) > 0) {
        Frame* shown = frame_queue_peek_last(&pictures);
        Frame* next = frame_queue_peek(&pictures);
        if (next->serial != is->video_packets.serial) {  // from before a seek
            frame_queue_next(&pictures);
            continue;
        }
        if (shown->serial != next->serial) is->frame_timer = engine_time_s();
        if (is->paused && !is->step) return;
        // A step after a seek shows the first picture at or beyond the target, none before it.
        if (is->step && !std::isnan(next->pts) && next->pts < is->seek_position / 1000000.0 && !is->end_of_file &&
            !(is->seek_flags & AVSEEK_FLAG_BYTE)) {
            frame_queue_next(&pictures);
            continue;
        }

        const double delay = compute_target_delay(vp_duration(is, shown, next), is);
        const double now = engine_time_s();
        if (now < is->frame_timer + delay) {
            *time_to_next = std::min(*time_to_next, is->frame_timer + delay - now);
            return;
        }
        is->frame_timer = is->frame_timer + delay;
        // Far behind (after a stall): the schedule starts again from now.
        if (delay > 0 && now - is->frame_timer > kSyncThresholdMax) is->frame_timer = now;

        SDL_LockMutex(pictures.mutex);
        if (!std::isnan(next->pts)) update_video_pts(is, next->pts, next->serial);
        if (PictureShownHook hook = zvPictureShownHook) hook(this, next->pts, get_master_clock(is));
        SDL_UnlockMutex(pictures.mutex);

        if (is->step && is->end_of_file && frame_queue_nb_remaining(&pictures) == 1) {
            // The last picture of the file: the step ends here, paused, without moving on.
            is->step = 0;
            is->paused = 1;
            return;
        }
        // Late whatever the master: when the picture after this one is due already, this one
        // is dropped.
        if (frame_queue_nb_remaining(&pictures) > 1 &&
            now > is->frame_timer + vp_duration(is, next, frame_queue_peek_next(&pictures))) {
            is->late_drops++;
            frame_queue_next(&pictures);
            continue;
        }
        if (is->subtitle_stream) expire_subtitles(is);
        frame_queue_next(&pictures);
        is->force_refresh = 1;
        if (is->step && !is->paused) stream_toggle_pause(is);
        return;
    }
}

void zaZIDazoVezovoz::expire_subtitles(VideoState* is) {
    FrameQueue& subtitles = is->subtitle_queue;
    const double picture_time = is->video_clock.pts;
    while (frame_queue_nb_remaining(&subtitles) > 0) {
        Frame* oldest = frame_queue_peek(&subtitles);
        Frame* after = frame_queue_nb_remaining(&subtitles) > 1 ? frame_queue_peek_next(&subtitles) : nullptr;
        // Out of date after a seek, over, or replaced by the next one.
        const bool stale = oldest->serial != is->subtitle_packets.serial;
        const bool over = picture_time > oldest->pts + static_cast<float>(oldest->sub.end_display_time) / 1000;
        const bool replaced =
            after && picture_time > after->pts + static_cast<float>(after->sub.start_display_time) / 1000;
        if (!stale && !over && !replaced) return;
        if (oldest->uploaded) clear_subtitle_rects(is, oldest);
        frame_queue_next(&subtitles);
    }
}

void zaZIDazoVezovoz::clear_subtitle_rects(VideoState* is, Frame* shown) {
    if (!is->subtitle_texture) return;
    int texture_width = 0, texture_height = 0;
    SDL_QueryTexture(is->subtitle_texture, nullptr, nullptr, &texture_width, &texture_height);
    const SDL_Rect whole{0, 0, texture_width, texture_height};
    for (unsigned i = 0; i < shown->sub.num_rects; i++) {
        const AVSubtitleRect* r = shown->sub.rects[i];
        SDL_Rect area{r->x, r->y, r->w, r->h};
        if (!SDL_IntersectRect(&whole, &area, &area)) continue;
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(is->subtitle_texture, &area, &pixels, &pitch) != 0) continue;
        for (int row = 0; row < area.h; row++)
            std::memset(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(row) * pitch, 0,
                        static_cast<size_t>(area.w) * 4);
        SDL_UnlockTexture(is->subtitle_texture);
    }
}
