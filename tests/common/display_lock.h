// Serialises tests that share something of the whole computer: the settings of a shared X display
// (its screen saver), fixed network ports. ctest runs test processes in parallel, and several
// ctest runs may share one computer.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kptest {

// Held by one test process of this computer at a time (whatever ctest run it belongs to), until
// the object goes.
class MachineLock {
  public:
    explicit MachineLock(const std::string& name) {
        const std::string path = "/tmp/kptest-" + name + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~MachineLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    MachineLock(const MachineLock&) = delete;
    MachineLock& operator=(const MachineLock&) = delete;

  private:
    int fd_ = -1;
};

class DisplaySettingsLock : public MachineLock {
  public:
    DisplaySettingsLock() : MachineLock("display-settings" + DisplayName()) {}

  private:
    static std::string DisplayName() {
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        for (char& c : display)
            if (c == '/' || c == ':') c = '_';
        return display;
    }
};

}  // namespace kptest
