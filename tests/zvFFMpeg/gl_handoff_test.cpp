// OpenGL mode's hand-off: the player gives the host the picture it shows, when it shows it, with
// the filter graph's effects; paused after a seek that is the target picture and no later one.
// The records are read from the player's queue as the host's renderer takes them.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "engine_fixtures.h"
#include "zvFFMpeg/zvGLRenderer.h"

using namespace enginetest;

namespace {

// 10 s at 25 frames per second; the top half of frame N is flat with luma 16 + 4 (N mod 50), its
// bottom half always 235 (lossless, so the values arrive exactly). Long enough that the input's
// end is not read right after a seek near its start.
std::string CountedClip() {
    return Fixture("gl-counted10.mkv",
                   "-f lavfi -i color=c=black:size=64x48:rate=25 -vf "
                   "\"format=yuv420p,geq=lum='if(lt(Y,H/2),16+4*mod(N,50),235)':cb=128:cr=128\" -frames:v 250 "
                   "-c:v ffv1");
}

std::unique_ptr<zaZIDazoVezovoz> GLPlayer(MessageSink& sink) {
    auto p = MakePlayer(sink.wnd, false);
    p->EnableGLRender();
    p->SetSdlPresent(0);
    return p;
}

double Seconds(zaZIDazoVezovoz& p, const UploadFrame& record) {
    std::lock_guard<std::recursive_mutex> lock(p.state_mutex);
    VideoState* is = p.video_state;
    return is && is->video_stream ? record.pts * av_q2d(is->video_stream.load()->time_base) : NAN;
}

// The newest record handed over within the time (sooner once `done` holds for it), or an empty one.
UploadFrame NewestWithin(zaZIDazoVezovoz& p, int ms, const std::function<bool(const UploadFrame&)>& done = nullptr) {
    UploadFrame newest;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        UploadFrame got;
        if (p.TakeLatestUploadFrame(got)) newest = std::move(got);
        if (done && newest.filled && done(newest)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return newest;
}

TEST(GLHandOff, PausedAfterASeekTheTargetPictureIsHandedOverAndNoLaterOne) {
    const std::string clip = CountedClip();
    ASSERT_FALSE(clip.empty());
    MessageSink sink;
    auto p = GLPlayer(sink);
    // Opened paused (a loaded machine must not reach the clip's end first): its first picture.
    p->start_paused = 1;
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(clip), 0), nullptr);
    UploadFrame first;
    ASSERT_TRUE(WaitUntil([&] { return p->TakeLatestUploadFrame(first); }, 10000));
    EXPECT_EQ(first.format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(first.width, 64);
    EXPECT_EQ(first.data[0][0], 16);

    p->SeekTo(1200000);  // frame 30
    const UploadFrame target =
        NewestWithin(*p, 8000, [&](const UploadFrame& r) { return Seconds(*p, r) > 1.19; });
    ASSERT_TRUE(target.filled);
    EXPECT_NEAR(Seconds(*p, target), 1.2, 0.001);
    EXPECT_EQ(target.data[0][0], 16 + 4 * 30);
    EXPECT_EQ(target.data[0][47 * target.linesize[0]], 235);
    // Paused: nothing newer follows (the decoder has pictures ready beyond it).
    EXPECT_FALSE(NewestWithin(*p, 800).filled);
    p->Close();
}

TEST(GLHandOff, PicturesCarryTheFilterGraphsEffects) {
    const std::string clip = CountedClip();
    ASSERT_FALSE(clip.empty());
    MessageSink sink;
    auto p = GLPlayer(sink);
    p->vflip = 1;
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(clip), 0), nullptr);
    UploadFrame record;
    ASSERT_TRUE(WaitUntil([&] { return p->TakeLatestUploadFrame(record); }, 5000));
    // Upside down, with rows in picture order: the always-235 half comes first.
    EXPECT_EQ(record.data[0][0], 235);
    EXPECT_LT(record.data[0][47 * record.linesize[0]], 235);
    p->Close();
}

TEST(GLHandOff, EngineQueueCallsAndTheLastFrameCopy) {
    MessageSink sink;
    auto p = GLPlayer(sink);
    UploadFrame a, b, out;
    ASSERT_TRUE(AllocUploadFrame(&a, 4, 2, AV_PIX_FMT_YUV420P));
    ASSERT_TRUE(AllocUploadFrame(&b, 6, 2, AV_PIX_FMT_YUV420P));
    a.filled = b.filled = 1;
    EXPECT_TRUE(p->QueueUploadFrame(std::move(a)));
    EXPECT_TRUE(p->QueueUploadFrame(std::move(b)));
    EXPECT_TRUE(p->WaitUploadFrame(out));
    EXPECT_EQ(out.width, 4);  // oldest first
    EXPECT_TRUE(p->TakeLatestUploadFrame(out));
    EXPECT_EQ(out.width, 6);
    EXPECT_FALSE(p->TakeLatestUploadFrame(out));

    uint8_t copy[4] = {0, 0, 0, 0};
    double pts = 0;
    EXPECT_FALSE(p->CopyLastFrame(copy, &pts));  // nothing kept yet
    {
        std::lock_guard<std::mutex> lock(p->frame_copy_mutex);
        p->last_frame_copy = static_cast<uint8_t*>(av_malloc(4));
        std::memcpy(p->last_frame_copy, "\x01\x02\x03\x04", 4);
        p->last_frame_copy_size = 4;
    }
    EXPECT_TRUE(p->CopyLastFrame(copy, &pts));
    EXPECT_EQ(copy[3], 4);
    EXPECT_TRUE(std::isnan(pts));  // no file: no picture at the read position
    // The player frees the copy (ASan).
}

}  // namespace
