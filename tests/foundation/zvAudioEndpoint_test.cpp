/*
 * Checks how names of audio outputs are looked up, cached and refreshed on device reports. Most
 * tests install a fake source that writes each call to a log owned by the fixture, so they can
 * assert how often the source was asked as well as what came back. The last two drop the fake and
 * use the platform's own source, once with no sound server to reach and once with a private one
 * whose default output changes during the run.
 */
#include "foundation/zvAudioEndpoint.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "common/audio_endpoint_server.h"
#include "common/scoped_env.h"
#include "common/test_support.h"

namespace {

// Answers from a fixed list and records what was asked.
class FakeEndpoints : public plat::AudioEndpoints {
  public:
    // Kept outside the fake, which is handed over by unique_ptr, so the test can still read the
    // calls after the fake has been replaced.
    struct Log {
        std::mutex mutex;
        std::vector<std::wstring> calls;
        plat::AudioEndpointEvents* events = nullptr;
    };
    explicit FakeEndpoints(Log* log, std::vector<std::wstring> names) : log_(log), names_(std::move(names)) {}
    std::wstring DefaultEndpointName() override {
        Add(L"default");
        return names_.empty() ? L"" : names_[0];
    }
    std::wstring EndpointName(const std::wstring& id) override {
        Add(L"name " + id);
        // Only the id "second" has a name, and only when the list holds two; other ids give an
        // empty string, which ReadDeviceName turns into -1.
        return id == L"second" && names_.size() > 1 ? names_[1] : L"";
    }
    std::vector<std::wstring> ActiveEndpointNames() override {
        Add(L"list");
        return names_;
    }
    bool Watch(plat::AudioEndpointEvents* events) override {
        std::lock_guard lock(log_->mutex);
        log_->events = events;
        // A null listener ends the watch, and storing it lets a test see that the watch was ended.
        log_->calls.push_back(events ? L"watch" : L"unwatch");
        return true;
    }

  private:
    void Add(std::wstring call) {
        std::lock_guard lock(log_->mutex);
        log_->calls.push_back(std::move(call));
    }
    Log* log_;
    std::vector<std::wstring> names_;
};

class AudioEndpointTest : public ::testing::Test {
  protected:
    void Use(std::vector<std::wstring> names) {
        zvSetAudioEndpoints(std::make_unique<FakeEndpoints>(&log_, std::move(names)));
    }
    // Drops the fake while log_ still exists, since the fake writes to it when its watch is ended.
    void TearDown() override { zvSetAudioEndpoints(nullptr); }
    FakeEndpoints::Log log_;
};

TEST_F(AudioEndpointTest, DefaultNameAndList) {
    Use({L"Speakers", L"Headphones"});
    std::wstring name = L"old";
    EXPECT_EQ(zvGetDefaultAudioEndpointName(name), 0);
    EXPECT_EQ(name, L"Speakers");

    EXPECT_EQ(zvCountAudioEndpoints(), 2);
    EXPECT_EQ(zvGetAudioEndpointName(1, name), 0);
    EXPECT_EQ(name, L"Headphones");
    // Two names make 0 and 1 the valid indexes; 2 fails and also clears the old name.
    EXPECT_EQ(zvGetAudioEndpointName(2, name), -1);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(zvGetAudioEndpointName(-1, name), -1);
    // The list is taken once; after a release the next look-up takes it again.
    zvReleaseAudioEndpoints();
    EXPECT_EQ(zvGetAudioEndpointName(0, name), 0);
    EXPECT_EQ(name, L"Speakers");
    // The count and the three indexed look-ups before the release share one "list" call; the
    // look-up after it makes the second.
    EXPECT_EQ(log_.calls, (std::vector<std::wstring>{L"default", L"list", L"list"}));

    // New outputs also discard the cached list, so the count falls from 2 to 0. Having no default
    // output still returns 0, with an empty name.
    Use({});
    EXPECT_EQ(zvGetDefaultAudioEndpointName(name), 0);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(zvCountAudioEndpoints(), 0);
}

TEST_F(AudioEndpointTest, ReportsOnlyRereadTheName) {
    Use({L"Speakers", L"Headphones"});
    EXPECT_EQ(zvWatchAudioEndpoints(), 0);
    EXPECT_EQ(zvWatchAudioEndpoints(), 0);  // one watcher for the run
    ASSERT_NE(log_.events, nullptr);
    log_.events->OnDeviceAdded(L"second");
    log_.events->OnPropertyValueChanged(L"second");
    log_.events->OnDeviceRemoved(L"second");
    log_.events->OnDefaultDeviceChanged(L"second");
    // Two watch requests and four reports leave one registration and one name look-up.
    EXPECT_EQ(log_.calls, (std::vector<std::wstring>{L"watch", L"name second"}));

    CMMNotificationClient client(nullptr);
    EXPECT_EQ(client.ReadDeviceName(L"second"), -1);
    FakeEndpoints fake(&log_, {L"Speakers", L"Headphones"});
    CMMNotificationClient reader(&fake);
    EXPECT_EQ(reader.ReadDeviceName(L"second"), 0);
    EXPECT_EQ(reader.ReadDeviceName(L"gone"), -1);
    EXPECT_EQ(reader.ReadDeviceName(L""), -1);

    // Replacing the outputs stops the old watcher before its listener goes.
    zvSetAudioEndpoints(nullptr);
    EXPECT_EQ(log_.events, nullptr);
}

TEST_F(AudioEndpointTest, NoSoundServer) {
    kptest::TempDir dir;
    // The socket path lies in a new, empty directory, so no server can answer there.
    std::string missing = "unix:" + dir.path() + "/none";
    kptest::ScopedEnv env("PULSE_SERVER", missing.c_str());
    zvSetAudioEndpoints(nullptr);
    EXPECT_EQ(zvWatchAudioEndpoints(), 0);
    std::wstring name = L"old";
    EXPECT_EQ(zvGetDefaultAudioEndpointName(name), 0);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(zvCountAudioEndpoints(), 0);
}

TEST_F(AudioEndpointTest, PrivateSoundServer) {
    kptest::PrivatePulseServer server;
    if (!server.Start()) GTEST_SKIP() << "pulseaudio is not installed or did not start";
    zvSetAudioEndpoints(nullptr);
    EXPECT_EQ(zvWatchAudioEndpoints(), 0);
    std::wstring name;
    EXPECT_EQ(zvGetDefaultAudioEndpointName(name), 0);
    EXPECT_EQ(name, L"Null Output");
    // Reports arrive while the player reads the name: neither side waits for the other.
    ASSERT_TRUE(
        server.Pactl("load-module module-null-sink sink_name=kvother "
                     "sink_properties=device.description=KvOther"));
    ASSERT_TRUE(server.Pactl("set-default-sink kvother"));
    // The change arrives asynchronously, so the name is read up to 200 times, stopping as soon as
    // the new one shows.
    for (int i = 0; i < 200 && name != L"KvOther"; ++i) zvGetDefaultAudioEndpointName(name);
    EXPECT_EQ(name, L"KvOther");
    // This is the first use of the list since the outputs were reset, so it is taken now and holds
    // both the original sink and the added one.
    EXPECT_EQ(zvCountAudioEndpoints(), 2);
}

}  // namespace
