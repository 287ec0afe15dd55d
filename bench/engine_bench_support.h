// What the engine's whole-process benchmarks share: they draw into X11 windows, so without a
// display they run themselves again under a private Xvfb.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace benchsupport {

// Returns only when a display is there; otherwise replaces the process (or fails with 1).
inline int NeedDisplay(int argc, char** argv) {
    if (std::getenv("DISPLAY")) return 0;
    std::vector<char*> args = {const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                               const_cast<char*>("-screen 0 1920x1080x24")};
    for (int i = 0; i < argc; i++) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
}

}  // namespace benchsupport
