/*
 * Checks that screen-saver control over X11 and inhibition over D-Bus work where a server exists
 * and report plain failure where none does. Two X11 tests need a display and are skipped without
 * one. The saver timeout belongs to the whole display, so the round trip reads it first and
 * restores it last, under a lock.
 */
#include "platform/screensaver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "common/child_process.h"
#include "common/display_lock.h"
#include "common/scoped_env.h"
#include "platform/screensaver_bus.h"

namespace {

using kptest::ScopedEnv;

TEST(X11ScreenSaver, SaverTimeoutRoundTrip) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    kptest::DisplaySettingsLock lock;
    auto control = plat::CreateX11ScreenSaverControl(L"KivoPlayer");
    int original = -1;
    ASSERT_TRUE(control->GetSaverTimeout(&original));
    ASSERT_GE(original, 0);

    EXPECT_TRUE(control->SetSaverTimeout(0));
    int now = -1;
    ASSERT_TRUE(control->GetSaverTimeout(&now));
    EXPECT_EQ(now, 0);
    EXPECT_TRUE(control->SetSaverTimeout(1234));
    ASSERT_TRUE(control->GetSaverTimeout(&now));
    EXPECT_EQ(now, 1234);
    // Values the protocol cannot carry are refused without touching the display.
    EXPECT_FALSE(control->SetSaverTimeout(-1));
    // The X protocol carries the timeout as a signed 16-bit number, so 40000 is above its limit of
    // 32767.
    EXPECT_FALSE(control->SetSaverTimeout(40000));
    ASSERT_TRUE(control->GetSaverTimeout(&now));
    EXPECT_EQ(now, 1234);

    // These calls return nothing to check. Asking twice and releasing once shows that an
    // unbalanced sequence is tolerated.
    control->KeepDisplayOn(true);
    control->KeepDisplayOn(true);
    control->KeepDisplayOn(false);
    EXPECT_TRUE(control->SetSaverTimeout(original));
}

TEST(X11ScreenSaver, PowerCallsAgreeWithPowerSupport) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    kptest::DisplaySettingsLock lock;
    auto control = plat::CreateX11ScreenSaverControl(L"KivoPlayer");
    bool enabled = false;
    int seconds = -1;
    if (control->GetPowerOff(&enabled, &seconds)) {
        EXPECT_GE(seconds, 0);
        // Power timeouts are unsigned 16-bit values, at most 65535, so this is refused even where
        // power management exists.
        EXPECT_FALSE(control->SetPowerOffTimeout(70000));
    } else {
        // A display without power management (Xvfb) refuses every power request.
        EXPECT_FALSE(control->SetPowerOffEnabled(false));
        EXPECT_FALSE(control->SetPowerOffTimeout(0));
    }
}

TEST(X11ScreenSaver, WithoutDisplayEverythingFailsQuietly) {
    // Must come before the control is created.
    ScopedEnv display("DISPLAY", nullptr);
    auto control = plat::CreateX11ScreenSaverControl(L"KivoPlayer");
    int seconds = 7;
    bool enabled = true;
    EXPECT_FALSE(control->GetSaverTimeout(&seconds));
    EXPECT_FALSE(control->SetSaverTimeout(0));
    EXPECT_FALSE(control->GetPowerOff(&enabled, &seconds));
    EXPECT_FALSE(control->SetPowerOffEnabled(false));
    EXPECT_FALSE(control->SetPowerOffTimeout(0));
    control->KeepDisplayOn(true);
    control->KeepDisplayOn(false);
}

TEST(ScreenSaverInhibit, NoBusOrNoServiceIsAPlainFailure) {
    {
        ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", nullptr);
        // With no address set, a session bus can still be found as a socket in this directory, so
        // both variables have to go.
        ScopedEnv run("XDG_RUNTIME_DIR", nullptr);
        plat::ScreenSaverInhibit inhibit;
        EXPECT_FALSE(inhibit.Inhibit(L"KivoPlayer", L"test"));
        EXPECT_FALSE(inhibit.inhibited());
        // Releasing after a failed request must do nothing.
        inhibit.UnInhibit();
    }
    {
        plat::ScreenSaverInhibit inhibit("unix:path=/nonexistent/kivo-bus");
        EXPECT_FALSE(inhibit.Inhibit(L"KivoPlayer", L"test"));
    }
    if (!kptest::HaveProgram("dbus-daemon")) GTEST_SKIP() << "dbus-daemon not installed";
    // A bus without a screen-saver service answers at once with an error.
    kptest::ChildProcess daemon;
    // Staying in the foreground keeps the daemon this test's child, and descriptor 1 sends its
    // address to the output read below.
    ASSERT_TRUE(daemon.Start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}));
    std::string address = daemon.ReadLine(10000);
    ASSERT_FALSE(address.empty());
    plat::ScreenSaverInhibit inhibit(address);
    // The time limit tells an immediate error reply from a call that waits for a timeout.
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(inhibit.Inhibit(L"KivoPlayer", L"test"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(inhibit.inhibited());
}

}  // namespace
