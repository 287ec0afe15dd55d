// The decoder threads: packets from a stream's queue through its decoder, sound and picture
// through their filter graphs, into the stream's frame queue.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zvFFMpeg/cmdutils.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/hwcontext.h>
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace {

// Sound frames queued by every player's audio thread; every 200th is logged.
std::atomic<int> audio_push_counter{0};

// Returned by the filtering steps when the thread has to end (its frame queue was aborted).
constexpr int kEndThread = AVERROR_EXIT;
// The decoder threads give the processor away for this long whenever they wait on the codec or
// skip a packet, so that a burst of packets does not starve mainThread and the audio callback.
constexpr Uint32 kDecoderBreatherMs = 1;

// Where the frame's packet started in the input (FFmpeg 5.1 carries it in the frame).
int64_t FrameBytePosition(const AVFrame* f) {
    return f->pkt_pos;
}

// Two mono layouts differ only when their packed forms do; others by channel count or format.
bool SampleFormatsDiffer(AVSampleFormat a, int channels_a, AVSampleFormat b, int channels_b) {
    if (channels_a == 1 && channels_b == 1) return av_get_packed_sample_fmt(a) != av_get_packed_sample_fmt(b);
    return channels_a != channels_b || a != b;
}

// The video thread's graph and what it was built for.
struct VideoGraph {
    AVFilterGraph* graph = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int width = 0, height = 0;
    int format = -2;
    int serial = -1;
    int index = 0;
    AVRational frame_rate{0, 1};
    AVRational time_base{0, 1};

    ~VideoGraph() { avfilter_graph_free(&graph); }
    // An empty graph in place of the old one; false when out of memory.
    bool Renew(int threads) {
        avfilter_graph_free(&graph);
        if (!(graph = avfilter_graph_alloc())) return false;
        graph->nb_threads = threads;
        return true;
    }
};

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

}  // namespace

int64_t zvChannelLayoutMask(const AVChannelLayout* layout) {
    if (layout->order == AV_CHANNEL_ORDER_NATIVE) return static_cast<int64_t>(layout->u.mask);
    // Any other order: the bits of its channels, or nothing as soon as one is not a known one.
    int64_t mask = 0;
    for (int i = 0; i < layout->nb_channels; i++) {
        const enum AVChannel channel = av_channel_layout_channel_from_index(layout, i);
        if (channel < 0 || channel > 63) return 0;
        mask |= int64_t{1} << channel;
    }
    return mask;
}

std::string zaZIDazoVezovoz::BuildAudioFilterText(const AVChannelLayout* source) {
    std::string text;
    build_pan_filter(zvChannelLayoutMask(source) & 0xFFFFFFFF, channel_layout_mask & 0x7FFFFFFF, text);
    if (audio_normalize) {
        if (!text.empty()) text += ", ";
        text += "dynaudnorm=f=250:g=21:p=0.95:m=20:n=1";
    }
    return text;
}

bool zvFrameToUploadFrame(const AVFrame* frame, UploadFrame* out) {
    upload_frame_reset(*out);
    if (!frame || frame->width <= 0 || frame->height <= 0) return false;
    const int format = frame->format;
    // The layouts the OpenGL host draws as they are.
    if (format != AV_PIX_FMT_YUV420P && format != AV_PIX_FMT_NV12 && format != AV_PIX_FMT_NV21 &&
        format != AV_PIX_FMT_BGRA && format != AV_PIX_FMT_YUVA420P)
        return false;
    if (av_image_alloc(out->data, out->linesize, frame->width, frame->height, static_cast<AVPixelFormat>(format),
                       32) < 0)
        return false;
    out->buffer = out->data[0];
    out->format = format;
    out->width = frame->width;
    out->height = frame->height;
    for (int plane = 0; plane < 4 && frame->data[plane] && out->data[plane]; plane++) {
        const int rows = (plane == 1 || plane == 2) ? (frame->height + 1) / 2 : frame->height;
        const int stride = frame->linesize[plane];
        const int bytes = std::min(std::abs(stride), out->linesize[plane]);
        // A bottom-up plane is copied from its last row, so the copy is top-down.
        const uint8_t* row = stride < 0 ? frame->data[plane] + static_cast<ptrdiff_t>(stride) * (rows - 1)
                                        : frame->data[plane];
        for (int r = 0; r < rows; r++)
            std::memcpy(out->data[plane] + r * out->linesize[plane], row + r * std::abs(stride), bytes);
    }
    out->pts = frame->pts;
    out->filled = 1;
    return true;
}

int EnsureSWFrame(AVFrame** target, const AVFrame* frame) {
    if (!target || !*target || !frame) return AVERROR(EINVAL);
    AVFrame* memory = *target;
    av_frame_unref(memory);
    // A software frame is only referenced; a hardware frame is copied into memory once.
    if (!frame->hw_frames_ctx) return av_frame_ref(memory, frame);
    const auto* frames = reinterpret_cast<const AVHWFramesContext*>(frame->hw_frames_ctx->data);
    memory->format = frames->sw_format;
    memory->width = frame->width;
    memory->height = frame->height;
    if (av_frame_get_buffer(memory, 32) < 0) return AVERROR(ENOMEM);
    int err = av_hwframe_transfer_data(memory, frame, 0);
    if (err < 0) {
        av_log(nullptr, AV_LOG_ERROR, "av_hwframe_transfer_data failed: %d\n", err);
        return err;
    }
    if ((err = av_frame_copy_props(memory, frame)) < 0) return err;
    if (frame->opaque_ref) {
        av_buffer_unref(&memory->opaque_ref);
        if (!(memory->opaque_ref = av_buffer_ref(frame->opaque_ref))) return AVERROR(ENOMEM);
    }
    memory->opaque = frame->opaque;
    return 0;
}

// ---- the decoder record ----

int zaZIDazoVezovoz::decoder_init(Decoder* d, AVCodecContext* avctx, PacketQueue* queue,
                                  SDL_cond* empty_queue_cond) {
    d->pkt_serial = -1;
    d->finished = 0;
    d->packet_pending = 0;
    d->start_pts = AV_NOPTS_VALUE;
    d->start_pts_time_base = AVRational{0, 1};
    d->next_pts = AV_NOPTS_VALUE;
    d->next_pts_time_base = AVRational{0, 1};
    d->thread = nullptr;
    if (!(d->pkt = av_packet_alloc())) return AVERROR(ENOMEM);
    d->avctx = avctx;
    d->queue = queue;
    d->empty_queue_cond = empty_queue_cond;
    return 0;
}

int zaZIDazoVezovoz::decoder_start(Decoder* d, int (*fn)(void*), const char* thread_name) {
    packet_queue_start(d->queue);
    if (!(d->thread = SDL_CreateThread(fn, thread_name, video_state.load()))) {
        av_log(nullptr, AV_LOG_ERROR, "SDL_CreateThread(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    return 0;
}

void zaZIDazoVezovoz::decoder_abort(Decoder* d, FrameQueue* fq) {
    if (!d->queue) return;
    packet_queue_abort(d->queue);
    // A writer waiting for a free slot wakes up and sees the abort.
    frame_queue_signal(fq);
    if (d->thread) SDL_WaitThread(d->thread, nullptr);
    d->thread = nullptr;
    packet_queue_flush(d->queue);
}

void zaZIDazoVezovoz::decoder_destroy(Decoder* d) {
    av_packet_free(&d->pkt);
    avcodec_free_context(&d->avctx);
}

int zaZIDazoVezovoz::receive_decoded_frame(Decoder* d, AVFrame* frame) {
    const int result = avcodec_receive_frame(d->avctx, frame);
    if (result < 0) return result;
    if (d->avctx->codec_type == AVMEDIA_TYPE_VIDEO) {
        if (decoder_reorder_pts == -1)
            frame->pts = frame->best_effort_timestamp;
        else if (decoder_reorder_pts == 0)
            frame->pts = frame->pkt_dts;
        return result;
    }
    // Sound times count in samples; a frame without one continues from the previous frame.
    const AVRational per_sample{1, frame->sample_rate};
    if (frame->pts != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(frame->pts, d->avctx->pkt_timebase, per_sample);
    else if (d->next_pts != AV_NOPTS_VALUE)
        frame->pts = av_rescale_q(d->next_pts, d->next_pts_time_base, per_sample);
    if (frame->pts != AV_NOPTS_VALUE) {
        d->next_pts = frame->pts + frame->nb_samples;
        d->next_pts_time_base = per_sample;
    }
    return result;
}

bool zaZIDazoVezovoz::take_packet(Decoder* d) {
    for (;;) {
        // The read thread reads on as soon as a decoder finds its queue empty.
        if (d->queue->nb_packets == 0) SDL_CondSignal(d->empty_queue_cond);
        if (d->packet_pending) {
            d->packet_pending = 0;
        } else {
            const int previous = d->pkt_serial;
            int serial = 0;
            if (packet_queue_get(d->queue, d->pkt, &serial) < 0) return false;
            d->pkt_serial = serial;
            if (serial != previous) {
                // A seek or a new start: what the decoder holds belongs to the old stream.
                avcodec_flush_buffers(d->avctx);
                d->finished = 0;
                d->next_pts = d->start_pts;
                d->next_pts_time_base = d->start_pts_time_base;
            }
        }
        if (d->queue->serial == d->pkt_serial) return true;
        av_packet_unref(d->pkt);  // queued before a seek
        SDL_Delay(kDecoderBreatherMs);
    }
}

int zaZIDazoVezovoz::decoder_decode_frame(Decoder* d, AVFrame* frame, AVSubtitle* sub) {
    const bool subtitles = d->avctx->codec_type == AVMEDIA_TYPE_SUBTITLE;
    for (;;) {
        // What the decoder still holds of the current serial comes out first.
        if (!subtitles && d->queue->serial == d->pkt_serial) {
            for (;;) {
                if (d->queue->abort_request) return -1;
                const int result = receive_decoded_frame(d, frame);
                if (result >= 0) return 1;
                if (result == AVERROR_EOF) {
                    d->finished = d->pkt_serial.load();
                    avcodec_flush_buffers(d->avctx);
                    return 0;
                }
                SDL_Delay(kDecoderBreatherMs);
                if (result == AVERROR(EAGAIN)) break;  // it needs the next packet
            }
        }
        if (!take_packet(d)) return -1;

        if (subtitles) {
            int produced = 0;
            const int result = avcodec_decode_subtitle2(d->avctx, sub, &produced, d->pkt);
            const bool flush_packet = !d->pkt->data;
            av_packet_unref(d->pkt);
            if (result < 0) {
                SDL_Delay(kDecoderBreatherMs);
                continue;
            }
            if (produced) {
                // An empty packet is offered again: the decoder may hold more subtitles.
                if (flush_packet) d->packet_pending = 1;
                return 1;
            }
            if (flush_packet) {
                d->finished = d->pkt_serial.load();
                avcodec_flush_buffers(d->avctx);
                return 0;
            }
            SDL_Delay(kDecoderBreatherMs);
            continue;
        }
        if (avcodec_send_packet(d->avctx, d->pkt) == AVERROR(EAGAIN)) {
            av_log(d->avctx, AV_LOG_ERROR,
                   "Receive_frame and send_packet both returned EAGAIN, which is an API violation.\n");
            d->packet_pending = 1;
        } else {
            av_packet_unref(d->pkt);
        }
        SDL_Delay(kDecoderBreatherMs);
    }
}

// ---- the sound ----

int zaZIDazoVezovoz::audio_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    FramePtr frame(av_frame_alloc());
    if (!frame) return AVERROR(ENOMEM);
    int configured_serial = -1;
    int result = 0;
    for (;;) {
        const int decoded = p->decoder_decode_frame(&is->audio_decoder, frame.get(), nullptr);
        if (decoded < 0) break;
        if (decoded > 0) {
            result = p->filter_and_queue_audio(is, frame.get(), &configured_serial);
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) break;
        } else if (is->audio_decoder.finished == is->audio_decoder.pkt_serial) {
            result = p->drain_audio_filters(is, frame.get(), &configured_serial);
            if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) break;
        }
        SDL_Delay(0);
    }
    is->audio_filter_holding = 0;
    avfilter_graph_free(&is->audio_filter_graph);
    is->audio_source_filter = is->audio_sink_filter = nullptr;
    return result;
}

int zaZIDazoVezovoz::filter_and_queue_audio(VideoState* is, AVFrame* frame, int* configured_serial) {
    AudioFormat& source = is->audio_filter_source;
    Decoder& decoder = is->audio_decoder;
    audio_filter_text = BuildAudioFilterText(&source.layout);
    const bool changed =
        SampleFormatsDiffer(source.sample_format, source.layout.nb_channels,
                            static_cast<AVSampleFormat>(frame->format), frame->ch_layout.nb_channels) ||
        av_channel_layout_compare(&source.layout, &frame->ch_layout) || source.sample_rate != frame->sample_rate ||
        decoder.pkt_serial != *configured_serial || audio_filters_dirty;
    int result;
    if (changed) {
        source.sample_format = static_cast<AVSampleFormat>(frame->format);
        av_channel_layout_uninit(&source.layout);
        if ((result = av_channel_layout_copy(&source.layout, &frame->ch_layout)) < 0) return kEndThread;
        source.sample_rate = frame->sample_rate;
        *configured_serial = decoder.pkt_serial;
        // The channel mapping depends on the source layout: its text is made for the new one.
        audio_filter_text = BuildAudioFilterText(&source.layout);
        if (configure_audio_filters(is, audio_filter_text.c_str()) < 0) return kEndThread;
        audio_filters_dirty = 0;
    }
    // Marked before the frame goes in: the read thread must never see the decoder finished while
    // the graph still holds sound of this serial.
    is->audio_filter_holding = 1;
    if (av_buffersrc_add_frame(is->audio_source_filter, frame) < 0) return kEndThread;
    return queue_filtered_audio(is, frame);
}

int zaZIDazoVezovoz::drain_audio_filters(VideoState* is, AVFrame* frame, int* configured_serial) {
    // The stream's end: the graph hands out what it still holds. A later frame of this serial
    // (none is expected) gets a new graph, as this one has ended.
    if (!is->audio_filter_holding || !is->audio_source_filter) return 0;
    *configured_serial = -1;
    if (av_buffersrc_add_frame(is->audio_source_filter, nullptr) < 0) {
        is->audio_filter_holding = 0;
        return kEndThread;
    }
    const int result = queue_filtered_audio(is, frame);
    if (result == AVERROR_EOF) is->audio_filter_holding = 0;
    return result;
}

int zaZIDazoVezovoz::queue_filtered_audio(VideoState* is, AVFrame* frame) {
    Decoder& decoder = is->audio_decoder;
    int result;
    for (;;) {
        result = av_buffersink_get_frame_flags(is->audio_sink_filter, frame, 0);
        if (result < 0) {
            if (result == AVERROR_EOF) decoder.finished = decoder.pkt_serial.load();
            return result;
        }
        const AVRational time_base = av_buffersink_get_time_base(is->audio_sink_filter);
        Frame* slot = frame_queue_peek_writable(&is->sample_queue);
        if (!slot) return kEndThread;
        slot->pts = frame->pts == AV_NOPTS_VALUE ? NAN : frame->pts * av_q2d(time_base);
        slot->pos = FrameBytePosition(frame);
        slot->serial = decoder.pkt_serial;
        slot->duration = av_q2d(AVRational{frame->nb_samples, frame->sample_rate});
        av_frame_move_ref(slot->frame, frame);
        frame_queue_push(&is->sample_queue);
        if (++audio_push_counter % 200 == 0)
            av_log(nullptr, AV_LOG_WARNING, "audio_thread push frame serial=%d sampq_rem=%d\n",
                   is->audio_packets.serial.load(), frame_queue_nb_remaining(&is->sample_queue));
        // A seek meanwhile: the rest of this graph's output is old.
        if (is->audio_packets.serial != decoder.pkt_serial) return 0;
    }
}

// ---- the picture ----

int zaZIDazoVezovoz::get_video_frame(VideoState* is, AVFrame* frame) {
    const int decoded = decoder_decode_frame(&is->video_decoder, frame, nullptr);
    if (decoded <= 0) return decoded;
    AVStream* stream = is->video_stream;
    frame->sample_aspect_ratio = av_guess_sample_aspect_ratio(is->format_context, stream, frame);
    // Early drop: a picture already behind the master clock is not even filtered.
    const bool may_drop = framedrop > 0 || (framedrop != 0 && get_master_sync_type(is) != kSyncVideo);
    if (may_drop && frame->pts != AV_NOPTS_VALUE) {
        const double diff = av_q2d(stream->time_base) * frame->pts - get_master_clock(is);
        if (!std::isnan(diff) && std::fabs(diff) < kNoSyncThreshold && diff - is->last_filter_delay < 0 &&
            is->video_decoder.pkt_serial == is->video_clock.serial && is->video_packets.nb_packets) {
            is->early_drops++;
            av_frame_unref(frame);
            return 0;
        }
    }
    return 1;
}

int zaZIDazoVezovoz::queue_picture(VideoState* is, AVFrame* picture, double pts, double duration_s,
                                   int64_t pos, int serial) {
    // A huge picture (a limit of this player): one is decoded ahead of the shown one, not two,
    // and its pixels go once they are in the texture.
    const int bytes = av_image_get_buffer_size(static_cast<AVPixelFormat>(picture->format), picture->width,
                                               picture->height, 1);
    const bool huge = bytes > kHugePictureBytes;
    is->picture_queue.writable_limit = huge ? 2 : 0;
    if (huge && !is->huge_pictures_logged.exchange(1))
        av_log(nullptr, AV_LOG_WARNING, "pictures of %dx%d: one is decoded ahead of the shown one\n",
               picture->width, picture->height);
    Frame* slot = frame_queue_peek_writable(&is->picture_queue);
    if (!slot) return -1;
    slot->release_after_upload = huge;
    slot->sar = picture->sample_aspect_ratio;
    slot->uploaded = 0;
    slot->width = picture->width;
    slot->height = picture->height;
    slot->format = picture->format;
    slot->pts = pts;
    slot->duration = duration_s;
    slot->pos = pos;
    slot->serial = serial;
    set_default_window_size(slot->width, slot->height, slot->sar);
    av_frame_move_ref(slot->frame, picture);
    frame_queue_push(&is->picture_queue);
    is->first_picture_queued = 1;
    return 0;
}

namespace {

// While a seek or a step waits for its target, pictures before it are not worth filtering; once
// the decoder has finished or the queue is empty they pass again (the target may lie beyond).
bool BeforePendingTarget(VideoState* is, const AVFrame* frame) {
    if (!is->seek_request && !is->step) return false;
    if (is->seek_flags & AVSEEK_FLAG_BYTE) return false;
    if (frame->pts == AV_NOPTS_VALUE) return false;
    const double seconds = frame->pts * av_q2d(is->video_stream.load()->time_base);
    return seconds < is->seek_position / 1000000.0 && is->video_decoder.finished == 0 &&
           is->video_packets.nb_packets > 0;
}

// Builds the graph for the frame at hand; false when the thread has to end.
bool RebuildVideoGraph(zaZIDazoVezovoz* p, VideoState* is, VideoGraph& g, AVFrame* frame) {
    zaZIDazoVezovoz::VFilterEntry entry;
    bool have_entry = false;
    {
        std::lock_guard<std::mutex> lock(p->vfilters_mutex);
        if (!p->vfilters_list.empty()) {
            int index = is->video_filter_index;
            if (index < 0 || index >= static_cast<int>(p->vfilters_list.size())) index = 0;
            entry = p->vfilters_list[index];
            have_entry = true;
        }
    }
    if (!g.Renew(zvFilterGraphThreads(p->filter_nbthreads))) return false;
    p->video_filters_dirty = 0;
    int result = p->configure_video_filters(g.graph, is, have_entry ? &entry : nullptr, frame);
    // The subtitle burn-in is the only outside input of the graph: without it the picture plays.
    if (result < 0 && have_entry && p->DropBrokenSubtitleFilter(entry)) {
        if (!g.Renew(zvFilterGraphThreads(p->filter_nbthreads))) return false;
        result = p->configure_video_filters(g.graph, is, nullptr, frame);
    }
    if (result < 0) {
        zvPushQuitEvent(is);
        return false;
    }
    g.source = is->video_source_filter;
    g.sink = is->video_sink_filter;
    g.width = frame->width;
    g.height = frame->height;
    g.format = frame->format;
    g.serial = is->video_decoder.pkt_serial;
    g.index = is->video_filter_index;
    g.frame_rate = av_buffersink_get_frame_rate(g.sink);
    return true;
}

// The frame through the graph, every picture out of it into the picture queue; below 0 when the
// thread has to end.
int FilterAndQueuePictures(zaZIDazoVezovoz* p, VideoState* is, VideoGraph& g, AVFrame* in, AVFrame* out) {
    // The subtitle delay goes on in the source's time base (the stream's) and comes off in the
    // sink's: a filter such as the deinterlacer changes the time base between the two.
    const float delay = p->subtitle_delay;
    if (in->pts != AV_NOPTS_VALUE)
        in->pts += static_cast<int64_t>(delay / av_q2d(is->video_stream.load()->time_base));
    if (av_buffersrc_add_frame(g.source, in) < 0) return -1;
    for (;;) {
        is->last_returned_frame_time = av_gettime_relative() / 1000000.0;
        const int result = av_buffersink_get_frame_flags(g.sink, out, 0);
        if (result < 0) {
            if (result == AVERROR_EOF) is->video_decoder.finished = is->video_decoder.pkt_serial.load();
            return 0;
        }
        g.time_base = av_buffersink_get_time_base(g.sink);
        if (out->pts != AV_NOPTS_VALUE) out->pts -= static_cast<int64_t>(delay / av_q2d(g.time_base));
        double filter_delay = av_gettime_relative() / 1000000.0 - is->last_returned_frame_time;
        if (std::fabs(filter_delay) > kNoSyncThreshold / 10.0) filter_delay = 0.0;
        is->last_filter_delay = filter_delay;
        const double duration =
            g.frame_rate.num && g.frame_rate.den ? av_q2d(AVRational{g.frame_rate.den, g.frame_rate.num}) : 0;
        const double pts = out->pts == AV_NOPTS_VALUE ? NAN : out->pts * av_q2d(g.time_base);
        const int queued = p->queue_picture(is, out, pts, duration, FrameBytePosition(out), is->video_decoder.pkt_serial);
        av_frame_unref(out);
        if (queued < 0) return -1;
        if (is->video_packets.serial != is->video_decoder.pkt_serial) return 0;
    }
}

}  // namespace

int zaZIDazoVezovoz::video_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    FramePtr decoded(av_frame_alloc());
    FramePtr memory(av_frame_alloc());
    VideoGraph g;
    if (decoded && memory) {
        g.frame_rate = av_guess_frame_rate(is->format_context, is->video_stream, nullptr);
        g.time_base = is->video_stream.load()->time_base;
        for (;;) {
            const int got = p->get_video_frame(is, decoded.get());
            if (got < 0) break;
            if (got == 0) continue;
            if (BeforePendingTarget(is, decoded.get())) {
                av_frame_unref(decoded.get());
                continue;
            }
            AVFrame* memory_frame = memory.get();
            if (const int err = EnsureSWFrame(&memory_frame, decoded.get()); err < 0) {
                av_log(nullptr, AV_LOG_ERROR, "EnsureSWFrame failed: %d\n", err);
                av_frame_unref(decoded.get());
                continue;
            }
            // The OpenGL host takes the picture before the graph (no burn-in, flip or rotation).
            if (p->gl_render) {
                UploadFrame upload;
                if (zvFrameToUploadFrame(memory_frame, &upload)) upload_queue_push(p->upload_queue, std::move(upload));
            }
            av_frame_unref(decoded.get());
            const bool rebuild = g.width != memory_frame->width || g.height != memory_frame->height ||
                                 g.format != memory_frame->format || g.serial != is->video_decoder.pkt_serial ||
                                 g.index != is->video_filter_index || p->video_filters_dirty;
            if (rebuild && !RebuildVideoGraph(p, is, g, memory_frame)) break;
            if (FilterAndQueuePictures(p, is, g, memory_frame, decoded.get()) < 0) break;
            SDL_Delay(0);
        }
    }
    is->video_thread_ended = 1;
    return 0;
}

// ---- bitmap subtitles ----

int zaZIDazoVezovoz::subtitle_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    zaZIDazoVezovoz* p = is->player;
    for (;;) {
        Frame* slot = frame_queue_peek_writable(&is->subtitle_queue);
        if (!slot) return 0;
        const int decoded = p->decoder_decode_frame(&is->subtitle_decoder, nullptr, &slot->sub);
        if (decoded < 0) return 0;
        if (decoded > 0 && slot->sub.format == 0) {
            // Bitmaps are drawn over the picture; text subtitles of the file are not shown.
            slot->pts = slot->sub.pts != AV_NOPTS_VALUE ? slot->sub.pts / static_cast<double>(AV_TIME_BASE) : 0;
            slot->serial = is->subtitle_decoder.pkt_serial;
            slot->width = is->subtitle_decoder.avctx->width;
            slot->height = is->subtitle_decoder.avctx->height;
            slot->uploaded = 0;
            frame_queue_push(&is->subtitle_queue);
        } else if (decoded > 0) {
            avsubtitle_free(&slot->sub);
        }
        SDL_Delay(0);
    }
}
