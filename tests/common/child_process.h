// A helper program (a private sound server, a private message bus) run by a test: started with
// its own arguments, its standard output readable line by line, ended when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kptest {

class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Runs argv[0] (searched on PATH) with extra "NAME=value" environment entries; standard error
    // goes to /dev/null. False when it could not be started.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    // One line of its standard output, waiting at most timeoutMs; empty at end or time-out.
    std::string ReadLine(int timeoutMs);
    // Ends the program (SIGTERM, then SIGKILL) and reaps it.
    void Stop();
    bool running() const { return pid_ > 0; }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// True when the program is on PATH.
bool HaveProgram(const std::string& name);
// Waits up to timeoutMs for a file system entry to appear.
bool WaitForPath(const std::string& path, int timeoutMs);

}  // namespace kptest
