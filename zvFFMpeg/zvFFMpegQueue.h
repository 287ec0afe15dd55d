// Queues between the read thread, the decoder threads, the video refresh and the OpenGL host.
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

struct MyAVPacketList {
    AVPacket* pkt;
    int serial;
};

struct PacketQueue {
    AVFifo* pkt_list = nullptr;
    // Changed only under the mutex; atomic so that the read thread's buffer limit and the
    // external clock rule can read them without it.
    std::atomic<int> nb_packets{0};
    std::atomic<int> size{0};
    std::atomic<int64_t> duration{0};
    std::atomic<int> abort_request{1};
    std::atomic<int> serial{0};
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
};

int packet_queue_init(PacketQueue* q);
int packet_queue_put_private(PacketQueue* q, AVPacket* pkt);
int packet_queue_put(PacketQueue* q, AVPacket* pkt);
int packet_queue_put_nullpacket(PacketQueue* q, AVPacket* pkt, int stream_index);
void packet_queue_flush(PacketQueue* q);
void packet_queue_destroy(PacketQueue* q);
void packet_queue_abort(PacketQueue* q);
void packet_queue_start(PacketQueue* q);
int packet_queue_get(PacketQueue* q, AVPacket* pkt, int* serial);

#define FRAME_QUEUE_SIZE 16
#define VIDEO_PICTURE_QUEUE_SIZE 3
#define SUBPICTURE_QUEUE_SIZE 16
#define SAMPLE_QUEUE_SIZE 9

struct Frame {
    AVFrame* frame = nullptr;
    AVSubtitle sub{};
    int serial = 0;
    double pts = 0;
    double duration = 0;
    int64_t pos = 0;
    int width = 0;
    int height = 0;
    int format = 0;
    AVRational sar{0, 1};
    int uploaded = 0;
    int flip_v = 0;
    // A huge picture's pixels go once they are in the texture.
    int release_after_upload = 0;
};

struct FrameQueue {
    Frame queue[FRAME_QUEUE_SIZE];
    int rindex = 0;
    int windex = 0;
    std::atomic<int> size{0};  // changed under the mutex, read by both sides
    int max_size = 0;
    // Fewer slots for the writer than max_size (0: all of them): set for huge pictures.
    std::atomic<int> writable_limit{0};
    int keep_last = 0;
    int rindex_shown = 0;
    SDL_mutex* mutex = nullptr;
    SDL_cond* cond = nullptr;
    PacketQueue* pktq = nullptr;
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
void frame_queue_unref_item(Frame* vp);

// One picture handed to the OpenGL renderer. Movable, not copyable.
struct UploadFrame {
    int format = -1;
    int width = 0;
    int height = 0;
    int64_t pts = AV_NOPTS_VALUE;
    uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
    int linesize[4] = {0, 0, 0, 0};
    uint8_t* buffer = nullptr;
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
void upload_queue_clear(UploadFrameQueue& q);
