/*
 * Runs a recursive lock and a restartable worker thread against real threads, with short sleeps to
 * arrange who waits for whom. The lock tests probe from a second thread, because a further lock by
 * the owner would succeed by recursion, and carry the answer back through atomics. The worker
 * tests derive from the thread class, poll a step counter until the loop is live, then call Stop
 * and check what the callbacks recorded. Slow OnStop calls make an early return from Stop visible.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "foundation/zvLock.h"
#include "foundation/zvThreadV2.h"

namespace {

using namespace std::chrono_literals;

TEST(zvLockTest, NeverCreatedLockIsMadeHeldByTheCaller) {
    zvLock lock;
    // No Create comes first, yet this try must leave the main thread as owner; the 0 seen by the
    // second thread proves it.
    ASSERT_EQ(lock.Lock(0), 1);
    std::atomic<int> other{-1};
    std::thread([&] { other = lock.Lock(0); }).join();
    EXPECT_EQ(other.load(), 0);
    lock.Unlock();
    std::thread([&] {
        other = lock.Lock(0);
        // The thread that took the lock also gives it back, so the lock is free again when it is
        // destroyed.
        if (other == 1) lock.Unlock();
    }).join();
    EXPECT_EQ(other.load(), 1);
}

TEST(zvLockTest, RecursiveLockNeedsAsManyUnlocks) {
    zvLock lock;
    ASSERT_EQ(lock.Create(), 1);
    ASSERT_EQ(lock.Lock(ZV_INFINITE), 1);
    ASSERT_EQ(lock.Lock(ZV_INFINITE), 1);
    // A result of 0 from IsBusy means the probing thread has just taken the lock, so it must
    // unlock before it ends. Otherwise a later probe would find the lock held by a dead thread.
    auto otherTry = [&] {
        std::atomic<int> busy{-1};
        std::thread([&] {
            busy = lock.IsBusy();
            if (busy == 0) lock.Unlock();
        }).join();
        return busy.load();
    };
    EXPECT_EQ(otherTry(), 1);
    lock.Unlock();
    // The hold count goes 2, 1, 0: after one Unlock the lock is still held once, and only the
    // second frees it.
    EXPECT_EQ(otherTry(), 1);
    lock.Unlock();
    EXPECT_EQ(otherTry(), 0);
}

TEST(zvLockTest, TimedWaitGivesUpAndLockWaitRetries) {
    zvLock lock;
    lock.Create();
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        lock.Lock(ZV_INFINITE);
        held = true;
        while (!release) std::this_thread::sleep_for(1ms);
        lock.Unlock();
    });
    while (!held) std::this_thread::sleep_for(1ms);
    // The holder keeps the lock until release is set, so this wait can only time out.
    EXPECT_EQ(lock.Lock(20), 0);
    std::thread releaser([&] {
        std::this_thread::sleep_for(30ms);
        release = true;
    });
    // The lock stays held for about 30 ms more, so LockWait has to keep trying until the holder
    // lets go.
    EXPECT_EQ(lock.LockWait(0, 0), 1);
    lock.Unlock();
    holder.join();
    releaser.join();
}

TEST(zvLockTest, AWaiterIsServedBeforeTheHolderLocksAgain) {
    zvLock lock;
    lock.Create();
    // Both threads draw their number while they hold the lock, so the numbers give the order of
    // acquisition: 0 for the waiter, 1 for the holder.
    std::atomic<int> order{0};
    int waiterTurn = -1, holderTurn = -1;
    lock.Lock(ZV_INFINITE);
    std::thread waiter([&] {
        lock.Lock(ZV_INFINITE);
        waiterTurn = order++;
        lock.Unlock();
    });
    std::this_thread::sleep_for(100ms);  // the waiter is in line by now
    lock.Unlock();
    // Locking again at once: a thread that logs in a loop does so, and must not starve the waiter.
    lock.Lock(ZV_INFINITE);
    holderTurn = order++;
    lock.Unlock();
    waiter.join();
    EXPECT_EQ(waiterTurn, 0);
    EXPECT_EQ(holderTurn, 1);
}

// A worker that counts its steps and records the order of its callbacks.
class Counter : public zvThreadV2 {
  public:
    // With the default of -1 a step never ends the loop by itself. With stopAfter 1 the first step
    // has n = 1 and returns 0, which ends it.
    explicit Counter(int stopAfter = -1) : stopAfter_(stopAfter) {}
    int Run() override {
        const int n = ++steps;
        return (stopAfter_ > 0 && n >= stopAfter_) ? 0 : 1;
    }
    void OnStart() override { started = 1; }
    void OnStop() override {
        // A slow OnStop: Stop must not return before it is over.
        std::this_thread::sleep_for(std::chrono::milliseconds(stopDelayMs.load()));
        stopDone = 1;
    }
    std::atomic<int> steps{0}, started{0}, stopDone{0}, stopDelayMs{0};

  private:
    int stopAfter_;
};

TEST(zvThreadV2Test, StopOnNeverStartedReturnsAtOnce) {
    Counter c;
    const auto t0 = std::chrono::steady_clock::now();
    c.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 40ms);
    EXPECT_EQ(c.steps.load(), 0);
}

TEST(zvThreadV2Test, StopWaitsForOnStopThenTheObjectCanGo) {
    for (int round = 0; round < 5; ++round) {
        auto c = std::make_unique<Counter>();
        c->interval = 1;
        // If Stop came back before OnStop had slept its 30 ms, stopDone would still be 0 below.
        c->stopDelayMs = 30;
        ASSERT_NE(c->Start(), 0u);
        while (c->steps.load() < 3) std::this_thread::sleep_for(1ms);
        c->Stop();
        EXPECT_EQ(c->stopDone.load(), 1);
        EXPECT_EQ(c->started.load(), 1);
        EXPECT_EQ(c->IsFinished(), true);
        c.reset();  // under ASan/TSan any late access by the worker is reported
    }
}

TEST(zvThreadV2Test, StepReturningZeroEndsTheWorkerAndStopWaitsForOnStop) {
    auto c = std::make_unique<Counter>(1);
    c->interval = 1000;
    c->stopDelayMs = 50;
    ASSERT_NE(c->Start(), 0u);
    while (c->steps.load() < 1) std::this_thread::sleep_for(1ms);
    // The loop has ended (running 0) while OnStop may still run: Stop waits for it.
    c->Stop();
    EXPECT_EQ(c->stopDone.load(), 1);
    EXPECT_EQ(c->steps.load(), 1);
    // Finished now: a second Stop returns at once.
    const auto t0 = std::chrono::steady_clock::now();
    c->Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 40ms);
}

TEST(zvThreadV2Test, StartWhileRunningDoesNothingAndRestartWorks) {
    Counter c;
    c.interval = 1;
    const uintptr_t h = c.Start();
    ASSERT_NE(h, 0u);
    // A second Start on a running worker hands back the same handle and creates no new thread.
    EXPECT_EQ(c.Start(), h);
    while (c.steps.load() < 2) std::this_thread::sleep_for(1ms);
    c.Stop();
    // The counter is not reset by a restart, so the second wait is relative: if 5 steps were done,
    // it waits for 7.
    const int after = c.steps.load();
    ASSERT_NE(c.Start(), 0u);
    while (c.steps.load() < after + 2) std::this_thread::sleep_for(1ms);
    c.Stop();
    EXPECT_EQ(c.IsRunning(), false);
}

// Stop called from inside a step only ends the loop.
class SelfStopper : public zvThreadV2 {
  public:
    int Run() override {
        // The step still returns 1, which asks for another round, so only the Stop call can keep
        // the count at 2.
        if (++steps == 2) Stop();
        return 1;
    }
    std::atomic<int> steps{0};
};

TEST(zvThreadV2Test, StopOnTheWorkerItselfDoesNotWaitForItself) {
    SelfStopper s;
    ASSERT_NE(s.Start(), 0u);
    while (!s.IsFinished()) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(s.steps.load(), 2);
    s.Stop();
}

}  // namespace
