#include "foundation/zvLock.h"

#include <chrono>
#include <thread>

std::recursive_timed_mutex& zvLock::Mutex() {
    std::call_once(made_, [this] { mutex_ = std::make_unique<std::recursive_timed_mutex>(); });
    return *mutex_;
}

int zvLock::Create() {
    Mutex();
    return 1;
}

int zvLock::Lock(uint32_t timeoutMs) {
    auto& m = Mutex();
    if (timeoutMs == ZV_INFINITE) {
        m.lock();
        return 1;
    }
    return m.try_lock_for(std::chrono::milliseconds(timeoutMs)) ? 1 : 0;
}

int zvLock::IsBusy() { return Mutex().try_lock() ? 0 : 1; }

int zvLock::Unlock() {
    Mutex().unlock();
    return 1;
}

int zvLock::LockWait(uint32_t timeoutMs, uint32_t pauseMs) {
    while (!Lock(timeoutMs)) {
        if (pauseMs == 0) {
            std::this_thread::yield();
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    return 1;
}
