/*
 * Passes compressed packets, decoded frames and renderer pictures between threads through three
 * kinds of queue. A packet is stamped with its PacketQueue's serial when it goes in, and a flush
 * or start raises that serial, so earlier work can be told apart. A FrameQueue is a ring filled in
 * two steps, peek_writable then push, and emptied by peek then next; it borrows the abort flag and
 * serial of its PacketQueue. An UploadFrameQueue moves owned buffers and discards old pictures
 * instead of holding up the producer.
 */
#include "zvFFMpeg/zvFFMpegQueue.h"

#include <utility>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

namespace {

// The queue's mutex and condition; false (with the fatal message) when SDL cannot make them.
bool MakeLockAndCondition(SDL_mutex** mutex, SDL_cond** cond) {
    if (!(*mutex = SDL_CreateMutex())) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateMutex(): %s\n", SDL_GetError());
        return false;
    }
    if (!(*cond = SDL_CreateCond())) {
        av_log(nullptr, AV_LOG_FATAL, "SDL_CreateCond(): %s\n", SDL_GetError());
        return false;
    }
    return true;
}

// Each pointer is tested by itself because a failed setup can leave a mutex without a condition.
void DestroyLockAndCondition(SDL_mutex** mutex, SDL_cond** cond) {
    if (*mutex) SDL_DestroyMutex(*mutex);
    if (*cond) SDL_DestroyCond(*cond);
    *mutex = nullptr;
    *cond = nullptr;
}

// Takes the entry's packet out of the counters; caller holds the mutex.
void Uncount(PacketQueue* q, const AVPacket* pkt) {
    q->nb_packets--;
    q->size -= pkt->size + kPacketEntryBytes;
    q->duration -= pkt->duration;
}

}  // namespace

// ---- packet queue ----

int packet_queue_init(PacketQueue* q) {
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    q->serial = 0;
    q->abort_request = 1;
    if (!(q->packets = av_fifo_alloc2(1, sizeof(QueuedPacket), AV_FIFO_FLAG_AUTO_GROW))) return AVERROR(ENOMEM);
    if (!MakeLockAndCondition(&q->mutex, &q->cond)) return AVERROR(ENOMEM);
    return 0;
}

// The caller holds the mutex. On a negative result the packet was not queued and still belongs to
// the caller.
int packet_queue_put_private(PacketQueue* q, AVPacket* pkt) {
    if (q->abort_request) return -1;
    QueuedPacket entry{pkt, q->serial};
    if (int err = av_fifo_write(q->packets, &entry, 1); err < 0) return err;
    q->nb_packets++;
    // A 1000-byte packet adds 1008, and an empty one still adds 8; Uncount must subtract exactly
    // the same sum.
    q->size += pkt->size + kPacketEntryBytes;
    q->duration += pkt->duration;
    SDL_CondSignal(q->cond);
    return 0;
}

// The caller's packet ends up empty on failure too, so it can be reused without checking the
// result.
int packet_queue_put(PacketQueue* q, AVPacket* pkt) {
    // The queue keeps a packet object of its own; the caller's packet is left empty.
    AVPacket* own = av_packet_alloc();
    if (!own) {
        av_packet_unref(pkt);
        return -1;
    }
    av_packet_move_ref(own, pkt);
    SDL_LockMutex(q->mutex);
    const int result = packet_queue_put_private(q, own);
    SDL_UnlockMutex(q->mutex);
    if (result < 0) av_packet_free(&own);
    return result;
}

int packet_queue_put_nullpacket(PacketQueue* q, AVPacket* pkt, int stream_index) {
    pkt->stream_index = stream_index;
    return packet_queue_put(q, pkt);
}

// Raising the serial also marks packets already taken out as old: one taken under serial 1 no
// longer matches once the queue is at 2.
void packet_queue_flush(PacketQueue* q) {
    if (!q->mutex) return;
    SDL_LockMutex(q->mutex);
    QueuedPacket entry;
    while (q->packets && av_fifo_read(q->packets, &entry, 1) >= 0) av_packet_free(&entry.pkt);
    q->nb_packets = 0;
    q->size = 0;
    q->duration = 0;
    q->serial++;
    SDL_CondSignal(q->cond);
    SDL_UnlockMutex(q->mutex);
}

void packet_queue_destroy(PacketQueue* q) {
    // The flush comes first because it needs both the mutex and the fifo to free the packets still
    // queued.
    packet_queue_flush(q);
    av_fifo_freep2(&q->packets);
    DestroyLockAndCondition(&q->mutex, &q->cond);
}

// Queued packets stay in place until a flush; the signal wakes a reader asleep in packet_queue_get
// so that it sees the flag.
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

// Blocks until a packet arrives (1) or the queue is aborted (-1). The flag is tested before the
// fifo, so packets left over after an abort are not handed out.
int packet_queue_get(PacketQueue* q, AVPacket* pkt, int* serial) {
    SDL_LockMutex(q->mutex);
    int result = -1;
    while (!q->abort_request) {
        QueuedPacket entry;
        if (av_fifo_read(q->packets, &entry, 1) >= 0) {
            // Must precede the move, which resets the size and duration that Uncount reads.
            Uncount(q, entry.pkt);
            av_packet_move_ref(pkt, entry.pkt);
            if (serial) *serial = entry.serial;
            av_packet_free(&entry.pkt);
            result = 1;
            break;
        }
        SDL_CondWait(q->cond, q->mutex);
    }
    SDL_UnlockMutex(q->mutex);
    return result;
}

// ---- frame queue ----

int frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size, int keep_last) {
    for (Frame& entry : f->queue) entry = Frame{};
    f->rindex = 0;
    f->windex = 0;
    f->size = 0;
    f->rindex_shown = 0;
    f->writable_limit = 0;
    if (!MakeLockAndCondition(&f->mutex, &f->cond)) return AVERROR(ENOMEM);
    f->pktq = pktq;
    // A request for 20 slots gives 16, the length of the fixed array.
    f->max_size = max_size < kFrameQueueSlots ? max_size : kFrameQueueSlots;
    f->keep_last = keep_last ? 1 : 0;
    for (int i = 0; i < f->max_size; i++)
        if (!(f->queue[i].frame = av_frame_alloc())) return AVERROR(ENOMEM);
    return 0;
}

// Frees the picture data and subtitle but keeps the AVFrame itself, which the slot reuses.
void frame_queue_unref_item(Frame* entry) {
    av_frame_unref(entry->frame);
    avsubtitle_free(&entry->sub);
}

void frame_queue_destroy(FrameQueue* f) {
    for (int i = 0; i < f->max_size; i++) {
        Frame& entry = f->queue[i];
        if (entry.frame) frame_queue_unref_item(&entry);
        av_frame_free(&entry.frame);
    }
    DestroyLockAndCondition(&f->mutex, &f->cond);
    f->max_size = 0;
}

// Packet queue calls signal a different condition, so a thread waiting here notices an abort only
// through this call, made after the flag is set.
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
        // With max_size 3, a limit of 1 leaves one slot, while 0 or 5 leaves all three.
        const int slots = limit > 0 && limit < f->max_size ? limit : f->max_size;
        if (f->size < slots || f->pktq->abort_request) break;
        SDL_CondWait(f->cond, f->mutex);
    }
    SDL_UnlockMutex(f->mutex);
    // The slot is not counted yet: the writer fills it, and readers see it only after
    // frame_queue_push.
    return f->pktq->abort_request ? nullptr : &f->queue[f->windex];
}

// A kept entry already shown does not count as readable: size 1 with rindex_shown 1 gives 0, so
// the reader waits.
Frame* frame_queue_peek_readable(FrameQueue* f) {
    SDL_LockMutex(f->mutex);
    while (f->size - f->rindex_shown <= 0 && !f->pktq->abort_request) SDL_CondWait(f->cond, f->mutex);
    SDL_UnlockMutex(f->mutex);
    return f->pktq->abort_request ? nullptr : frame_queue_peek(f);
}

void frame_queue_push(FrameQueue* f) {
    f->windex = (f->windex + 1) % f->max_size;
    SDL_LockMutex(f->mutex);
    f->size++;
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

void frame_queue_next(FrameQueue* f) {
    // The first entry shown stays in the ring (it is drawn again until the next one comes).
    if (f->keep_last && !f->rindex_shown) {
        // Nothing is freed and size stays the same; from now on peek looks one slot past rindex,
        // and peek_last returns the shown entry.
        f->rindex_shown = 1;
        return;
    }
    // The slot is released before size drops, since the writer may take it as soon as the count
    // allows.
    frame_queue_unref_item(&f->queue[f->rindex]);
    f->rindex = (f->rindex + 1) % f->max_size;
    SDL_LockMutex(f->mutex);
    f->size--;
    SDL_CondSignal(f->cond);
    SDL_UnlockMutex(f->mutex);
}

int frame_queue_nb_remaining(FrameQueue* f) {
    return f->size - f->rindex_shown;
}

// Gives -1 when no entry is kept as shown, or when the shown one predates the latest flush or
// start.
int64_t frame_queue_last_pos(FrameQueue* f) {
    const Frame& shown = f->queue[f->rindex];
    return f->rindex_shown && shown.serial == f->pktq->serial ? shown.pos : -1;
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
    // Frees the buffer held so far, which would leak once the pointer is overwritten.
    upload_frame_reset(*this);
    format = o.format;
    width = o.width;
    height = o.height;
    pts = o.pts;
    buffer = o.buffer;
    filled = o.filled;
    for (int i = 0; i < 4; i++) {
        data[i] = o.data[i];
        linesize[i] = o.linesize[i];
    }
    // The source is left empty without freeing what it handed over.
    o.buffer = nullptr;
    upload_frame_reset(o);
    return *this;
}

void upload_frame_reset(UploadFrame& f) {
    av_freep(&f.buffer);
    f.format = -1;
    f.width = 0;
    f.height = 0;
    f.pts = AV_NOPTS_VALUE;
    for (int i = 0; i < 4; i++) {
        f.data[i] = nullptr;
        f.linesize[i] = 0;
    }
    f.filled = 0;
}

// On an aborted queue f is not moved from, so the caller keeps its picture. With capacity 3, a
// fourth push drops the first.
bool upload_queue_push(UploadFrameQueue& q, UploadFrame&& f) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.aborted) return false;
    // Never blocks: a slow host loses the oldest pictures.
    while (!q.frames.empty() && static_cast<int>(q.frames.size()) >= q.capacity) q.frames.pop_front();
    q.frames.push_back(std::move(f));
    q.cond.notify_one();
    return true;
}

bool upload_queue_pop(UploadFrameQueue& q, UploadFrame& out) {
    std::unique_lock<std::mutex> lock(q.mutex);
    q.cond.wait(lock, [&] { return q.aborted || !q.frames.empty(); });
    // Abort wins over pictures still queued, and out is then left unchanged.
    if (q.aborted) return false;
    out = std::move(q.frames.front());
    q.frames.pop_front();
    return true;
}

bool upload_queue_pop_latest(UploadFrameQueue& q, UploadFrame& out) {
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.aborted || q.frames.empty()) return false;
    out = std::move(q.frames.back());
    // The last entry has already given up its buffer, so this frees only the older, skipped
    // pictures.
    q.frames.clear();
    return true;
}

void upload_queue_clear(UploadFrameQueue& q) {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.frames.clear();
}
