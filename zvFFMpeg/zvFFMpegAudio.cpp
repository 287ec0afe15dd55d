// Audio output: device open with fallbacks, the SDL callback, resampling and drift correction,
// the audio track list, live reopen and the channel mapping.
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstring>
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

std::mutex g_audio_driver_mutex;
std::string g_audio_driver_asked;  // the driver last asked for ("" = none yet)

SDL_AudioDeviceID DefaultOpener(const char* device, const SDL_AudioSpec* desired, SDL_AudioSpec* obtained,
                                int allowed) {
    return SDL_OpenAudioDevice(device, 0, desired, obtained, allowed);
}

std::atomic<AudioDeviceOpener> g_opener{DefaultOpener};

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
    if (env && *env && SDL_GetCurrentAudioDriver()) return 0;
    if (g_audio_driver_asked == zvAudioDriverName(driver) && SDL_GetCurrentAudioDriver()) return 0;
    SDL_AudioQuit();
    g_audio_driver_asked = zvAudioDriverName(driver);
    int r = zvAudioDriverLadder(
        driver, env, [](const char* name, void*) { return SDL_AudioInit(name) == 0; }, nullptr);
    if (r < 0)
        zvLogError(L"zaZIDazoVezovoz::reopen_audio - SDL audio could not be initialised: %s", SDL_GetError());
    return r < 0 ? -1 : 0;
}

int zaZIDazoVezovoz::audio_open(AVChannelLayout* wanted_channel_layout, int wanted_sample_rate,
                                AudioParams* audio_hw_params) {
    SDL_AudioSpec wanted_spec{}, spec{};
    const char* env;
    static const int next_nb_channels[] = {0, 0, 1, 6, 2, 6, 4, 6};
    static const int next_sample_rates[] = {0, 44100, 48000, 96000, 192000};
    int next_sample_rate_idx = FF_ARRAY_ELEMS(next_sample_rates) - 1;
    int wanted_nb_channels = wanted_channel_layout->nb_channels;

    env = SDL_getenv("SDL_AUDIO_CHANNELS");
    if (env) {
        wanted_nb_channels = std::atoi(env);
        av_channel_layout_uninit(wanted_channel_layout);
        av_channel_layout_default(wanted_channel_layout, wanted_nb_channels);
    }
    if (wanted_channel_layout->order != AV_CHANNEL_ORDER_NATIVE) {
        av_channel_layout_uninit(wanted_channel_layout);
        av_channel_layout_default(wanted_channel_layout, wanted_nb_channels);
    }
    wanted_nb_channels = wanted_channel_layout->nb_channels;
    wanted_spec.channels = wanted_nb_channels;
    wanted_spec.freq = wanted_sample_rate;
    if (wanted_spec.freq <= 0 || wanted_spec.channels <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "Invalid sample rate or channel count!\n");
        return -1;
    }
    while (next_sample_rate_idx && next_sample_rates[next_sample_rate_idx] >= wanted_spec.freq)
        next_sample_rate_idx--;
    wanted_spec.format = AUDIO_S16SYS;
    wanted_spec.silence = 0;
    wanted_spec.samples = FFMAX(2048, 2 << av_log2(static_cast<unsigned>(wanted_spec.freq / 30)));
    wanted_spec.callback = sdl_audio_callback;
    wanted_spec.userdata = video_state.load();

    // A saved device that is gone opens the driver's default device instead.
    const std::string device_name = AudioDeviceName();
    const char* device = device_name.empty() ? nullptr : device_name.c_str();
    if (device && g_opener.load() == DefaultOpener) {
        bool found = false;
        int n = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < n && !found; i++) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            found = name && std::strcmp(name, device) == 0;
        }
        if (!found) {
            av_log(nullptr, AV_LOG_WARNING, "audio device '%s' not found, using the default device\n",
                   device);
            device = nullptr;
        }
    }

    AudioDeviceOpener opener = g_opener;
    SDL_AudioDeviceID dev;
    while (!(dev = opener(device, &wanted_spec, &spec,
                          SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE))) {
        av_log(nullptr, AV_LOG_WARNING, "SDL_OpenAudio (%d channels, %d samples, %d Hz): %s\n",
               wanted_spec.channels, wanted_spec.samples, wanted_spec.freq, SDL_GetError());
        wanted_spec.channels = next_nb_channels[FFMIN(7, wanted_spec.channels)];
        if (!wanted_spec.channels) {
            wanted_spec.freq = next_sample_rates[next_sample_rate_idx--];
            wanted_spec.channels = wanted_nb_channels;
            if (!wanted_spec.freq) {
                av_log(nullptr, AV_LOG_ERROR, "No more combinations to try, audio open failed\n");
                return -1;
            }
        }
        av_channel_layout_uninit(wanted_channel_layout);
        av_channel_layout_default(wanted_channel_layout, wanted_spec.channels);
    }
    audio_dev = dev;
    if (spec.format != AUDIO_S16SYS) {
        av_log(nullptr, AV_LOG_ERROR, "SDL advised audio format %d is not supported!\n", spec.format);
        return -1;
    }
    if (spec.channels != wanted_spec.channels) {
        av_channel_layout_uninit(wanted_channel_layout);
        av_channel_layout_default(wanted_channel_layout, spec.channels);
        if (wanted_channel_layout->order != AV_CHANNEL_ORDER_NATIVE) {
            av_log(nullptr, AV_LOG_ERROR, "SDL advised channel count %d is not supported!\n", spec.channels);
            return -1;
        }
    }
    audio_hw_params->fmt = AV_SAMPLE_FMT_S16;
    audio_hw_params->freq = spec.freq;
    av_channel_layout_uninit(&audio_hw_params->ch_layout);
    if (av_channel_layout_copy(&audio_hw_params->ch_layout, wanted_channel_layout) < 0) return -1;
    audio_hw_params->frame_size = av_samples_get_buffer_size(nullptr, audio_hw_params->ch_layout.nb_channels,
                                                             1, audio_hw_params->fmt, 1);
    audio_hw_params->bytes_per_sec = av_samples_get_buffer_size(
        nullptr, audio_hw_params->ch_layout.nb_channels, audio_hw_params->freq, audio_hw_params->fmt, 1);
    if (audio_hw_params->bytes_per_sec <= 0 || audio_hw_params->frame_size <= 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size failed\n");
        return -1;
    }
    // The device stays paused until the caller has stored these parameters (the callback
    // divides by them).
    return static_cast<int>(spec.size);
}

void zaZIDazoVezovoz::update_sample_display(VideoState* is, short* samples, int samples_size) {
    is->sample_ring.append(samples, samples_size / static_cast<int>(sizeof(short)));
}

int zaZIDazoVezovoz::synchronize_audio(VideoState* is, int nb_samples) {
    int wanted_nb_samples = nb_samples;
    if (get_master_sync_type(is) != AV_SYNC_AUDIO_MASTER) {
        double diff = get_clock(&is->audclk) - get_master_clock(is);
        if (!std::isnan(diff) && std::fabs(diff) < AV_NOSYNC_THRESHOLD) {
            is->audio_diff_cum = diff + is->audio_diff_avg_coef * is->audio_diff_cum;
            if (is->audio_diff_avg_count < 20) {
                is->audio_diff_avg_count++;
            } else {
                double avg_diff = is->audio_diff_cum * (1.0 - is->audio_diff_avg_coef);
                if (std::fabs(avg_diff) >= is->audio_diff_threshold) {
                    wanted_nb_samples = nb_samples + static_cast<int>(diff * is->audio_src.freq);
                    int min_nb_samples = nb_samples * 90 / 100;
                    int max_nb_samples = nb_samples * 110 / 100;
                    wanted_nb_samples = av_clip(wanted_nb_samples, min_nb_samples, max_nb_samples);
                }
                av_log(nullptr, AV_LOG_TRACE, "diff=%f adiff=%f sample_diff=%d apts=%0.3f %f\n", diff,
                       avg_diff, wanted_nb_samples - nb_samples, is->audio_clock, is->audio_diff_threshold);
            }
        } else {
            is->audio_diff_avg_count = 0;
            is->audio_diff_cum = 0;
        }
    }
    return wanted_nb_samples;
}

int zaZIDazoVezovoz::audio_decode_frame(VideoState* is) {
    int data_size, resampled_data_size;
    Frame* af;
    if (is->paused) return -1;
    audio_callback_time = av_gettime_relative();
    do {
        while (frame_queue_nb_remaining(&is->sampq) == 0) {
            if ((av_gettime_relative() - audio_callback_time) >
                static_cast<int64_t>(is->audio_hw_buf_size) * 1000000 / is->audio_tgt.bytes_per_sec / 2)
                return -1;
            av_usleep(1000);
        }
        if (!(af = frame_queue_peek_readable(&is->sampq))) return -1;
        frame_queue_next(&is->sampq);
    } while (af->serial != is->audioq.serial);

    data_size = av_samples_get_buffer_size(nullptr, af->frame->ch_layout.nb_channels, af->frame->nb_samples,
                                           static_cast<AVSampleFormat>(af->frame->format), 1);
    int wanted_nb_samples = synchronize_audio(is, af->frame->nb_samples);

    if (af->frame->format != is->audio_src.fmt ||
        av_channel_layout_compare(&af->frame->ch_layout, &is->audio_src.ch_layout) ||
        af->frame->sample_rate != is->audio_src.freq ||
        (wanted_nb_samples != af->frame->nb_samples && !is->swr_ctx)) {
        swr_free(&is->swr_ctx);
        int ret =
            swr_alloc_set_opts2(&is->swr_ctx, &is->audio_tgt.ch_layout, is->audio_tgt.fmt, is->audio_tgt.freq,
                                &af->frame->ch_layout, static_cast<AVSampleFormat>(af->frame->format),
                                af->frame->sample_rate, 0, nullptr);
        if (ret < 0 || swr_init(is->swr_ctx) < 0) {
            av_log(
                nullptr, AV_LOG_ERROR,
                "Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d Hz %s %d "
                "channels!\n",
                af->frame->sample_rate,
                av_get_sample_fmt_name(static_cast<AVSampleFormat>(af->frame->format)),
                af->frame->ch_layout.nb_channels, is->audio_tgt.freq,
                av_get_sample_fmt_name(is->audio_tgt.fmt), is->audio_tgt.ch_layout.nb_channels);
            swr_free(&is->swr_ctx);
            return -1;
        }
        av_channel_layout_uninit(&is->audio_src.ch_layout);
        if (av_channel_layout_copy(&is->audio_src.ch_layout, &af->frame->ch_layout) < 0) return -1;
        is->audio_src.freq = af->frame->sample_rate;
        is->audio_src.fmt = static_cast<AVSampleFormat>(af->frame->format);
    }

    if (is->swr_ctx) {
        const uint8_t** in = const_cast<const uint8_t**>(af->frame->extended_data);
        uint8_t** out = &is->audio_buf1;
        int out_count = static_cast<int>(
            static_cast<int64_t>(wanted_nb_samples) * is->audio_tgt.freq / af->frame->sample_rate + 256);
        int out_size = av_samples_get_buffer_size(nullptr, is->audio_tgt.ch_layout.nb_channels, out_count,
                                                  is->audio_tgt.fmt, 0);
        if (out_size < 0) {
            av_log(nullptr, AV_LOG_ERROR, "av_samples_get_buffer_size() failed\n");
            return -1;
        }
        if (wanted_nb_samples != af->frame->nb_samples) {
            if (swr_set_compensation(
                    is->swr_ctx,
                    (wanted_nb_samples - af->frame->nb_samples) * is->audio_tgt.freq / af->frame->sample_rate,
                    wanted_nb_samples * is->audio_tgt.freq / af->frame->sample_rate) < 0) {
                av_log(nullptr, AV_LOG_ERROR, "swr_set_compensation() failed\n");
                return -1;
            }
        }
        av_fast_malloc(&is->audio_buf1, &is->audio_buf1_size, out_size);
        if (!is->audio_buf1) return AVERROR(ENOMEM);
        int len2 = swr_convert(is->swr_ctx, out, out_count, in, af->frame->nb_samples);
        if (len2 < 0) {
            av_log(nullptr, AV_LOG_ERROR, "swr_convert() failed\n");
            return -1;
        }
        if (len2 == out_count) {
            av_log(nullptr, AV_LOG_WARNING, "audio buffer is probably too small\n");
            if (swr_init(is->swr_ctx) < 0) swr_free(&is->swr_ctx);
        }
        is->audio_buf = is->audio_buf1;
        resampled_data_size =
            len2 * is->audio_tgt.ch_layout.nb_channels * av_get_bytes_per_sample(is->audio_tgt.fmt);
    } else {
        is->audio_buf = af->frame->data[0];
        resampled_data_size = data_size;
    }

    if (!std::isnan(af->pts))
        is->audio_clock = af->pts + static_cast<double>(af->frame->nb_samples) / af->frame->sample_rate;
    else
        is->audio_clock = NAN;
    is->audio_clock_serial = af->serial;
    return resampled_data_size;
}

void zaZIDazoVezovoz::sdl_audio_callback(void* opaque, Uint8* stream, int len) {
    auto* is = static_cast<VideoState*>(opaque);
    zaZIDazoVezovoz* p = is->player;
    p->audio_callback_time = av_gettime_relative();
    while (len > 0) {
        if (is->audio_buf_index >= static_cast<int>(is->audio_buf_size)) {
            int audio_size = p->audio_decode_frame(is);
            if (audio_size < 0) {
                is->audio_buf = nullptr;
                is->audio_buf_size = 2048 / is->audio_tgt.frame_size * is->audio_tgt.frame_size;
            } else {
                if (is->show_mode != SHOW_MODE_VIDEO)
                    p->update_sample_display(is, reinterpret_cast<int16_t*>(is->audio_buf), audio_size);
                is->audio_buf_size = audio_size;
            }
            is->audio_buf_index = 0;
        }
        int len1 = static_cast<int>(is->audio_buf_size) - is->audio_buf_index;
        if (len1 > len) len1 = len;
        if (!is->muted && is->audio_buf && is->audio_volume == SDL_MIX_MAXVOLUME) {
            std::memcpy(stream, is->audio_buf + is->audio_buf_index, len1);
        } else {
            std::memset(stream, 0, len1);
            if (!is->muted && is->audio_buf)
                SDL_MixAudioFormat(stream, is->audio_buf + is->audio_buf_index, AUDIO_S16SYS, len1,
                                   is->audio_volume);
        }
        len -= len1;
        stream += len1;
        is->audio_buf_index += len1;
    }
    is->audio_write_buf_size = static_cast<int>(is->audio_buf_size) - is->audio_buf_index;
    if (!std::isnan(is->audio_clock)) {
        set_clock_at(
            &is->audclk,
            is->audio_clock - static_cast<double>(2 * is->audio_hw_buf_size + is->audio_write_buf_size) /
                                  is->audio_tgt.bytes_per_sec,
            is->audio_clock_serial, p->audio_callback_time / 1000000.0);
        sync_clock_to_slave(&is->extclk, &is->audclk);
    }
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
            return plat::FormatA("TypeID: %05x", static_cast<unsigned>(id));
    }
}

}  // namespace

void zaZIDazoVezovoz::build_audio_track_list(AVFormatContext* ic, const int* st_index) {
    // The list grows with the file: every audio stream is a track, however many there are.
    audio_track_streams.clear();
    audio_track_names.clear();
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        const AVCodecParameters* par = ic->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        // What an opened decoder reports wins over the container's parameters.
        std::unique_ptr<AVCodecContext, CodecContextFreer> ctx;
        if (const AVCodec* codec = avcodec_find_decoder(par->codec_id)) {
            ctx.reset(avcodec_alloc_context3(codec));
            if (ctx && (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0))
                ctx.reset();
        }
        int rate = ctx && ctx->sample_rate > 0 ? ctx->sample_rate : std::max(par->sample_rate, 0);
        int channels = ctx && ctx->ch_layout.nb_channels > 0 ? ctx->ch_layout.nb_channels : par->ch_layout.nb_channels;
        int64_t bit_rate = ctx && ctx->bit_rate > 0 ? ctx->bit_rate : std::max<int64_t>(par->bit_rate, 0);
        if (static_cast<int>(i) == st_index[AVMEDIA_TYPE_AUDIO])
            audio_track = static_cast<int>(audio_track_streams.size());
        audio_track_streams.push_back(static_cast<int>(i));
        audio_track_names.push_back(plat::FormatA("%s - %d kHz - %d Channels - %I64d kbit/s",
                                                  TrackCodecLabel(par->codec_id).c_str(), rate / 1000, channels,
                                                  bit_rate / 1000));
    }
    audio_track_count = static_cast<int>(audio_track_streams.size());
}

int zaZIDazoVezovoz::reopen_audio(VideoState* is, const int* st_index) {
    (void)st_index;
    if (!audio_reopen || is->audio_stream < 0) return 0;
    stream_component_close(is, is->audio_stream);
    packet_queue_destroy(&is->audioq);
    frame_queue_destroy(&is->sampq);
    zvSwitchAudioDriver(audio_driver);
    const int track = audio_track;
    const int stream = track >= 0 && track < static_cast<int>(audio_track_streams.size()) ? audio_track_streams[track] : -1;
    if (frame_queue_init(&is->sampq, &is->audioq, SAMPLE_QUEUE_SIZE, 1) < 0 ||
        packet_queue_init(&is->audioq) < 0)
        return 1;
    int ret = stream >= 0 ? stream_component_open(is, stream) : -1;
    audio_reopen = 0;
    if (ret < 0) av_log(nullptr, AV_LOG_ERROR, "reopen_audio: stream %d could not be opened\n", stream);
    return ret < 0 ? 2 : 0;
}

void zaZIDazoVezovoz::build_pan_filter(int64_t S, int64_t D, std::string& out) {
    enum { FL, FR, FC, LFE, BL, BR, FLC, FRC, BC, SL, SR, N };
    static const char* names[N] = {"FL", "FR", "FC", "LFE", "BL", "BR", "FLC", "FRC", "BC", "SL", "SR"};
    out.clear();
    S &= 0x7FF;
    D &= 0x7FF;
    // A mask of 0 on either side (an unknown channel, or no layout chosen) maps nothing.
    if (!S || !D) return;
    double M[N][N] = {};
    auto has = [](int64_t m, int c) { return (m >> c) & 1; };
    M[FL][FL] = M[FR][FR] = 3;
    bool sB = has(S, BL) || has(S, BR), dB = has(D, BL) || has(D, BR);
    bool sS = has(S, SL) || has(S, SR), dS = has(D, SL) || has(D, SR);
    if (sB && dB)
        M[BL][BL] = M[BR][BR] = 3;
    else if (sB && !dB && dS)
        M[SL][BL] = M[SR][BR] = 1;
    else if (sB && !dB && !dS)
        M[FL][BL] = M[FR][BR] = 1;
    if (!sB && dB && sS)
        M[BL][SL] = M[BR][SR] = 1;
    else if (!sB && dB && !sS)
        M[BL][FL] = M[BR][FR] = 1;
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
    text.back() = '|';
    for (int c = 0; c < N; c++) {
        if (!has(D, c)) continue;
        std::string part = std::string(names[c]) + "<";
        bool any = false;
        for (int i = 0; i < N; i++) {
            if (i != c && !(has(S, i) && M[c][i] > 0)) continue;
            any = true;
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
    text.pop_back();
    out = text;
}

int zaZIDazoVezovoz::GetAudioDeviceChannels(const char* name) {
    if (!name || !*name) return 2;
    int n = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < n; i++) {
        const char* dev = SDL_GetAudioDeviceName(i, 0);
        if (!dev || std::strcmp(dev, name) != 0) continue;
        SDL_AudioSpec spec{};
        int channels = 0;
        if (SDL_GetAudioDeviceSpec(i, 0, &spec) == 0) channels = spec.channels;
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
        if (channel_layout_mask >= 0) channel_layout_mask = static_cast<int32_t>(DefaultLayoutMask(channels));
        return channels ? channels : 2;
    }
    return 2;
}

void zaZIDazoVezovoz::SetDefaultChannelLayout(int channels) {
    channel_layout_mask = static_cast<int32_t>(DefaultLayoutMask(channels) & 0x7FFFFFFF);
}
