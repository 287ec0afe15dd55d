// KivoPlayer entry point.
#include <X11/Xlib.h>

#include <cstdio>

int main(int, char**) {
    // Engine threads make their own X calls: Xlib must be thread-aware before anything else runs.
    XInitThreads();
    std::fprintf(stderr, "KivoPlayer: the main window is not part of this build yet.\n");
    return 0;
}
