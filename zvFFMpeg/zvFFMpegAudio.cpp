// Audio output: device open with fallbacks, the SDL callback, resampling and drift correction,
// the audio track list, live reopen and the channel mapping.
#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <iterator>
#include <mutex>

#include "foundation/zvLog.h"
#include "platform/format.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"
#include "zvFFMpeg/zvFFMpegAudio.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/samplefmt.h>
#include <libavutil/time.h>
}

namespace {

// Held over the whole of zvInitAudioSubsystem and zvSwitchAudioDriver, so that the name asked for
// and SDL's running driver change as one step.
std::mutex g_audio_driver_mutex;
std::string g_audio_driver_asked;  // the driver last asked for ("" = none yet)

SDL_AudioDeviceID DefaultOpener(const char* device, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                int allowed) {
    return SDL_OpenAudioDevice(device, 0, desired, obtained, allowed);
}

// Atomic because SetAudioDeviceOpener may replace it while another thread opens a device.
std::atomic<AudioDeviceOpener> g_opener{DefaultOpener};

// The hint has to be set before SDL_InitSubSystem, which reads it to pick the driver. A null name
// clears the hint, else the name that failed on the step before would still be in force.
bool TryInitDriver(const char* name, void*) {
    if (name)
        SDL_SetHint(SDL_HINT_AUDIODRIVER, name);
    else
        SDL_SetHint(SDL_HINT_AUDIODRIVER, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
    zvLogWarning(L"zaZIDazoVezovoz::InitSDL - audio driver %s: %s", name ? name : "(default)",
                 SDL_GetError());
    return false;
}

// A count of 0 or less gives the empty mask 0 without asking FFmpeg for a layout.
int64_t DefaultLayoutMask(int channels) {
    if (channels <= 0) return 0;
    AVChannelLayout l{};
    av_channel_layout_default(&l, channels);
    int64_t mask = zvChannelLayoutMask(&l);
    av_channel_layout_uninit(&l);
    return mask;
}

}  // namespace

const char* zvAudioDriverName(int driver) {
    return driver ? "pulseaudio" : "alsa";
}

void SetAudioDeviceOpener(AudioDeviceOpener opener) {
    g_opener = opener ? opener : DefaultOpener;
}

// Tries drivers until one starts and returns which step worked: 0 the wanted driver, 1 the other
// one, 2 SDL's own choice, 3 the environment's, -1 none. With driver 1 the order is "pulseaudio",
// "alsa", null. A driver from the environment gets a single try with no fallback to the other
// steps.
int zvAudioDriverLadder(int driver, const char* env, bool (*try_init)(const char* name, void* user),
                        void* user) {
    if (env && *env) return try_init(nullptr, user) ? 3 : -1;  // the environment's driver wins
    if (try_init(zvAudioDriverName(driver), user)) return 0;
    if (try_init(zvAudioDriverName(!driver), user)) return 1;
    if (try_init(nullptr, user)) return 2;
    return -1;
}

int zvInitAudioSubsystem(int driver) {
    std::lock_guard<std::mutex> lock(g_audio_driver_mutex);
    // This records the request, not the driver that the ladder ends with. If "pulseaudio" was
    // asked for and "alsa" started instead, a later request for "pulseaudio" counts as unchanged
    // and does not restart audio.
    g_audio_driver_asked = zvAudioDriverName(driver);
    int r = zvAudioDriverLadder(driver, SDL_getenv("SDL_AUDIODRIVER"), TryInitDriver, nullptr);
    if (r < 0)
        zvLogError(L"zaZIDazoVezovoz::InitSDL - SDL audio could not be initialised: %s", SDL_GetError());
    return r;
}

// Switches SDL's audio driver when it really changes; an SDL_AUDIODRIVER of the environment
// keeps its driver. Runs on the read thread: the driver is named to SDL_AudioInit directly, so
// no hint changes while other threads read them.
int zvSwitchAudioDriver(int driver) {
    std::lock_guard<std::mutex> lock(g_audio_driver_mutex);
    const char* env = SDL_getenv("SDL_AUDIODRIVER");
    // SDL_GetCurrentAudioDriver is null when audio is not running; then the early returns are
    // passed by and a start is tried even for an unchanged driver.
    if (env && *env && SDL_GetCurrentAudioDriver()) return 0;
    if (g_audio_driver_asked == zvAudioDriverName(driver) && SDL_GetCurrentAudioDriver()) return 0;
    // This closes whatever audio devices are still open, so callers must have given theirs up
    // before; reopen_audio closes its stream first.
    SDL_AudioQuit();
    g_audio_driver_asked = zvAudioDriverName(driver);
    int r = zvAudioDriverLadder(
        driver, env, [](const char* name, void*) { return SDL_AudioInit(name) == 0; }, nullptr);
    if (r < 0)
        zvLogError(L"zaZIDazoVezovoz::reopen_audio - SDL audio could not be initialised: %s", SDL_GetError());
    // The steps 0 to 3 of the ladder all count as success here.
    return r < 0 ? -1 : 0;
}

namespace {

// Channel counts tried after a count the device refused (indexed by that count), and sample
// rates tried below the wanted one.
constexpr int kChannelFallbacks[8] = {0, 0, 1, 6, 2, 6, 4, 6};
constexpr int kRateFallbacks[5] = {0, 44100, 48000, 96000, 192000};
// The device buffer: at least this many sample frames, about this many callbacks a second.
constexpr int kMinDeviceSamples = 2048;
constexpr int kCallbacksPerSecond = 30;
// Drift correction: measurements before the first correction, and how far one may go.
constexpr int kDriftMeasurements = 20;
constexpr int kCorrectionPercent = 10;
// Silence played when no sound is decoded in time (whole sample frames of it).
constexpr int kSilenceBytes = 2048;

void UseDefaultLayout(AVChannelLayout* layout, int channels) {
    av_channel_layout_uninit(layout);
    av_channel_layout_default(layout, channels);
}

// The device the user chose, or the driver's default when it is not there (any more).
std::string PresentDevice(const std::string& name) {
    // An empty name stands for the default device; audio_open turns it into the null pointer that
    // SDL expects.
    if (name.empty()) return name;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; i++)
        if (const char* listed = SDL_GetAudioDeviceName(i, 0); listed && name == listed) return name;
    av_log(nullptr, AV_LOG_WARNING, "audio device '%s' not found, using the default device\n", name.c_str());
    return {};
}

}  // namespace

// Opens the device, stepping down through channel counts and rates until one is accepted. It
// returns the device buffer's size in bytes, or -1. Both arguments are results too:
// requested_layout is changed to the layout really opened, and device_format receives the format
// that the resampler must produce.
int zaZIDazoVezovoz::audio_open(AVChannelLayout* requested_layout, int requested_rate, AudioFormat* device_format) {
    int channels = requested_layout->nb_channels;
    if (const char* forced = SDL_getenv("SDL_AUDIO_CHANNELS")) {
        channels = std::atoi(forced);
        UseDefaultLayout(requested_layout, channels);
    }
    // A layout that is not a plain channel mask is replaced by the default one for the same count,
    // as the later steps work with native layouts.
    if (requested_layout->order != AV_CHANNEL_ORDER_NATIVE) UseDefaultLayout(requested_layout, channels);
    channels = requested_layout->nb_channels;
    if (requested_rate <= 0 || channels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        return -1;
    }
    // The rates to fall back to are those below the wanted one, highest first.
    int next_rate = static_cast<int>(std::size(kRateFallbacks)) - 1;
    while (next_rate > 0 && kRateFallbacks[next_rate] >= requested_rate) next_rate--;

    // For 44100 Hz the search above stops at index 0, so no lower rate is left. For 48000 Hz it
    // stops at index 1, which is 44100.
    SDL_AudioSpec want{}, have{};
    want.freq = requested_rate;
    want.channels = static_cast<Uint8>(channels);
    want.format = AUDIO_S16SYS;
    want.silence = 0;
    // The shift gives the next power of two above one callback's share of samples. At 48000 Hz the
    // share is 1600, its log2 is 10 and 2 << 10 is 2048; at 192000 Hz the share is 6400 and the
    // result 8192.
    want.samples = static_cast<Uint16>(
        std::max(kMinDeviceSamples, 2 << av_log2(static_cast<unsigned>(requested_rate / kCallbacksPerSecond))));
    want.callback = sdl_audio_callback;
    want.userdata = video_state.load();

    // Read once, so that the device name and the attempts below belong to the same opener even if
    // it is replaced meanwhile.
    const AudioDeviceOpener opener = g_opener;
    // A test's opener stands for devices SDL does not list.
    std::string device = opener == DefaultOpener ? PresentDevice(AudioDeviceName()) : AudioDeviceName();
    const char* device_name = device.empty() ? nullptr : device.c_str();
    SDL_AudioDeviceID dev;
    // The device may answer with another rate or channel count, which is handled below. A format
    // change is not allowed, so SDL converts from 16-bit samples itself where the hardware wants
    // something else.
    while (!(dev = opener(device_name, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE))) {
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d samples, %d Hz): %s\n", want.channels,
               want.samples, want.freq, SDL_GetError());
        // Fewer channels first; when none are left, the next lower rate with the wanted count.
        want.channels = static_cast<Uint8>(kChannelFallbacks[std::min(7, static_cast<int>(want.channels))]);
        // The counts go down by table: 8 uses entry 7 and becomes 6, then 4, 2, 1 and 0, while 3
        // and 5 become 6 first. The 0 means that this rate has no count left to try.
        if (!want.channels) {
            // The 0 at the start of the rate table ends the search: after a refused 48000 Hz comes
            // 44100, then 0 and the failure below.
            want.freq = kRateFallbacks[next_rate--];
            want.channels = static_cast<Uint8>(channels);
            if (!want.freq) {
                av_log(nullptr, AV_LOG_ERROR, "No more combinations to try, audio open failed\n");
                return -1;
            }
        }
        // The layout must follow the count being tried, because it is copied into device_format
        // once the device opens.
        UseDefaultLayout(requested_layout, want.channels);
    }
    // Stored before the checks below, so a return of -1 from here on leaves the open device in
    // audio_dev.
    audio_dev = dev;
    if (have.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", have.format);
        return -1;
    }
    // The device chose its own channel count. Its default layout is taken, and a count for which
    // FFmpeg has no native layout is refused.
    if (have.channels != want.channels) {
        UseDefaultLayout(requested_layout, have.channels);
        if (requested_layout->order != AV_CHANNEL_ORDER_NATIVE) {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", have.channels);
            return -1;
        }
    }
    device_format->sample_format = AV_SAMPLE_FMT_S16;
    // The rate obtained, not the one wanted: the resampler and the clock arithmetic must match
    // what the device really plays.
    device_format->sample_rate = have.freq;
    av_channel_layout_uninit(&device_format->layout);
    if (av_channel_layout_copy(&device_format->layout, requested_layout) < 0) return -1;
    const int device_channels = device_format->layout.nb_channels;
    // Bytes of one sample for all channels, without padding: 4 for stereo. At 48000 Hz the bytes
    // per second are then 192000.
    device_format->frame_size = av_samples_get_buffer_size(nullptr, device_channels, 1, AV_SAMPLE_FMT_S16, 1);
    device_format->bytes_per_second =
        av_samples_get_buffer_size(nullptr, device_channels, have.freq, AV_SAMPLE_FMT_S16, 1);
    if (device_format->bytes_per_second <= 0 || device_format->frame_size <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        return -1;
    }
    // The device stays paused until the caller has stored these values (the callback divides by
    // them); stream_component_open unpauses it.
    return static_cast<int>(have.size);
}

void zaZIDazoVezovoz::update_sample_display(VideoState* is, short* samples, int byte_count) {
    // The ring counts single 16-bit values, not sample frames: 4096 bytes of stereo are 2048
    // values.
    is->sample_ring.append(samples, byte_count / static_cast<int>(sizeof(short)));
}

// Returns how many samples the frame should last so that sound drifts back to the master clock.
// The count comes back unchanged when audio is the master, while measurements are still being
// collected, and when the drift is below the threshold.
int zaZIDazoVezovoz::synchronize_audio(VideoState* is, int frame_samples) {
    if (get_master_sync_type(is) == kSyncAudio) return frame_samples;
    const double diff = get_clock(&is->audio_clock) - get_master_clock(is);
    if (std::isnan(diff) || std::fabs(diff) >= kNoSyncThreshold) {
        // Too far apart to correct: the measurements start again.
        is->drift_avg_count = 0;
        is->drift_sum = 0;
        return frame_samples;
    }
    // Older differences fade by the coefficient at every step. A steady difference d brings the
    // sum near d / (1 - coefficient), which is why the average below multiplies by (1 -
    // coefficient).
    is->drift_sum = diff + is->drift_avg_coef * is->drift_sum;
    if (is->drift_avg_count < kDriftMeasurements) {
        is->drift_avg_count++;
        return frame_samples;
    }
    // Once the weighted average passes the threshold, the frame is stretched or shortened by the
    // difference, within the correction limit.
    const double average = is->drift_sum * (1.0 - is->drift_avg_coef);
    int wanted = frame_samples;
    if (std::fabs(average) >= is->drift_threshold) {
        // A positive difference means that sound is ahead, so the frame gets longer. With 1024
        // samples at 48000 Hz and 0.05 s the wish is 1024 + 2400 samples, and the limit cuts it to
        // 1126; the lower limit would be 921.
        wanted = frame_samples + static_cast<int>(diff * is->audio_source.sample_rate);
        wanted = std::clamp(wanted, frame_samples * (100 - kCorrectionPercent) / 100,
                            frame_samples * (100 + kCorrectionPercent) / 100);
    }
    av_log(nullptr, AV_LOG_TRACE, "diff=%f adiff=%f sample_diff=%d apts=%0.3f %f\n", diff, average,
           wanted - frame_samples, is->audio_end_time, is->drift_threshold);
    return wanted;
}

// Returns the next frame of the current serial, or null when time runs out or the queue gives no
// frame; the callback then plays silence. With a buffer of 8192 bytes at 192000 bytes per second
// the patience is 21333 microseconds.
Frame* zaZIDazoVezovoz::next_sound_frame(VideoState* is) {
    // The callback waits for the decoder at most half the device buffer's time.
    const int64_t patience_us =
        static_cast<int64_t>(is->device_buffer_size) * 1000000 / is->audio_target.bytes_per_second / 2;
    Frame* sound;
    do {
        while (frame_queue_nb_remaining(&is->sample_queue) == 0) {
            // Measured from the start of this decode and not from this loop, so skipping old
            // frames does not extend the wait.
            if (av_gettime_relative() - audio_callback_time > patience_us) return nullptr;
            av_usleep(1000);
        }
        if (!(sound = frame_queue_peek_readable(&is->sample_queue))) return nullptr;
        frame_queue_next(&is->sample_queue);
    } while (sound->serial != is->audio_packets.serial);  // frames from before a seek are skipped
    return sound;
}

// Points output_buffer at the next sound in the device's format and returns its size in bytes. A
// negative result, as while paused, makes refill_output play silence.
int zaZIDazoVezovoz::audio_decode_frame(VideoState* is) {
    if (is->paused) return -1;
    // Restarts the time that next_sound_frame measures from, so a second refill within the same
    // callback has its full patience again.
    audio_callback_time = av_gettime_relative();
    Frame* sound = next_sound_frame(is);
    if (!sound) return -1;
    AVFrame* frame = sound->frame;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int data_size =
        av_samples_get_buffer_size(nullptr, frame->ch_layout.nb_channels, frame->nb_samples, format, 1);
    // Needed before the resampler check, because a frame that already has the device's format
    // still needs a resampler when its length is to change.
    const int wanted = synchronize_audio(is, frame->nb_samples);

    AudioFormat& source = is->audio_source;
    AudioFormat& device = is->audio_target;
    // A new source format, or the first correction, needs a resampler (made for this frame).
    if (format != source.sample_format || av_channel_layout_compare(&frame->ch_layout, &source.layout) ||
        frame->sample_rate != source.sample_rate || (wanted != frame->nb_samples && !is->resampler)) {
        swr_free(&is->resampler);
        const int err = swr_alloc_set_opts2(&is->resampler, &device.layout, device.sample_format, device.sample_rate,
                                            &frame->ch_layout, format, frame->sample_rate, 0, nullptr);
        if (err < 0 || swr_init(is->resampler) < 0) {
            av_log(nullptr, AV_LOG_ERROR,
                   "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                   "channels!\n",
                   frame->sample_rate, av_get_sample_fmt_name(format), frame->ch_layout.nb_channels,
                   device.sample_rate, av_get_sample_fmt_name(device.sample_format), device.layout.nb_channels);
            swr_free(&is->resampler);
            return -1;
        }
        // The source format is noted after the resampler has started. When that fails, the old
        // format stays here and the next frame of the new format tries again.
        av_channel_layout_uninit(&source.layout);
        if (av_channel_layout_copy(&source.layout, &frame->ch_layout) < 0) return -1;
        source.sample_rate = frame->sample_rate;
        source.sample_format = format;
    }

    int size = data_size;
    if (is->resampler) {
        if ((size = resample_frame(is, frame, wanted)) < 0) return size;
    } else {
        // Not a copy: the buffer is the frame's own memory, which must stay valid until the next
        // refill. One plane is enough because the device format keeps its channels interleaved.
        is->output_buffer = frame->data[0];
    }
    // Uses the frame's original length, since a stretched frame still covers the same stretch of
    // the media: 1024 samples at 48000 Hz from 10.0 s end at about 10.021 s. An unknown time stays
    // NAN, and the callback then leaves the clocks alone.
    is->audio_end_time = std::isnan(sound->pts) ? NAN : sound->pts + static_cast<double>(frame->nb_samples) / frame->sample_rate;
    is->audio_end_serial = sound->serial;
    return size;
}

// Converts one frame to the device's format, spread over the wanted number of samples, and returns
// the bytes written or a negative value. Both counts in `wanted` and the frame are at the source
// rate and are scaled to the device rate here.
int zaZIDazoVezovoz::resample_frame(VideoState* is, AVFrame* frame, int wanted) {
    const AudioFormat& device = is->audio_target;
    const int rate = frame->sample_rate;
    // Room for the stretched frame and what the resampler may still hold.
    const int out_count = static_cast<int>(static_cast<int64_t>(wanted) * device.sample_rate / rate + 256);
    const int out_size =
        av_samples_get_buffer_size(nullptr, device.layout.nb_channels, out_count, device.sample_format, 0);
    if (out_size < 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
        return -1;
    }
    // The resampler takes the correction in output samples. Stretching 1024 samples to 1126 from
    // 44100 to 48000 Hz adds 111 samples over a distance of 1225.
    if (wanted != frame->nb_samples &&
        swr_set_compensation(is->resampler, (wanted - frame->nb_samples) * device.sample_rate / rate,
                             wanted * device.sample_rate / rate) < 0) {
        av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
        return -1;
    }
    // The buffer is kept between frames and replaced when it is too small. Its old contents may be
    // lost, which does no harm as the conversion writes it anew.
    av_fast_malloc(&is->resample_buffer, &is->resample_buffer_size, static_cast<size_t>(out_size));
    if (!is->resample_buffer) return AVERROR(ENOMEM);
    const int converted = swr_convert(is->resampler, &is->resample_buffer, out_count,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    if (converted < 0) {
        av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
        return -1;
    }
    if (converted == out_count) {
        // The resampler may still hold samples: it starts afresh rather than fall behind.
        av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
        if (swr_init(is->resampler) < 0) swr_free(&is->resampler);
    }
    is->output_buffer = is->resample_buffer;
    // swr_convert counts samples per channel, so the size in bytes needs the channel count and the
    // sample width.
    return converted * device.layout.nb_channels * av_get_bytes_per_sample(device.sample_format);
}

// SDL calls this on its audio thread and expects all `len` bytes to be filled. Decoded frames and
// callbacks differ in length, so output_index remembers how much of the current buffer is used: a
// callback of 8192 bytes takes two buffers of 4096, and a longer buffer is carried over to the
// next call.
void zaZIDazoVezovoz::sdl_audio_callback(void* opaque, Uint8* stream, int len) {
    auto* is = static_cast<VideoState*>(opaque);
    zaZIDazoVezovoz* p = is->player;
    p->audio_callback_time = av_gettime_relative();
    while (len > 0) {
        if (is->output_index >= static_cast<int>(is->output_size)) p->refill_output(is);
        const int chunk = std::min(len, static_cast<int>(is->output_size) - is->output_index);
        const uint8_t* source = is->output_buffer ? is->output_buffer + is->output_index : nullptr;
        // Full volume is a plain copy; below it, or muted, the samples are mixed into silence.
        if (!is->muted && source && is->volume == kMaxVolume) {
            std::memcpy(stream, source, static_cast<size_t>(chunk));
        } else {
            // SDL_MixAudioFormat adds to what the stream already holds, so the bytes must be zero
            // before it.
            std::memset(stream, 0, static_cast<size_t>(chunk));
            if (!is->muted && source) SDL_MixAudioFormat(stream, source, AUDIO_S16SYS, chunk, is->volume);
        }
        len -= chunk;
        stream += chunk;
        is->output_index += chunk;
    }
    is->unwritten_size = static_cast<int>(is->output_size) - is->output_index;
    if (!std::isnan(is->audio_end_time)) {
        // What the device still holds (twice its buffer) and what is not written yet are heard
        // later than the decoded end.
        const double pending =
            static_cast<double>(2 * is->device_buffer_size + is->unwritten_size) / is->audio_target.bytes_per_second;
        // With a device buffer of 8192 bytes, 2048 unwritten bytes and 192000 bytes per second,
        // the sound now heard lies 0.096 s before audio_end_time.
        set_clock_at(&is->audio_clock, is->audio_end_time - pending, is->audio_end_serial,
                     p->audio_callback_time / 1000000.0);
        sync_clock_to_slave(&is->external_clock, &is->audio_clock);
    }
}

void zaZIDazoVezovoz::refill_output(VideoState* is) {
    const int size = audio_decode_frame(is);
    if (size < 0) {
        is->output_buffer = nullptr;  // silence
        // Rounded down to whole sample frames, so that channels stay in step: 2048 for stereo, but
        // 2040 for six channels of 12 bytes a frame.
        is->output_size = kSilenceBytes / is->audio_target.frame_size * is->audio_target.frame_size;
    } else {
        // The samples are collected for the sound displays, which are not drawn while video is
        // shown.
        if (is->show_mode != kShowVideo)
            update_sample_display(is, reinterpret_cast<int16_t*>(is->output_buffer), size);
        is->output_size = static_cast<unsigned>(size);
    }
    is->output_index = 0;
}

namespace {

// The codec's short name in a track label.
std::string TrackCodecLabel(AVCodecID id) {
    switch (id) {
        case AV_CODEC_ID_MP2:
            return "MP2";
        case AV_CODEC_ID_MP3:
            return "MP3";
        case AV_CODEC_ID_AAC:
            return "AAC";
        case AV_CODEC_ID_AC3:
            return "AC3";
        case AV_CODEC_ID_DTS:
            return "DTS";
        default:
            // Other codecs are shown by their FFmpeg id in hexadecimal, with at least five digits.
            return plat::FormatA("TypeID: %05x", static_cast<unsigned>(id));
    }
}

}  // namespace

void zaZIDazoVezovoz::build_audio_track_list(AVFormatContext* ic, const int* chosen) {
    // The list grows with the file: every audio stream is a track, however many there are.
    audio_track_streams.clear();
    // Both lists are filled together: a position in one is the same track in the other.
    audio_track_names.clear();
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // What an opened decoder reports wins over the container's parameters.
        std::unique_ptr<AVCodecContext, CodecContextFreer> ctx;
        if (const AVCodec* codec = avcodec_find_decoder(par->codec_id)) {
            ctx.reset(avcodec_alloc_context3(codec));
            // The decoder is opened just to read its values and is freed at the end of this pass.
            // If it cannot be opened, the container's parameters are used and the track is still
            // listed.
            if (ctx && (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0))
                ctx.reset();
        }
        int rate = ctx && ctx->sample_rate > 0 ? ctx->sample_rate : std::max(par->sample_rate, 0);
        int channels = ctx && ctx->ch_layout.nb_channels > 0 ? ctx->ch_layout.nb_channels : par->ch_layout.nb_channels;
        int64_t bit_rate = ctx && ctx->bit_rate > 0 ? ctx->bit_rate : std::max<int64_t>(par->bit_rate, 0);
        // audio_track is a position in the list, not a stream number. With video as stream 0 and
        // audio as 1 and 2, a chosen stream 2 gives track 1.
        if (static_cast<int>(i) == chosen[AVMEDIA_TYPE_AUDIO])
            audio_track = static_cast<int>(audio_track_streams.size());
        audio_track_streams.push_back(static_cast<int>(i));
        audio_track_names.push_back(plat::FormatA("%s - %d kHz - %d Channels - %I64d kbit/s",
                                                  TrackCodecLabel(par->codec_id).c_str(), rate / 1000, channels,
                                                  bit_rate / 1000));
    }
    audio_track_count = static_cast<int>(audio_track_streams.size());
}

// Replaces the audio device, decoder and queues while the file stays open. Returns 0 when done or
// when nothing was asked for, 1 when the queues cannot be made, and 2 when the stream cannot be
// opened.
int zaZIDazoVezovoz::reopen_audio(VideoState* is, const int* chosen) {
    (void)chosen;  // the track list names the stream
    if (!audio_reopen || is->audio_stream_index < 0) return 0;
    // The old device goes with its decoder, and its queues with everything they held.
    stream_component_close(is, is->audio_stream_index);
    // The queues go after the stream is closed, since the decoder and the callback work on them
    // until then. The driver is switched next, while no device of this player is open.
    packet_queue_destroy(&is->audio_packets);
    frame_queue_destroy(&is->sample_queue);
    zvSwitchAudioDriver(audio_driver);
    const int track = audio_track;
    // A track outside the list becomes stream -1, which is reported below as a stream that could
    // not be opened.
    const int stream =
        track >= 0 && track < static_cast<int>(audio_track_streams.size()) ? audio_track_streams[track] : -1;
    if (frame_queue_init(&is->sample_queue, &is->audio_packets, kSampleQueueSize, 1) < 0 ||
        packet_queue_init(&is->audio_packets) < 0)
        return 1;
    const int opened = stream >= 0 ? stream_component_open(is, stream) : -1;
    // Cleared even when opening failed, so that a failed request is not repeated on the next call.
    audio_reopen = 0;
    if (opened < 0) av_log(nullptr, AV_LOG_ERROR, "reopen_audio: stream %d could not be opened\n", stream);
    return opened < 0 ? 2 : 0;
}

// Writes the text of FFmpeg's pan filter that maps source layout S to output layout D. From FL,
// FR, FC, LFE, BL, BR to stereo the left part is "FL<3*FL+0.707*FC+0.707*LFE+BL". The "<" makes
// the filter scale the weights to a sum of 1, so they matter as proportions.
void zaZIDazoVezovoz::build_pan_filter(int64_t S, int64_t D, std::string& out) {
    // The order is that of FFmpeg's channel mask bits, so a value serves as bit number, matrix
    // index and index into the names.
    enum { FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, N };
    static const char* names[N] = {"FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC", "SL", "SR"};
    out.clear();
    S &= 0x7FF;
    D &= 0x7FF;
    // A mask of 0 on either side (an unknown channel, or no layout chosen) maps nothing.
    if (!S || !D) return;
    // Rows are output channels and columns are source channels.
    double M[N][N] = {};
    auto has = [](int64_t m, int c) { return (m >> c) & 1; };
    M[FL][FL] = M[FR][FR] = 3;
    // One channel of a pair is enough for the pair to count as present.
    bool sB = has(S, BL) || has(S, BR), dB = has(D, BL) || has(D, BR);
    bool sS = has(S, SL) || has(S, SR), dS = has(D, SL) || has(D, SR);
    // Back channels go to the back when the output has them, else to the sides, else into the
    // fronts. A channel that keeps its place weighs 3 against 1 for one that is moved in.
    if (sB && dB)
        M[BL][BL] = M[BR][BR] = 3;
    else if (sB && !dB && dS)
        M[SL][BL] = M[SR][BR] = 1;
    else if (sB && !dB && !dS)
        M[FL][BL] = M[FR][BR] = 1;
    // An output back pair that the source lacks is fed from the sides, or from the fronts when
    // there are none either.
    if (!sB && dB && sS)
        M[BL][SL] = M[BR][SR] = 1;
    else if (!sB && dB && !sS)
        M[BL][FL] = M[BR][FR] = 1;
    // The same choices for the side pair, with back and side exchanged.
    if (sS && dS)
        M[SL][SL] = M[SR][SR] = 3;
    else if (sS && !dS && dB)
        M[BL][SL] = M[BR][SR] = 1;
    else if (sS && !dS && !dB)
        M[FL][SL] = M[FR][SR] = 1;
    if (!sS && dS && sB)
        M[SL][BL] = M[SR][BR] = 1;
    else if (!sS && dS && !sB)
        M[SL][FL] = M[SR][FR] = 1;
    // A centre that the output lacks goes to both fronts at 0.707 each, about 3 dB lower; one that
    // the source lacks is made from half of each front.
    if (has(S, FC) && has(D, FC))
        M[FC][FC] = 3;
    else if (has(S, FC))
        M[FL][FC] = M[FR][FC] = 0.707;
    else if (has(D, FC))
        M[FC][FL] = M[FC][FR] = 0.5;
    if (has(S, BC) && has(D, BC))
        M[BC][BC] = 3;
    else if (has(S, BC))
        M[BL][BC] = M[BR][BC] = 0.707;
    else if (has(D, BC)) {
        // A missing back centre is mixed from the back pair if the source has one, otherwise from
        // the sides.
        if (sB)
            M[BC][BL] = M[BC][BR] = 0.5;
        else if (sS)
            M[BC][SL] = M[BC][SR] = 0.5;
    }
    if (has(S, LFE) && has(D, LFE))
        M[LFE][LFE] = 3;
    else if (has(S, LFE))
        M[FL][LFE] = M[FR][LFE] = 0.707;
    else if (has(D, LFE))
        M[LFE][FL] = M[LFE][FR] = 0.5;

    std::string text = "pan=";
    for (int c = 0; c < N; c++)
        if (has(D, c)) {
            text += names[c];
            text += "+";
        }
    // The "+" after the last name becomes the separator before the channel parts. D is not 0 here,
    // so at least one name was written.
    text.back() = '|';
    for (int c = 0; c < N; c++) {
        // Weights set above for channels that the output lacks are dropped here, as their rows are
        // not written.
        if (!has(D, c)) continue;
        std::string part = std::string(names[c]) + "<";
        bool any = false;
        for (int i = 0; i < N; i++) {
            if (i != c && !(has(S, i) && M[c][i] > 0)) continue;
            any = true;
            // A weight of 1 is written as the bare channel name.
            if (M[c][i] == 1) {
                part += names[i];
            } else {
                // Locale-independent number text for the filter graph parser.
                char num[32];
                auto res = std::to_chars(num, num + sizeof(num), M[c][i]);
                part.append(num, res.ptr);
                part += "*";
                part += names[i];
            }
            part += "+";
        }
        if (any) {
            part.back() = '|';
            text += part;
        }
    }
    // Removes the separator after the last part.
    text.pop_back();
    out = text;
}

// Returns the channel count of a named output device, and 2 when the name is empty, not listed or
// gives no count. For a device it finds, it may also change channel_layout_mask.
int zaZIDazoVezovoz::GetAudioDeviceChannels(const char* name) {
    if (!name || !*name) return 2;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; i++) {
        const char* dev = SDL_GetAudioDeviceName(i, 0);
        if (!dev || std::strcmp(dev, name) != 0) continue;
        SDL_AudioSpec spec{};
        int channels = 0;
        if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0) channels = spec.channels;
        // SDL may list a device without knowing its channel count. The device is then opened
        // briefly with 8 channels and every change allowed, and the count obtained is taken.
        if (channels == 0) {
            SDL_AudioSpec want{}, have{};
            want.freq = 48000;
            want.format = AUDIO_F32SYS;
            want.channels = 8;
            want.samples = 2048;
            SDL_AudioDeviceID d = SDL_OpenAudioDevice(name, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
            if (!d) return 2;
            channels = have.channels;
            SDL_CloseAudioDevice(d);
        }
        // A negative mask is left as it is; a mask of 0 or more is replaced by the default layout
        // of this device.
        if (channel_layout_mask >= 0) channel_layout_mask = static_cast<int32_t>(DefaultLayoutMask(channels));
        return channels ? channels : 2;
    }
    return 2;
}

void zaZIDazoVezovoz::SetDefaultChannelLayout(int channels) {
    // Clearing the top bit keeps the stored mask from being negative, which GetAudioDeviceChannels
    // would treat as a mask not to be replaced.
    channel_layout_mask = static_cast<int32_t>(DefaultLayoutMask(channels) & 0x7FFFFFFF);
}
