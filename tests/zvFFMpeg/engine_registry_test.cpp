// The player registry and mainThread's passes.
#include "engine_fixtures.h"
#include "platform/format.h"

using namespace enginetest;

namespace {

TEST(EngineRegistry, PlayerNamesCountUpInThreeDigits) {
    auto a = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    auto b = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    ASSERT_EQ(a->player_name.size(), 3u);
    // The first number is read back instead of assumed, because the counter is shared by the whole
    // process and earlier tests may have created players. If a is 007, b must be 008 and c 009.
    int na = std::stoi(plat::WideToUtf8(a->player_name));
    EXPECT_EQ(b->player_name, plat::Format(L"%03d", na + 1));
    a->player_name = L"MainPlayer";  // the document's rename does not touch the counter
    auto c = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    EXPECT_EQ(c->player_name, plat::Format(L"%03d", na + 2));
}

TEST(EngineRegistry, NothingRegisteredPumpsNoEventsAndSleeps) {
    // Depends on every earlier test in the process having unregistered its players; one left over
    // would keep the thread pumping.
    ASSERT_EQ(zvPlayerRegistryCount(), 0);
    const uint64_t pumps = zvMainThreadPumpCount();
    const uint64_t passes = zvMainThreadPassCount();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(zvMainThreadPumpCount(), pumps);
    // An idle pass waits for a player or a task, 50 ms at a time: a loop that spins fails here.
    const uint64_t idle_passes = zvMainThreadPassCount() - passes;
    // At 50 ms a wait, one second gives about 20 passes. More than zero shows that the thread is
    // alive, and the limit of 100 leaves room for extra wake-ups.
    EXPECT_GT(idle_passes, 0u);
    EXPECT_LT(idle_passes, 100u);
}

TEST(EngineRegistry, ClosedFirstPlayerIsRemovedAndTheSecondStillGetsTheEvent) {
    MessageSink sink;
    auto p1 = MakePlayer(sink.wnd);
    auto p2 = MakePlayer(sink.wnd);
    ASSERT_NE(p1->OpenFile(plat::Utf8ToWide(LongMp4()), 0), nullptr);
    ASSERT_NE(p2->OpenFile(plat::Utf8ToWide(LongMp4()), 0), nullptr);
    ASSERT_EQ(zvPlayerRegistryCount(), 2);
    p1->closed = 1;  // marked, still in slot 0
    SDL_Event ev{};
    ev.type = FF_QUIT_EVENT;
    ev.user.data1 = p2.get();
    // The generation is read after OpenFile, so the event carries the value belonging to the file
    // now open.
    ev.user.data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(p2->generation.load()));
    SDL_PushEvent(&ev);
    ASSERT_TRUE(sink.WaitFor(ZVFFMPEG_END_OF_VIDEO, 3000));
    // The message's w value is the player's address, which proves that the event reached p2
    // although p1 sat in the slot before it.
    EXPECT_EQ(sink.got.back().w, reinterpret_cast<uintptr_t>(p2.get()));
    // p1 left the registry through the thread's own pass, since its Close has not been called yet.
    // Closing it afterwards must still work.
    EXPECT_FALSE(zvPlayerRegistryContains(p1.get()));
    EXPECT_TRUE(zvPlayerRegistryContains(p2.get()));
    p1->Close();
    p2->Close();
    EXPECT_EQ(zvPlayerRegistryCount(), 0);
}

TEST(EngineRegistry, QuitEventClosesTheFileAndWithoutEventWindowPostsNothing) {
    MessageSink sink;
    // With 0 as its event window the player has nowhere to post. The sink is there to show that no
    // message turns up in it anyway.
    auto p = MakePlayer(0);
    VideoState* is = p->OpenFile(plat::Utf8ToWide(LongMp4()), 0);
    ASSERT_NE(is, nullptr);
    SDL_Event ev{};
    ev.type = FF_QUIT_EVENT;
    ev.user.data1 = is;
    ev.user.data2 = reinterpret_cast<void*>(static_cast<uintptr_t>(p->generation.load()));
    SDL_PushEvent(&ev);
    // The file is closed on another thread, so the test polls for the null state instead of
    // checking once.
    EXPECT_TRUE(WaitUntil([&] { return p->video_state.load() == nullptr; }, 3000));
    sink.Pump(100);
    EXPECT_TRUE(sink.got.empty());
    EXPECT_TRUE(zvPlayerRegistryContains(p.get()));  // until the document closes it
    p->Close();
}

TEST(EngineRegistry, FullRegistryFailsTheOpenAndClosesTheFile) {
    std::vector<std::unique_ptr<zaZIDazoVezovoz>> fillers;
    for (int i = 0; i < ZV_MAX_PLAYERS; i++) {
        fillers.emplace_back(zaZIDazoVezovoz::Create());
        // The fillers have no file open; registering them by hand is enough to use up every slot.
        ASSERT_TRUE(zvRegisterPlayer(fillers.back().get()));
    }
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    EXPECT_EQ(p->OpenFile(plat::Utf8ToWide(Mp4()), 0), nullptr);
    // A failed open must leave nothing behind: both the state and the video window are back to
    // empty, as if no file had been opened.
    EXPECT_EQ(p->video_state.load(), nullptr);
    EXPECT_EQ(p->video_hwnd.load(), 0u);
    fillers.clear();  // the destructor unregisters
    EXPECT_EQ(zvPlayerRegistryCount(), 0);
}

TEST(EngineRegistry, CloseAfterGlobalUninitStillFreesTheFile) {
    MessageSink sink;
    auto p = MakePlayer(sink.wnd);
    ASSERT_NE(p->OpenFile(plat::Utf8ToWide(LongMp4()), 0), nullptr);
    // Stops the engine while the file is still open, so the Close that follows has to free the
    // state without mainThread's help.
    zaZIDazoVezovoz::GlobalUninit();
    p->Close();
    EXPECT_EQ(p->video_state.load(), nullptr);
    EXPECT_EQ(p->video_hwnd.load(), 0u);
    // Starts the engine again, because later tests in the same process need it running.
    ASSERT_EQ(zaZIDazoVezovoz::GlobalInit(nullptr), 0);
    // The registry was dropped with the thread; the player is no longer in it.
    EXPECT_FALSE(zvPlayerRegistryContains(p.get()));
}

}  // namespace
