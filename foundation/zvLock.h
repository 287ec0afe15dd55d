// The library's one lock class: a recursive mutex with timed waits.
#pragma once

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
    // served in the order they came: a thread that locks again and again right after unlocking
    // never starves one that waits.
    bool Acquire(uint32_t timeoutMs);

    std::mutex m_;
    std::condition_variable freed_;
    std::thread::id owner_{};
    unsigned depth_ = 0;
    std::deque<uint64_t> waiting_;  // tickets of the waiting threads, oldest first
    uint64_t nextTicket_ = 0;
};
