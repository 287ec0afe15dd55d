// Media fixtures made at test time with the ffmpeg tool, and the engine's test host.
#pragma once

#include "common/test_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/appmsg.h"
#include "platform/text.h"
#include "platform/x11win.h"
#include "zvFFMpeg/zaZIDazoVezovoz.h"

namespace enginetest {

namespace fs = std::filesystem;

// One folder per build for every test process; each fixture is made once (written under a
// temporary name and renamed, so parallel test processes never see half a file).
inline const std::string& FixtureDir() {
    static std::string dir = [] {
        fs::path d = fs::temp_directory_path() / ("kp-engine-fixtures-" + std::to_string(::getuid()));
        fs::create_directories(d);
        return d.string();
    }();
    return dir;
}

inline std::string Fixture(const std::string& name, const std::string& ffmpeg_args,
                           const std::function<void(const std::string&)>& post = nullptr) {
    std::string path = FixtureDir() + "/" + name;
    if (fs::exists(path)) return path;
    std::string tmp = FixtureDir() + "/tmp-" + std::to_string(::getpid()) + "-" + name;
    std::string cmd = "ffmpeg -nostdin -v error -y " + ffmpeg_args + " '" + tmp + "'";
    if (std::system(cmd.c_str()) != 0) return "";
    if (post) post(tmp);
    fs::rename(tmp, path);
    return path;
}

inline void Truncate(const std::string& path, double fraction_or_bytes) {
    auto size = fs::file_size(path);
    auto keep = fraction_or_bytes < 1.0 ? static_cast<uintmax_t>(size * fraction_or_bytes)
                                        : static_cast<uintmax_t>(fraction_or_bytes);
    fs::resize_file(path, keep);
}

inline std::string Mp4() {
    return Fixture(
        "clip.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -movflags +faststart -shortest");
}
inline std::string LongMp4() {
    return Fixture(
        "long.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 "
        "-t 8 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart "
        "-shortest");
}
inline std::string VideoOnly() {
    return Fixture("video.mp4",
                   "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx264 -preset ultrafast "
                   "-pix_fmt yuv420p -movflags +faststart");
}
inline std::string AudioOnly() {
    return Fixture("audio.m4a", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a aac");
}
inline std::string WithSubtitleStream() {
    std::string srt = FixtureDir() + "/stream.srt";
    if (!fs::exists(srt)) {
        const std::string tmp = srt + ".tmp" + std::to_string(::getpid());
        std::ofstream(tmp)
            << "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n2\n00:00:02,000 --> 00:00:03,500\nAgain\n\n";
        fs::rename(tmp, srt);
    }
    return Fixture("subs4.mkv",
                   "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -i '" + srt +
                       "' -t 4 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -c:s srt "
                       "-map 0 -map 1 -map 2");
}
inline std::string NoDuration() {
    return Fixture("raw.h264",
                   "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v libx264 -preset ultrafast -f h264");
}
inline std::string HeaderCut() {
    return Fixture(
        "headercut.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p "
        "-movflags +faststart",
        [](const std::string& p) { Truncate(p, 600); });
}
inline std::string DataCut() {
    return Fixture(
        "datacut.mp4",
        "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -t 3 -c:v libx264 -preset ultrafast "
        "-pix_fmt yuv420p -c:a aac -movflags +faststart -shortest",
        [](const std::string& p) { Truncate(p, 0.5); });
}
inline std::string NotMedia() {
    std::string p = FixtureDir() + "/notmedia.mp4";
    if (!fs::exists(p)) {
        std::string tmp = p + ".tmp" + std::to_string(::getpid());
        std::ofstream(tmp) << "this is plain text, not a media file\n";
        fs::rename(tmp, p);
    }
    return p;
}

// Collects the application messages posted to one window.
struct MessageSink {
    struct Msg {
        uint32_t msg;
        uintptr_t w;
        intptr_t l;
    };
    std::vector<Msg> got;
    plat::AppMsgWindow wnd = 0;
    MessageSink() {
        plat::SetAppMsgUiThread();
        wnd = plat::RegisterAppMsgWindow([this](uint32_t m, uintptr_t w, intptr_t l) -> intptr_t {
            got.push_back({m, w, l});
            return 0;
        });
    }
    ~MessageSink() { plat::UnregisterAppMsgWindow(wnd); }
    int Count(uint32_t msg) const {
        int n = 0;
        for (const Msg& m : got) n += m.msg == msg;
        return n;
    }
    // Dispatches on this (the UI) thread until `msg` arrived or the time is up.
    bool WaitFor(uint32_t msg, int timeout_ms, int count = 1) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < end) {
            plat::DispatchAppMessages();
            if (Count(msg) >= count) return true;
            plat::WaitAppMessages(20);
        }
        plat::DispatchAppMessages();
        return Count(msg) >= count;
    }
    void Pump(int ms) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            plat::DispatchAppMessages();
            plat::WaitAppMessages(10);
        }
        plat::DispatchAppMessages();
    }
};

// The engine started once per test process: SDL, the window layer and mainThread.
class EngineEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Sound goes to SDL's dummy driver unless a test run chose another.
        ::setenv("SDL_AUDIODRIVER", "dummy", 0);
        ASSERT_EQ(zaZIDazoVezovoz::InitSDL(), 0);
        ASSERT_EQ(zaZIDazoVezovoz::GlobalInit(nullptr), 0);
    }
    void TearDown() override { zaZIDazoVezovoz::GlobalUninit(); }
};

// Test processes share one Xvfb: a top-level window of ours is moved off the visible screen so
// that it never sits over another test's window and takes its pointer input.
inline constexpr int kOffScreen = -4000;

inline plat::X11Window HostWindow() {
    static plat::X11Window w = plat::X11CreateHostWindow(480, 270, "engine test host");
    return w;
}

// A player configured as the document configures it, hosted in the test window.
inline std::unique_ptr<zaZIDazoVezovoz> MakePlayer(zvEventWindow events, bool hosted = true) {
    auto p = std::unique_ptr<zaZIDazoVezovoz>(zaZIDazoVezovoz::Create());
    if (hosted) p->SetParentWnd(HostWindow());
    p->SetEventWnd(events);
    p->subtitle_font_size = 24;
    return p;
}

inline bool WaitUntil(const std::function<bool()>& cond, int timeout_ms) {
    return kptest::PollUntil(cond, timeout_ms, 5);
}

}  // namespace enginetest

namespace enginetest {

// A Blu-ray (PGS) bitmap subtitle stream: a 64x32 white box at (10, 10) from 0.2 s to 3 s on a
// 320x240 canvas, muxed beside a video stream. Bitmap subtitle encoders need bitmap input, so
// the stream is written here segment by segment.
inline std::string WithBitmapSubtitles() {
    if (fs::exists(FixtureDir() + "/bitmapsubs.mkv")) return FixtureDir() + "/bitmapsubs.mkv";
    std::string sup_path = FixtureDir() + "/box-" + std::to_string(::getpid()) + ".sup";
    auto be16 = [](std::string& s, int v) {
        s += static_cast<char>((v >> 8) & 0xFF);
        s += static_cast<char>(v & 0xFF);
    };
    auto segment = [&](std::string& out, uint32_t pts90k, uint8_t type, const std::string& data) {
        out += "PG";
        for (int i = 3; i >= 0; i--) out += static_cast<char>((pts90k >> (8 * i)) & 0xFF);
        out += std::string(4, '\0');  // DTS
        out += static_cast<char>(type);
        be16(out, static_cast<int>(data.size()));
        out += data;
    };
    auto pcs = [&](int objects, uint8_t state, int number) {
        std::string d;
        be16(d, 320);
        be16(d, 240);
        d += '\x10';
        be16(d, number);
        d += static_cast<char>(state);
        d += '\0';  // palette update
        d += '\0';  // palette id
        d += static_cast<char>(objects);
        if (objects) {
            be16(d, 0);  // object id
            d += '\0';   // window id
            d += '\0';   // not cropped
            be16(d, 10);
            be16(d, 10);
        }
        return d;
    };
    std::string wds;
    wds += '\x01';
    wds += '\0';
    be16(wds, 10);
    be16(wds, 10);
    be16(wds, 64);
    be16(wds, 32);
    std::string pds = std::string("\0\0", 2) + std::string("\x01\xEB\x80\x80\xFF", 5);
    std::string rle;
    for (int y = 0; y < 32; y++)
        rle += std::string("\x00\xC0\x40\x01\x00\x00", 6);  // 64 of colour 1, end of line
    std::string ods;
    be16(ods, 0);
    ods += '\0';
    ods += '\xC0';
    int len = static_cast<int>(rle.size()) + 4;
    ods += static_cast<char>((len >> 16) & 0xFF);
    be16(ods, len & 0xFFFF);
    be16(ods, 64);
    be16(ods, 32);
    ods += rle;
    std::string sup;
    uint32_t t0 = 18000, t1 = 270000;  // 0.2 s and 3 s
    segment(sup, t0, 0x16, pcs(1, 0x80, 0));
    segment(sup, t0, 0x17, wds);
    segment(sup, t0, 0x14, pds);
    segment(sup, t0, 0x15, ods);
    segment(sup, t0, 0x80, "");
    segment(sup, t1, 0x16, pcs(0, 0x00, 1));
    segment(sup, t1, 0x17, wds);
    segment(sup, t1, 0x80, "");
    std::ofstream(sup_path, std::ios::binary) << sup;
    std::string out = Fixture(
        "bitmapsubs.mkv", "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine -f sup -i '" + sup_path +
                              "' -t 4 -map 0 -map 1 -map 2 -c:v libx264 "
                              "-preset ultrafast -pix_fmt yuv420p -c:a aac -c:s copy");
    fs::remove(sup_path);
    return out;
}

}  // namespace enginetest
