/*
 * Queues messages for registered handlers and runs them on the UI thread in queue order; a send
 * made on that thread skips the queue. Posts and cross-thread sends append to one queue and call
 * the wakeup, and DispatchAppMessages takes messages off the front. A cross-thread send also
 * carries a slot its caller waits on, filled by dispatch or by unregistering. One mutex guards
 * this state and is released before a handler or the wakeup runs, so both may call back in.
 */
#include "platform/appmsg.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace plat {
namespace {

// Shared by the waiting sender and the queued message. The done flag tells a result of 0 from no
// answer yet; the registry's mutex guards both fields.
struct SendSlot {
    bool done = false;
    intptr_t result = 0;
};

struct Message {
    AppMsgWindow window;
    uint32_t msg;
    uintptr_t wparam;
    intptr_t lparam;
    std::shared_ptr<SendSlot> send;  // set for a send from another thread
};

struct Registry {
    std::mutex mutex;
    std::condition_variable cond;  // a message was queued, or a send was completed
    // Held by shared pointer so that a handler stays alive through its own call even when it
    // unregisters its window.
    std::map<AppMsgWindow, std::shared_ptr<AppMsgHandler>> windows;
    std::deque<Message> queue;
    AppMsgWindow next_id = 1;
    std::thread::id ui_thread{};
    std::function<void()> wakeup;
    // Recursive because a running handler may send to a window, which takes this lock again on the
    // same thread.
    std::recursive_mutex dispatch;  // held while a handler runs
};

Registry& R() {
    static Registry* r = new Registry;  // outlives every static destructor that may post
    return *r;
}

// A posted message has no slot. All waiters are woken because senders and WaitAppMessages share
// one condition, and each tests its own state again.
void CompleteSend(const std::shared_ptr<SendSlot>& slot, intptr_t result) {
    if (!slot) return;
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    slot->done = true;
    slot->result = result;
    r.cond.notify_all();
}

}  // namespace

AppMsgWindow RegisterAppMsgWindow(AppMsgHandler handler) {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    AppMsgWindow id = r.next_id++;
    r.windows[id] = std::make_shared<AppMsgHandler>(std::move(handler));
    return id;
}

void UnregisterAppMsgWindow(AppMsgWindow window) {
    Registry& r = R();
    std::deque<Message> dropped;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.windows.erase(window);
        for (auto it = r.queue.begin(); it != r.queue.end();) {
            if (it->window == window) {
                dropped.push_back(std::move(*it));
                it = r.queue.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Runs after the mutex is released, since CompleteSend locks it again. Without it the senders
    // of dropped messages would wait forever; they get 0.
    for (Message& m : dropped) CompleteSend(m.send, 0);
    // A handler of this window may be running on the UI thread: let it finish.
    if (!IsAppMsgUiThread()) std::lock_guard<std::recursive_mutex> wait(r.dispatch);
}

bool IsAppMsgWindow(AppMsgWindow window) {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.windows.count(window) != 0;
}

bool PostAppMessage(AppMsgWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    Registry& r = R();
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.windows.count(window)) return false;
        r.queue.push_back(Message{window, msg, wparam, lparam, nullptr});
        r.cond.notify_all();
        wakeup = r.wakeup;
    }
    if (wakeup) wakeup();
    return true;
}

intptr_t SendAppMessage(AppMsgWindow window, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
    Registry& r = R();
    if (IsAppMsgUiThread()) {
        std::shared_ptr<AppMsgHandler> h;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            auto it = r.windows.find(window);
            if (it == r.windows.end()) return 0;
            h = it->second;
        }
        std::lock_guard<std::recursive_mutex> running(r.dispatch);
        return (*h)(msg, wparam, lparam);
    }
    auto slot = std::make_shared<SendSlot>();
    std::function<void()> wakeup;
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (!r.windows.count(window)) return 0;
        r.queue.push_back(Message{window, msg, wparam, lparam, slot});
        r.cond.notify_all();
        wakeup = r.wakeup;
    }
    if (wakeup) wakeup();
    std::unique_lock<std::mutex> lock(r.mutex);
    // No time limit: this ends when the message is dispatched or its window is unregistered.
    r.cond.wait(lock, [&] { return slot->done; });
    return slot->result;
}

void SetAppMsgUiThread() {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.ui_thread = std::this_thread::get_id();
}

bool IsAppMsgUiThread() {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.ui_thread == std::this_thread::get_id();
}

void SetAppMsgWakeup(std::function<void()> wakeup) {
    Registry& r = R();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.wakeup = std::move(wakeup);
}

int DispatchAppMessages() {
    Registry& r = R();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.ui_thread == std::thread::id{}) r.ui_thread = std::this_thread::get_id();
        if (r.ui_thread != std::this_thread::get_id()) return 0;
    }
    int delivered = 0;
    // One message is taken per round, so what a handler posts meanwhile is delivered in this same
    // call.
    for (;;) {
        Message m;
        std::shared_ptr<AppMsgHandler> h;
        {
            std::lock_guard<std::mutex> lock(r.mutex);
            if (r.queue.empty()) break;
            m = std::move(r.queue.front());
            r.queue.pop_front();
            auto it = r.windows.find(m.window);
            if (it != r.windows.end()) h = it->second;
        }
        intptr_t result = 0;
        if (h) {
            std::lock_guard<std::recursive_mutex> running(r.dispatch);
            result = (*h)(m.msg, m.wparam, m.lparam);
            ++delivered;
        }
        CompleteSend(m.send, result);
    }
    return delivered;
}

bool WaitAppMessages(int timeout_ms) {
    Registry& r = R();
    std::unique_lock<std::mutex> lock(r.mutex);
    // Tests the queue, so a completed send, which signals the same condition, does not end the
    // wait early.
    return r.cond.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return !r.queue.empty(); });
}

}  // namespace plat
