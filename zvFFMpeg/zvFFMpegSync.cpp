// Synchronisation, seeking, pause and stepping, and the video refresh.
#include <cmath>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

std::atomic<PictureShownHook> zvPictureShownHook{nullptr};

int zaZIDazoVezovoz::get_master_sync_type(VideoState* is) {
    if (is->av_sync_type == AV_SYNC_VIDEO_MASTER)
        return is->video_st ? AV_SYNC_VIDEO_MASTER : AV_SYNC_AUDIO_MASTER;
    if (is->av_sync_type == AV_SYNC_AUDIO_MASTER)
        return is->audio_st ? AV_SYNC_AUDIO_MASTER : AV_SYNC_VIDEO_MASTER;
    return AV_SYNC_EXTERNAL_CLOCK;
}

double zaZIDazoVezovoz::get_master_clock(VideoState* is) {
    switch (get_master_sync_type(is)) {
        case AV_SYNC_VIDEO_MASTER:
            return get_clock(&is->vidclk);
        case AV_SYNC_AUDIO_MASTER:
            return get_clock(&is->audclk);
        default:
            return get_clock(&is->extclk);
    }
}

void zaZIDazoVezovoz::check_external_clock_speed(VideoState* is) {
    if ((is->video_stream >= 0 && is->videoq.nb_packets <= EXTERNAL_CLOCK_MIN_FRAMES) ||
        (is->audio_stream >= 0 && is->audioq.nb_packets <= EXTERNAL_CLOCK_MIN_FRAMES)) {
        set_clock_speed(&is->extclk,
                        FFMAX(EXTERNAL_CLOCK_SPEED_MIN, is->extclk.speed - EXTERNAL_CLOCK_SPEED_STEP));
    } else if ((is->video_stream < 0 || is->videoq.nb_packets > EXTERNAL_CLOCK_MAX_FRAMES) &&
               (is->audio_stream < 0 || is->audioq.nb_packets > EXTERNAL_CLOCK_MAX_FRAMES)) {
        set_clock_speed(&is->extclk,
                        FFMIN(EXTERNAL_CLOCK_SPEED_MAX, is->extclk.speed + EXTERNAL_CLOCK_SPEED_STEP));
    } else {
        double speed = is->extclk.speed;
        if (speed != 1.0)
            set_clock_speed(&is->extclk,
                            speed + EXTERNAL_CLOCK_SPEED_STEP * (1.0 - speed) / std::fabs(1.0 - speed));
    }
}

void zaZIDazoVezovoz::stream_seek(VideoState* is, int64_t pos, int64_t rel, int by_bytes) {
    if (is->seek_req) return;
    is->seek_pos = pos;
    is->seek_rel = rel;
    int flags = is->seek_flags & ~AVSEEK_FLAG_BYTE;
    if (by_bytes) flags |= AVSEEK_FLAG_BYTE;
    is->seek_flags = flags;
    is->seek_req = 1;
    if (is->continue_read_thread) SDL_CondSignal(is->continue_read_thread);
}

void zaZIDazoVezovoz::stream_toggle_pause(VideoState* is) {
    if (is->paused) {
        is->frame_timer += engine_time_s() - is->vidclk.last_updated;
        if (is->read_pause_return != AVERROR(ENOSYS)) is->vidclk.paused = 0;
        set_clock(&is->vidclk, get_clock(&is->vidclk), is->vidclk.serial);
    }
    set_clock(&is->extclk, get_clock(&is->extclk), is->extclk.serial);
    int p = !is->paused;
    is->paused = p;
    is->audclk.paused = p;
    is->vidclk.paused = p;
    is->extclk.paused = p;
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
    is->audio_volume = compute_volume_step(is->audio_volume, sign, step);
}

void zaZIDazoVezovoz::step_to_next_frame(VideoState* is) {
    if (is->paused) stream_toggle_pause(is);
    is->step = 1;
}

double zaZIDazoVezovoz::compute_target_delay(double delay, VideoState* is) {
    double sync_threshold, diff = 0;
    if (get_master_sync_type(is) != AV_SYNC_VIDEO_MASTER) {
        diff = get_clock(&is->vidclk) - get_master_clock(is);
        sync_threshold = FFMAX(AV_SYNC_THRESHOLD_MIN, FFMIN(AV_SYNC_THRESHOLD_MAX, delay));
        if (!std::isnan(diff) && std::fabs(diff) < is->max_frame_duration) {
            if (diff <= -sync_threshold)
                delay = FFMAX(0, delay + diff);
            else if (diff >= sync_threshold && delay > AV_SYNC_FRAMEDUP_THRESHOLD)
                delay = delay + diff;
            else if (diff >= sync_threshold)
                delay = 2 * delay;
        }
    }
    av_log(nullptr, AV_LOG_TRACE, "video: delay=%0.3f A-V=%f\n", delay, -diff);
    return delay;
}

double zaZIDazoVezovoz::vp_duration(VideoState* is, Frame* vp, Frame* nextvp) {
    if (vp->serial == nextvp->serial) {
        double d = nextvp->pts - vp->pts;
        if (std::isnan(d) || d <= 0 || d > is->max_frame_duration) return vp->duration;
        return d;
    }
    return 0.0;
}

void zaZIDazoVezovoz::update_video_pts(VideoState* is, double pts, int serial) {
    set_clock(&is->vidclk, pts, serial);
    sync_clock_to_slave(&is->extclk, &is->vidclk);
}

void zaZIDazoVezovoz::video_refresh(VideoState* is, double* remaining_time) {
    double time;
    Frame *sp, *sp2;

    if (!is->paused && get_master_sync_type(is) == AV_SYNC_EXTERNAL_CLOCK && is->realtime)
        check_external_clock_speed(is);

    if (!display_disable && is->show_mode != SHOW_MODE_VIDEO && is->audio_st) {
        time = engine_time_s();
        if (is->force_refresh || is->last_vis_time + rdftspeed < time) {
            video_display(is);
            is->last_vis_time = time;
        }
        *remaining_time = FFMIN(*remaining_time, is->last_vis_time + rdftspeed - time);
    }

    if (is->video_st) {
    retry:
        if (frame_queue_nb_remaining(&is->pictq) == 0) {
            // nothing to do, no picture to display in the queue
        } else {
            double last_duration, duration_s, delay;
            Frame *vp, *lastvp;
            lastvp = frame_queue_peek_last(&is->pictq);
            vp = frame_queue_peek(&is->pictq);
            if (vp->serial != is->videoq.serial) {
                frame_queue_next(&is->pictq);
                goto retry;
            }
            if (lastvp->serial != vp->serial) is->frame_timer = engine_time_s();
            if (is->paused && !is->step) goto display;
            if (is->step && !std::isnan(vp->pts) && vp->pts < is->seek_pos / 1000000.0 && !is->eof &&
                !(is->seek_flags & AVSEEK_FLAG_BYTE)) {
                frame_queue_next(&is->pictq);
                goto retry;
            }
            last_duration = vp_duration(is, lastvp, vp);
            delay = compute_target_delay(last_duration, is);
            time = engine_time_s();
            if (time < is->frame_timer + delay) {
                *remaining_time = FFMIN(is->frame_timer + delay - time, *remaining_time);
                goto display;
            }
            is->frame_timer += delay;
            if (delay > 0 && time - is->frame_timer > AV_SYNC_THRESHOLD_MAX) is->frame_timer = time;

            SDL_LockMutex(is->pictq.mutex);
            if (!std::isnan(vp->pts)) update_video_pts(is, vp->pts, vp->serial);
            if (PictureShownHook hook = zvPictureShownHook) hook(this, vp->pts, get_master_clock(is));
            SDL_UnlockMutex(is->pictq.mutex);

            if (is->step && is->eof && frame_queue_nb_remaining(&is->pictq) == 1) {
                is->step = 0;
                is->paused = 1;
                goto display;
            }
            if (frame_queue_nb_remaining(&is->pictq) > 1) {
                Frame* nextvp = frame_queue_peek_next(&is->pictq);
                duration_s = vp_duration(is, vp, nextvp);
                if (time > is->frame_timer + duration_s) {
                    is->frame_drops_late++;
                    frame_queue_next(&is->pictq);
                    goto retry;
                }
            }

            if (is->subtitle_st) {
                while (frame_queue_nb_remaining(&is->subpq) > 0) {
                    sp = frame_queue_peek(&is->subpq);
                    if (frame_queue_nb_remaining(&is->subpq) > 1)
                        sp2 = frame_queue_peek_next(&is->subpq);
                    else
                        sp2 = nullptr;
                    double vpts = is->vidclk.pts;
                    if (sp->serial != is->subtitleq.serial ||
                        (vpts > (sp->pts + ((float)sp->sub.end_display_time / 1000))) ||
                        (sp2 && vpts > (sp2->pts + ((float)sp2->sub.start_display_time / 1000)))) {
                        if (sp->uploaded && is->sub_texture) {
                            for (unsigned i = 0; i < sp->sub.num_rects; i++) {
                                AVSubtitleRect* sub_rect = sp->sub.rects[i];
                                uint8_t* pixels;
                                int pitch;
                                SDL_Rect r = {sub_rect->x, sub_rect->y, sub_rect->w, sub_rect->h};
                                int tw = 0, th = 0;
                                SDL_QueryTexture(is->sub_texture, nullptr, nullptr, &tw, &th);
                                SDL_Rect all{0, 0, tw, th};
                                if (!SDL_IntersectRect(&all, &r, &r)) continue;
                                if (!SDL_LockTexture(is->sub_texture, &r, (void**)&pixels, &pitch)) {
                                    for (int j = 0; j < r.h; j++, pixels += pitch)
                                        std::memset(pixels, 0, r.w << 2);
                                    SDL_UnlockTexture(is->sub_texture);
                                }
                            }
                        }
                        frame_queue_next(&is->subpq);
                    } else {
                        break;
                    }
                }
            }

            frame_queue_next(&is->pictq);
            is->force_refresh = 1;
            if (is->step && !is->paused) stream_toggle_pause(is);
        }
    display:
        if (!display_disable && is->force_refresh && is->show_mode == SHOW_MODE_VIDEO &&
            is->pictq.rindex_shown)
            video_display(is);
    }
    is->force_refresh = 0;
}
