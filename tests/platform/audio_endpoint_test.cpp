/*
 * PulseAudio output lookups and change reports are run against three kinds of server: none, one
 * that never answers, and a private real one. PULSE_SERVER picks the server and has to be set
 * before the endpoints are created. Reports arrive through Recorder, which stores them under a
 * mutex so that the test thread can wait for a certain text.
 */
#include "platform/audio_endpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "common/audio_endpoint_server.h"
#include "common/scoped_env.h"

namespace {

using namespace std::chrono_literals;

// Records every report; on a default change it reads the new output's name as the player's
// listener does, which must not block the watcher.
class Recorder : public plat::AudioEndpointEvents {
  public:
    explicit Recorder(plat::AudioEndpoints* endpoints) : endpoints_(endpoints) {}
    void OnDeviceAdded(const std::wstring& id) override { Add(L"added " + id); }
    void OnDeviceRemoved(const std::wstring& id) override { Add(L"removed " + id); }
    void OnDefaultDeviceChanged(const std::wstring& id) override {
        // The name is looked up before Add takes the mutex, so a slow server query does not keep
        // the test thread from reading the reports.
        Add(L"default " + id + L" = " + endpoints_->EndpointName(id));
    }
    void OnPropertyValueChanged(const std::wstring& id) override { Add(L"changed " + id); }

    // Waits (generously: the server answers in milliseconds) for a report.
    bool WaitFor(const std::wstring& report) {
        std::unique_lock lock(mutex_);
        // Reports are kept and the whole list is searched, so one that arrived before this call
        // counts too, and the order of other reports does not matter.
        return cv_.wait_for(lock, 20s, [&] {
            for (const auto& r : reports_)
                if (r == report) return true;
            return false;
        });
    }

  private:
    void Add(std::wstring r) {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(r));
        cv_.notify_all();
    }
    plat::AudioEndpoints* endpoints_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::wstring> reports_;
};

TEST(PulseAudioEndpoints, WithoutServerEverythingIsEmpty) {
    kptest::TempDir dir;
    std::string missing = "unix:" + dir.path() + "/no-server";
    kptest::ScopedEnv env("PULSE_SERVER", missing.c_str());
    {
        // The inner block destroys the endpoints while PULSE_SERVER still names the missing
        // socket.
        auto endpoints = plat::CreatePulseAudioEndpoints(2000);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(endpoints->DefaultEndpointName(), L"");
        EXPECT_EQ(endpoints->EndpointName(L"null"), L"");
        EXPECT_TRUE(endpoints->ActiveEndpointNames().empty());
        Recorder recorder(endpoints.get());
        EXPECT_FALSE(endpoints->Watch(&recorder));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
        // The recorder is declared after the endpoints and so destroyed before them; it is
        // detached first so that no report can reach a dead object.
        endpoints->Watch(nullptr);
    }
}

// A server that takes the connection and never answers must not hold the caller.
TEST(PulseAudioEndpoints, SilentServerTimesOut) {
    kptest::TempDir dir;
    std::string path = dir.path() + "/silent";
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must be shorter than the field: copy() adds no terminator, and the zeroed structure
    // supplies it only if a byte is left over.
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Nothing ever calls accept(). The kernel completes the connection from the backlog, so the
    // client is connected but gets no reply.
    ASSERT_EQ(::listen(fd, 4), 0);
    std::string address = "unix:" + path;
    kptest::ScopedEnv env("PULSE_SERVER", address.c_str());
    {
        auto endpoints = plat::CreatePulseAudioEndpoints(300);
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(endpoints->DefaultEndpointName(), L"");
        // The limit given is 300 ms; the 10 s bound leaves room for a loaded machine and still
        // catches a hang.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
    ::close(fd);
}

TEST(PulseAudioEndpoints, PrivateServerNamesAndReports) {
    kptest::PrivatePulseServer server;
    if (!server.Start()) GTEST_SKIP() << "pulseaudio is not installed or did not start";
    auto endpoints = plat::CreatePulseAudioEndpoints(5000);
    EXPECT_EQ(endpoints->DefaultEndpointName(), L"Null Output");
    EXPECT_EQ(endpoints->EndpointName(L"null"), L"Null Output");
    EXPECT_EQ(endpoints->EndpointName(L"no-such-output"), L"");
    EXPECT_EQ(endpoints->ActiveEndpointNames(), std::vector<std::wstring>{L"Null Output"});

    Recorder recorder(endpoints.get());
    ASSERT_TRUE(endpoints->Watch(&recorder));
    ASSERT_TRUE(
        server.Pactl("load-module module-null-sink sink_name=kvsecond "
                     "sink_properties=device.description=KvSecond"));
    // Waiting for each report before the next command ties the report to the change that caused
    // it.
    EXPECT_TRUE(recorder.WaitFor(L"added kvsecond"));
    ASSERT_TRUE(server.Pactl("set-default-sink kvsecond"));
    // The text after the equals sign comes from a lookup made inside the callback, so this also
    // shows that a listener may query the server from there.
    EXPECT_TRUE(recorder.WaitFor(L"default kvsecond = KvSecond"));
    EXPECT_EQ(endpoints->DefaultEndpointName(), L"KvSecond");
    EXPECT_EQ(endpoints->ActiveEndpointNames().size(), 2u);
    ASSERT_TRUE(server.Pactl("unload-module module-null-sink"));
    EXPECT_TRUE(recorder.WaitFor(L"removed kvsecond"));

    // The server going away leaves empty answers, no hang.
    server.Stop();
    EXPECT_EQ(endpoints->DefaultEndpointName(), L"");
    endpoints->Watch(nullptr);
}

}  // namespace
