// Base class of the library's worker threads: one virtual step run again and again with a fixed
// pause between steps, until the owner stops it or the step reports that it is done.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "foundation/zvLock.h"

class zvThreadV2 {
  public:
    zvThreadV2() = default;
    virtual ~zvThreadV2();
    zvThreadV2(const zvThreadV2&) = delete;
    zvThreadV2& operator=(const zvThreadV2&) = delete;

    // One step of work; 0 means finished.
    virtual int Run() = 0;
    // Called on the worker before the first step and after the last one.
    virtual void OnStart() {}
    virtual void OnStop() {}

    // Starts the worker; returns its handle, or 0 when no thread could be started. While a
    // worker runs this does nothing and returns the running worker's handle.
    uintptr_t Start();
    // Tells the worker to stop and waits until it has left the object (OnStop included).
    // On the worker itself it only asks the loop to end.
    void Stop();

    bool IsRunning() const { return running.load(); }
    bool IsFinished() const { return finished.load(); }

    std::atomic<int> running{0};
    std::atomic<int> finished{1};
    zvLock lock;                   // at the subclasses' disposal
    std::atomic<int> interval{0};  // milliseconds between steps

  private:
    static void ThreadProc(zvThreadV2* self);

    std::atomic<uintptr_t> handle_{0};
    std::atomic<std::thread::id> worker_{};
};
