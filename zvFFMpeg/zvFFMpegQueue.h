// The queues between the engine's threads: demultiplexed packets from the read thread to a
// decoder thread (PacketQueue), decoded frames from a decoder thread to the refresh or the audio
// callback (FrameQueue), and pictures for the OpenGL host (UploadFrameQueue).
//
// Every flush of a packet queue starts a new serial; packets carry the serial they were queued
// under, and decoders, frames and clocks compare serials to leave out what a seek made old.
#pragma once

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/fifo.h>
#include <libavutil/frame.h>
}

// One entry of a packet queue.
struct QueuedPacket {
    AVPacket* pkt;
    int serial;
};

struct PacketQueue {
    AVFifo* packets = nullptr;  // grows as needed: the read thread never waits on a full queue
    // Changed only under the mutex; atomic so that the read thread's buffer limit and the
    // external clock rule can read them without it.
    std::atomic<int> nb_packets{0};
    std::atomic<int> size{0};  // payload bytes plus kPacketEntryBytes per entry
    std::atomic<int64_t> duration{0};
    std::atomic<int> abort_request{1};  // a new queue refuses packets until it is started
    std::atomic<int> serial{0};
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
};

// What one queued entry adds to `size` on top of its payload.
inline constexpr int kPacketEntryBytes = 8;

int packet_queue_init(PacketQueue* q);
int packet_queue_put_private(PacketQueue* q, AVPacket* pkt);
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
int packet_queue_put_nullpacket(PacketQueue* q, AVPacket* pkt, int stream_index);
void packet_queue_flush(PacketQueue* q);
void packet_queue_destroy(PacketQueue* q);
void packet_queue_abort(PacketQueue* q);
void packet_queue_start(PacketQueue* q);
int packet_queue_get(PacketQueue* q, AVPacket* pkt, int* serial);

// Slots of a frame queue's ring, and how many each of the three queues uses.
inline constexpr int kFrameQueueSlots = 16;
inline constexpr int kPictureQueueSize = 3;
inline constexpr int kSubtitleQueueSize = 16;
inline constexpr int kSampleQueueSize = 9;

struct Frame {
    AVFrame* frame = nullptr;  // allocated once with the queue; filled by reference moves
    AVSubtitle sub{};
    int serial = 0;
    double pts = 0;       // seconds
    double duration = 0;  // seconds
    int64_t pos = 0;      // byte position in the input, -1 unknown
    int width = 0;
    int height = 0;
    int format = 0;
    AVRational sar{0, 1};
    int uploaded = 0;  // the picture is in the texture
    int flip_v = 0;    // the picture is stored bottom-up
    // A huge picture's pixels go once they are in the texture.
    int release_after_upload = 0;
};

struct FrameQueue {
    Frame queue[kFrameQueueSlots];
    // The reader alone moves rindex and the writer alone windex; `size` changes under the mutex.
    int rindex = 0;
    int windex = 0;
    std::atomic<int> size{0};
    int max_size = 0;
    // Fewer slots for the writer than max_size (0: all of them): set for huge pictures.
    std::atomic<int> writable_limit{0};
    int keep_last = 0;  // the shown entry stays until the next one is shown
    std::atomic<int> rindex_shown{0};  // written by the reader, read by the writer side too
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
    PacketQueue* pktq = nullptr;  // the stream's packets: their abort flag and serial
};

int frame_queue_init(FrameQueue* f, PacketQueue* pktq, int max_size, int keep_last);
void frame_queue_destroy(FrameQueue* f);
void frame_queue_signal(FrameQueue* f);
Frame* frame_queue_peek(FrameQueue* f);
Frame* frame_queue_peek_next(FrameQueue* f);
Frame* frame_queue_peek_last(FrameQueue* f);
Frame* frame_queue_peek_writable(FrameQueue* f);
Frame* frame_queue_peek_readable(FrameQueue* f);
void frame_queue_push(FrameQueue* f);
void frame_queue_next(FrameQueue* f);
int frame_queue_nb_remaining(FrameQueue* f);
int64_t frame_queue_last_pos(FrameQueue* f);
void frame_queue_unref_item(Frame* entry);

// One picture handed to the OpenGL renderer. It can be moved, not copied: a move takes the
// planes and the buffer along and leaves the source empty.
struct UploadFrame {
    int format = -1;  // FFmpeg pixel format; -1 empty
    int width = 0;
    int height = 0;
    int64_t pts = AV_NOPTS_VALUE;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};  // into `buffer`
    int linesize[4] = {0, 0, 0, 0};
    uint8_t* buffer = nullptr;  // owned
    uint8_t filled = 0;

    UploadFrame() = default;
    ~UploadFrame();
    UploadFrame(const UploadFrame&) = delete;
    UploadFrame& operator=(const UploadFrame&) = delete;
    UploadFrame(UploadFrame&& o) noexcept;
    UploadFrame& operator=(UploadFrame&& o) noexcept;
};

void upload_frame_reset(UploadFrame& f);

struct UploadFrameQueue {
    std::mutex mutex;
    std::condition_variable cond;
    std::deque<UploadFrame> frames;
    int capacity = 3;
    int aborted = 0;
};

bool upload_queue_push(UploadFrameQueue& q, UploadFrame&& f);
bool upload_queue_pop(UploadFrameQueue& q, UploadFrame& out);
bool upload_queue_pop_latest(UploadFrameQueue& q, UploadFrame& out);
// Drops every held picture (the player goes).
void upload_queue_clear(UploadFrameQueue& q);
