// What the engine's whole-process benchmarks share: they draw into X11 windows, so without a
// display they run themselves again under a private Xvfb.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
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

// The 20 s 1080p30 H.264 + AAC test clip of the playback benchmarks, made once per user with the
// ffmpeg tool and renamed into place; empty when it could not be made.
inline std::string Clip1080p30() {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("kp-bench-" + std::to_string(::getuid()));
    fs::create_directories(dir);
    fs::path clip = dir / "clip1080p30.mp4";
    if (!fs::exists(clip)) {
        std::string tmp = (dir / ("tmp-" + std::to_string(::getpid()) + ".mp4")).string();
        std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t 20 -c:v libx264 -preset veryfast -pix_fmt yuv420p "
            "-c:a aac -b:a 128k -movflags +faststart '" +
            tmp + "'";
        if (std::system(cmd.c_str()) != 0) return "";
        fs::rename(tmp, clip);
    }
    return clip.string();
}

}  // namespace benchsupport
