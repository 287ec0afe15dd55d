#include "foundation/zvLock.h"

#include <chrono>

// The mutex exists from construction, so Create has nothing left to make and a Lock on a lock
// that was never created behaves as one that was.
int zvLock::Create() {
    return 1;
}

bool zvLock::Acquire(uint32_t timeoutMs) {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    auto isFree = [this] { return depth_ == 0; };
    if (timeoutMs == ZV_INFINITE) {
        freed_.wait(g, isFree);
    } else if (!freed_.wait_for(g, std::chrono::milliseconds(timeoutMs), isFree)) {
        return false;
    }
    owner_ = me;
    depth_ = 1;
    return true;
}

int zvLock::Lock(uint32_t timeoutMs) {
    return Acquire(timeoutMs) ? 1 : 0;
}

int zvLock::IsBusy() {
    return Acquire(0) ? 0 : 1;
}

int zvLock::Unlock() {
    std::lock_guard<std::mutex> g(m_);
    if (depth_ > 0 && owner_ == std::this_thread::get_id() && --depth_ == 0) {
        owner_ = std::thread::id();
        freed_.notify_one();
    }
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
