// An X server of the test's own with chosen options (a display without an extension), ended when
// the object goes. It picks a free display number itself, so parallel tests never collide.
#pragma once

#include <string>
#include <vector>

#include "common/child_process.h"

namespace kptest {

class PrivateXServer {
  public:
    // False when Xvfb is missing or did not come up; `display` then stays empty.
    bool Start(const std::vector<std::string>& options) {
        if (!HaveProgram("Xvfb")) return false;
        std::vector<std::string> argv{"Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!server_.Start(argv)) return false;
        const std::string number = server_.ReadLine(15000);
        if (number.empty()) {
            server_.Stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }
    const std::string& display() const { return display_; }

  private:
    ChildProcess server_;
    std::string display_;
};

}  // namespace kptest
