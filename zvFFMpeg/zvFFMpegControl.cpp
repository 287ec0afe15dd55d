// The player's control interface: configuration before the open, playback, sound, picture and
// subtitle operations of the application.
//
// The file can end on mainThread at any moment (do_exit frees the VideoState there), so every
// operation that looks at the per-file state holds state_mutex while it does. Operations that need
// the renderer are handed to mainThread, without state_mutex held while waiting: mainThread can be
// waiting for that lock inside handle_sdl_event.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavutil/avstring.h>
}

namespace {

using StateLock = std::lock_guard<std::recursive_mutex>;

// Runs `fn(player, state)` on mainThread with the state guard held, when a file is open there.
template <typename Fn>
void RunWithStateOnMainThread(zaZIDazoVezovoz* p, Fn fn) {
    struct Job {
        zaZIDazoVezovoz* p;
        Fn* fn;
    } job{p, &fn};
    zvRunOnMainThread(
        [](void* arg) {
            auto* j = static_cast<Job*>(arg);
            StateLock lock(j->p->state_mutex);
            if (VideoState* is = j->p->video_state) (*j->fn)(j->p, is);
        },
        &job);
}

}  // namespace

// ---- configuration ----

void zaZIDazoVezovoz::EnableGLRender() {
    gl_render = 1;
}
int zaZIDazoVezovoz::IsGLRender() {
    return gl_render;
}
void zaZIDazoVezovoz::SetSdlPresent(int value) {
    sdl_present = value;
}
void zaZIDazoVezovoz::SetHardwareDecoding(int value) {
    hw_decode = value;
}
void zaZIDazoVezovoz::SetParentWnd(zvNativeWindow wnd) {
    parent_hwnd = wnd;
}
void zaZIDazoVezovoz::EnableAutoSubtitle() {
    auto_subtitle = 1;
}
void zaZIDazoVezovoz::SetPreviewEnabled(int value) {
    preview_enabled = value;
}
void zaZIDazoVezovoz::SetAudioOnly() {
    audio_only = 1;
}
int zaZIDazoVezovoz::IsAudioOnly() {
    return audio_only;
}
void zaZIDazoVezovoz::SetRepeatFile(int value) {
    repeat_file = value;
}
void zaZIDazoVezovoz::SetAfterPresentCallback(AfterPresentCallback callback, void* user_data) {
    // The user value first: mainThread reads it only once it sees the callback.
    callback_user_data = user_data;
    after_present_callback = callback;
}
void zaZIDazoVezovoz::EnableDome() {
    dome_mode = 1;
}

// ---- playback ----

void zaZIDazoVezovoz::Pause() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (is && !is->paused) stream_toggle_pause(is);
}

void zaZIDazoVezovoz::Resume() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return;
    if (is->paused) stream_toggle_pause(is);
    is->step = 0;
}

void zaZIDazoVezovoz::TogglePause() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return;
    is->step = 0;
    stream_toggle_pause(is);
}

int zaZIDazoVezovoz::IsPaused() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    return is ? is->paused.load() : 1;
}

int zaZIDazoVezovoz::GetState() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return 0;
    if (is->paused) return 3;
    return closed ? 4 : 2;
}

void zaZIDazoVezovoz::Stop() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is || is->paused) return;
    stream_toggle_pause(is);
    SeekTo(0);
}

void zaZIDazoVezovoz::SeekTo(int64_t microseconds) {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return;
    // A request the read thread has not served yet stays as it is (stream_seek ignores this one).
    stream_seek(is, microseconds, 0, 0);
    if (is->paused) {
        stream_toggle_pause(is);
        is->step = 1;
    }
}

void zaZIDazoVezovoz::request_relative_seek(VideoState* is, double increment, bool single_step) {
    AVFormatContext* ic = is->format_context;
    if (seek_by_bytes != 0 && ic) {
        // From the byte position of what was shown last (picture, else sound, else the newest
        // packet read), by the increment at the input's byte rate.
        int64_t from = is->video_stream_index >= 0 ? frame_queue_last_pos(&is->picture_queue) : -1;
        if (from < 0 && is->audio_stream_index >= 0) from = frame_queue_last_pos(&is->sample_queue);
        if (from < 0) from = is->last_read_position;
        const double bytes_per_second = ic->bit_rate > 0 ? ic->bit_rate / 8.0 : 180000.0;
        const auto bytes = static_cast<int64_t>(increment * bytes_per_second);
        stream_seek(is, std::max<int64_t>(from, 0) + bytes, bytes, 1);
        return;
    }
    // From the master clock (the pending target while it is unknown), never before the start.
    double target = get_master_clock(is);
    if (std::isnan(target)) target = is->seek_position / static_cast<double>(AV_TIME_BASE);
    target += increment;
    if (ic && ic->start_time != AV_NOPTS_VALUE) target = std::max(target, ic->start_time / static_cast<double>(AV_TIME_BASE));
    stream_seek(is, static_cast<int64_t>(target * AV_TIME_BASE), static_cast<int64_t>(increment * AV_TIME_BASE), 0);
    // The control interface shows the new picture of a paused file; the keys do not.
    if (single_step && is->paused) {
        stream_toggle_pause(is);
        is->step = 1;
    }
}

void zaZIDazoVezovoz::SeekRelative(double seconds) {
    if (seek_by_bytes != 0) {
        // The byte position comes from the picture queue that mainThread reads: ask it there.
        RunWithStateOnMainThread(
            this, [seconds](zaZIDazoVezovoz* p, VideoState* is) { p->request_relative_seek(is, seconds, true); });
        return;
    }
    StateLock lock(state_mutex);
    if (VideoState* is = video_state) request_relative_seek(is, seconds, true);
}

int64_t zaZIDazoVezovoz::GetDuration() {
    // The read thread publishes the duration before OpenFile succeeds, so there is never a reason
    // to open the file a second time for it.
    return duration_us;
}

int64_t zaZIDazoVezovoz::GetPosition() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return 0;
    double clock = get_master_clock(is);
    if (std::isnan(clock)) return is->seek_position;
    return static_cast<int64_t>(clock * 1000000.0);
}

int zaZIDazoVezovoz::GetVideoWidth() {
    return video_width;
}
int zaZIDazoVezovoz::GetVideoHeight() {
    return video_height;
}
zvNativeWindow zaZIDazoVezovoz::GetVideoWnd() {
    return video_hwnd;
}
void zaZIDazoVezovoz::SetStartTime(int64_t microseconds) {
    start_time = microseconds;
}

// ---- sound ----

void zaZIDazoVezovoz::SetVolume(int volume) {
    StateLock lock(state_mutex);
    // Kept within the mixer's range whatever the caller hands in.
    if (VideoState* is = video_state) is->volume = std::clamp(volume, 0, kMaxVolume);
}

int zaZIDazoVezovoz::StepVolume(int n) {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    if (!is) return 0;
    update_volume(is, n > 0 ? 1 : -1, std::abs(n) * 0.75);
    return is->volume;
}

void zaZIDazoVezovoz::SetMute(int mute) {
    StateLock lock(state_mutex);
    if (VideoState* is = video_state) is->muted = mute;
}

int zaZIDazoVezovoz::ToggleMute() {
    StateLock lock(state_mutex);
    VideoState* is = video_state;
    return is ? toggle_mute(is) : 0;
}

int zaZIDazoVezovoz::SelectAudioTrack(int index) {
    StateLock lock(state_mutex);
    // Without a file or without audio tracks there is nothing to select.
    if (!video_state || audio_track_count <= 0) return -1;
    int result = std::clamp(index, 0, audio_track_count - 1);
    audio_track = result;
    audio_reopen = 1;
    return result;
}

int zaZIDazoVezovoz::GetAudioTrack() {
    return audio_track;
}

void zaZIDazoVezovoz::GetAudioTrackName(int index, char* name256) {
    if (!name256) return;
    name256[0] = 0;
    StateLock lock(state_mutex);
    // The track list belongs to the open file.
    if (!video_state || index < 0 || index >= static_cast<int>(audio_track_names.size())) return;
    av_strlcpy(name256, audio_track_names[index].c_str(), 256);
}

std::vector<std::string> zaZIDazoVezovoz::GetAudioTrackNames() {
    StateLock lock(state_mutex);
    if (!video_state) return {};
    return audio_track_names;
}

void zaZIDazoVezovoz::SetAudioOutput(int driver, const char* device_name) {
    if (driver >= 0) audio_driver = driver;
    if (device_name && *device_name) {
        std::lock_guard<std::mutex> lock(audio_device_mutex);
        audio_device_name.assign(device_name, strnlen(device_name, 131));
    }
    audio_reopen = 1;
}

std::string zaZIDazoVezovoz::AudioDeviceName() {
    std::lock_guard<std::mutex> lock(audio_device_mutex);
    return audio_device_name;
}

void zaZIDazoVezovoz::RequestAudioReopen() {
    audio_reopen = 1;
    audio_filters_dirty = 1;
}

void zaZIDazoVezovoz::RequestAudioFilterRebuild() {
    audio_filters_dirty = 1;
}

int32_t zaZIDazoVezovoz::GetChannelMask() {
    return channel_layout_mask;
}
void zaZIDazoVezovoz::SetChannelMask(int32_t mask) {
    channel_layout_mask = mask;
}
int zaZIDazoVezovoz::HasChannelBits(int32_t bits) {
    return (channel_layout_mask & bits) != 0;
}
void zaZIDazoVezovoz::AddChannelBits(int32_t bits) {
    channel_layout_mask |= bits;
}
void zaZIDazoVezovoz::RemoveChannelBits(int32_t bits) {
    channel_layout_mask &= ~bits;
}
void zaZIDazoVezovoz::SetNormalize(int on) {
    audio_normalize = on;
}
int zaZIDazoVezovoz::GetNormalize() {
    return audio_normalize;
}

// ---- picture ----

void zaZIDazoVezovoz::SetWindowSize(int width, int height) {
    window_width = width;
    window_height = height;
    size_pending = 1;
    // mainThread applies the size with the next picture; a paused file needs the redraw asked for.
    refresh_requested = 1;
}

void zaZIDazoVezovoz::Display() {
    RunWithStateOnMainThread(this, [](zaZIDazoVezovoz* p, VideoState* is) {
        // Until the first picture is shown its queue slot is still being written.
        if (is->show_mode != kShowVideo || is->picture_queue.rindex_shown) p->video_display(is);
    });
}

void zaZIDazoVezovoz::ToggleFullScreen() {
    RunWithStateOnMainThread(this, [](zaZIDazoVezovoz* p, VideoState* is) {
        p->toggle_full_screen();
        is->force_refresh = 1;
    });
}

void zaZIDazoVezovoz::SetFillMode(int mode) {
    fill_mode = mode;
}
void zaZIDazoVezovoz::SetZoom(int percent) {
    zoom_percent = percent;
}
int zaZIDazoVezovoz::GetZoom() {
    return zoom_percent;
}
void zaZIDazoVezovoz::SetAspectOverride(float width, float height) {
    aspect_override = width > 0 && height > 0 ? width / height : 0.0f;
    // A paused picture is drawn again in its new shape.
    refresh_requested = 1;
}
void zaZIDazoVezovoz::SetHFlip(int on) {
    hflip = on;
    video_filters_dirty = 1;
}
void zaZIDazoVezovoz::SetVFlip(int on) {
    vflip = on;
    video_filters_dirty = 1;
}
void zaZIDazoVezovoz::SetRotation(int degrees) {
    rotation = degrees;
    video_filters_dirty = 1;
}
int zaZIDazoVezovoz::GetHFlip() {
    return hflip;
}
int zaZIDazoVezovoz::GetVFlip() {
    return vflip;
}
int zaZIDazoVezovoz::GetRotation() {
    return rotation;
}
void zaZIDazoVezovoz::SetDomeFov(float degrees) {
    dome_fov = degrees;
}
float zaZIDazoVezovoz::GetDomeFov() {
    return dome_fov;
}
void zaZIDazoVezovoz::SetDomeDirection(float degrees) {
    dome_direction = degrees;
}
float zaZIDazoVezovoz::GetDomeDirection() {
    return dome_direction;
}

// ---- subtitles ----

int zaZIDazoVezovoz::EnableEmbeddedSubtitle(int on) {
    subtitle_disable = !on;
    return subtitle_disable;
}

void zaZIDazoVezovoz::SetSubtitleVAlign(int value) {
    subtitle_valign = value;
    UpdateSubtitleFilter();
    video_filters_dirty = 1;
}
void zaZIDazoVezovoz::SetSubtitleHAlign(int value) {
    subtitle_halign = value;
    UpdateSubtitleFilter();
    video_filters_dirty = 1;
}
void zaZIDazoVezovoz::SetSubtitleMarginV(int value) {
    subtitle_margin_v = value;
    UpdateSubtitleFilter();
    video_filters_dirty = 1;
}
int zaZIDazoVezovoz::GetSubtitleVAlign() {
    return subtitle_valign;
}
int zaZIDazoVezovoz::GetSubtitleHAlign() {
    return subtitle_halign;
}
int zaZIDazoVezovoz::GetSubtitleMarginV() {
    return subtitle_margin_v;
}
void zaZIDazoVezovoz::AddSubtitleDelay(float seconds) {
    float old = subtitle_delay;
    while (!subtitle_delay.compare_exchange_weak(old, old + seconds)) {
    }
}
double zaZIDazoVezovoz::GetSubtitleDelay() {
    return subtitle_delay;
}
