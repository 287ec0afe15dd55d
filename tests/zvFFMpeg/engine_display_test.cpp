// The view's drawing hook, cover art and container tags.
#include <SDL2/SDL.h>

#include "engine_fixtures.h"

using namespace enginetest;

namespace {

std::atomic<int> g_calls{0};
std::atomic<zvNativeWindow> g_window{0};
uint8_t g_pixels[16 * 16 * 4];
// The 64 is one row of g_pixels, 16 pixels of 4 bytes. The hook returns this object's address, so
// it and its pixels must outlive the call.
EngineOverlay g_overlay{g_pixels, 16, 16, 64, 1};

const EngineOverlay* Draw(void* user, zvNativeWindow window) {
    EXPECT_EQ(user, &g_calls);
    g_window = window;
    g_calls++;
    return &g_overlay;
}

TEST(EngineDisplay, DrawingHookRunsOncePerDisplayWithTheVideoWindow) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    // The hook goes in before the file is opened so that it sees the first display too. Set later,
    // g_calls would trail frames_presented and the equality below would fail.
    p->callback_user_data = &g_calls;
    p->after_present_callback = Draw;
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(LongMp4()), 0), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 20; }, 5000));
    SDL_LockMutex(p->display_mutex);  // no display runs now
    EXPECT_EQ(static_cast<uint64_t>(g_calls), p->frames_presented.load());
    EXPECT_EQ(g_window.load(), p->video_hwnd.load());
    EXPECT_NE(p->overlay_texture, nullptr);
    SDL_UnlockMutex(p->display_mutex);
    p->Close();
}

TEST(EngineDisplay, AudioFileWithCoverArtShowsTheSpectrumAndTheCover) {
    std::string png = Fixture("cover.png", "-f lavfi -i testsrc=size=128x128 -frames:v 1");
    ASSERT_FALSE(png.empty());
    std::string media = Fixture("cover.mp3", "-f lavfi -i sine=sample_rate=44100 -i '" + png +
                                                 "' -t 3 -map 0 -map 1 -c:a libmp3lame -c:v png "
                                                 "-disposition:v attached_pic -id3v2_version 3");
    ASSERT_FALSE(media.empty());
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(media), 0);
    ASSERT_NE(is, nullptr);
    EXPECT_EQ(is->show_mode, kShowSpectrum);
    // Some displays must have run before the cover texture can be expected. The mutex then keeps a
    // display from changing the cover fields while they are read.
    ASSERT_TRUE(WaitUntil([&] { return p->frames_presented > 5; }, 5000));
    SDL_LockMutex(p->display_mutex);
    EXPECT_NE(p->cover_texture, nullptr);
    EXPECT_EQ(p->cover_width, 128);
    EXPECT_EQ(p->cover_height, 128);
    SDL_UnlockMutex(p->display_mutex);
    p->Close();
}

// These tags sit at fixed indexes: 9 title, 0 album, 8 track, 7 date. A number is taken from the
// front of the text, so track 3/12 gives 3. A tag the file lacks gives null, not an empty string.
TEST(EngineDisplay, ContainerTags) {
    std::string media = Fixture("tags.m4a",
                                "-f lavfi -i sine -t 1 -metadata title=Song -metadata track=3/12 -metadata "
                                "album=Disc -metadata date=2019 -metadata mood=calm -c:a aac");
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(media), 0), nullptr);
    p->ReadMetadata();
    EXPECT_STREQ(p->GetMetadataText(9), "Song");
    EXPECT_STREQ(p->GetMetadataText(0), "Disc");
    EXPECT_EQ(p->GetMetadataNumber(8), 3);
    EXPECT_EQ(p->GetMetadataNumber(7), 2019);
    EXPECT_EQ(p->GetMetadataText(5), nullptr);
    // The command above does not set major_brand; the MP4 demuxer reports it as a tag. It has no
    // fixed index, so the whole range of slots is searched.
    bool other = false;
    // Other keys are kept as "key-value".
    for (int i = 14; i <= 23; i++)
        other = other || std::string(p->GetMetadataText(i)).rfind("major_brand-", 0) == 0;
    EXPECT_TRUE(other);
    const wchar_t* w1 = p->GetMetadataTextW(9);
    const wchar_t* w2 = p->GetMetadataTextW(0);
    EXPECT_EQ(w1, w2);  // one buffer, overwritten by every call
    EXPECT_STREQ(w2, L"Disc");
    EXPECT_EQ(p->HasSphericalVideo(), 0);
    p->Close();
}

}  // namespace
