// Decoder threads.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace {
std::atomic<int> audio_push_counter{0};

int64_t FrameBytePos(const AVFrame* f) {
    return f->pkt_pos;
}

int cmp_audio_fmts(enum AVSampleFormat fmt1, int64_t channel_count1, enum AVSampleFormat fmt2,
                   int64_t channel_count2) {
    if (channel_count1 == 1 && channel_count2 == 1)
        return av_get_packed_sample_fmt(fmt1) != av_get_packed_sample_fmt(fmt2);
    return channel_count1 != channel_count2 || fmt1 != fmt2;
}

int64_t LayoutMask(const AVChannelLayout* l) {
    if (l->order == AV_CHANNEL_ORDER_NATIVE) return static_cast<int64_t>(l->u.mask);
    int64_t mask = 0;
    for (int i = 0; i < l->nb_channels; i++) {
        enum AVChannel c = av_channel_layout_channel_from_index(l, i);
        if (c < 0 || c > 63) return 0;
        mask |= int64_t(1) << c;
    }
    return mask;
}

}  // namespace

int64_t zvChannelLayoutMask(const AVChannelLayout* l) {
    return LayoutMask(l);
}

std::string zaZIDazoVezovoz::BuildAudioFilterText(const AVChannelLayout* source) {
    std::string text;
    build_pan_filter(LayoutMask(source) & 0xFFFFFFFF, channel_layout_mask & 0x7FFFFFFF, text);
    if (audio_normalize) {
        if (!text.empty()) text += ", ";
        text += "dynaudnorm=f=250:g=21:p=0.95:m=20:n=1";
    }
    return text;
}

bool zvFrameToUploadFrame(const AVFrame* frame, UploadFrame* out) {
    upload_frame_reset(*out);
    if (!frame || frame->width <= 0 || frame->height <= 0) return false;
    int fmt = frame->format;
    // Layouts the OpenGL host draws as they are; the others come with the OpenGL renderer.
    if (fmt != AV_PIX_FMT_YUV420P && fmt != AV_PIX_FMT_NV12 && fmt != AV_PIX_FMT_NV21 &&
        fmt != AV_PIX_FMT_BGRA && fmt != AV_PIX_FMT_YUVA420P)
        return false;
    if (av_image_alloc(out->data, out->linesize, frame->width, frame->height, static_cast<AVPixelFormat>(fmt),
                       32) < 0)
        return false;
    out->buffer = out->data[0];
    out->format = fmt;
    out->width = frame->width;
    out->height = frame->height;
    for (int p = 0; p < 4 && frame->data[p] && out->data[p]; p++) {
        int rows = (p == 1 || p == 2) ? (frame->height + 1) / 2 : frame->height;
        int ls = frame->linesize[p];
        int n = FFMIN(std::abs(ls), out->linesize[p]);
        const uint8_t* src =
            ls < 0 ? frame->data[p] + static_cast<ptrdiff_t>(ls) * (rows - 1) : frame->data[p];
        for (int r = 0; r < rows; r++)
            std::memcpy(out->data[p] + r * out->linesize[p], src + r * std::abs(ls), n);
    }
    out->pts = frame->pts;
    out->filled = 1;
    return true;
}

int EnsureSWFrame(AVFrame** target, const AVFrame* frame) {
    if (!target || !*target || !frame) return AVERROR(EINVAL);
    av_frame_unref(*target);
    if (!frame->hw_frames_ctx) return av_frame_ref(*target, frame);
    auto* frames = reinterpret_cast<AVHWFramesContext*>(frame->hw_frames_ctx->data);
    AVFrame* t = *target;
    t->format = frames->sw_format;
    t->width = frame->width;
    t->height = frame->height;
    if (av_frame_get_buffer(t, 32) < 0) return AVERROR(ENOMEM);
    int ret = av_hwframe_transfer_data(t, frame, 0);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_hwframe_transfer_data failed: %d\n", ret);
        return ret;
    }
    if ((ret = av_frame_copy_props(t, frame)) < 0) return ret;
    if (frame->opaque_ref) {
        av_buffer_unref(&t->opaque_ref);
        t->opaque_ref = av_buffer_ref(frame->opaque_ref);
        if (!t->opaque_ref) return AVERROR(ENOMEM);
    }
    t->opaque = frame->opaque;
    return 0;
}

int zaZIDazoVezovoz::decoder_init(Decoder* d, AVCodecContext* avctx, PacketQueue* queue,
                                  SDL_cond* empty_queue_cond) {
    d->pkt = av_packet_alloc();
    if (!d->pkt) return AVERROR(ENOMEM);
    d->avctx = avctx;
    d->queue = queue;
    d->empty_queue_cond = empty_queue_cond;
    d->start_pts = AV_NOPTS_VALUE;
    d->pkt_serial = -1;
    d->finished = 0;
    d->packet_pending = 0;
    d->next_pts = AV_NOPTS_VALUE;
    d->decoder_tid = nullptr;
    return 0;
}

int zaZIDazoVezovoz::decoder_start(Decoder* d, int (*fn)(void*), const char* thread_name) {
    packet_queue_start(d->queue);
    d->decoder_tid = SDL_CreateThread(fn, thread_name, video_state.load());
    if (!d->decoder_tid) {
        av_log(nullptr, AV_LOG_ERROR, "SDL_CreateThread(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    return 0;
}

int zaZIDazoVezovoz::decoder_decode_frame(Decoder* d, AVFrame* frame, AVSubtitle* sub) {
    int ret = AVERROR(EAGAIN);
    for (;;) {
        if (d->queue->serial == d->pkt_serial) {
            do {
                if (d->queue->abort_request) return -1;
                switch (d->avctx->codec_type) {
                    case AVMEDIA_TYPE_VIDEO:
                        ret = avcodec_receive_frame(d->avctx, frame);
                        if (ret >= 0) {
                            if (decoder_reorder_pts == -1)
                                frame->pts = frame->best_effort_timestamp;
                            else if (!decoder_reorder_pts)
                                frame->pts = frame->pkt_dts;
                        }
                        break;
                    case AVMEDIA_TYPE_AUDIO:
                        ret = avcodec_receive_frame(d->avctx, frame);
                        if (ret >= 0) {
                            AVRational tb = {1, frame->sample_rate};
                            if (frame->pts != AV_NOPTS_VALUE)
                                frame->pts = av_rescale_q(frame->pts, d->avctx->pkt_timebase, tb);
                            else if (d->next_pts != AV_NOPTS_VALUE)
                                frame->pts = av_rescale_q(d->next_pts, d->next_pts_tb, tb);
                            if (frame->pts != AV_NOPTS_VALUE) {
                                d->next_pts = frame->pts + frame->nb_samples;
                                d->next_pts_tb = tb;
                            }
                        }
                        break;
                    default:
                        break;
                }
                if (ret == AVERROR_EOF) {
                    d->finished = d->pkt_serial.load();
                    avcodec_flush_buffers(d->avctx);
                    return 0;
                }
                if (ret >= 0) return 1;
            } while (ret != AVERROR(EAGAIN));
        }

        do {
            if (d->queue->nb_packets == 0) SDL_CondSignal(d->empty_queue_cond);
            if (d->packet_pending) {
                d->packet_pending = 0;
            } else {
                int old_serial = d->pkt_serial;
                int serial = 0;
                if (packet_queue_get(d->queue, d->pkt, &serial) < 0) return -1;
                d->pkt_serial = serial;
                if (old_serial != d->pkt_serial) {
                    avcodec_flush_buffers(d->avctx);
                    d->finished = 0;
                    d->next_pts = d->start_pts;
                    d->next_pts_tb = d->start_pts_tb;
                }
            }
            if (d->queue->serial == d->pkt_serial) break;
            av_packet_unref(d->pkt);
        } while (true);

        if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE) {
            int got_frame = 0;
            ret = avcodec_decode_subtitle2(d->avctx, sub, &got_frame, d->pkt);
            if (ret < 0) {
                ret = AVERROR(EAGAIN);
            } else {
                if (got_frame && !d->pkt->data) d->packet_pending = 1;
                ret = got_frame ? 0 : (d->pkt->data ? AVERROR(EAGAIN) : AVERROR_EOF);
            }
            av_packet_unref(d->pkt);
        } else {
            if (avcodec_send_packet(d->avctx, d->pkt) == AVERROR(EAGAIN)) {
                av_log(d->avctx, AV_LOG_ERROR,
                       "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
                d->packet_pending = 1;
            } else {
                av_packet_unref(d->pkt);
            }
        }
        // A subtitle came out (0): hand it over.
        if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE && ret == 0) return 1;
        if (d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE && ret == AVERROR_EOF) {
            d->finished = d->pkt_serial.load();
            return 0;
        }
    }
}

void zaZIDazoVezovoz::decoder_abort(Decoder* d, FrameQueue* fq) {
    if (!d->queue) return;
    packet_queue_abort(d->queue);
    frame_queue_signal(fq);
    if (d->decoder_tid) SDL_WaitThread(d->decoder_tid, nullptr);
    d->decoder_tid = nullptr;
    packet_queue_flush(d->queue);
}

void zaZIDazoVezovoz::decoder_destroy(Decoder* d) {
    av_packet_free(&d->pkt);
    avcodec_free_context(&d->avctx);
}

int zaZIDazoVezovoz::get_video_frame(VideoState* is, AVFrame* frame) {
    int got_picture = decoder_decode_frame(&is->viddec, frame, nullptr);
    if (got_picture < 0) return -1;
    if (got_picture) {
        double dpts = NAN;
        if (frame->pts != AV_NOPTS_VALUE) dpts = av_q2d(is->video_st.load()->time_base) * frame->pts;
        frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->ic, is->video_st, frame);
        if (framedrop > 0 || (framedrop && get_master_sync_type(is) != AV_SYNC_VIDEO_MASTER)) {
            if (frame->pts != AV_NOPTS_VALUE) {
                double diff = dpts - get_master_clock(is);
                if (!std::isnan(diff) && std::fabs(diff) < AV_NOSYNC_THRESHOLD &&
                    diff - is->frame_last_filter_delay < 0 && is->viddec.pkt_serial == is->vidclk.serial &&
                    is->videoq.nb_packets) {
                    is->frame_drops_early++;
                    av_frame_unref(frame);
                    got_picture = 0;
                }
            }
        }
    }
    return got_picture;
}

int zaZIDazoVezovoz::queue_picture(VideoState* is, AVFrame* src_frame, double pts, double duration_s,
                                   int64_t pos, int serial) {
    // A huge picture (a limit of this player): one is decoded ahead of the shown one, not two,
    // and its pixels go once they are in the texture.
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(src_frame->format), src_frame->width,
                                               src_frame->height, 1);
    const bool huge = bytes > kHugePictureBytes;
    is->pictq.writable_limit = huge ? 2 : 0;
    if (huge && !is->huge_pictures_logged.exchange(1))
        av_log(nullptr, AV_LOG_WARNING, "pictures of %dx%d: one is decoded ahead of the shown one\n",
               src_frame->width, src_frame->height);
    Frame* vp = frame_queue_peek_writable(&is->pictq);
    if (!vp) return -1;
    vp->release_after_upload = huge;
    vp->sar = src_frame->sample_aspect_ratio;
    vp->uploaded = 0;
    vp->width = src_frame->width;
    vp->height = src_frame->height;
    vp->format = src_frame->format;
    vp->pts = pts;
    vp->duration = duration_s;
    vp->pos = pos;
    vp->serial = serial;
    set_default_window_size(vp->width, vp->height, vp->sar);
    av_frame_move_ref(vp->frame, src_frame);
    frame_queue_push(&is->pictq);
    is->first_picture_queued = 1;
    return 0;
}

int zaZIDazoVezovoz::audio_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    AVFrame* frame = av_frame_alloc();
    int last_serial = -1;
    int got_frame = 0;
    int ret = 0;
    if (!frame) return AVERROR(ENOMEM);
    do {
        if ((got_frame = p->decoder_decode_frame(&is->auddec, frame, nullptr)) < 0) goto the_end;
        if (got_frame) {
            p->audio_filter_text = BuildAudioFilterText(&is->audio_filter_src.ch_layout);

            int reconfigure =
                cmp_audio_fmts(is->audio_filter_src.fmt, is->audio_filter_src.ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(frame->format), frame->ch_layout.nb_channels) ||
                av_channel_layout_compare(&is->audio_filter_src.ch_layout, &frame->ch_layout) ||
                is->audio_filter_src.freq != frame->sample_rate || is->auddec.pkt_serial != last_serial ||
                p->audio_filters_dirty;
            if (reconfigure) {
                is->audio_filter_src.fmt = static_cast<AVSampleFormat>(frame->format);
                av_channel_layout_uninit(&is->audio_filter_src.ch_layout);
                ret = av_channel_layout_copy(&is->audio_filter_src.ch_layout, &frame->ch_layout);
                if (ret < 0) goto the_end;
                is->audio_filter_src.freq = frame->sample_rate;
                last_serial = is->auddec.pkt_serial;
                // The pan text depends on the source layout: rebuild it for the new one.
                p->audio_filter_text = BuildAudioFilterText(&is->audio_filter_src.ch_layout);
                if ((ret = p->configure_audio_filters(is, p->audio_filter_text.c_str())) < 0) goto the_end;
                p->audio_filters_dirty = 0;
            }
            if ((ret = av_buffersrc_add_frame(is->in_audio_filter, frame)) < 0) goto the_end;
            while ((ret = av_buffersink_get_frame_flags(is->out_audio_filter, frame, 0)) >= 0) {
                AVRational tb = av_buffersink_get_time_base(is->out_audio_filter);
                Frame* af = frame_queue_peek_writable(&is->sampq);
                if (!af) goto the_end;
                af->pts = (frame->pts == AV_NOPTS_VALUE) ? NAN : frame->pts * av_q2d(tb);
                af->pos = FrameBytePos(frame);
                af->serial = is->auddec.pkt_serial;
                af->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
                av_frame_move_ref(af->frame, frame);
                frame_queue_push(&is->sampq);
                int n = ++audio_push_counter;
                if (n % 200 == 0)
                    av_log(nullptr, AV_LOG_WARNING, "audio_thread push frame serial=%d sampq_rem=%d\n",
                           is->audioq.serial.load(), frame_queue_nb_remaining(&is->sampq));
                if (is->audioq.serial != is->auddec.pkt_serial) break;
            }
            if (ret == AVERROR_EOF) is->auddec.finished = is->auddec.pkt_serial.load();
        }
        SDL_Delay(0);
    } while (ret >= 0 || ret == AVERROR(EAGAIN) || ret == AVERROR_EOF);
the_end:
    avfilter_graph_free(&is->agraph);
    is->in_audio_filter = is->out_audio_filter = nullptr;
    av_frame_free(&frame);
    return ret;
}

int zaZIDazoVezovoz::video_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    AVFrame* frame = av_frame_alloc();
    AVFrame* sw_frame = av_frame_alloc();
    double pts;
    double dur;
    int ret;
    AVRational tb = is->video_st.load()->time_base;
    AVRational frame_rate = av_guess_frame_rate(is->ic, is->video_st, nullptr);
    AVFilterGraph* graph = nullptr;
    AVFilterContext *filt_out = nullptr, *filt_in = nullptr;
    int last_w = 0, last_h = 0;
    int last_format = -2;
    int last_serial = -1;
    int last_vfilter_idx = 0;
    // A fresh, empty graph with the player's thread count; false when out of memory.
    auto renew_graph = [&] {
        avfilter_graph_free(&graph);
        graph = avfilter_graph_alloc();
        if (graph) graph->nb_threads = p->filter_nbthreads;
        return graph != nullptr;
    };

    if (!frame || !sw_frame) {
        av_frame_free(&frame);
        av_frame_free(&sw_frame);
        return AVERROR(ENOMEM);
    }
    for (;;) {
        ret = p->get_video_frame(is, frame);
        if (ret < 0) goto the_end;
        if (!ret) continue;

        if (is->seek_req || is->step) {
            double fpts =
                frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(is->video_st.load()->time_base);
            if (!(is->seek_flags & AVSEEK_FLAG_BYTE) && !std::isnan(fpts) &&
                fpts < is->seek_pos / 1000000.0 && is->viddec.finished == 0 && is->videoq.nb_packets > 0) {
                av_frame_unref(frame);
                continue;
            }
        }
        if ((ret = EnsureSWFrame(&sw_frame, frame)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "EnsureSWFrame failed: %d\n", ret);
            av_frame_unref(frame);
            continue;
        }
        if (p->gl_render) {
            UploadFrame up;
            if (zvFrameToUploadFrame(sw_frame, &up)) upload_queue_push(p->upload_queue, std::move(up));
        }
        av_frame_unref(frame);

        {
            int idx = is->vfilter_idx;
            if (last_w != sw_frame->width || last_h != sw_frame->height || last_format != sw_frame->format ||
                last_serial != is->viddec.pkt_serial || last_vfilter_idx != idx || p->video_filters_dirty) {
                zaZIDazoVezovoz::VFilterEntry desc;
                bool have_desc = false;
                {
                    std::lock_guard<std::mutex> lock(p->vfilters_mutex);
                    if (!p->vfilters_list.empty()) {
                        if (idx < 0 || idx >= static_cast<int>(p->vfilters_list.size())) idx = 0;
                        desc = p->vfilters_list[idx];
                        have_desc = true;
                    }
                }
                if (!renew_graph()) {
                    ret = AVERROR(ENOMEM);
                    goto the_end;
                }
                p->video_filters_dirty = 0;
                if ((ret = p->configure_video_filters(graph, is, have_desc ? &desc : nullptr, sw_frame)) <
                    0) {
                    // The subtitle burn-in is the only outside input of the graph: without it
                    // the picture still plays.
                    if (have_desc && p->DropBrokenSubtitleFilter(desc)) {
                        if (!renew_graph()) {
                            ret = AVERROR(ENOMEM);
                            goto the_end;
                        }
                        ret = p->configure_video_filters(graph, is, nullptr, sw_frame);
                    }
                    if (ret < 0) {
                        zvPushQuitEvent(is);
                        goto the_end;
                    }
                }
                filt_in = is->in_video_filter;
                filt_out = is->out_video_filter;
                last_w = sw_frame->width;
                last_h = sw_frame->height;
                last_format = sw_frame->format;
                last_serial = is->viddec.pkt_serial;
                last_vfilter_idx = is->vfilter_idx;
                frame_rate = av_buffersink_get_frame_rate(filt_out);
            }
        }

        {
            float delay = p->subtitle_delay;
            // On in the source's time base (the stream's), off in the sink's: a filter such as
            // the deinterlacer changes the time base between the two.
            int64_t shift = static_cast<int64_t>(delay / av_q2d(is->video_st.load()->time_base));
            // Only a set timestamp moves; an unset one stays unset.
            if (sw_frame->pts != AV_NOPTS_VALUE) sw_frame->pts += shift;
            ret = av_buffersrc_add_frame(filt_in, sw_frame);
            if (ret < 0) goto the_end;
            while (ret >= 0) {
                is->frame_last_returned_time = av_gettime_relative() / 1000000.0;
                ret = av_buffersink_get_frame_flags(filt_out, frame, 0);
                if (ret < 0) {
                    if (ret == AVERROR_EOF) is->viddec.finished = is->viddec.pkt_serial.load();
                    ret = 0;
                    break;
                }
                AVRational tb_now = av_buffersink_get_time_base(filt_out);
                int64_t unshift = static_cast<int64_t>(delay / av_q2d(tb_now));
                if (frame->pts != AV_NOPTS_VALUE) frame->pts -= unshift;
                double fd = av_gettime_relative() / 1000000.0 - is->frame_last_returned_time;
                if (std::fabs(fd) > AV_NOSYNC_THRESHOLD / 10.0) fd = 0.0;
                is->frame_last_filter_delay = fd;
                tb = tb_now;
                dur = (frame_rate.num && frame_rate.den ? av_q2d(AVRational{frame_rate.den, frame_rate.num})
                                                        : 0);
                pts = (frame->pts == AV_NOPTS_VALUE) ? NAN : frame->pts * av_q2d(tb);
                ret = p->queue_picture(is, frame, pts, dur, FrameBytePos(frame), is->viddec.pkt_serial);
                av_frame_unref(frame);
                if (is->videoq.serial != is->viddec.pkt_serial) break;
            }
        }
        if (ret < 0) goto the_end;
        SDL_Delay(0);
    }
the_end:
    avfilter_graph_free(&graph);
    av_frame_free(&frame);
    av_frame_free(&sw_frame);
    is->video_thread_ended = 1;
    return 0;
}

int zaZIDazoVezovoz::subtitle_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    for (;;) {
        Frame* sp = frame_queue_peek_writable(&is->subpq);
        if (!sp) return 0;
        int got_subtitle = p->decoder_decode_frame(&is->subdec, nullptr, &sp->sub);
        if (got_subtitle < 0) break;
        if (got_subtitle && sp->sub.format == 0) {
            double pts = 0;
            if (sp->sub.pts != AV_NOPTS_VALUE) pts = sp->sub.pts / static_cast<double>(AV_TIME_BASE);
            sp->pts = pts;
            sp->serial = is->subdec.pkt_serial;
            sp->width = is->subdec.avctx->width;
            sp->height = is->subdec.avctx->height;
            sp->uploaded = 0;
            frame_queue_push(&is->subpq);
        } else if (got_subtitle) {
            avsubtitle_free(&sp->sub);
        }
        SDL_Delay(0);
    }
    return 0;
}
