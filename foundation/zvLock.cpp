#include "foundation/zvLock.h"

#include <algorithm>
#include <chrono>

// The mutex exists from construction, so Create has nothing left to make and a Lock on a lock
// that was never created behaves as one that was.
int zvLock::Create() {
    return 1;
}

namespace {
// How long the oldest waiter lets newcomers go first.
constexpr auto kOvertakeWindow = std::chrono::milliseconds(2);
}  // namespace

bool zvLock::Acquire(uint32_t timeoutMs) {
    const auto me = std::this_thread::get_id();
    std::unique_lock<std::mutex> g(m_);
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    if (depth_ == 0 &&
        (waiting_.empty() || std::chrono::steady_clock::now() - waiting_.front().since < kOvertakeWindow)) {
        owner_ = me;
        depth_ = 1;
        return true;
    }
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back({ticket, std::chrono::steady_clock::now()});
    auto myTurn = [&] { return depth_ == 0 && waiting_.front().ticket == ticket; };
    auto mine = [&](const Waiter& w) { return w.ticket == ticket; };
    if (timeoutMs == ZV_INFINITE) {
        // Woken by an unlock, or at the end of the window in which others may go first.
        while (!myTurn()) freed_.wait_for(g, kOvertakeWindow);
    } else {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!myTurn()) {
            const auto now = std::chrono::steady_clock::now();
            if (now >= end) {
                waiting_.erase(std::find_if(waiting_.begin(), waiting_.end(), mine));
                freed_.notify_all();  // the next in line may take a free lock now
                return false;
            }
            freed_.wait_for(g, std::min<std::chrono::steady_clock::duration>(end - now, kOvertakeWindow));
        }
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
