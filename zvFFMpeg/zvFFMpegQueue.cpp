#include "zvFFMpeg/zvFFMpegQueue.h"

#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

// Bytes one queued entry adds to `size` on top of its payload.
constexpr int kPacketEntryOverhead = 8;

int packet_queue_put_private(PacketQueue* q, AVPacket* pkt) {
    if (q->abort_request) return -1;
    MyAVPacketList entry{pkt, q->serial};
    int ret = av_fifo_write(q->pkt_list, &entry, 1);
    if (ret < 0) return ret;
    q->nb_packets++;
    q->size += pkt->size + kPacketEntryOverhead;
    q->duration += pkt->duration;
    SDL_CondSignal(q->cond);
    return 0;
}

int packet_queue_put(PacketQueue* q, AVPacket* pkt) {
    AVPacket* pkt1 = av_packet_alloc();
    if (!pkt1) {
        av_packet_unref(pkt);
        return -1;
    }
    av_packet_move_ref(pkt1, pkt);
    SDL_LockMutex(q->mutex);
    int ret = packet_queue_put_private(q, pkt1);
    SDL_UnlockMutex(q->mutex);
    if (ret < 0) av_packet_free(&pkt1);
    return ret;
}

int packet_queue_put_nullpacket(PacketQueue* q, AVPacket* pkt, int stream_index) {
    pkt->stream_index = stream_index;
    return packet_queue_put(q, pkt);
}

int packet_queue_init(PacketQueue* q) {
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    q->serial = 0;
    q->pkt_list = av_fifo_alloc2(1, sizeof(MyAVPacketList), AV_FIFO_FLAG_AUTO_GROW);
    if (!q->pkt_list) return AVERROR(ENOMEM);
    q->mutex = SDL_CreateMutex();
    if (!q->mutex) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateMutex(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    q->cond = SDL_CreateCond();
    if (!q->cond) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateCond(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    q->abort_request = 1;
    return 0;
}

void packet_queue_flush(PacketQueue* q) {
    if (!q->mutex) return;
    MyAVPacketList entry;
    SDL_LockMutex(q->mutex);
    while (q->pkt_list && av_fifo_read(q->pkt_list, &entry, 1) >= 0) av_packet_free(&entry.pkt);
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    q->serial++;
    SDL_CondSignal(q->cond);
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_destroy(PacketQueue* q) {
    packet_queue_flush(q);
    av_fifo_freep2(&q->pkt_list);
    if (q->mutex) SDL_DestroyMutex(q->mutex);
    if (q->cond) SDL_DestroyCond(q->cond);
    q->mutex = nullptr;
    q->cond = nullptr;
}

void packet_queue_abort(PacketQueue* q) {
    if (!q->mutex) return;
    SDL_LockMutex(q->mutex);
    q->abort_request = 1;
    SDL_CondSignal(q->cond);
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_start(PacketQueue* q) {
    SDL_LockMutex(q->mutex);
    q->abort_request = 0;
    q->serial++;
    SDL_UnlockMutex(q->mutex);
}

int packet_queue_get(PacketQueue* q, AVPacket* pkt, int* serial) {
    MyAVPacketList entry;
    int ret;
    SDL_LockMutex(q->mutex);
    for (;;) {
        if (q->abort_request) {
            ret = -1;
            break;
        }
        if (av_fifo_read(q->pkt_list, &entry, 1) >= 0) {
            q->nb_packets--;
            q->size -= entry.pkt->size + kPacketEntryOverhead;
            q->duration -= entry.pkt->duration;
            av_packet_move_ref(pkt, entry.pkt);
            if (serial) *serial = entry.serial;
            av_packet_free(&entry.pkt);
            ret = 1;
            break;
        }
        SDL_CondWait(q->cond, q->mutex);
    }
    SDL_UnlockMutex(q->mutex);
    return ret;
}

int frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size, int keep_last) {
    for (Frame& e : f->queue) e = Frame{};
    f->rindex = f->windex = 0;
    f->size = 0;
    f->rindex_shown = 0;
    f->writable_limit = 0;
    f->mutex = SDL_CreateMutex();
    if (!f->mutex) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateMutex(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    f->cond = SDL_CreateCond();
    if (!f->cond) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateCond(): %s\n", SDL_GetError());
        return AVERROR(ENOMEM);
    }
    f->pktq = pktq;
    f->max_size = FFMIN(max_size, FRAME_QUEUE_SIZE);
    f->keep_last = !!keep_last;
    for (int i = 0; i < f->max_size; i++)
        if (!(f->queue[i].frame = av_frame_alloc())) return AVERROR(ENOMEM);
    return 0;
}

void frame_queue_unref_item(Frame* vp) {
    av_frame_unref(vp->frame);
    avsubtitle_free(&vp->sub);
}

void frame_queue_destroy(FrameQueue* f) {
    for (int i = 0; i < f->max_size; i++) {
        Frame* vp = &f->queue[i];
        if (vp->frame) frame_queue_unref_item(vp);
        av_frame_free(&vp->frame);
    }
    if (f->mutex) SDL_DestroyMutex(f->mutex);
    if (f->cond) SDL_DestroyCond(f->cond);
    f->mutex = nullptr;
    f->cond = nullptr;
    f->max_size = 0;
}

void frame_queue_signal(FrameQueue* f) {
    if (!f->mutex) return;
    SDL_LockMutex(f->mutex);
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

Frame* frame_queue_peek(FrameQueue* f) {
    return &f->queue[(f->rindex + f->rindex_shown) % f->max_size];
}

Frame* frame_queue_peek_next(FrameQueue* f) {
    return &f->queue[(f->rindex + f->rindex_shown + 1) % f->max_size];
}

Frame* frame_queue_peek_last(FrameQueue* f) {
    return &f->queue[f->rindex];
}

Frame* frame_queue_peek_writable(FrameQueue* f) {
    SDL_LockMutex(f->mutex);
    for (;;) {
        const int limit = f->writable_limit;
        const int slots = limit > 0 && limit < f->max_size ? limit : f->max_size;
        if (f->size < slots || f->pktq->abort_request) break;
        SDL_CondWait(f->cond, f->mutex);
    }
    SDL_UnlockMutex(f->mutex);
    if (f->pktq->abort_request) return nullptr;
    return &f->queue[f->windex];
}

Frame* frame_queue_peek_readable(FrameQueue* f) {
    SDL_LockMutex(f->mutex);
    while (f->size - f->rindex_shown <= 0 && !f->pktq->abort_request) SDL_CondWait(f->cond, f->mutex);
    SDL_UnlockMutex(f->mutex);
    if (f->pktq->abort_request) return nullptr;
    return frame_queue_peek(f);
}

void frame_queue_push(FrameQueue* f) {
    if (++f->windex == f->max_size) f->windex = 0;
    SDL_LockMutex(f->mutex);
    f->size++;
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

void frame_queue_next(FrameQueue* f) {
    if (f->keep_last && !f->rindex_shown) {
        f->rindex_shown = 1;
        return;
    }
    frame_queue_unref_item(&f->queue[f->rindex]);
    if (++f->rindex == f->max_size) f->rindex = 0;
    SDL_LockMutex(f->mutex);
    f->size--;
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

int frame_queue_nb_remaining(FrameQueue* f) {
    return f->size - f->rindex_shown;
}

int64_t frame_queue_last_pos(FrameQueue* f) {
    Frame* fp = &f->queue[f->rindex];
    if (f->rindex_shown && fp->serial == f->pktq->serial) return fp->pos;
    return -1;
}

// ---- upload queue ----

UploadFrame::~UploadFrame() {
    upload_frame_reset(*this);
}

UploadFrame::UploadFrame(UploadFrame&& o) noexcept {
    *this = std::move(o);
}

UploadFrame& UploadFrame::operator=(UploadFrame&& o) noexcept {
    if (this == &o) return *this;
    upload_frame_reset(*this);
    format = o.format;
    width = o.width;
    height = o.height;
    pts = o.pts;
    for (int i = 0; i < 4; i++) {
        data[i] = o.data[i];
        linesize[i] = o.linesize[i];
        o.data[i] = nullptr;
        o.linesize[i] = 0;
    }
    buffer = o.buffer;
    filled = o.filled;
    o.buffer = nullptr;
    o.format = -1;
    o.width = o.height = 0;
    o.pts = AV_NOPTS_VALUE;
    o.filled = 0;
    return *this;
}

void upload_frame_reset(UploadFrame& f) {
    av_freep(&f.buffer);
    f.format = -1;
    f.width = f.height = 0;
    f.pts = AV_NOPTS_VALUE;
    for (int i = 0; i < 4; i++) {
        f.data[i] = nullptr;
        f.linesize[i] = 0;
    }
    f.filled = 0;
}

bool upload_queue_push(UploadFrameQueue& q, UploadFrame&& f) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.aborted) return false;
    while (static_cast<int>(q.frames.size()) >= q.capacity && !q.frames.empty()) q.frames.pop_front();
    q.frames.push_back(std::move(f));
    q.cond.notify_one();
    return true;
}

bool upload_queue_pop(UploadFrameQueue& q, UploadFrame& out) {
    std::unique_lock<std::mutex> lock(q.mutex);
    q.cond.wait(lock, [&] { return q.aborted || !q.frames.empty(); });
    if (q.aborted) return false;
    out = std::move(q.frames.front());
    q.frames.pop_front();
    return true;
}

bool upload_queue_pop_latest(UploadFrameQueue& q, UploadFrame& out) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.aborted || q.frames.empty()) return false;
    while (q.frames.size() > 1) q.frames.pop_front();
    out = std::move(q.frames.front());
    q.frames.pop_front();
    return true;
}

void upload_queue_clear(UploadFrameQueue& q) {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.frames.clear();
}
