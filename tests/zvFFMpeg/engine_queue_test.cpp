/*
 * Tests the packet, frame and upload queues directly, without opening a media file. A packet queue
 * has to be started before it takes packets, and its serial rises on start and on flush, so
 * entries from before a seek can be told from later ones. The frame queue is bound to a packet
 * queue and uses its serial and abort state, which is why the frame queue is destroyed first. The
 * upload queue is bounded and favours the newest picture over completeness.
 */
#include <gtest/gtest.h>

#include <thread>

#include "zvFFMpeg/zvFFMpegQueue.h"

namespace {

AVPacket* MakePacket(int size, int64_t duration) {
    AVPacket* p = av_packet_alloc();
    av_new_packet(p, size);
    p->duration = duration;
    return p;
}

struct QueueFixture : ::testing::Test {
    PacketQueue q;
    void SetUp() override { ASSERT_EQ(packet_queue_init(&q), 0); }
    void TearDown() override { packet_queue_destroy(&q); }
};

TEST_F(QueueFixture, NeverStartedQueueRefusesAndGetReturnsAtOnce) {
    AVPacket* p = MakePacket(10, 1);
    // Init alone leaves the queue refusing packets. The refused packet is still freed by the test
    // below.
    EXPECT_EQ(packet_queue_put(&q, p), -1);
    EXPECT_EQ(q.nb_packets, 0);
    AVPacket* out = av_packet_alloc();
    EXPECT_EQ(packet_queue_get(&q, out, nullptr), -1);
    av_packet_free(&out);
    av_packet_free(&p);
}

TEST_F(QueueFixture, CountersSerialsAndFlush) {
    packet_queue_start(&q);
    EXPECT_EQ(q.serial, 1);
    AVPacket* p = MakePacket(100, 40);
    ASSERT_EQ(packet_queue_put(&q, p), 0);
    EXPECT_EQ(q.nb_packets, 1);
    EXPECT_EQ(q.size, 108);  // payload plus one entry
    EXPECT_EQ(q.duration, 40);
    AVPacket* p2 = MakePacket(20, 10);
    ASSERT_EQ(packet_queue_put(&q, p2), 0);
    packet_queue_flush(&q);
    EXPECT_EQ(q.nb_packets, 0);
    EXPECT_EQ(q.size, 0);
    EXPECT_EQ(q.duration, 0);
    // Start made the serial 1 and the flush raises it to 2, so p3, put afterwards, comes out with
    // serial 2.
    EXPECT_EQ(q.serial, 2);
    AVPacket* p3 = MakePacket(5, 0);
    ASSERT_EQ(packet_queue_put(&q, p3), 0);
    AVPacket* out = av_packet_alloc();
    int serial = -1;
    EXPECT_EQ(packet_queue_get(&q, out, &serial), 1);
    EXPECT_EQ(serial, 2);
    EXPECT_EQ(out->size, 5);
    EXPECT_EQ(q.size, 0);
    av_packet_free(&out);
    // A successful put leaves the AVPacket structs with the caller, so each one is freed here.
    av_packet_free(&p);
    av_packet_free(&p2);
    av_packet_free(&p3);
}

TEST_F(QueueFixture, AbortWakesABlockedGet) {
    packet_queue_start(&q);
    int result = 0;
    std::thread t([&] {
        AVPacket* out = av_packet_alloc();
        result = packet_queue_get(&q, out, nullptr);
        av_packet_free(&out);
    });
    // Gives the thread time to block inside get. If abort ran first, get would return -1 as well,
    // but no wake-up would be exercised.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    packet_queue_abort(&q);
    // The join must come before result is read, as nothing else synchronises that plain int.
    t.join();
    EXPECT_EQ(result, -1);
}

TEST(FrameQueue, KeepLastAndLastPos) {
    PacketQueue pq;
    ASSERT_EQ(packet_queue_init(&pq), 0);
    packet_queue_start(&pq);
    FrameQueue fq;
    ASSERT_EQ(frame_queue_init(&fq, &pq, 3, 1), 0);
    EXPECT_EQ(frame_queue_last_pos(&fq), -1);
    Frame* w = frame_queue_peek_writable(&fq);
    ASSERT_NE(w, nullptr);
    w->pos = 1234;
    w->serial = pq.serial;
    frame_queue_push(&fq);
    EXPECT_EQ(frame_queue_nb_remaining(&fq), 1);
    frame_queue_next(&fq);  // only marks the first entry shown
    EXPECT_EQ(frame_queue_nb_remaining(&fq), 0);
    EXPECT_EQ(fq.size, 1);
    EXPECT_EQ(frame_queue_last_pos(&fq), 1234);
    packet_queue_flush(&pq);  // a seek: the shown entry is of the old serial
    EXPECT_EQ(frame_queue_last_pos(&fq), -1);
    // A full ring makes the writer wait until the packet queue is aborted.
    for (int i = 0; i < 2; i++) {
        // The shown entry is kept and still occupies a slot, so two more pushes fill the ring: 1 +
        // 2 = 3.
        ASSERT_NE(frame_queue_peek_writable(&fq), nullptr);
        frame_queue_push(&fq);
    }
    std::thread t([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        packet_queue_abort(&pq);
        // Abort is called on the packet queue, while the writer waits on the frame queue, so it is
        // signalled separately to look again.
        frame_queue_signal(&fq);
    });
    EXPECT_EQ(frame_queue_peek_writable(&fq), nullptr);
    t.join();
    frame_queue_destroy(&fq);
    packet_queue_destroy(&pq);
}

UploadFrame MakeUpload(int64_t pts) {
    UploadFrame f;
    f.format = 0;
    f.width = 2;
    f.height = 2;
    f.pts = pts;
    f.buffer = static_cast<uint8_t*>(av_malloc(16));
    f.data[0] = f.buffer;
    f.filled = 1;
    return f;
}

TEST(UploadQueue, DropsOldestAndPopLatestTakesNewest) {
    UploadFrameQueue q;
    // The fourth push still succeeds: it drops pts 1 and leaves 2, 3 and 4.
    for (int i = 1; i <= 4; i++) EXPECT_TRUE(upload_queue_push(q, MakeUpload(i)));
    EXPECT_EQ(q.frames.size(), 3u);
    EXPECT_EQ(q.frames.front().pts, 2);
    UploadFrame out;
    ASSERT_TRUE(upload_queue_pop_latest(q, out));
    // Taking pts 4 also discards 2 and 3, which is why the queue is empty afterwards.
    EXPECT_EQ(out.pts, 4);
    EXPECT_TRUE(q.frames.empty());
    EXPECT_FALSE(upload_queue_pop_latest(q, out));
    UploadFrame moved = std::move(out);
    EXPECT_EQ(out.format, -1);
    EXPECT_EQ(out.buffer, nullptr);
    EXPECT_EQ(moved.pts, 4);
}

}  // namespace
