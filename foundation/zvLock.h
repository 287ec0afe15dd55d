// The library's one lock class: a recursive mutex with timed waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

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
    std::recursive_timed_mutex& Mutex();

    std::once_flag made_;
    std::unique_ptr<std::recursive_timed_mutex> mutex_;
};
