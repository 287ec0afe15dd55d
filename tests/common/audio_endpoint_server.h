// A private PulseAudio server with one null output ("Null Output"), for tests of the sound
// output layer. PULSE_SERVER points at it while the object lives.
#pragma once

#include <string>

#include <memory>

#include "child_process.h"
#include "scoped_env.h"
#include "test_support.h"

namespace kptest {

class PrivatePulseServer {
  public:
    PrivatePulseServer() = default;
    ~PrivatePulseServer();
    // False when pulseaudio is not installed or did not come up.
    bool Start();
    // Ends the server (PULSE_SERVER keeps pointing at the vanished socket).
    void Stop() { server_.Stop(); }
    // Runs pactl against the server; true when it succeeded.
    bool Pactl(const std::string& arguments);
    const std::string& address() const { return address_; }

  private:
    TempDir dir_;
    ChildProcess server_;
    std::string address_;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace kptest
