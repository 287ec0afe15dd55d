// Stream open and the read thread.
#include <sys/stat.h>

#include <cinttypes>
#include <cmath>
#include <cstring>

#include "foundation/zvLog.h"
#include "zvFFMpeg/cmdutils.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

namespace {

int decode_interrupt_cb(void* ctx) {
    auto* is = static_cast<VideoState*>(ctx);
    return is->abort_request;
}

int is_realtime(AVFormatContext* s) {
    if (!std::strcmp(s->iformat->name, "rtp") || !std::strcmp(s->iformat->name, "rtsp") ||
        !std::strcmp(s->iformat->name, "sdp"))
        return 1;
    if (s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4))) return 1;
    return 0;
}

int stream_has_enough_packets(AVStream* st, int stream_id, PacketQueue* queue) {
    return stream_id < 0 || queue->abort_request || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
           (queue->nb_packets > MIN_FRAMES &&
            (!queue->duration || av_q2d(st->time_base) * queue->duration > 1.0));
}

enum AVPixelFormat get_format(AVCodecContext* avctx, const enum AVPixelFormat* fmts) {
    auto* is = static_cast<VideoState*>(avctx->opaque);
    for (const enum AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; p++)
        if (is && *p == is->hw_surface_format) return *p;
    av_log(avctx, AV_LOG_WARNING, "Failed to get HW surface format.\n");
    // Fall back to the first software format on offer, so that decoding goes on in memory.
    for (const enum AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; p++) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*p);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *p;
    }
    return fmts[0];
}

// The name FFmpeg opens: an existing local file is always that file, whatever its name looks
// like ("concat:x" is a file name here, not a protocol).
std::string OpenName(const char* filename) {
    struct stat st;
    if (std::strchr(filename, ':') && ::stat(filename, &st) == 0 && !S_ISDIR(st.st_mode))
        return std::string("file:") + filename;
    return filename;
}

}  // namespace

enum AVPixelFormat zvEngineGetFormat(AVCodecContext* avctx, const enum AVPixelFormat* fmts) {
    return get_format(avctx, fmts);
}

int zaZIDazoVezovoz::create_hwaccel(AVBufferRef** device_ctx) {
    *device_ctx = nullptr;
    if (hwaccel.empty()) hwaccel = "vaapi";
    enum AVHWDeviceType type = av_hwdevice_find_type_by_name(hwaccel.c_str());
    if (type == AV_HWDEVICE_TYPE_NONE) return AVERROR(ENOTSUP);
    return av_hwdevice_ctx_create(device_ctx, type, nullptr, nullptr, 0);
}

int zaZIDazoVezovoz::stream_component_open(VideoState* is, int stream_index) {
    AVFormatContext* ic = is->ic;
    AVCodecContext* avctx;
    const AVCodec* codec;
    const char* forced_codec_name = nullptr;
    AVDictionary* opts = nullptr;
    int sample_rate;
    AVChannelLayout ch_layout{};
    int ret = 0;
    int stream_lowres = lowres;

    if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return -1;
    avctx = avcodec_alloc_context3(nullptr);
    if (!avctx) return AVERROR(ENOMEM);
    ret = avcodec_parameters_to_context(avctx, ic->streams[stream_index]->codecpar);
    if (ret < 0) goto fail;
    avctx->pkt_timebase = ic->streams[stream_index]->time_base;
    codec = avcodec_find_decoder(avctx->codec_id);
    switch (avctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            is->last_audio_stream = stream_index;
            if (!audio_codec_name.empty()) forced_codec_name = audio_codec_name.c_str();
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->last_subtitle_stream = stream_index;
            if (!subtitle_codec_name.empty()) forced_codec_name = subtitle_codec_name.c_str();
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->last_video_stream = stream_index;
            if (!video_codec_name.empty()) forced_codec_name = video_codec_name.c_str();
            break;
        default:
            break;
    }
    if (forced_codec_name) codec = avcodec_find_decoder_by_name(forced_codec_name);
    if (!codec) {
        if (forced_codec_name)
            av_log(nullptr, AV_LOG_WARNING, "No codec could be found with name '%s'\n", forced_codec_name);
        else
            av_log(nullptr, AV_LOG_WARNING, "No decoder could be found for codec %s\n",
                   avcodec_get_name(avctx->codec_id));
        ret = AVERROR(EINVAL);
        goto fail;
    }
    avctx->codec_id = codec->id;
    if (stream_lowres > codec->max_lowres) {
        av_log(avctx, AV_LOG_WARNING, "The maximum value for lowres supported by the decoder is %d\n",
               codec->max_lowres);
        stream_lowres = codec->max_lowres;
    }
    avctx->lowres = stream_lowres;
    if (fast) avctx->flags2 |= AV_CODEC_FLAG2_FAST;

    ret = filter_codec_opts(codec_opts, avctx->codec_id, ic, ic->streams[stream_index], codec, &opts);
    if (ret < 0) goto fail;
    if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set(&opts, "threads", "auto", 0);
    if (stream_lowres) av_dict_set_int(&opts, "lowres", stream_lowres, 0);

    if (avctx->codec_type == AVMEDIA_TYPE_VIDEO && hw_decode) {
        AVBufferRef* device = nullptr;
        ret = create_hwaccel(&device);
        if (ret < 0 || !device) {
            // Most machines have no usable VA-API device: decoding goes on in software.
            if (!hw_fallback_logged) {
                av_log(nullptr, AV_LOG_WARNING,
                       "hardware decoding (%s) not available, decoding in software\n", hwaccel.c_str());
                hw_fallback_logged = 1;
            }
            hw_fallback_used = 1;
            ret = 0;
        } else {
            av_buffer_unref(&is->hw_device_ctx);
            is->hw_device_ctx = device;
            is->hw_surface_format = AV_PIX_FMT_VAAPI;
            avctx->hw_device_ctx = av_buffer_ref(device);
            avctx->opaque = is;
            avctx->get_format = get_format;
            av_dict_set(&opts, "extra_hw_frames", "16", 0);
        }
    }

    if ((ret = avcodec_open2(avctx, codec, &opts)) < 0) goto fail;
    if ((ret = check_avoptions(opts)) < 0) goto fail;

    is->eof = 0;
    ic->streams[stream_index]->discard = AVDISCARD_DEFAULT;
    switch (avctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            AVFilterContext* sink;
            is->audio_filter_src.freq = avctx->sample_rate;
            ret = av_channel_layout_copy(&is->audio_filter_src.ch_layout, &avctx->ch_layout);
            if (ret < 0) goto fail;
            is->audio_filter_src.fmt = avctx->sample_fmt;
            // The device opens in the layout the channel mapping gives, not the source's.
            audio_filter_text = BuildAudioFilterText(&is->audio_filter_src.ch_layout);
            if ((ret = configure_audio_filters(is, audio_filter_text.c_str())) < 0) goto fail;
            sink = is->out_audio_filter;
            sample_rate = av_buffersink_get_sample_rate(sink);
            ret = av_buffersink_get_ch_layout(sink, &ch_layout);
            if (ret < 0) goto fail;
            if ((ret = audio_open(&ch_layout, sample_rate, &is->audio_tgt)) < 0) goto fail;
            is->audio_hw_buf_size = ret;
            is->vis_sample_rate = is->audio_tgt.freq;
            is->vis_channels = is->audio_tgt.ch_layout.nb_channels;
            av_channel_layout_uninit(&is->audio_src.ch_layout);
            is->audio_src.freq = is->audio_tgt.freq;
            av_channel_layout_copy(&is->audio_src.ch_layout, &is->audio_tgt.ch_layout);
            is->audio_src.fmt = is->audio_tgt.fmt;
            is->audio_src.frame_size = is->audio_tgt.frame_size;
            is->audio_src.bytes_per_sec = is->audio_tgt.bytes_per_sec;
            is->audio_buf_size = 0;
            is->audio_buf_index = 0;
            is->audio_diff_avg_coef = std::exp(std::log(0.01) / 20);
            is->audio_diff_avg_count = 0;
            is->audio_diff_threshold =
                static_cast<double>(is->audio_hw_buf_size) / is->audio_tgt.bytes_per_sec;
            is->audio_st = ic->streams[stream_index];
            is->audio_stream = stream_index;
            if ((ret = decoder_init(&is->auddec, avctx, &is->audioq, is->continue_read_thread)) < 0)
                goto fail;
            if ((is->ic->iformat->flags & AVFMT_NOTIMESTAMPS) && !is->ic->iformat->read_seek) {
                is->auddec.start_pts = is->audio_st.load()->start_time;
                is->auddec.start_pts_tb = is->audio_st.load()->time_base;
            }
            if ((ret = decoder_start(&is->auddec, audio_thread, "audio_decoder")) < 0) goto out;
            // The device plays only now that every parameter the callback reads is set.
            SDL_PauseAudioDevice(audio_dev, 0);
            break;
        }
        case AVMEDIA_TYPE_VIDEO:
            is->video_st = ic->streams[stream_index];
            is->video_stream = stream_index;
            if ((ret = decoder_init(&is->viddec, avctx, &is->videoq, is->continue_read_thread)) < 0)
                goto fail;
            if ((ret = decoder_start(&is->viddec, video_thread, "video_decoder")) < 0) goto out;
            is->queue_attachments_req = 1;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->subtitle_st = ic->streams[stream_index];
            is->subtitle_stream = stream_index;
            if ((ret = decoder_init(&is->subdec, avctx, &is->subtitleq, is->continue_read_thread)) < 0)
                goto fail;
            if ((ret = decoder_start(&is->subdec, subtitle_thread, "subtitle_decoder")) < 0) goto out;
            break;
        default:
            break;
    }
    goto out;

fail:
    avcodec_free_context(&avctx);
out:
    av_channel_layout_uninit(&ch_layout);
    av_dict_free(&opts);
    return ret;
}

int zaZIDazoVezovoz::read_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    return is->player->read_thread_body(is);
}

int zaZIDazoVezovoz::read_thread_body(VideoState* is) {
    AVFormatContext* ic = nullptr;
    int err, i, ret;
    int st_index[AVMEDIA_TYPE_NB];
    AVPacket* pkt = nullptr;
    int64_t stream_start_time;
    int pkt_in_play_range = 0;
    const AVDictionaryEntry* t;
    SDL_mutex* wait_mutex = SDL_CreateMutex();
    int64_t pkt_ts;
    AVDictionary* opts = nullptr;
    bool opened = false;

    if (!wait_mutex) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateMutex(): %s\n", SDL_GetError());
        ret = AVERROR(ENOMEM);
        goto fail;
    }
    std::memset(st_index, -1, sizeof(st_index));
    is->eof = 0;

    pkt = av_packet_alloc();
    if (!pkt) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate packet.\n");
        ret = AVERROR(ENOMEM);
        goto fail;
    }
    ic = avformat_alloc_context();
    if (!ic) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
        ret = AVERROR(ENOMEM);
        goto fail;
    }
    ic->interrupt_callback.callback = decode_interrupt_cb;
    ic->interrupt_callback.opaque = is;
    // Each open works on its own copy of the format options.
    av_dict_copy(&opts, format_opts, 0);
    if (!av_dict_get(opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE))
        av_dict_set(&opts, "scan_all_pmts", "1", AV_DICT_DONT_OVERWRITE);
    err = avformat_open_input(&ic, OpenName(is->filename).c_str(), is->iformat, &opts);
    if (err < 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE];
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", is->filename, av_make_error_string(buf, sizeof(buf), err));
        ret = -1;
        goto fail;
    }
    av_dict_set(&opts, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    remove_avoptions(&opts, codec_opts);
    ret = check_avoptions(opts);
    if (ret < 0) goto fail;
    is->ic = ic;
    if (genpts) ic->flags |= AVFMT_FLAG_GENPTS;

    if (find_stream_info) {
        AVDictionary** sopts;
        unsigned orig_nb_streams = ic->nb_streams;
        err = setup_find_stream_info_opts(ic, codec_opts, &sopts);
        if (err < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error setting up avformat_find_stream_info() options\n");
            ret = err;
            goto fail;
        }
        err = avformat_find_stream_info(ic, sopts);
        for (unsigned k = 0; k < orig_nb_streams; k++) av_dict_free(&sopts[k]);
        av_freep(&sopts);
        if (err < 0) {
            av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", is->filename);
            ret = -1;
            goto fail;
        }
    }

    if (ic->pb) ic->pb->eof_reached = 0;
    if (seek_by_bytes < 0)
        seek_by_bytes = !(ic->iformat->flags & AVFMT_NO_BYTE_SEEK) &&
                        !!(ic->iformat->flags & AVFMT_TS_DISCONT) && std::strcmp("ogg", ic->iformat->name);
    is->max_frame_duration = (ic->iformat->flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    if (window_title.empty() && (t = av_dict_get(ic->metadata, "title", nullptr, 0)))
        window_title = std::string(t->value) + " - " + input_filename;

    if (start_paused) {
        start_paused = 0;
        if (!is->paused) {
            stream_toggle_pause(is);
            step_to_next_frame(is);
        }
    }

    if (start_time != AV_NOPTS_VALUE) {
        if (start_time == -1) start_time = ic->duration - 1;
        int64_t timestamp = start_time;
        if (ic->start_time != AV_NOPTS_VALUE) timestamp += ic->start_time;
        if (!is->seek_req) {
            is->seek_pos = timestamp;
            is->seek_rel = 0;
            is->seek_flags = is->seek_flags & ~AVSEEK_FLAG_BYTE;
            is->seek_req = 1;
            SDL_CondSignal(is->continue_read_thread);
        }
    }

    is->realtime = is_realtime(ic);
    if (show_status) av_dump_format(ic, 0, is->filename, 0);

    for (i = 0; i < static_cast<int>(ic->nb_streams); i++) {
        AVStream* st = ic->streams[i];
        enum AVMediaType type = st->codecpar->codec_type;
        st->discard = AVDISCARD_ALL;
        st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        if (type >= 0 && !wanted_stream_spec[type].empty() && st_index[type] == -1)
            if (avformat_match_stream_specifier(ic, st, wanted_stream_spec[type].c_str()) > 0)
                st_index[type] = i;
    }
    for (i = 0; i < AVMEDIA_TYPE_NB; i++) {
        if (!wanted_stream_spec[i].empty() && st_index[i] == -1) {
            av_log(nullptr, AV_LOG_ERROR, "Stream specifier %s does not match any %s stream\n",
                   wanted_stream_spec[i].c_str(), av_get_media_type_string(static_cast<AVMediaType>(i)));
            st_index[i] = INT_MAX;
        }
    }
    if (!video_disable)
        st_index[AVMEDIA_TYPE_VIDEO] =
            av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, st_index[AVMEDIA_TYPE_VIDEO], -1, nullptr, 0);
    if (!audio_disable)
        st_index[AVMEDIA_TYPE_AUDIO] = av_find_best_stream(
            ic, AVMEDIA_TYPE_AUDIO, st_index[AVMEDIA_TYPE_AUDIO], st_index[AVMEDIA_TYPE_VIDEO], nullptr, 0);
    if (!video_disable && !subtitle_disable)
        st_index[AVMEDIA_TYPE_SUBTITLE] = av_find_best_stream(
            ic, AVMEDIA_TYPE_SUBTITLE, st_index[AVMEDIA_TYPE_SUBTITLE],
            (st_index[AVMEDIA_TYPE_AUDIO] >= 0 ? st_index[AVMEDIA_TYPE_AUDIO] : st_index[AVMEDIA_TYPE_VIDEO]),
            nullptr, 0);

    build_audio_track_list(ic, st_index);
    is->show_mode = show_mode;
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0) {
        AVStream* st = ic->streams[st_index[AVMEDIA_TYPE_VIDEO]];
        AVCodecParameters* codecpar = st->codecpar;
        AVRational sar = av_guess_sample_aspect_ratio(ic, st, nullptr);
        if (codecpar->width) set_default_window_size(codecpar->width, codecpar->height, sar);
    }

    if (st_index[AVMEDIA_TYPE_AUDIO] >= 0) stream_component_open(is, st_index[AVMEDIA_TYPE_AUDIO]);
    ret = -1;
    if (st_index[AVMEDIA_TYPE_VIDEO] >= 0) ret = stream_component_open(is, st_index[AVMEDIA_TYPE_VIDEO]);
    if (is->show_mode == SHOW_MODE_NONE) {
        if (is->audio_stream >= 0 && is->video_st &&
            (is->video_st.load()->disposition & AV_DISPOSITION_ATTACHED_PIC))
            is->show_mode = SHOW_MODE_RDFT;
        else
            is->show_mode = ret >= 0 ? SHOW_MODE_VIDEO : SHOW_MODE_RDFT;
    }
    if (st_index[AVMEDIA_TYPE_SUBTITLE] >= 0) stream_component_open(is, st_index[AVMEDIA_TYPE_SUBTITLE]);

    if (is->video_stream < 0 && is->audio_stream < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n", is->filename);
        ret = -1;
        goto fail;
    }
    if (infinite_buffer < 0 && is->realtime) infinite_buffer = 1;

    // Publish the open: duration, then the size of the chosen video stream, then the result.
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0) {
        // A live source without a known duration is not played (the open fails).
        ret = -1;
        goto fail;
    }
    if (is->video_st) {
        video_width = is->video_st.load()->codecpar->width;
        video_height = is->video_st.load()->codecpar->height;
    }
    duration_us = ic->duration;
    opened = true;
    is->open_result = 1;

    for (;;) {
        if (is->abort_request) break;
        if (is->paused != is->last_paused) {
            is->last_paused = is->paused;
            if (is->paused)
                is->read_pause_return = av_read_pause(ic);
            else
                av_read_play(ic);
        }
        if (startup_complete && audio_reopen && is->audio_stream >= 0) {
            if (reopen_audio(is, st_index) != 0) {
                ret = -1;
                break;
            }
        }
        if (is->seek_req) {
            int64_t seek_target = is->seek_pos;
            int64_t seek_min = is->seek_rel > 0 ? seek_target - is->seek_rel + 2 : INT64_MIN;
            int64_t seek_max = is->seek_rel < 0 ? seek_target - is->seek_rel - 2 : INT64_MAX;
            ret = avformat_seek_file(is->ic, -1, seek_min, seek_target, seek_max, is->seek_flags);
            if (ret < 0) {
                av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", is->ic->url);
            } else {
                if (is->audio_stream >= 0) packet_queue_flush(&is->audioq);
                if (is->subtitle_stream >= 0) packet_queue_flush(&is->subtitleq);
                if (is->video_stream >= 0) packet_queue_flush(&is->videoq);
                if (is->seek_flags & AVSEEK_FLAG_BYTE)
                    set_clock(&is->extclk, NAN, 0);
                else
                    set_clock(&is->extclk, seek_target / static_cast<double>(AV_TIME_BASE), 0);
            }
            is->seek_req = 0;
            is->queue_attachments_req = 1;
            is->eof = 0;
            if (is->paused) step_to_next_frame(is);
        }
        if (is->queue_attachments_req) {
            if (is->video_st && (is->video_st.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                if ((ret = av_packet_ref(pkt, &is->video_st.load()->attached_pic)) < 0) goto fail;
                packet_queue_put(&is->videoq, pkt);
                packet_queue_put_nullpacket(&is->videoq, pkt, is->video_stream);
            }
            is->queue_attachments_req = 0;
        }
        if (infinite_buffer < 1 &&
            (is->audioq.size + is->videoq.size + is->subtitleq.size > MAX_QUEUE_SIZE ||
             (stream_has_enough_packets(is->audio_st, is->audio_stream, &is->audioq) &&
              stream_has_enough_packets(is->video_st, is->video_stream, &is->videoq) &&
              stream_has_enough_packets(is->subtitle_st, is->subtitle_stream, &is->subtitleq)))) {
            SDL_LockMutex(wait_mutex);
            SDL_CondWaitTimeout(is->continue_read_thread, wait_mutex, 10);
            SDL_UnlockMutex(wait_mutex);
            continue;
        }
        if (!is->paused &&
            (!is->audio_st ||
             (is->auddec.finished == is->audioq.serial && frame_queue_nb_remaining(&is->sampq) == 0)) &&
            (!is->video_st ||
             (is->viddec.finished == is->videoq.serial && frame_queue_nb_remaining(&is->pictq) == 0))) {
            bool restart = false;
            if (repeat_file) {
                restart = true;
            } else if (loop == 1) {
                if (autoexit) {
                    ret = AVERROR_EOF;
                    break;
                }
            } else {
                if (loop > 1) loop--;
                restart = true;
            }
            if (restart && !is->seek_req) {
                is->seek_pos = start_time != AV_NOPTS_VALUE ? start_time : 0;
                is->seek_rel = 0;
                is->seek_flags = is->seek_flags & ~AVSEEK_FLAG_BYTE;
                is->seek_req = 1;
                SDL_CondSignal(is->continue_read_thread);
            }
        }
        ret = av_read_frame(ic, pkt);
        if (ret < 0) {
            if ((ret == AVERROR_EOF || avio_feof(ic->pb)) && !is->eof) {
                if (is->video_stream >= 0) packet_queue_put_nullpacket(&is->videoq, pkt, is->video_stream);
                if (is->audio_stream >= 0) packet_queue_put_nullpacket(&is->audioq, pkt, is->audio_stream);
                if (is->subtitle_stream >= 0)
                    packet_queue_put_nullpacket(&is->subtitleq, pkt, is->subtitle_stream);
                is->eof = 1;
            }
            if (ic->pb && ic->pb->error) {
                // An I/O error ends the file like its end, so the application moves on.
                ret = ic->pb->error;
                break;
            }
            SDL_LockMutex(wait_mutex);
            SDL_CondWaitTimeout(is->continue_read_thread, wait_mutex, 10);
            SDL_UnlockMutex(wait_mutex);
            continue;
        }
        is->eof = 0;
        if (show_status &&
            (ic->streams[pkt->stream_index]->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED)) {
            ic->streams[pkt->stream_index]->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        }
        stream_start_time = ic->streams[pkt->stream_index]->start_time;
        pkt_ts = pkt->pts == AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
        pkt_in_play_range =
            duration == AV_NOPTS_VALUE ||
            (pkt_ts - (stream_start_time != AV_NOPTS_VALUE ? stream_start_time : 0)) *
                        av_q2d(ic->streams[pkt->stream_index]->time_base) -
                    static_cast<double>(start_time != AV_NOPTS_VALUE ? start_time : 0) / 1000000 <=
                static_cast<double>(duration) / 1000000;
        if (pkt->stream_index == is->audio_stream && pkt_in_play_range) {
            packet_queue_put(&is->audioq, pkt);
        } else if (pkt->stream_index == is->video_stream && pkt_in_play_range &&
                   !(is->video_st.load()->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            packet_queue_put(&is->videoq, pkt);
        } else if (pkt->stream_index == is->subtitle_stream && pkt_in_play_range) {
            packet_queue_put(&is->subtitleq, pkt);
        } else {
            av_packet_unref(pkt);
        }
        SDL_Delay(0);
    }
    goto end;

fail:
    if (!opened) {
        duration_us = -1;
        is->open_result = -1;
    }
end:
    if (ic && !is->ic) avformat_close_input(&ic);
    av_dict_free(&opts);
    av_packet_free(&pkt);
    // The end of the file, an I/O error or a failed audio reopen close the file; an abort or an
    // open that never got to the loop push nothing.
    if (opened && ret != 0 && !is->abort_request) {
        zvPushQuitEvent(is);
    }
    if (wait_mutex) SDL_DestroyMutex(wait_mutex);
    return 0;
}
