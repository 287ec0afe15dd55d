/*
 * Messages for a registered window are queued from another thread and handled on the thread that
 * called SetAppMsgUiThread, when that thread dispatches. The tests check order, the blocking send
 * with its result, and what unregistering does to waiting and later messages.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/appmsg.h"

namespace {

TEST(AppMsg, PostsArriveInOrderOnTheUiThreadAndSendWaitsForIt) {
    plat::SetAppMsgUiThread();
    std::vector<uint32_t> got;
    std::vector<std::thread::id> threads;
    plat::AppMsgWindow w = plat::RegisterAppMsgWindow([&](uint32_t m, uintptr_t wp, intptr_t lp) -> intptr_t {
        got.push_back(m);
        threads.push_back(std::this_thread::get_id());
        return static_cast<intptr_t>(wp) + lp;
    });
    ASSERT_NE(w, 0u);
    intptr_t sent = 0;
    std::thread other([&] {
        for (uint32_t i = 1; i <= 50; i++) EXPECT_TRUE(plat::PostAppMessage(w, i, 0, 0));
        sent = plat::SendAppMessage(w, 999, 40, 2);
    });
    // Dispatching must come before the join: the other thread sits in SendAppMessage until its
    // message is handled here, so joining first would deadlock. 50 posts and 1 send make 51.
    while (got.size() < 51) {
        plat::WaitAppMessages(50);
        plat::DispatchAppMessages();
    }
    other.join();
    // The handler adds the two parameters, 40 + 2. The value is read only after the join.
    EXPECT_EQ(sent, 42);
    for (uint32_t i = 0; i < 50; i++) EXPECT_EQ(got[i], i + 1);
    EXPECT_EQ(got[50], 999u);
    for (auto id : threads) EXPECT_EQ(id, std::this_thread::get_id());
    // On the UI thread a send runs at once.
    EXPECT_EQ(plat::SendAppMessage(w, 7, 1, 1), 2);
    plat::UnregisterAppMsgWindow(w);
}

TEST(AppMsg, UnregisteredWindowDropsWaitingMessagesAndRefusesNewOnes) {
    plat::SetAppMsgUiThread();
    int calls = 0;
    plat::AppMsgWindow w = plat::RegisterAppMsgWindow([&](uint32_t, uintptr_t, intptr_t) -> intptr_t {
        ++calls;
        return 0;
    });
    EXPECT_TRUE(plat::PostAppMessage(w, 1, 0, 0));
    plat::UnregisterAppMsgWindow(w);
    EXPECT_FALSE(plat::IsAppMsgWindow(w));
    EXPECT_FALSE(plat::PostAppMessage(w, 2, 0, 0));
    EXPECT_EQ(plat::SendAppMessage(w, 3, 0, 0), 0);
    // The message queued before unregistering would be delivered here if it had been kept.
    plat::DispatchAppMessages();
    EXPECT_EQ(calls, 0);
}

}  // namespace
