/*
 * Cameras are found by looking through a folder for video nodes and judging their capability bits;
 * audio sources are asked of a PulseAudio server. The camera tests use fixed capability values, a
 * folder of ordinary files and the real /dev, and the last skips when there is no camera. The
 * audio tests select their server through PULSE_SERVER and check both the content of the answer
 * and the time it takes.
 */
#include "platform/capture_devices.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>

#include "common/audio_endpoint_server.h"
#include "common/scoped_env.h"
#include "common/test_support.h"

namespace {

using namespace std::chrono_literals;

// Answers of VIDIOC_QUERYCAP as drivers give them (driver capabilities, node capabilities).
TEST(VideoCaptureNodes, OnlyNodesThatCapturePictures) {
    // The top bit of the first value, 0x80000000, says that the second value is valid. With it,
    // the node's own bits decide: 0x04200001 has the capture bit 0x1, 0x04a00000 has not. Without
    // it the second value is ignored, so 0x00000002 with 0x04200001 is no capture node.
    // Multi-planar capture has its own bit, 0x1000.
    struct Case {
        const char* what;
        uint32_t capabilities, deviceCaps;
        bool capture;
    } cases[] = {
        {"USB camera, picture node", 0x84a00001, 0x04200001, true},
        {"USB camera, metadata node", 0x84a00001, 0x04a00000, false},
        {"multi-planar capture (a phone's camera pipe)", 0x84201000, 0x04201000, true},
        {"memory-to-memory decoder", 0x84204000, 0x04204000, false},
        {"video output", 0x84200002, 0x04200002, false},
        {"radio tuner", 0x84050000, 0x04050000, false},
        {"old driver without node capabilities", 0x05000001, 0, true},
        {"old driver, output only", 0x00000002, 0x04200001, false},
        // The node's answer counts, not the device's: a node of a capturing device that only
        // outputs is no camera.
        {"loopback output node", 0x85208003, 0x05208002, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plat::IsVideoCaptureNode(c.capabilities, c.deviceCaps), c.capture) << c.what;
}

TEST(VideoCaptureNodes, FilesThatAreNoDevicesAreLeftOut) {
    kptest::TempDir dir;
    // video0 and video12 have the right form of name but are regular files; the others already
    // differ in name. Neither sort may be listed.
    for (const char* name : {"video0", "video12", "videox", "video", "audio0", "video1a"})
        std::ofstream(dir.path() + "/" + name) << "not a device";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(plat::ListVideoCaptureDevices(dir.path()).empty());
    EXPECT_TRUE(plat::ListVideoCaptureDevices(dir.path() + "/missing").empty());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

// Where this computer has a camera: its picture nodes are listed by path with the card's name.
TEST(VideoCaptureNodes, ListsTheCamerasOfThisComputer) {
    bool anyNode = false;
    if (DIR* dev = ::opendir("/dev")) {
        while (dirent* e = ::readdir(dev))
            if (std::string(e->d_name).rfind("video", 0) == 0) anyNode = true;
        ::closedir(dev);
    }
    const auto devices = plat::ListVideoCaptureDevices();
    if (!anyNode || devices.empty()) GTEST_SKIP() << "no camera here";
    for (const auto& d : devices) {
        EXPECT_EQ(d.name.rfind("/dev/video", 0), 0u) << d.name;
        EXPECT_EQ(::access(d.name.c_str(), F_OK), 0) << d.name;
        EXPECT_FALSE(d.description.empty()) << d.name;
    }
    // The order is by number, not by text: "/dev/video" has 10 characters, so substr(10) leaves
    // the digits, and video2 comes before video10.
    EXPECT_TRUE(std::is_sorted(devices.begin(), devices.end(), [](const auto& a, const auto& b) {
        return std::stol(a.name.substr(10)) < std::stol(b.name.substr(10));
    }));
}

TEST(AudioCaptureSources, PrivateServerListsItsMonitorSource) {
    kptest::PrivatePulseServer server;
    if (!server.Start()) GTEST_SKIP() << "pulseaudio is not installed or did not start";
    // The colon in the description checks that such a text comes back whole.
    ASSERT_TRUE(
        server.Pactl("load-module module-null-source source_name=kvmic "
                     "description=KvMic:Front"));
    const auto sources = plat::ListAudioCaptureSources(5000);
    // Name and description must belong to the same source, not merely both occur in the list.
    auto has = [&](const std::string& name, const std::string& description) {
        return std::any_of(sources.begin(), sources.end(),
                           [&](const auto& s) { return s.name == name && s.description == description; });
    };
    EXPECT_TRUE(has("null.monitor", "Monitor of Null Output")) << sources.size();
    EXPECT_TRUE(has("kvmic", "KvMic:Front"));
    // The monitor of the server's null output and the source just loaded, with nothing listed
    // twice.
    EXPECT_EQ(sources.size(), 2u);
}

TEST(AudioCaptureSources, NoServerOrASilentOneGivesNoneInTime) {
    kptest::TempDir dir;
    {
        const std::string missing = "unix:" + dir.path() + "/no-server";
        kptest::ScopedEnv env("PULSE_SERVER", missing.c_str());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(plat::ListAudioCaptureSources(2000).empty());
        // No server answers at once: the time limit is not waited out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
    // A server that takes the connection and never answers is given up at the limit.
    const std::string path = dir.path() + "/silent";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Connections wait in the backlog and are never accepted, so the client connects and then
    // hears nothing.
    ASSERT_EQ(::listen(fd, 4), 0);
    const std::string address = "unix:" + path;
    // The earlier override ended with its block, so this one alone decides which server is asked.
    kptest::ScopedEnv env("PULSE_SERVER", address.c_str());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(plat::ListAudioCaptureSources(300).empty());
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the silent server was really waited for, not taken as missing;
    // 250 instead of 300 ms leaves room for timer inaccuracy.
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 5s);
    ::close(fd);
}

}  // namespace
