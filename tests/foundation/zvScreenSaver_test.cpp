/*
 * Drives the load, suspend and restore functions for the screen saver and display power-off
 * against a recording fake, then once against a real X display. A suspension is expected to copy
 * the user's settings into the registry before switching them off; a restore puts them back,
 * resets the copy and lets the display sleep again. The fake notes each set request with the
 * registry copy at that moment, so order can be checked as well as results. The suspend state
 * lives outside the fixture, so load comes first and a test has to end restored.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/display_lock.h"
#include "common/test_support.h"
#include "foundation/zvRegistry.h"
#include "foundation/zvSystem.h"

namespace {

constexpr const wchar_t* kApp = L"KivoPlayer";
constexpr const wchar_t* kSection = L"Setting";
// WriteCopy fills these names by index and RegistryCopy prints them in the same order, so
// reordering them changes what the expected texts mean.
constexpr const wchar_t* kNames[6] = {L"ScreenSaverOverride", L"ScreenSaver", L"ScreenSaveTime",
                                      L"ScreenSaveSecure",    L"PowerSaver",  L"PowerSaveTime"};

// The registry copy as one text: "override saver time secure power powertime" ("-" when absent).
std::string RegistryCopy() {
    std::string text;
    for (const wchar_t* name : kNames) {
        int value = 0;
        if (!text.empty()) text += ' ';
        // The return value tells a missing name from a stored 0: the first prints "-", the second
        // "0".
        text += zvRegReadInt(kApp, kSection, name, 0, value) ? std::to_string(value) : std::string("-");
    }
    return text;
}

// Takes at most six values, matched to kNames by position; a shorter list leaves the remaining
// names as they were.
void WriteCopy(const std::vector<int>& values) {
    for (size_t i = 0; i < values.size(); ++i) zvRegWriteInt(kApp, kSection, kNames[i], values[i]);
}

// The display as the fake keeps it, and every request with the registry copy at that moment.
struct Display {
    bool hasSaver = true;
    bool hasPower = true;
    int timeout = 600;
    bool powerEnabled = true;
    int powerSeconds = 900;
    bool keptOn = false;
    std::vector<std::string> calls;
};

class FakeSaver : public plat::ScreenSaverControl {
  public:
    explicit FakeSaver(Display* d) : d_(d) {}
    bool GetSaverTimeout(int* seconds) override {
        if (!d_->hasSaver) return false;
        *seconds = d_->timeout;
        return true;
    }
    bool SetSaverTimeout(int seconds) override {
        return Apply("timeout " + std::to_string(seconds), d_->hasSaver, d_->timeout, seconds);
    }
    bool GetPowerOff(bool* enabled, int* seconds) override {
        if (!d_->hasPower) return false;
        *enabled = d_->powerEnabled;
        *seconds = d_->powerSeconds;
        return true;
    }
    bool SetPowerOffEnabled(bool enabled) override {
        return Apply(enabled ? "power on" : "power off", d_->hasPower, d_->powerEnabled, enabled);
    }
    bool SetPowerOffTimeout(int seconds) override {
        return Apply("power timeout " + std::to_string(seconds), d_->hasPower, d_->powerSeconds, seconds);
    }
    void KeepDisplayOn(bool on) override {
        Log(on ? "keep on" : "let sleep");
        d_->keptOn = on;
    }

  private:
    template <typename T>
    bool Apply(const std::string& call, bool available, T& setting, T value) {
        // Logged before the availability check, so a request the display refuses still shows up in
        // calls. DisplayWithoutPowerManagement relies on this.
        Log(call);
        if (!available) return false;
        setting = value;
        return true;
    }
    void Log(const std::string& call) { d_->calls.push_back(call + " [" + RegistryCopy() + "]"); }
    // Not owned: the Display must outlive the fake, which TearDown ensures by dropping the fake
    // before display_ is destroyed.
    Display* d_;
};

class ScreenSaverTest : public ::testing::Test {
  protected:
    void SetUp() override { zvSetScreenSaverControl(std::make_unique<FakeSaver>(&display_)); }
    void TearDown() override {
        // Must come first, while the fake is still installed; it also ends a suspension that would
        // otherwise carry over into the next test.
        zvRestoreScreenSaver(kApp, kSection);
        zvSetScreenSaverControl(nullptr);
    }
    // What the application does at start-up.
    void Start() {
        // Goes first so that a copy left by an earlier run is known before suspend decides whether
        // to save the display's current values.
        zvLoadScreenSaverState(kApp, kSection);
        zvSuspendScreenSaver(kApp, kSection);
    }
    kptest::TempHome home_;
    Display display_;
};

TEST_F(ScreenSaverTest, SuspendSavesEverythingBeforeItChangesAnything) {
    Start();
    EXPECT_EQ(display_.calls, (std::vector<std::string>{
                                  "timeout 0 [1 1 600 0 1 900]",
                                  "power off [1 1 600 0 1 900]",
                                  "power timeout 0 [1 1 600 0 1 900]",
                                  "keep on [1 1 600 0 1 900]",
                              }));
    EXPECT_EQ(display_.timeout, 0);
    EXPECT_FALSE(display_.powerEnabled);
    EXPECT_TRUE(display_.keptOn);
    // A second suspension neither reads the switched-off values nor writes them over the copy.
    display_.calls.clear();
    zvSuspendScreenSaver(kApp, kSection);
    EXPECT_TRUE(display_.calls.empty());
    EXPECT_EQ(RegistryCopy(), "1 1 600 0 1 900");

    zvRestoreScreenSaver(kApp, kSection);
    // The three settings go out while the copy is still complete, so a crash midway would leave
    // the user's values in the registry. After that the copy is reset to 0 and -1, and the display
    // is released last.
    EXPECT_EQ(display_.calls, (std::vector<std::string>{
                                  "timeout 600 [1 1 600 0 1 900]",
                                  "power on [1 1 600 0 1 900]",
                                  "power timeout 900 [1 1 600 0 1 900]",
                                  "let sleep [0 -1 -1 -1 -1 -1]",
                              }));
    EXPECT_EQ(display_.timeout, 600);
    EXPECT_TRUE(display_.powerEnabled);
    EXPECT_EQ(display_.powerSeconds, 900);
}

TEST_F(ScreenSaverTest, MinimiseAndRestoreCycles) {
    Start();
    for (int i = 0; i < 2; ++i) {
        zvRestoreScreenSaver(kApp, kSection);  // minimised
        EXPECT_EQ(display_.timeout, 600);
        zvSuspendScreenSaver(kApp, kSection);  // restored
        EXPECT_EQ(display_.timeout, 0);
    }
    // The override flag as each round left it: 1 at start, then 0, 1, 0, 1.
    std::vector<std::string> flags;
    // Looks at the request that ends each step, "keep on" for a suspend and "let sleep" for a
    // restore. The character after "[" is the override flag, so "let sleep [0 -1 ..." gives "0".
    for (const std::string& c : display_.calls)
        if (c.rfind("keep on", 0) == 0 || c.rfind("let sleep", 0) == 0)
            flags.push_back(c.substr(c.find('[') + 1, 1));
    EXPECT_EQ(flags, (std::vector<std::string>{"1", "0", "1", "0", "1"}));
}

TEST_F(ScreenSaverTest, RestoreWithoutSuspendChangesNothing) {
    zvLoadScreenSaverState(kApp, kSection);
    zvRestoreScreenSaver(kApp, kSection);
    EXPECT_TRUE(display_.calls.empty());
    // Dashes rather than -1: without a suspension, neither load nor restore may create registry
    // values.
    EXPECT_EQ(RegistryCopy(), "- - - - - -");
    EXPECT_EQ(display_.timeout, 600);
}

TEST_F(ScreenSaverTest, CrashedRunsSettingsAreGivenBack) {
    // The earlier run died while suspended: the display is still switched off.
    WriteCopy({1, 1, 300, 0, 1, 1200});
    // What a suspension leaves behind. If Start saved these values, the later restore would give 0
    // instead of 300 and 1200 seconds.
    display_.timeout = 0;
    display_.powerEnabled = false;
    display_.powerSeconds = 0;
    display_.keptOn = false;  // the crashed run's suspension and inhibit died with it
    Start();
    // This run keeps the display on for itself; the switched-off values are not saved over the
    // user's.
    EXPECT_EQ(display_.calls, (std::vector<std::string>{
                                  "timeout 0 [1 1 300 0 1 1200]",
                                  "power off [1 1 300 0 1 1200]",
                                  "power timeout 0 [1 1 300 0 1 1200]",
                                  "keep on [1 1 300 0 1 1200]",
                              }));
    EXPECT_TRUE(display_.keptOn);
    EXPECT_EQ(RegistryCopy(), "1 1 300 0 1 1200");
    // Restored from a minimise: nothing more is asked.
    display_.calls.clear();
    zvSuspendScreenSaver(kApp, kSection);
    EXPECT_TRUE(display_.calls.empty());
    zvRestoreScreenSaver(kApp, kSection);
    EXPECT_EQ(display_.timeout, 300);
    EXPECT_TRUE(display_.powerEnabled);
    EXPECT_EQ(display_.powerSeconds, 1200);
    EXPECT_FALSE(display_.keptOn);
    EXPECT_EQ(RegistryCopy(), "0 -1 -1 -1 -1 -1");
}

TEST_F(ScreenSaverTest, NothingSavedIsNeverRestored) {
    // A saved -1 means there is no value to give back, so the matching setter must not be called.
    // {1, 0, 0, 0, -1, 45} skips the power switch but still sends "power timeout 45", while its
    // saved time of 0 is a real value and sends "timeout 0".
    struct {
        std::vector<int> copy;
        std::vector<std::string> calls;
    } cases[] = {
        {{1, -1, -1, -1, -1, -1}, {}},
        {{1, 1, -1, 0, -1, -1}, {}},  // active, but no time-out saved
        {{1, 0, 0, 0, -1, 45}, {"timeout 0", "power timeout 45"}},
        {{1, 1, 300, 0, 0, -1}, {"timeout 300", "power off"}},
    };
    for (const auto& c : cases) {
        kptest::TempHome home;
        display_.calls.clear();
        WriteCopy(c.copy);
        // Picks up the override flag 1 from the registry, so restore acts although this run has
        // not suspended anything.
        zvLoadScreenSaverState(kApp, kSection);
        zvRestoreScreenSaver(kApp, kSection);
        std::vector<std::string> sets;
        for (const std::string& call : display_.calls)
            if (call.rfind("let sleep", 0) != 0) sets.push_back(call.substr(0, call.find(" [")));
        EXPECT_EQ(sets, c.calls);
    }
}

TEST_F(ScreenSaverTest, DisplayWithoutPowerManagement) {
    display_.hasPower = false;
    Start();
    // The failed power read is saved as -1 -1, which keeps both suspend and restore from sending
    // power requests.
    EXPECT_EQ(RegistryCopy(), "1 1 600 0 -1 -1");
    zvRestoreScreenSaver(kApp, kSection);
    for (const std::string& call : display_.calls) EXPECT_EQ(call.find("power"), std::string::npos) << call;
    EXPECT_EQ(display_.timeout, 600);
}

TEST(ScreenSaverX11, SuspendAndRestoreTheRealDisplay) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    kptest::TempHome home;
    kptest::DisplaySettingsLock lock;
    auto probe = plat::CreateX11ScreenSaverControl(L"probe");
    int original = 0;
    ASSERT_TRUE(probe->GetSaverTimeout(&original));
    // With a time-out of 0 from the start, suspending would make no visible difference, so a
    // non-zero one is set first.
    if (original == 0) {
        original = 450;
        ASSERT_TRUE(probe->SetSaverTimeout(original));
    }
    // No fake is installed here, so the functions have to reach the real display, where the
    // separate probe sees the change.
    zvSetScreenSaverControl(nullptr);
    zvLoadScreenSaverState(kApp, kSection);
    zvSuspendScreenSaver(kApp, kSection);
    int now = -1;
    ASSERT_TRUE(probe->GetSaverTimeout(&now));
    EXPECT_EQ(now, 0);
    zvRestoreScreenSaver(kApp, kSection);
    ASSERT_TRUE(probe->GetSaverTimeout(&now));
    EXPECT_EQ(now, original);
    zvSetScreenSaverControl(nullptr);
}

}  // namespace
