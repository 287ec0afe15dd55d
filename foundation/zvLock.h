// The library's one lock class: a recursive mutex with timed waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

inline constexpr uint32_t ZV_INFINITE = 0xFFFFFFFFu;

class zvLock {
  public:
    zvLock() = default;
    virtual ~zvLock() = default;
    zvLock(const zvLock&) = delete;
    zvLock& operator=(const zvLock&) = delete;

    // Makes the mutex (owned by nobody). 1 when it exists afterwards.
    int Create();
    // Waits at most `timeoutMs` (ZV_INFINITE: no limit); 1 when the caller now holds the lock.
    // A lock whose mutex was never made is made here, already held by the caller.
    int Lock(uint32_t timeoutMs);
    // 1 when another thread holds the lock. When it returns 0 the caller holds the lock.
    int IsBusy();
    int Unlock();
    // Tries `Lock(timeoutMs)` until it succeeds, pausing `pauseMs` (0: yield) between tries.
    int LockWait(uint32_t timeoutMs, uint32_t pauseMs);

  private:
    // A recursive lock with timed waits, built on a plain mutex and a condition variable (the
    // C library's timed lock of a recursive mutex is invisible to ThreadSanitizer). Waiters are
    // served in the order they came, and a thread that locks again right after unlocking goes
    // ahead of them only while the oldest has waited less than a moment: a thread that logs in a
    // loop never starves one that waits, and short waits cost no hand-over.
    bool Acquire(uint32_t timeoutMs);

    std::mutex m_;
    std::condition_variable freed_;
    std::thread::id owner_{};
    unsigned depth_ = 0;
    struct Waiter {
        uint64_t ticket;
        std::chrono::steady_clock::time_point since;
    };
    std::deque<Waiter> waiting_;  // the waiting threads, oldest first
    uint64_t nextTicket_ = 0;
};
