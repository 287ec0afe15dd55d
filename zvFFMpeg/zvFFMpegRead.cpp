// Stream open and the read thread: the input is opened and probed, one stream of each kind is
// chosen and its decoder started, and packets go to the queues until the file ends or is closed.
//
// The read thread holds its state's reader mutex all the time except while it is inside an FFmpeg
// call that can block in the kernel, out of reach of the interrupt callback (a named pipe nobody
// writes to blocks in open(2)). A close that gives up waiting for the thread takes that mutex,
// tears down everything the blocked call does not use and leaves the rest to the thread, which
// frees it when the call returns, without touching its player again (stream_close).
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/paths.h"
#include "zvFFMpeg/cmdutils.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavutil/avstring.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

// What the read thread owns itself, beside the state, until it ends.
struct ReaderOwned {
    // SDL_CondWaitTimeout needs a locked mutex to wait on. This one guards no data: the read
    // thread alone has it and locks it around that wait.
    SDL_mutex* wait_mutex = nullptr;
    AVPacket* packet = nullptr;
    // Once the context is handed over this is null again, so the destructor and the state never
    // close the same context twice.
    AVFormatContext* input = nullptr;  // until the state holds it
    AVDictionary* options = nullptr;
    // A stream index by media type. A negative value means no stream; choose_streams also uses
    // INT_MAX for a moment, for a specifier that matched nothing.
    int chosen[AVMEDIA_TYPE_NB];

    ReaderOwned() {
        // Zero is a valid stream index, so "not chosen" has to be -1. av_find_best_stream also
        // takes -1 as "no stream asked for".
        for (int& c : chosen) c = -1;
    }
    ~ReaderOwned() {
        if (input) avformat_close_input(&input);
        av_dict_free(&options);
        av_packet_free(&packet);
        if (wait_mutex) SDL_DestroyMutex(wait_mutex);
    }
};

namespace {

// How the read thread's work ended.
enum ReadEnd : int {
    kReadAborted = 0,      // the player closed the file: nothing to report
    kReadEnded = 1,        // end of the playback, an I/O error or lost queues: the file closes
    kReadOpenFailed = -1,  // the open failed; published to OpenFile
    // open_input returns this through the same int as FFmpeg's error codes, so the value must lie
    // apart from them. It is negative too: test for it before testing for err < 0.
    kStateTaken = INT_MIN  // a close took the state while the thread was blocked
};

// FFmpeg polls this while it waits for input, and a non-zero answer makes the call give up with an
// error. It runs inside calls made through Unheld, so it cannot count on the reader mutex being
// held.
int decode_interrupt_cb(void* ctx) {
    return static_cast<VideoState*>(ctx)->abort_request;
}

// The demuxer's name settles RTP, RTSP and SDP. Other live input shows only in its URL: a
// transport stream from "udp:..." has the demuxer name "mpegts", which says nothing about being
// live.
int is_realtime(AVFormatContext* s) {
    const char* name = s->iformat->name;
    if (!std::strcmp(name, "rtp") || !std::strcmp(name, "rtsp") || !std::strcmp(name, "sdp")) return 1;
    return s->pb && s->url && (!std::strncmp(s->url, "rtp:", 4) || !std::strncmp(s->url, "udp:", 4));
}

// A stream that is absent, closing or only a cover picture counts as full, so it never keeps the
// reader going for the others. The index is tested first because st is null for an absent stream.
// Otherwise the queue needs more than kEnoughPackets and more than one second: at a time base of
// 1/90000 that is a duration above 90000. Packets without durations add up to 0, and then the
// count decides alone.
int stream_has_enough_packets(AVStream* st, int index, PacketQueue* q) {
    if (index < 0 || q->abort_request || (st->disposition & AV_DISPOSITION_ATTACHED_PIC)) return 1;
    return q->nb_packets > kEnoughPackets && (q->duration == 0 || av_q2d(st->time_base) * q->duration > 1.0);
}

// The decoder passes a list that ends with AV_PIX_FMT_NONE and uses the format returned. The
// context's opaque pointer leads to the state; stream_component_open sets it only for hardware
// decoding, and when it is null the search goes straight to the software formats.
enum AVPixelFormat get_format(AVCodecContext* avctx, const enum AVPixelFormat* offered) {
    auto* is = static_cast<VideoState*>(avctx->opaque);
    for (const enum AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; f++)
        if (is && *f == is->hw_surface_format) return *f;
    av_log(avctx, AV_LOG_WARNING, "Failed to get HW surface format.\n");
    // A software format keeps the picture coming when the device cannot take this stream.
    for (const enum AVPixelFormat* f = offered; *f != AV_PIX_FMT_NONE; f++) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*f);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL)) return *f;
    }
    // Reached when no software format is offered. For an empty list this returns AV_PIX_FMT_NONE
    // itself, which the decoder takes as a failure.
    return offered[0];
}

// An existing local file is opened as that file whatever its name looks like: "concat:x" is a
// file name here, not a protocol.
std::string InputName(const char* name) {
    // Without a colon there is no protocol prefix FFmpeg could see, so the file system need not be
    // asked.
    if (!std::strchr(name, ':')) return name;
    plat::FileStatus status;
    // An existing file "concat:x" becomes "file:concat:x", and FFmpeg then takes all that follows
    // the first colon as the path. Folders and names that do not exist, such as stream URLs, pass
    // unchanged.
    if (plat::GetFileStatus(plat::FromFsPath(name), &status) && !status.isFolder) return std::string("file:") + name;
    return name;
}

std::string ErrorText(int err) {
    char text[AV_ERROR_MAX_STRING_SIZE];
    return av_make_error_string(text, sizeof text, err);
}

// Runs `call` without the thread's hold on the state, as it may block in the kernel. False when a
// close took the state meanwhile: the thread must then leave the player alone.
template <typename Call>
bool Unheld(VideoState* is, std::unique_lock<std::mutex>& hold, Call call) {
    // While the mutex is free, `call` may use only what a close leaves alone: the format context,
    // the thread's own objects and locals of the caller. Results come back through captured
    // locals, not through the state.
    hold.unlock();
    call();
    // The flag is read only after the mutex is held again, so a close that took the state in
    // between is seen here, before the caller touches anything else.
    hold.lock();
    return !is->reader_released;
}

// A stream's tags that changed while playing, to FFmpeg's log; a control character in a value
// starts a new line.
void LogNewStreamTags(AVStream* st, int index) {
    av_log(nullptr, AV_LOG_INFO, "\r  New metadata for stream %d", index);
    const AVDictionaryEntry* tag = nullptr;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches each entry, and passing the last entry back
    // continues the search after it.
    while ((tag = av_dict_get(st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        av_log(nullptr, AV_LOG_INFO, "\n%s  %-16s: ", "  ", tag->key);
        for (const char* v = tag->value; *v;) {
            // The value is printed in runs between control characters. For "a\nb" the first run
            // has length 1 and prints "a", then a line with an empty key column starts, the
            // newline is skipped and "b" follows. Two control characters in a row give an empty
            // run and so a blank line.
            size_t run = std::strcspn(v, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"
                                         "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1b\x1c\x1d\x1e\x1f");
            av_log(nullptr, AV_LOG_INFO, "%.*s", static_cast<int>(run), v);
            v += run;
            if (*v) {
                av_log(nullptr, AV_LOG_INFO, "\n%s  %-16s: ", "  ", "");
                v++;
            }
        }
    }
    av_log(nullptr, AV_LOG_INFO, "\n");
}

}  // namespace

// Read threads that a close let go of and that have not ended yet (stream_close).
extern std::atomic<int> g_released_read_threads;

// get_format has internal linkage; this makes the same choice available to decoders opened in
// other source files.
enum AVPixelFormat zvEngineGetFormat(AVCodecContext* avctx, const enum AVPixelFormat* offered) {
    return get_format(avctx, offered);
}

// The first reason stays. When a decoder is missing, "no decoder for ..." is recorded first, and
// the general "no sound or picture stream could be opened" that follows does not replace it.
void zaZIDazoVezovoz::SetOpenError(const std::string& reason) {
    std::lock_guard<std::mutex> lock(open_error_mutex);
    if (open_error.empty()) open_error = reason;
}

// Returns a copy made under the lock, so the caller can keep it while the read thread reports
// something else.
std::string zaZIDazoVezovoz::GetOpenError() {
    std::lock_guard<std::mutex> lock(open_error_mutex);
    return open_error;
}

int zaZIDazoVezovoz::create_hwaccel(AVBufferRef** device_ctx) {
    *device_ctx = nullptr;
    // The default is stored in the member, so the fallback message in stream_component_open can
    // name the method that was tried.
    if (hwaccel.empty()) hwaccel = "vaapi";
    enum AVHWDeviceType type = av_hwdevice_find_type_by_name(hwaccel.c_str());
    if (type == AV_HWDEVICE_TYPE_NONE) return AVERROR(ENOTSUP);
    // A null device name lets FFmpeg pick the default device. On success the caller owns the
    // reference in device_ctx.
    return av_hwdevice_ctx_create(device_ctx, type, nullptr, nullptr, 0);
}

// Opens the decoder for one stream, stores stream and index in the state and starts the decoding
// thread. A negative result means failure. Within this file it serves the first open, where the
// caller ignores the result for sound and subtitles and uses the one for video to choose the show
// mode.
int zaZIDazoVezovoz::stream_component_open(VideoState* is, int stream_index) {
    AVFormatContext* ic = is->format_context;
    if (stream_index < 0 || stream_index >= static_cast<int>(ic->nb_streams)) return -1;
    AVStream* st = ic->streams[stream_index];
    // The pointer frees the context on each early return below; release() ends that when
    // decoder_init receives the context.
    std::unique_ptr<AVCodecContext, CodecContextFreer> ctx(avcodec_alloc_context3(nullptr));
    if (!ctx) return AVERROR(ENOMEM);
    int ret = avcodec_parameters_to_context(ctx.get(), st->codecpar);
    if (ret < 0) return ret;
    // Codec parameters carry no time base, so the decoder has to be told the unit of the packets'
    // timestamps separately.
    ctx->pkt_timebase = st->time_base;

    const std::string* forced = nullptr;
    switch (ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // Noted before the decoder is looked up, so the index is kept even when the open fails
            // further down.
            is->last_audio_stream_index = stream_index;
            forced = &audio_codec_name;
            break;
        case AVMEDIA_TYPE_VIDEO:
            is->last_video_stream_index = stream_index;
            forced = &video_codec_name;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            is->last_subtitle_stream_index = stream_index;
            forced = &subtitle_codec_name;
            break;
        default:
            break;
    }
    // An empty name means that no decoder was asked for; the codec id then decides.
    if (forced && forced->empty()) forced = nullptr;
    const AVCodec* codec =
        forced ? avcodec_find_decoder_by_name(forced->c_str()) : avcodec_find_decoder(ctx->codec_id);
    if (!codec) {
        if (forced)
            av_log(nullptr, AV_LOG_WARNING, "No codec could be found with name '%s'\n", forced->c_str());
        else
            av_log(nullptr, AV_LOG_WARNING, "No decoder could be found for codec %s\n",
                   avcodec_get_name(ctx->codec_id));
        SetOpenError(std::string("no decoder for ") + avcodec_get_name(ctx->codec_id));
        return AVERROR(EINVAL);
    }
    // A decoder forced by name may have another id than the stream. avcodec_open2 refuses a
    // context whose id differs from the decoder's, so the context follows the decoder.
    ctx->codec_id = codec->id;
    int stream_lowres = lowres;
    // Each lowres step halves the picture's width and height. A request of 3 for a decoder with a
    // maximum of 1 becomes 1, and for a decoder without support it becomes 0.
    if (stream_lowres > codec->max_lowres) {
        av_log(ctx.get(), AV_LOG_WARNING, "The maximum value for lowres supported by the decoder is %d\n",
               codec->max_lowres);
        stream_lowres = codec->max_lowres;
    }
    ctx->lowres = stream_lowres;
    if (fast) ctx->flags2 |= AV_CODEC_FLAG2_FAST;

    AVDictionary* opts = nullptr;
    // Holds the address of the pointer, not its value, because the calls below create and replace
    // the dictionary. It frees whatever is left on each way out.
    struct OptionsFreer {
        AVDictionary** d;
        ~OptionsFreer() { av_dict_free(d); }
    } opts_freer{&opts};
    if ((ret = filter_codec_opts(codec_opts, ctx->codec_id, ic, st, codec, &opts)) < 0) return ret;
    // A thread count given in the codec options wins; zvDecoderThreads is asked only when there is
    // none.
    if (!av_dict_get(opts, "threads", nullptr, 0)) av_dict_set_int(&opts, "threads", zvDecoderThreads(st->codecpar), 0);
    if (stream_lowres) av_dict_set_int(&opts, "lowres", stream_lowres, 0);
    // Hardware decoders draw from a limited pool of surfaces, and decoded pictures waiting outside
    // the decoder keep theirs occupied. These come on top of what the decoder needs for itself.
    av_dict_set(&opts, "extra_hw_frames", "16", 0);

    if (ctx->codec_type == AVMEDIA_TYPE_VIDEO && hw_decode) {
        AVBufferRef* device = nullptr;
        if (create_hwaccel(&device) < 0 || !device) {
            // Most machines have no usable VA-API device: the picture is decoded in software.
            if (!hw_fallback_logged) {
                av_log(nullptr, AV_LOG_WARNING, "hardware decoding (%s) not available, decoding in software\n",
                       hwaccel.c_str());
                hw_fallback_logged = 1;
            }
            hw_fallback_used = 1;
        } else {
            // Drops the device of an earlier open. The state takes over the new reference and the
            // codec context gets one of its own, so either can go first.
            av_buffer_unref(&is->hw_device);
            is->hw_device = device;
            is->hw_surface_format = AV_PIX_FMT_VAAPI;
            ctx->hw_device_ctx = av_buffer_ref(device);
            // opaque, the callback and hw_surface_format must all be set before avcodec_open2,
            // since get_format reads them as soon as the decoder negotiates its format.
            ctx->opaque = is;
            ctx->get_format = get_format;
        }
    }

    if ((ret = avcodec_open2(ctx.get(), codec, &opts)) < 0) {
        SetOpenError(std::string(avcodec_get_name(ctx->codec_id)) + ": " + ErrorText(ret));
        return ret;
    }
    // avcodec_open2 removes the options it used from the dictionary. What is left was recognised
    // by nothing, and check_avoptions decides whether that fails the open.
    if ((ret = check_avoptions(opts)) < 0) return ret;
    // read_packets sends the empty packets only while this is 0. A track opened after the end was
    // reached would otherwise get none, and its decoder would never be drained.
    is->end_of_file = 0;
    // choose_streams set all streams to be discarded; without this the demuxer would deliver no
    // packets for this one.
    st->discard = AVDISCARD_DEFAULT;

    switch (ctx->codec_type) {
        case AVMEDIA_TYPE_AUDIO: {
            // The device opens in the layout the channel mapping gives, not in the source's.
            AudioFormat& src = is->audio_filter_source;
            // The order is fixed: the filter graph is built from the decoder's format, the device
            // is opened with what the graph's sink delivers, and the values after that derive from
            // what the device accepted.
            src.sample_rate = ctx->sample_rate;
            av_channel_layout_uninit(&src.layout);
            if ((ret = av_channel_layout_copy(&src.layout, &ctx->ch_layout)) < 0) return ret;
            src.sample_format = ctx->sample_fmt;
            audio_filter_text = BuildAudioFilterText(&src.layout);
            if ((ret = configure_audio_filters(is, audio_filter_text.c_str())) < 0) return ret;
            AVChannelLayout device_layout{};
            ret = av_buffersink_get_ch_layout(is->audio_sink_filter, &device_layout);
            if (ret >= 0)
                ret = audio_open(&device_layout, av_buffersink_get_sample_rate(is->audio_sink_filter),
                                 &is->audio_target);
            av_channel_layout_uninit(&device_layout);
            if (ret < 0) {
                SetOpenError("the sound device could not be opened");
                return ret;
            }
            // On success audio_open returns the size of the device buffer in bytes, not 0. The
            // drift threshold below is that size as time: 8192 bytes at 192000 bytes per second
            // (48 kHz, stereo, 16 bit) give about 0.043 s.
            is->device_buffer_size = ret;
            is->vis_sample_rate = is->audio_target.sample_rate;
            is->vis_channels = is->audio_target.layout.nb_channels;
            // Source and target start out equal; no conversion is called for until sound in
            // another format arrives.
            is->audio_source.sample_rate = is->audio_target.sample_rate;
            av_channel_layout_uninit(&is->audio_source.layout);
            av_channel_layout_copy(&is->audio_source.layout, &is->audio_target.layout);
            is->audio_source.sample_format = is->audio_target.sample_format;
            is->audio_source.frame_size = is->audio_target.frame_size;
            is->audio_source.bytes_per_second = is->audio_target.bytes_per_second;
            is->output_size = 0;
            is->output_index = 0;
            // This is the 20th root of 0.01, about 0.794. In a running average multiplied by it at
            // each step, a value's weight falls to 1 % after 20 steps.
            is->drift_avg_coef = std::exp(std::log(0.01) / 20);
            is->drift_avg_count = 0;
            is->drift_threshold =
                static_cast<double>(is->device_buffer_size) / is->audio_target.bytes_per_second;
            is->audio_stream = st;
            is->audio_stream_index = stream_index;
            if ((ret = decoder_init(&is->audio_decoder, ctx.release(), &is->audio_packets, is->continue_reading)) < 0)
                return ret;
            // Inputs without timestamps count the samples from the stream's start.
            if ((ic->iformat->flags & AVFMT_NOTIMESTAMPS) && !ic->iformat->read_seek) {
                is->audio_decoder.start_pts = st->start_time;
                is->audio_decoder.start_pts_time_base = st->time_base;
            }
            if ((ret = decoder_start(&is->audio_decoder, audio_thread, "audio_decoder")) < 0) return ret;
            // Only now is every value set that the callback reads.
            SDL_PauseAudioDevice(audio_dev, 0);
            return 0;
        }
        case AVMEDIA_TYPE_VIDEO:
            is->video_stream = st;
            is->video_stream_index = stream_index;
            if ((ret = decoder_init(&is->video_decoder, ctx.release(), &is->video_packets, is->continue_reading)) < 0)
                return ret;
            if ((ret = decoder_start(&is->video_decoder, video_thread, "video_decoder")) < 0) return ret;
            // Asks read_packets to queue the cover picture in its next round. For a stream that is
            // not a cover the request is just cleared there.
            is->queue_attachments_request = 1;
            return 0;
        case AVMEDIA_TYPE_SUBTITLE:
            is->subtitle_stream = st;
            is->subtitle_stream_index = stream_index;
            if ((ret = decoder_init(&is->subtitle_decoder, ctx.release(), &is->subtitle_packets, is->continue_reading)) < 0)
                return ret;
            return decoder_start(&is->subtitle_decoder, subtitle_thread, "subtitle_decoder");
        default:
            return 0;
    }
}

int zaZIDazoVezovoz::read_thread(void* arg) {
    auto* is = static_cast<VideoState*>(arg);
    // The mutex lives inside the state. On the path that deletes the state it must be unlocked
    // first; `hold` then owns nothing, and its destructor leaves the freed mutex alone.
    std::unique_lock<std::mutex> hold(is->reader_mutex);
    int end;
    {
        // The block ends before any result is published on the normal path, so the packet, the
        // options and a context not yet handed over are gone by the time another thread sees
        // reader_ended.
        ReaderOwned owned;
        end = is->player->read_input(is, hold, owned);
        if (end == kStateTaken) {
            // The player let go of this file while the thread was blocked: what is left of the
            // state is the thread's to free.
            hold.unlock();
            avformat_close_input(&is->format_context);
            av_dict_free(&is->container_tags);
            av_free(is->file_name);
            delete is;
            g_released_read_threads--;
            return 0;
        }
    }
    if (end == kReadOpenFailed) {
        // Set before open_result, so that whoever waits for the result finds the matching
        // duration.
        is->player->duration_us = -1;
        is->open_result = -1;
    } else if (end == kReadEnded && !is->abort_request) {
        // Only an end that came from the file itself is reported. When a close is already under
        // way, nobody needs to be told to close.
        zvPushQuitEvent(is);
    }
    // Set and signalled with the reader mutex still held; `hold` releases it as the function
    // returns, so a thread waiting with that mutex goes on only after the last access made here.
    is->reader_ended = true;
    is->reader_ended_cond.notify_all();
    return 0;
}

int zaZIDazoVezovoz::read_input(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own) {
    int err = open_input(is, hold, own);
    // This test must come first: kStateTaken is negative as well, and treating it as a failed open
    // would make read_thread write to a player that has let go of the file.
    if (err == kStateTaken) return err;
    if (err < 0) return kReadOpenFailed;
    return read_packets(is, hold, own);
}

// Returns 0 when packets can be read, kStateTaken, or another negative value on failure. Success
// is published at the very end, so a failure anywhere before it reaches OpenFile through
// read_thread.
int zaZIDazoVezovoz::open_input(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own) {
    if (!(own.wait_mutex = SDL_CreateMutex())) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateMutex(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    is->end_of_file = 0;
    if (!(own.packet = av_packet_alloc())) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate packet.\n");
        return AVERROR(ENOMEM);
    }
    if (!(own.input = avformat_alloc_context())) {
        av_log(nullptr, AV_LOG_FATAL, "Could not allocate context.\n");
        return AVERROR(ENOMEM);
    }
    // The context is allocated here, not by avformat_open_input, because the callback has to be in
    // place while the open itself is waiting.
    own.input->interrupt_callback.callback = decode_interrupt_cb;
    own.input->interrupt_callback.opaque = is;

    // Each open works on a copy of the process-wide options; "scan_all_pmts" only for this one.
    av_dict_copy(&own.options, format_opts, 0);
    const bool scan_added = !av_dict_get(own.options, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    if (scan_added) av_dict_set(&own.options, "scan_all_pmts", "1", 0);
    const std::string name = InputName(is->file_name);
    int err = 0;
    if (!Unheld(is, hold, [&] { err = avformat_open_input(&own.input, name.c_str(), is->input_format, &own.options); }))
        return kStateTaken;
    // On failure avformat_open_input has already freed the context and set own.input to null, so
    // nothing is left to close.
    if (err < 0) {
        av_log(nullptr, AV_LOG_ERROR, "%s: %s\n", is->file_name, ErrorText(err).c_str());
        SetOpenError(ErrorText(err));
        return err;
    }
    // Options that the input did not use stay in the dictionary. Only the transport stream demuxer
    // knows this one, so with other formats it would be left over and check_avoptions would object
    // to it. The codec options are removed for the same reason: they are used later, when the
    // decoders open.
    if (scan_added) av_dict_set(&own.options, "scan_all_pmts", nullptr, AV_DICT_MATCH_CASE);
    remove_avoptions(&own.options, codec_opts);
    if ((err = check_avoptions(own.options)) < 0) return err;
    AVFormatContext* ic = own.input;
    // From here the context belongs to the state. Both pointers change with the mutex held, so a
    // close never finds it in two places or in none.
    is->format_context = ic;
    own.input = nullptr;
    if (genpts) ic->flags |= AVFMT_FLAG_GENPTS;

    if (find_stream_info) {
        AVDictionary** per_stream = nullptr;
        // The array has one dictionary for each stream known now. Probing can discover more
        // streams, and freeing by the new nb_streams would run past the array's end.
        const unsigned probed = ic->nb_streams;
        if ((err = setup_find_stream_info_opts(ic, codec_opts, &per_stream)) < 0) {
            av_log(nullptr, AV_LOG_ERROR, "Error setting up avformat_find_stream_info() options\n");
            return err;
        }
        const bool kept = Unheld(is, hold, [&] { err = avformat_find_stream_info(ic, per_stream); });
        // Freed before `kept` is looked at: the array belongs to this thread whether or not a
        // close took the state.
        for (unsigned i = 0; per_stream && i < probed; i++) av_dict_free(&per_stream[i]);
        av_freep(&per_stream);
        if (!kept) return kStateTaken;
        if (err < 0) {
            av_log(nullptr, AV_LOG_WARNING, "%s: could not find codec parameters\n", is->file_name);
            SetOpenError("could not find codec parameters: " + ErrorText(err));
            return -1;
        }
    }

    // Probing a short file can run into its end. read_packets asks avio_feof, so the flag left
    // from probing must not be taken for the end of playback.
    if (ic->pb) ic->pb->eof_reached = 0;
    const int format_flags = ic->iformat->flags;
    // A negative value means undecided; a choice made beforehand stays. Transport streams, whose
    // timestamps may jump, get 1; Matroska, without that flag, gets 0; Ogg is excluded by name.
    if (seek_by_bytes < 0)
        seek_by_bytes = !(format_flags & AVFMT_NO_BYTE_SEEK) && (format_flags & AVFMT_TS_DISCONT) &&
                        std::strcmp("ogg", ic->iformat->name) != 0;
    // In seconds. Where timestamps may jump, a long gap is more likely a jump than a real frame
    // duration, hence the much lower limit.
    is->max_frame_duration = (format_flags & AVFMT_TS_DISCONT) ? 10.0 : 3600.0;
    if (window_title.empty())
        if (const AVDictionaryEntry* title = av_dict_get(ic->metadata, "title", nullptr, 0))
            window_title = std::string(title->value) + " - " + input_filename;

    // Opened paused: one picture is shown, then the file waits.
    if (start_paused) {
        start_paused = 0;
        if (!is->paused) {
            stream_toggle_pause(is);
            step_to_next_frame(is);
        }
    }
    if (start_time != AV_NOPTS_VALUE) {
        // -1 stands for the last microsecond. For a file of 10 s the member becomes 9999999, and
        // if the file's own timestamps begin at 1.4 s the target is 11399999. The resolved value
        // also serves queue_packet and the repeats.
        if (start_time == -1) start_time = ic->duration - 1;
        int64_t target = start_time;
        if (ic->start_time != AV_NOPTS_VALUE) target += ic->start_time;
        stream_seek(is, target, 0, 0);
    }

    is->realtime = is_realtime(ic);
    if (show_status) av_dump_format(ic, 0, is->file_name, 0);
    choose_streams(is, own.chosen);
    build_audio_track_list(ic, own.chosen);
    is->show_mode = show_mode;
    if (own.chosen[AVMEDIA_TYPE_VIDEO] >= 0) {
        AVStream* st = ic->streams[own.chosen[AVMEDIA_TYPE_VIDEO]];
        if (st->codecpar->width)
            set_default_window_size(st->codecpar->width, st->codecpar->height,
                                    av_guess_sample_aspect_ratio(ic, st, nullptr));
    }

    // The result is not used: a sound track that does not open need not stop the picture. The test
    // further down fails the open only when neither a sound nor a picture index was set.
    if (own.chosen[AVMEDIA_TYPE_AUDIO] >= 0) stream_component_open(is, own.chosen[AVMEDIA_TYPE_AUDIO]);
    // Stays -1 when no picture stream was chosen, which leads to the spectrum below just as a
    // failed decoder does.
    int video_result = -1;
    if (own.chosen[AVMEDIA_TYPE_VIDEO] >= 0)
        video_result = stream_component_open(is, own.chosen[AVMEDIA_TYPE_VIDEO]);
    if (is->show_mode == kShowNone) {
        // Cover art and files whose picture cannot be shown get the spectrum.
        AVStream* video = is->video_stream;
        const bool cover = video && (video->disposition & AV_DISPOSITION_ATTACHED_PIC);
        // A song with cover art gets the spectrum; a cover picture without sound is shown as a
        // picture, provided its decoder opened.
        is->show_mode = (is->audio_stream_index >= 0 && cover) || video_result < 0 ? kShowSpectrum : kShowVideo;
    }
    if (own.chosen[AVMEDIA_TYPE_SUBTITLE] >= 0) stream_component_open(is, own.chosen[AVMEDIA_TYPE_SUBTITLE]);

    if (is->video_stream_index < 0 && is->audio_stream_index < 0) {
        av_log(nullptr, AV_LOG_FATAL, "Failed to open file '%s' or configure filtergraph\n", is->file_name);
        SetOpenError("no sound or picture stream could be opened");
        return -1;
    }
    // Negative means undecided. With 1, read_packets ignores its queue limits, because a live
    // sender does not wait while the reader pauses.
    if (infinite_buffer < 0 && is->realtime) infinite_buffer = 1;
    // A live source without a known duration is not played.
    if (ic->duration == AV_NOPTS_VALUE || ic->duration <= 0) {
        SetOpenError("the duration is unknown (a live source)");
        return -1;
    }

    // Published in this order: the tags, the picture size, the duration, then the result that
    // OpenFile waits for.
    av_dict_copy(&is->container_tags, ic->metadata, 0);
    if (AVStream* video = is->video_stream) {
        video_width = video->codecpar->width;
        video_height = video->codecpar->height;
    }
    duration_us = ic->duration;
    // After this the open counts as done: read_packets never returns kReadOpenFailed, so
    // read_thread does not overwrite the result.
    is->open_result = 1;
    return 0;
}

// Expects -1 in each entry. The specifiers are applied first and turn into an index or INT_MAX;
// av_find_best_stream then confirms that wish or, for -1, picks a stream itself.
void zaZIDazoVezovoz::choose_streams(VideoState* is, int* chosen) {
    AVFormatContext* ic = is->format_context;
    for (unsigned i = 0; i < ic->nb_streams; i++) {
        AVStream* st = ic->streams[i];
        const int type = st->codecpar->codec_type;
        st->discard = AVDISCARD_ALL;
        // Tags that were already there at the open are not news; only later changes should reach
        // LogNewStreamTags.
        st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        // The type is -1 for unknown streams and would index outside the arrays. The test for -1
        // in chosen makes the first matching stream win.
        if (type >= 0 && type < AVMEDIA_TYPE_NB && !wanted_stream_spec[type].empty() && chosen[type] == -1 &&
            avformat_match_stream_specifier(ic, st, wanted_stream_spec[type].c_str()) > 0)
            chosen[type] = static_cast<int>(i);
    }
    for (int type = 0; type < AVMEDIA_TYPE_NB; type++) {
        if (wanted_stream_spec[type].empty() || chosen[type] != -1) continue;
        av_log(nullptr, AV_LOG_ERROR, "Stream specifier %s does not match any %s stream\n",
               wanted_stream_spec[type].c_str(), av_get_media_type_string(static_cast<AVMediaType>(type)));
        // Leaving -1 would make av_find_best_stream choose freely. No stream has this index, so it
        // returns an error instead, and the kind stays without a stream.
        chosen[type] = INT_MAX;  // no stream of this kind
    }
    int& video = chosen[AVMEDIA_TYPE_VIDEO];
    int& audio = chosen[AVMEDIA_TYPE_AUDIO];
    int& subtitle = chosen[AVMEDIA_TYPE_SUBTITLE];
    // The order matters: sound is looked for in the program of the chosen picture, and subtitles
    // in that of the sound, or of the picture when there is no sound.
    if (!video_disable) video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, video, -1, nullptr, 0);
    if (!audio_disable) audio = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, audio, video, nullptr, 0);
    if (!video_disable && !subtitle_disable)
        subtitle = av_find_best_stream(ic, AVMEDIA_TYPE_SUBTITLE, subtitle, audio >= 0 ? audio : video, nullptr, 0);
}

// Each round first serves requests (pause, track change, seek, cover picture) and then reads at
// most one packet. The requests come before the test for full queues, so they are served even
// while nothing more may be read.
int zaZIDazoVezovoz::read_packets(VideoState* is, std::unique_lock<std::mutex>& hold, ReaderOwned& own) {
    AVFormatContext* ic = is->format_context;
    AVPacket* pkt = own.packet;
    auto wait_a_little = [&] {
        SDL_LockMutex(own.wait_mutex);
        // A signal ends the wait early. The 10 ms limit covers a missed signal and bounds how long
        // a close, a seek or a pause goes unnoticed here.
        SDL_CondWaitTimeout(is->continue_reading, own.wait_mutex, 10);
        SDL_UnlockMutex(own.wait_mutex);
    };
    for (;;) {
        if (is->abort_request) return kReadAborted;
        if (is->paused != is->last_paused) {
            // The wanted state is copied before the mutex is given up. If it changes during the
            // call, it differs from last_paused and the next round handles it.
            const int pause = is->last_paused = is->paused;
            int result = 0;
            if (!Unheld(is, hold, [&] { result = pause ? av_read_pause(ic) : av_read_play(ic); }))
                return kStateTaken;
            if (pause) is->read_pause_result = result;
        }
        // Queues that cannot be made again end the file; a device or track that does not open
        // leaves the rest playing without sound (reopen_audio has said so).
        if (startup_complete && audio_reopen && is->audio_stream_index >= 0 && reopen_audio(is, own.chosen) == 1)
            return kReadEnded;
        if (is->seek_request) {
            // Copied because the call below runs without the mutex; the clock afterwards is set
            // from the same values that were used for the seek.
            const int64_t target = is->seek_position;
            const int64_t rel = is->seek_relative;
            // A relative seek must not land on the wrong side of where it began. Forward by 10 s
            // from 50 s, target is 60000000 and rel 10000000, so lowest is 50000002. Back by 10 s
            // from 50 s, target is 40000000 and highest 49999998. With rel 0 both sides are open.
            const int64_t lowest = rel > 0 ? target - rel + 2 : INT64_MIN;
            const int64_t highest = rel < 0 ? target - rel - 2 : INT64_MAX;
            const int flags = is->seek_flags;
            int result = 0;
            if (!Unheld(is, hold, [&] { result = avformat_seek_file(ic, -1, lowest, target, highest, flags); }))
                return kStateTaken;
            if (result < 0) {
                av_log(nullptr, AV_LOG_ERROR, "%s: error while seeking\n", ic->url);
            } else {
                // What is queued belongs to the old position. Flushing happens only after a
                // successful seek; after a failed one playback goes on with the packets it has.
                if (is->audio_stream_index >= 0) packet_queue_flush(&is->audio_packets);
                if (is->subtitle_stream_index >= 0) packet_queue_flush(&is->subtitle_packets);
                if (is->video_stream_index >= 0) packet_queue_flush(&is->video_packets);
                // After a seek by bytes the time is not known yet, so the clock gets NAN.
                // Otherwise the target is converted to seconds: 60000000 becomes 60.0.
                set_clock(&is->external_clock, (flags & AVSEEK_FLAG_BYTE) ? NAN : target / 1000000.0, 0);
            }
            is->seek_request = 0;
            // Flushing the picture queue also threw out the cover picture, and the demuxer's own
            // copy is not queued by queue_packet.
            is->queue_attachments_request = 1;
            is->end_of_file = 0;
            // Without a step a paused player would go on showing the picture from before the seek.
            if (is->paused) step_to_next_frame(is);
        }
        if (is->queue_attachments_request) {
            AVStream* video = is->video_stream;
            if (video && (video->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
                // Takes a new reference; the stream keeps its own, so the cover can be queued
                // again after the next seek.
                if (av_packet_ref(pkt, &video->attached_pic) < 0) return kReadEnded;
                packet_queue_put(&is->video_packets, pkt);
                // No more pictures follow a cover, so the empty packet makes the decoder hand it
                // out at once.
                packet_queue_put_nullpacket(&is->video_packets, pkt, is->video_stream_index);
            }
            is->queue_attachments_request = 0;
        }

        const bool over_limit = is->audio_packets.size + is->video_packets.size + is->subtitle_packets.size > kQueueLimitBytes;
        const bool all_enough = stream_has_enough_packets(is->audio_stream, is->audio_stream_index, &is->audio_packets) &&
                                stream_has_enough_packets(is->video_stream, is->video_stream_index, &is->video_packets) &&
                                stream_has_enough_packets(is->subtitle_stream, is->subtitle_stream_index, &is->subtitle_packets);
        // The byte limit holds even when one queue is short of packets, which bounds memory for
        // badly interleaved files. Both tests are skipped once infinite_buffer is 1.
        if (infinite_buffer < 1 && (over_limit || all_enough)) {
            wait_a_little();
            continue;
        }

        if (!is->paused && playback_finished(is)) {
            bool again = repeat_file;
            // loop counts the plays left, the current one included: 3 goes to 2, then 1, which
            // makes three plays. 0 is never counted down and repeats without end. At 1 with
            // autoexit the file closes; without it the loop goes on, so a later seek still works.
            // repeat_file overrides all this and leaves the count as it is.
            if (!again && loop == 1 && autoexit) return kReadEnded;
            if (!again && loop != 1) {
                if (loop > 1) loop--;
                again = true;
            }
            if (again) stream_seek(is, start_time != AV_NOPTS_VALUE ? start_time : 0, 0, 0);
        }

        int result = 0;
        if (!Unheld(is, hold, [&] { result = av_read_frame(ic, pkt); })) return kStateTaken;
        if (result < 0) {
            // The end_of_file flag lets the empty packets out once for each time the end is
            // reached, although the reads that follow keep returning the same result.
            if ((result == AVERROR_EOF || avio_feof(ic->pb)) && !is->end_of_file) {
                // Empty packets tell the decoders to hand out what they still hold.
                if (is->video_stream_index >= 0) packet_queue_put_nullpacket(&is->video_packets, pkt, is->video_stream_index);
                if (is->audio_stream_index >= 0) packet_queue_put_nullpacket(&is->audio_packets, pkt, is->audio_stream_index);
                if (is->subtitle_stream_index >= 0)
                    packet_queue_put_nullpacket(&is->subtitle_packets, pkt, is->subtitle_stream_index);
                is->end_of_file = 1;
            }
            // An I/O error ends the file like its end, so that the application moves on.
            if (ic->pb && ic->pb->error) return kReadEnded;
            wait_a_little();
            continue;
        }
        is->end_of_file = 0;
        // FFmpeg gives -1 when the byte position is unknown; the last known one is then kept.
        if (pkt->pos >= 0) is->last_read_position = pkt->pos;
        AVStream* st = ic->streams[pkt->stream_index];
        if (show_status && (st->event_flags & AVSTREAM_EVENT_FLAG_METADATA_UPDATED)) {
            LogNewStreamTags(st, pkt->stream_index);
            st->event_flags &= ~AVSTREAM_EVENT_FLAG_METADATA_UPDATED;
        }
        queue_packet(is, pkt);
        SDL_Delay(0);
    }
}

// A missing stream counts as done. A present one is done when its decoder finished the queue's
// current serial, so a finish noted for an earlier serial does not count, and when no decoded
// frames wait to be played. Sound still held in the filter also delays the end.
bool zaZIDazoVezovoz::playback_finished(VideoState* is) {
    const bool audio_done = !is->audio_stream || (is->audio_decoder.finished == is->audio_packets.serial &&
                                              !is->audio_filter_holding &&
                                              frame_queue_nb_remaining(&is->sample_queue) == 0);
    const bool video_done = !is->video_stream || (is->video_decoder.finished == is->video_packets.serial &&
                                              frame_queue_nb_remaining(&is->picture_queue) == 0);
    return audio_done && video_done;
}

// Queues the packet or drops it, so the caller can reuse pkt for the next read. Packets beyond the
// play range are dropped one by one while reading continues, and so the usual end of file still
// drains the decoders.
void zaZIDazoVezovoz::queue_packet(VideoState* is, AVPacket* pkt) {
    AVStream* st = is->format_context->streams[pkt->stream_index];
    bool in_range = true;
    if (duration != AV_NOPTS_VALUE) {
        // Within the play range: the packet's time from the stream's start, less the start
        // position, is not beyond the duration.
        int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        // A packet with neither timestamp is treated as time 0.
        if (ts == AV_NOPTS_VALUE) ts = 0;
        const int64_t from_start = ts - (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0);
        const double start_s = (start_time != AV_NOPTS_VALUE ? start_time : 0) / 1000000.0;
        // With a time base of 1/90000, a stream start of 126000 and a timestamp of 1026000,
        // from_start is 900000, which is 10 s. With a start position of 4 s that leaves 6 s:
        // within a duration of 6 s, beyond one of 5 s. Packets before the start position give a
        // negative value and pass.
        in_range = from_start * av_q2d(st->time_base) - start_s <= duration / 1000000.0;
    }
    // read_packets queues the cover from the stream's attached picture; accepting the demuxer's
    // packet as well would show it twice.
    const bool cover = st->disposition & AV_DISPOSITION_ATTACHED_PIC;
    if (in_range && pkt->stream_index == is->audio_stream_index)
        packet_queue_put(&is->audio_packets, pkt);
    else if (in_range && pkt->stream_index == is->video_stream_index && !cover)
        packet_queue_put(&is->video_packets, pkt);
    else if (in_range && pkt->stream_index == is->subtitle_stream_index)
        packet_queue_put(&is->subtitle_packets, pkt);
    else
        av_packet_unref(pkt);
}
