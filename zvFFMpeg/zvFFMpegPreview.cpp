// Seek-bar preview: a second demultiplexer and video decoder of the open file that decode one
// picture near a hovered time. The engine decodes and converts it on the UI thread; the host shows
// it in its own pop-up and writes the time on it.
#include <algorithm>
#include <cstdio>

#include "platform/format.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/time.h>
}

namespace {

constexpr int kPreviewWidth = 240;
// A hostile aspect ratio must not ask for a picture of gigabytes.
constexpr int kPreviewMaxHeight = 4096;
// The first picture after a key frame comes within a few packets; a file whose video packets
// never decode is not read to its end on the UI thread.
constexpr int kPreviewMaxPackets = 2048;
// Opening and each preview read give up after this long (network inputs, stuck devices).
constexpr int64_t kPreviewTimeoutUs = 3000000;

int PreviewInterrupt(void* opaque) {
    auto* deadline = static_cast<std::atomic<int64_t>*>(opaque);
    return av_gettime_relative() > deadline->load() ? 1 : 0;
}

}  // namespace

zvPreviewLayout zaZIDazoVezovoz::PreviewLayout(int video_width, int video_height) {
    zvPreviewLayout l;
    l.width = kPreviewWidth;
    if (video_width > 0) {
        int64_t h = static_cast<int64_t>(video_height) * kPreviewWidth / video_width;
        l.height = static_cast<int>(std::clamp<int64_t>(h, 1, kPreviewMaxHeight));
        l.label_bottom = static_cast<int>(h) - 10;
        if (h > kPreviewMaxHeight) l.label_bottom = kPreviewMaxHeight - 10;
    } else {
        l.height = 135;
        l.label_bottom = 80;
    }
    l.label_color = 0xFFFF00;
    l.label_x = 120;
    return l;
}

std::wstring zaZIDazoVezovoz::PreviewTimeLabel(int64_t target_us) {
    int64_t s = target_us / 1000000;
    return plat::Format(L"%02d:%02d:%02d", static_cast<int>(s / 3600), static_cast<int>(s % 3600 / 60),
                        static_cast<int>(s % 60));
}

int zaZIDazoVezovoz::preview_open() {
    std::lock_guard<std::mutex> lock(preview_mutex);
    preview_deadline = av_gettime_relative() + kPreviewTimeoutUs;
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return -1;
    raw->interrupt_callback.callback = PreviewInterrupt;
    raw->interrupt_callback.opaque = &preview_deadline;
    if (avformat_open_input(&raw, input_filename.c_str(), nullptr, nullptr) < 0) return -1;
    std::unique_ptr<AVFormatContext, FormatContextCloser> ic(raw);
    if (avformat_find_stream_info(ic.get(), nullptr) < 0) return -1;
    int index = -1;
    for (unsigned i = 0; i < ic->nb_streams && index < 0; i++)
        if (ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) index = static_cast<int>(i);
    if (index < 0) return -1;
    const AVCodec* codec = avcodec_find_decoder(ic->streams[index]->codecpar->codec_id);
    if (!codec) {
        std::fputs("Unsupported codec!\n", stderr);
        return -1;
    }
    preview_codec = codec;
    preview_ctx.reset(avcodec_alloc_context3(codec));
    if (!preview_ctx) return -1;
    if (avcodec_parameters_to_context(preview_ctx.get(), ic->streams[index]->codecpar) < 0) {
        std::fputs("Couldn't copy codec parameters to codec context\n", stderr);
        preview_ctx.reset();
        return -1;
    }
    // Where the decoder can, a large picture is decoded at a fraction of its size: the preview
    // needs no more than twice its own width, and a huge picture would cost gigabytes.
    int lowres = 0;
    while (lowres < codec->max_lowres && (preview_ctx->width >> (lowres + 1)) >= 2 * kPreviewWidth) lowres++;
    preview_ctx->lowres = lowres;
    if (avcodec_open2(preview_ctx.get(), codec, nullptr) < 0) {
        preview_ctx.reset();
        return -1;
    }
    preview_frame.reset(av_frame_alloc());
    if (!preview_frame) return -1;
    // Other streams are never decoded: the demuxer drops their packets early.
    for (unsigned i = 0; i < ic->nb_streams; i++)
        if (static_cast<int>(i) != index) ic->streams[i]->discard = AVDISCARD_ALL;
    preview_stream = index;
    preview_ic = std::move(ic);
    return 0;
}

int zaZIDazoVezovoz::ShowPreview(int64_t target_us) {
    if (!preview_enabled) return 0;
    std::lock_guard<std::mutex> lock(preview_mutex);
    AVCodecContext* ctx = preview_ctx.get();
    AVFrame* frame = preview_frame.get();
    if (!preview_ic || !ctx || !avcodec_is_open(ctx) || !frame) return 0;
    AVFormatContext* ic = preview_ic.get();
    preview_deadline = av_gettime_relative() + kPreviewTimeoutUs;

    avformat_seek_file(ic, -1, INT64_MIN, target_us, INT64_MAX, 0);
    // Pictures the decoder still holds belong to the previous position.
    avcodec_flush_buffers(ctx);
    AVPacket* pkt = av_packet_alloc();
    if (!pkt) return 0;
    bool got = false;
    for (int n = 0; n < kPreviewMaxPackets && !got; n++) {
        if (av_read_frame(ic, pkt) < 0) break;
        if (pkt->stream_index == preview_stream) {
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            got = avcodec_receive_frame(ctx, frame) >= 0;
        } else {
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    if (!got) return 0;
    if (gl_render || frame->width <= 0 || frame->height <= 0) {
        av_frame_unref(frame);
        return 0;
    }

    zvPreviewLayout layout = PreviewLayout(video_width, video_height);
    SwsContext* sws = sws_getCachedContext(
        preview_sws.release(), frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        layout.width, layout.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    preview_sws.reset(sws);
    if (!sws) {
        av_frame_unref(frame);
        return 0;
    }
    zvPreviewPicture& pic = preview_picture;
    pic.width = layout.width;
    pic.height = layout.height;
    pic.stride = layout.width * 4;
    pic.bgra.assign(static_cast<size_t>(pic.stride) * pic.height, 0);
    uint8_t* dst[4] = {pic.bgra.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {pic.stride, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
    pic.target_us = target_us;
    pic.serial++;
    av_frame_unref(frame);
    return 0;
}

bool zaZIDazoVezovoz::GetPreviewPicture(zvPreviewPicture* out) {
    std::lock_guard<std::mutex> lock(preview_mutex);
    if (!out || preview_picture.bgra.empty()) return false;
    *out = preview_picture;
    return true;
}

void zaZIDazoVezovoz::preview_release() {
    std::lock_guard<std::mutex> lock(preview_mutex);
    preview_sws.reset();
    preview_frame.reset();
    preview_ctx.reset();
    preview_codec = nullptr;
    preview_ic.reset();
    preview_stream = -1;
    preview_picture.bgra.clear();
    preview_picture.width = preview_picture.height = preview_picture.stride = 0;
}
