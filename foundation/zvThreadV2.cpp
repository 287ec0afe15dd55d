#include "foundation/zvThreadV2.h"

#include <chrono>
#include <system_error>

zvThreadV2::~zvThreadV2() {
    running = 0;
}

uintptr_t zvThreadV2::Start() {
    if (!finished.load()) return handle_.load();
    running = 1;
    finished = 0;
    try {
        std::thread t(&zvThreadV2::ThreadProc, this);
        handle_ = static_cast<uintptr_t>(t.native_handle());
        // The worker signals its end through `finished`; nobody joins it.
        t.detach();
    } catch (const std::system_error&) {
        running = 0;
        finished = 1;
        handle_ = 0;
        return 0;
    }
    return handle_.load();
}

void zvThreadV2::Stop() {
    if (running.load() == 0 && finished.load()) return;
    if (worker_.load() == std::this_thread::get_id()) {
        running = 0;  // the loop ends after this step; waiting here would wait for ourselves
        return;
    }
    running = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    while (!finished.load()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    handle_ = 0;
    running = 0;
}

void zvThreadV2::ThreadProc(zvThreadV2* self) {
    self->worker_ = std::this_thread::get_id();
    self->OnStart();
    while (self->running.load() == 1) {
        if (self->Run() == 0) break;
        const int pause = self->interval.load();
        if (pause > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    self->running = 0;
    self->OnStop();
    self->worker_ = std::thread::id();
    // Last access to the object: the owner may delete it as soon as it sees this.
    self->finished = 1;
}
