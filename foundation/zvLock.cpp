#include "foundation/zvLock.h"

#include <algorithm>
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
    if (depth_ == 0 && waiting_.empty()) {
        owner_ = me;
        depth_ = 1;
        return true;
    }
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    auto myTurn = [&] { return depth_ == 0 && waiting_.front() == ticket; };
    if (timeoutMs == ZV_INFINITE) {
        freed_.wait(g, myTurn);
    } else if (!freed_.wait_for(g, std::chrono::milliseconds(timeoutMs), myTurn)) {
        waiting_.erase(std::find(waiting_.begin(), waiting_.end(), ticket));
        freed_.notify_all();  // the next in line may take a free lock now
        return false;
    }
    waiting_.pop_front();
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
        // Every waiter looks: only the oldest one takes it.
        if (!waiting_.empty()) freed_.notify_all();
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
