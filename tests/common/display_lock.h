// Serialises tests that change the settings of the shared X display (its screen saver): ctest
// runs test processes in parallel against one Xvfb server.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace kptest {

class DisplaySettingsLock {
  public:
    DisplaySettingsLock() {
        std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
        for (char& c : display)
            if (c == '/' || c == ':') c = '_';
        std::string path = "/tmp/kptest-display-settings" + display + ".lock";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~DisplaySettingsLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    DisplaySettingsLock(const DisplaySettingsLock&) = delete;
    DisplaySettingsLock& operator=(const DisplaySettingsLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace kptest
