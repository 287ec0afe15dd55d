// The software update against a local HTTPS server with a test authority and a signing key made
// at run time: the start-up version check, and the download dialog driven as a user drives it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/KivoPlayerView.h"
#include "app/KivoSettings.h"
#include "app/KivoUpdate.h"
#include "app/dialogs/KivoDialogMessages.h"
#include "app/dialogs/KivoDialogs.h"
#include "app/dialogs/KivoUpdateDlg.h"
#include "app/KivoMessages.h"
#include "app_support.h"
#include "common/child_process.h"
#include "common/https_server.h"
#include "common/test_helpers.h"
#include "common/test_support.h"
#include "platform/download.h"
#include "platform/gui/wxnative.h"
#include "platform/paths.h"
#include "platform/text.h"

// Xlib last: its macros clash with the toolkit and the test framework.
#include "common/x11_probe.h"

namespace {

namespace fs = std::filesystem;
using kptest::Reply;

// Running version 2.1.0.5: published as 12105.
constexpr uint32_t kVersion = 2105;

// A missing value and a failed read both come back as -1, so the tests can use -1 to mean that
// nothing was stored.
int StoredLastVersion() {
    int v = -1;
    return zvRegReadInt(kpset::kAppName, kpset::kSectionSetting, L"LastVersion", -1, v) ? v : -1;
}

// The text may start with white space and a sign, and whatever follows the digits is ignored. The
// last two cases fix the length limit: 5 digits and 59 spaces make 64 characters and are read,
// while one space more makes 65 and the whole text is refused. 2147483647 is the largest 32-bit
// int; 99999999999 does not fit and gives no value rather than a wrapped one. The sign and the
// size of the number are not judged here, so -7 passes; KivoCheckForUpdate has a range check of
// its own.
TEST(UpdateVersionText, ReadAsPercentDWithinItsLimits) {
    struct Case {
        std::string text;
        std::optional<int> value;
    } cases[] = {
        {"12106", 12106},
        {" \t12106\r\n", 12106},
        {"12106 and more", 12106},
        {"+42", 42},
        {"-7", -7},
        {"", std::nullopt},
        {"<html>12106</html>", std::nullopt},
        {std::string("\x00\x01\xff", 3), std::nullopt},
        {"99999999999", std::nullopt},
        {"2147483647", 2147483647},
        {"12106" + std::string(59, ' '), 12106},
        {"12106" + std::string(60, ' '), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(KivoParseVersionText(c.text), c.value) << c.text;
}

// The signature file stays, which shows that the removal goes by the installer's exact name and
// does not empty the folder.
TEST(UpdateFiles, LeftoverInstallerBesideTheProgramGoes) {
    kptest::TempDir dir;
    dir.Write("KivoPlayerSetup.exe", "old");
    dir.Write("KivoPlayerSetup.exe.sig", "keep");
    KivoRemoveLeftoverInstaller(plat::FromFsPath(dir.path()));
    EXPECT_FALSE(fs::exists(dir.path() + "/KivoPlayerSetup.exe"));
    EXPECT_TRUE(fs::exists(dir.path() + "/KivoPlayerSetup.exe.sig"));
    KivoRemoveLeftoverInstaller(plat::FromFsPath(dir.path()));  // none there: nothing happens
    KivoRemoveLeftoverInstaller(L"/nonexistent/folder");
    // The private home is made just before the path is asked for, because KivoInstallerPath has to
    // answer with this home's documents folder.
    kptest::TempHome home;
    EXPECT_EQ(KivoInstallerPath(), plat::FromFsPath(home.documents()) + L"/KivoPlayer/KivoPlayerSetup.exe");
}

// A private home whose update server is the local one, trusted through the download seam.
class UpdateServerTest : public ::testing::Test {
  protected:
    // The server has to be running before its base address is written to the settings. The
    // authority file must be set before the first check, or the local server's certificate would
    // be refused like the stranger's in OnlyAVerifiedHttpsServerIsBelieved.
    void SetUp() override {
        ASSERT_TRUE(authority.ok());
        ASSERT_TRUE(server.Start());
        plat::SetDownloadAuthorityFile(authority.caFile());
        KivoWrite(kpset::UpdateServer, plat::Utf8ToWide(server.Base()));
    }
    // The authority is set through a free function and not held by the fixture, so it would
    // otherwise outlast the test and point at the file of an authority that is gone.
    void TearDown() override { plat::SetDownloadAuthorityFile(""); }
    void Publish(const std::string& text) { server.Serve("/KivoPlayerVersion.txt", Reply(text)); }

    kptest::TempHome home;
    // Declared before the server, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    kptest::TestAuthority authority;
    kptest::HttpsServer server{&authority};
};

// A running version of 2105 counts as 12105 once 10000 is added, so 12106 is newer by one. The
// second check still returns 1 although the server now offers 12105, because the stored 12106
// settles it and the request count stays at 1.
TEST_F(UpdateServerTest, ANewerPublishedVersionSetsTheFlagAndIsKept) {
    Publish("12106\n");
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 1);
    EXPECT_EQ(StoredLastVersion(), 12106);
    EXPECT_EQ(server.Requests("/KivoPlayerVersion.txt"), 1);
    // The next start knows it without asking.
    Publish("12105");
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 1);
    EXPECT_EQ(server.Requests("/KivoPlayerVersion.txt"), 1);
}

// Equal is not newer: 12105 against 10000 + 2105 gives 0, yet the number is still written to the
// settings.
TEST_F(UpdateServerTest, TheSameVersionIsKeptWithoutTheFlag) {
    Publish("12105");
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    EXPECT_EQ(StoredLastVersion(), 12105);
}

// 10000 and 100000 are well-formed integers and still refused, so they test the range check and
// not the parser. The last text is 5 + 70 = 75 characters, over the 64 the parser accepts.
TEST_F(UpdateServerTest, TextsThatAreNoPublishedNumberChangeNothing) {
    for (const std::string& text : {std::string("10000"), std::string("100000"), std::string("99999999999"),
                                    std::string(""), std::string("<html>"), std::string("\x01\x02\x00\xfe", 4),
                                    std::string("12106") + std::string(70, ' ')}) {
        Publish(text);
        EXPECT_EQ(KivoCheckForUpdate(kVersion), 0) << text;
        // This is also the precondition of the next round: a newer number left in the settings
        // would make the next check return 1 without asking the server.
        EXPECT_EQ(StoredLastVersion(), -1) << text;
    }
    // The body would be accepted with a normal status, so the 404 alone has to cause the refusal.
    server.Serve("/KivoPlayerVersion.txt", Reply("12106").Code(404));
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    EXPECT_EQ(StoredLastVersion(), -1);
}

// The stored 12200 is compared with 12105 before any connection is made. The lower 12106 on the
// server is there to show that it neither replaces the stored number nor is fetched.
TEST_F(UpdateServerTest, AStoredNewerVersionSetsTheFlagWithoutARequest) {
    KivoWrite(kpset::LastVersion, 12200);
    Publish("12106");
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 1);
    EXPECT_EQ(server.AllRequests(), 0);
    EXPECT_EQ(StoredLastVersion(), 12200);
}

// The refusals come first and the accepted server last. A successful check stores 12106, and after
// that each later check would return 1 from the settings without testing its server.
TEST_F(UpdateServerTest, OnlyAVerifiedHttpsServerIsBelieved) {
    Publish("12106");
    // Another authority's certificate.
    kptest::TestAuthority stranger("Somebody Else");
    kptest::HttpsServer other(&stranger);
    ASSERT_TRUE(other.Start());
    other.Serve("/KivoPlayerVersion.txt", Reply("12106"));
    KivoWrite(kpset::UpdateServer, plat::Utf8ToWide(other.Base()));
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    // Plain HTTP: not even asked.
    kptest::HttpsServer plain(nullptr);
    ASSERT_TRUE(plain.Start());
    plain.Serve("/KivoPlayerVersion.txt", Reply("12106"));
    KivoWrite(kpset::UpdateServer, plat::Utf8ToWide(plain.Base()));
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    // A redirect to it is not followed.
    server.Serve("/moved/KivoPlayerVersion.txt",
                 Reply().Code(302).Header("Location: " + plain.Base() + "/KivoPlayerVersion.txt"));
    KivoWrite(kpset::UpdateServer, plat::Utf8ToWide(server.Base() + "/moved/"));
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    // Covers both ways to the plain server: its address set directly, and the redirect from the
    // trusted server.
    EXPECT_EQ(plain.AllRequests(), 0);
    // No address at all.
    KivoWrite(kpset::UpdateServer, L"");
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    // One look is enough for the refusals above, since nothing in between resets the stored
    // number.
    EXPECT_EQ(StoredLastVersion(), -1);
    // The local server itself is believed, also through an https redirect.
    server.Serve("/here/KivoPlayerVersion.txt", Reply().Code(301).Header("Location: /KivoPlayerVersion.txt"));
    // This base has no trailing slash while the one with /moved/ has one. The file name must be
    // joined to it with a slash, or the request would miss the redirect served under /here/. The
    // relative Location then leads to the 12106 published at the top of the test.
    KivoWrite(kpset::UpdateServer, plat::Utf8ToWide(server.Base() + "/here"));
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 1);
}

TEST_F(UpdateServerTest, AServerThatNeverAnswersDoesNotHoldTheStart) {
    server.Serve("/KivoPlayerVersion.txt", Reply().NeverAnswer());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(KivoCheckForUpdate(kVersion), 0);
    // The request's own limit is 5 s; anything near a hang would be far beyond.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(StoredLastVersion(), -1);
}

// ---- the dialog ----

std::string InstallerScript(const std::string& marker) {
    // The script writes its own path, its argument count and its working directory to a temporary
    // name and then renames it. A test waiting for the marker therefore never reads a half-written
    // file.
    return "#!/bin/sh\n{ echo \"$0|$#\"; pwd; } > '" + marker + ".tmp'\nmv '" + marker + ".tmp' '" + marker + "'\n";
}

using apptest::PumpFor;

// Files in Documents/KivoPlayer.
std::vector<std::string> SavedFiles(const kptest::TempHome& home) {
    std::vector<std::string> names;
    // With an error code, a folder that does not exist gives an empty list instead of an
    // exception. Partial downloads are listed too, so an empty result means that none was left
    // behind.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(home.documents() + "/KivoPlayer", ec))
        names.push_back(e.path().filename().string());
    return names;
}

class UpdateDialogTest : public UpdateServerTest {
  protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server";
        UpdateServerTest::SetUp();
        ASSERT_TRUE(key.ok());
        // The key must be in the settings before a dialog is made;
        // WithoutAUsableKeyNothingIsDownloaded shows what happens when it is not usable.
        KivoWrite(kpset::UpdatePublicKey, plat::Utf8ToWide(key.PublicPem()));
        marker = home.dir().path() + "/marker";
        installer = InstallerScript(marker);
        plat::InstallAppMsgPump();
        // The texts are collected in the order they are reported, and the tests read them from
        // there. The function holds this fixture's address, so TearDown has to take it out again.
        KivoSetDialogMessageSeam([this](const std::wstring& text, const std::wstring&) { messages.push_back(text); });
    }
    void TearDown() override {
        KivoSetDialogMessageSeam(nullptr);
        plat::RemoveAppMsgPump();
        UpdateServerTest::TearDown();
    }
    // Only the installer's reply can be shaped, for example slowed, cut short or stalled; the
    // signature goes out as a plain reply.
    void ServeInstaller(const kptest::HttpReply& body, const std::string& signature) {
        server.Serve("/KivoPlayerSetup.exe", body);
        server.Serve("/KivoPlayerSetup.exe.sig", Reply(signature));
    }

    // Shows the dialog; `step` runs every 50 ms while it is up and returns true once it has
    // answered it. The dialog is cancelled after the time limit.
    int Run(const std::function<bool(CSWUpdateDlg&)>& step, int limitMs) {
        CSWUpdateDlg dlg(nullptr);
        EXPECT_TRUE(dlg.IsMade());
        EXPECT_EQ(dlg.GetTitle(), wxString(L"Software Update"));
        wxTimer timer;
        // answered makes sure that a step is not called again once it has returned true. busy
        // covers the time inside a step, when its own event pumping lets this timer fire again.
        bool answered = false, busy = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            // Before DoModal has begun and after EndModal there is no modal loop to act on, so
            // such ticks are dropped.
            if (busy || !dlg.IsModal()) return;
            // Tested before answered, so the limit also catches a dialog that was answered but did
            // not close. A step that returns true without closing the dialog ends up here.
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << (answered ? "the dialog did not close" : "the dialog was not answered in time");
                answered = true;
                dlg.EndModal(IDCANCEL);
                return;
            }
            if (answered) return;
            // Steps click at screen positions and look for the X window, so the dialog has to be
            // visible first.
            if (!dlg.IsShownOnScreen()) return;
            busy = true;  // a step that pumps must not be entered again
            answered = step(dlg);
            busy = false;
        });
        timer.Start(50);
        const int result = dlg.DoModal();
        timer.Stop();
        // Read while the dialog object still exists but its modal loop is over, which is when no
        // download thread may remain.
        threadLeft = dlg.IsDownloading();
        return result;
    }
    // Waits for the end of the download: Install enabled or a message.
    static bool Ended(CSWUpdateDlg& dlg, const std::vector<std::wstring>& shown) {
        // Either outcome ends the wait. Since any collected message counts, a test that runs
        // several dialogs must clear messages in between, or the next wait would be over at once.
        return dlg.GetInstall()->IsEnabled() || !shown.empty();
    }
    void Click(wxWindow* w) {
        // Aims at the middle of the control. The pumping afterwards lets the toolkit handle the
        // pointer's move before the button press arrives.
        sim.MouseMove(w->GetScreenRect().GetPosition() + w->GetSize() / 2);
        PumpFor(150);
        sim.MouseClick();
    }
    // The close box, as a window manager reports it.
    void CloseBox(CSWUpdateDlg&) { x11.SendClose(x11.FindWindowOf(::getpid())); }

    kptest::Ed25519TestKey key;
    std::string marker;
    std::string installer;
    std::vector<std::wstring> messages;
    wxUIActionSimulator sim;
    kptest::X11Probe x11;
    // Starts as true so that a check made without a finished Run fails instead of passing by
    // default.
    bool threadLeft = true;
};

TEST_F(UpdateDialogTest, AGoodSignatureEnablesInstallWhichRunsTheInstaller) {
    // Slow enough that the first look finds the download running.
    ServeInstaller(Reply(installer).Pieces(16, 100), key.Sign(installer));
    bool disabledAtFirst = false, sawFirst = false;
    int gauge = -1;
    const int result = Run(
        [&](CSWUpdateDlg& dlg) {
            // The first step runs while the pieces are still coming in, so it records that Install
            // is disabled before the signature has been verified.
            if (!sawFirst) {
                sawFirst = true;
                disabledAtFirst = !dlg.GetInstall()->IsEnabled();
            }
            if (!Ended(dlg, messages)) return false;
            gauge = dlg.GetProgress()->GetValue();
            // After a failed download there is nothing to click. The dialog then stays up until
            // Run's limit cancels it, and the message is printed by the check below.
            if (!dlg.GetInstall()->IsEnabled()) return true;
            Click(dlg.GetInstall());
            return true;
        },
        20000);
    EXPECT_TRUE(messages.empty()) << plat::WideToUtf8(messages.empty() ? L"" : messages[0]);
    EXPECT_TRUE(disabledAtFirst);
    EXPECT_EQ(gauge, 100);
    EXPECT_EQ(result, IDOK);
    EXPECT_FALSE(threadLeft);
    const std::string path = home.documents() + "/KivoPlayer/KivoPlayerSetup.exe";
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The owner needs the execute bit for the file to be started; group and others get no access.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The comparison is exact, so neither the signature nor a temporary file may remain beside the
    // installer.
    EXPECT_EQ(SavedFiles(home), std::vector<std::string>{"KivoPlayerSetup.exe"});
    // The installer runs as a process of its own, so its result is waited for. The marker must
    // show the full path as $0, no arguments, and the documents folder as working directory;
    // canonical resolves links in the expected path.
    ASSERT_TRUE(kptest::WaitForPath(marker, 10000));
    EXPECT_EQ(kptest::ReadFileBytes(marker), path + "|0\n" + fs::canonical(home.documents()).string() + "\n");
}

TEST_F(UpdateDialogTest, EachFailureHasItsMessageAndLeavesNothing) {
    kptest::Ed25519TestKey stranger;
    std::string changed = installer;
    // The script ends with a quote and a line break, so size - 2 is the quote: 0x27 ^ 0x20 = 0x07.
    // The length stays the same, which leaves the signature as the one thing that can reveal the
    // change.
    changed[changed.size() - 2] ^= 0x20;
    // Each case breaks one thing and expects its own string id. Announcing 100 bytes too many
    // makes the body end early (162). The oversized case announces 536870912 + 1 bytes but sends
    // the small script; getting 163 and not 162 shows that the announced length is judged before
    // the shortfall is.
    struct Case {
        const char* what;
        kptest::HttpReply body;
        std::string signature;
        bool signatureMissing;
        unsigned message;
    } cases[] = {
        {"another key", Reply(installer), stranger.Sign(installer), false, 165},
        {"a changed byte", Reply(changed), key.Sign(installer), false, 165},
        {"no signature", Reply(installer), "", true, 164},
        {"a truncated body", Reply(installer).Announce(installer.size() + 100), key.Sign(installer), false, 162},
        {"no installer", Reply("gone").Code(404), key.Sign(installer), false, 160},
        {"a body over 512 MiB", Reply(installer).Announce((int64_t{512} << 20) + 1), key.Sign(installer), false, 163},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        server.Serve("/KivoPlayerSetup.exe", c.body);
        if (c.signatureMissing)
            server.Serve("/KivoPlayerSetup.exe.sig", Reply().Code(404));
        else
            server.Serve("/KivoPlayerSetup.exe.sig", Reply(c.signature));
        // Starts with the wrong answer, so the check below fails if the step never reaches the end
        // of the download.
        bool installEnabled = true;
        int gauge = -1;
        const int result = Run(
            [&](CSWUpdateDlg& dlg) {
                if (!Ended(dlg, messages)) return false;
                installEnabled = dlg.GetInstall()->IsEnabled();
                gauge = dlg.GetProgress()->GetValue();
                CloseBox(dlg);
                return true;
            },
            20000);
        EXPECT_EQ(result, IDCANCEL);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], KivoLoadString(c.message));
        // Two empty strings would compare equal above, so this makes sure the message really has a
        // text.
        EXPECT_FALSE(messages[0].empty());
        EXPECT_FALSE(installEnabled);
        EXPECT_NE(gauge, 100);
        EXPECT_TRUE(SavedFiles(home).empty());
        EXPECT_FALSE(fs::exists(marker));
    }
}

// Ten bytes arrive and then nothing more, while the connection stays open. That is reported as
// 161, apart from the 162 of a body that ends too soon. The downloader has to give up by itself,
// hence the longer limit for Run.
TEST_F(UpdateDialogTest, AStalledTransferEndsWithItsMessage) {
    ServeInstaller(Reply(installer.substr(0, 10)).Announce(installer.size()).StallAfterBody(), key.Sign(installer));
    const int result = Run(
        [&](CSWUpdateDlg& dlg) {
            if (!Ended(dlg, messages)) return false;
            CloseBox(dlg);
            return true;
        },
        40000);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], KivoLoadString(161));
    EXPECT_TRUE(SavedFiles(home).empty());
}

TEST_F(UpdateDialogTest, ABodyWithoutALengthPulsesAndCompletes) {
    // The padding is a shell comment line, so the script stays valid while growing past 200000
    // bytes. At 8192 bytes a piece that is about 25 pieces, enough for more than one pulse. The
    // signature has to cover the padded text.
    const std::string big = installer + "#" + std::string(200000, 'p') + "\n";
    ServeInstaller(Reply(big).NoLength().Pieces(8192, 20), key.Sign(big));
    int pulses = 0, gauge = -1;
    bool enabled = false;
    Run(
        [&](CSWUpdateDlg& dlg) {
            if (!Ended(dlg, messages)) return false;
            pulses = dlg.GetProgress()->GetPulseCount();
            gauge = dlg.GetProgress()->GetValue();
            enabled = dlg.GetInstall()->IsEnabled();
            CloseBox(dlg);
            return true;
        },
        20000);
    EXPECT_TRUE(messages.empty());
    // Without a length there is no percentage to show, so the gauge pulses during the transfer and
    // is set to 100 at the end.
    EXPECT_GT(pulses, 1);
    EXPECT_EQ(gauge, 100);
    EXPECT_TRUE(enabled);
    EXPECT_FALSE(fs::exists(marker));  // closing the dialog installs nothing
}

TEST_F(UpdateDialogTest, ClosingMidDownloadLeavesNoThreadAndNoFile) {
    // 400000 bytes in pieces of 1000 are some 400 pieces, which keeps the transfer going long
    // after the gauge has reached 1, at about 4000 bytes.
    const std::string big = installer + "#" + std::string(400000, 'q') + "\n";
    ServeInstaller(Reply(big).Pieces(1000, 20), key.Sign(big));
    int gauge = 0;
    const int result = Run(
        [&](CSWUpdateDlg& dlg) {
            gauge = dlg.GetProgress()->GetValue();
            // Part of the file is in: the private file exists now.
            if (gauge < 1 || SavedFiles(home).empty()) return false;
            CloseBox(dlg);
            return true;
        },
        20000);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_GT(gauge, 0);
    // Proves that the close really came in the middle; at 100 the test would say nothing about an
    // interrupted transfer.
    EXPECT_LT(gauge, 100);
    EXPECT_FALSE(threadLeft);
    EXPECT_TRUE(SavedFiles(home).empty());
    EXPECT_TRUE(messages.empty());
    // The server notices the dropped connection in its own time, so the count is polled.
    EXPECT_TRUE(kptest::PollUntil([&] { return server.OpenConnections() == 0; }, 5000));
    // A second dialog downloads afresh.
    ServeInstaller(Reply(installer), key.Sign(installer));
    bool enabled = false;
    Run(
        [&](CSWUpdateDlg& dlg) {
            if (!Ended(dlg, messages)) return false;
            enabled = dlg.GetInstall()->IsEnabled();
            CloseBox(dlg);
            return true;
        },
        20000);
    EXPECT_TRUE(enabled);
    // One request for each dialog: the second starts over and does not build on what the first had
    // received.
    EXPECT_EQ(server.Requests("/KivoPlayerSetup.exe"), 2);
}

TEST_F(UpdateDialogTest, WithoutAUsableKeyNothingIsDownloaded) {
    ServeInstaller(Reply(installer), key.Sign(installer));
    // No key, a key of another type and a text that is no key must all end alike, with the same
    // message and Install disabled.
    for (const std::string& pem : {std::string(), kptest::OtherTypePublicPem(), std::string("not a key")}) {
        messages.clear();
        KivoWrite(kpset::UpdatePublicKey, plat::Utf8ToWide(pem));
        bool enabled = true;
        Run(
            [&](CSWUpdateDlg& dlg) {
                // The step does not wait for Ended, as no transfer is expected; the message is
                // counted after Run has returned.
                enabled = dlg.GetInstall()->IsEnabled();
                CloseBox(dlg);
                return true;
            },
            10000);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], KivoLoadString(IDS_UPDATE_NO_KEY));
        EXPECT_FALSE(enabled);
    }
    // Counted over the three rounds together: the key is examined before the first request, so not
    // even the signature is fetched.
    EXPECT_EQ(server.AllRequests(), 0);
}

TEST_F(UpdateDialogTest, InstallChecksAgainAndAFailedStartKeepsThePlayer) {
    ServeInstaller(Reply(installer), key.Sign(installer));
    const std::string path = home.documents() + "/KivoPlayer/KivoPlayerSetup.exe";
    std::vector<std::wstring> afterSwap, afterBreak;
    const int result = Run(
        [&](CSWUpdateDlg& dlg) {
            if (!Ended(dlg, messages)) return false;
            // The file changes between the download and Install: nothing runs.
            const std::string evil = "#!/bin/sh\ntouch '" + marker + "'\n";
            kptest::TempDir scratch;
            fs::copy_file(scratch.Write("evil", evil), path, fs::copy_options::overwrite_existing);
            // Called directly instead of clicked, so its message is already there when the next
            // line reads it.
            dlg.OnInstall();
            afterSwap = messages;
            // Emptied here so that the second dialog's wait does not end on this message.
            messages.clear();
            CloseBox(dlg);
            return true;
        },
        20000);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(afterSwap.size(), 1u);
    // The same message as for a bad signature after the download: the file on disk is verified
    // again when Install is chosen.
    EXPECT_EQ(afterSwap[0], KivoLoadString(165));
    ::usleep(300 * 1000);
    EXPECT_FALSE(fs::exists(marker));

    // A verified installer that cannot be started (not executable): a message, the dialog stays.
    Run(
        [&](CSWUpdateDlg& dlg) {
            // The new dialog downloads the good installer again over the swapped file, so this
            // time the signature check passes and the start itself is what fails.
            if (!Ended(dlg, messages)) return false;
            ::chmod(path.c_str(), 0600);
            dlg.OnInstall();
            afterBreak = messages;
            // Still modal after the failed start, so OnInstall did not end the dialog and the user
            // can go on.
            const bool stays = dlg.IsModal();
            EXPECT_TRUE(stays);
            CloseBox(dlg);
            return true;
        },
        20000);
    ASSERT_EQ(afterBreak.size(), 1u);
    EXPECT_EQ(afterBreak[0], KivoLoadString(IDS_UPDATE_START_FAILED));
    EXPECT_FALSE(fs::exists(marker));
}

// The callbacks post messages instead of calling the window, so got stays empty until
// DispatchAppMessages runs. That call has to come before the window is unregistered.
TEST(UpdateCallbacks, TheTransferSlotsAnswerAsBeforeAndReportByMessage) {
    std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> got;
    const plat::AppMsgWindow w = plat::RegisterAppMsgWindow([&](uint32_t m, uintptr_t wp, intptr_t lp) {
        got.emplace_back(m, wp, lp);
        return 0;
    });
    MyCallback cb(w);
    EXPECT_EQ(cb.QueryInterface(), MyCallback::kNotImplemented);
    // Both counts are 0 because the object does not manage its own lifetime; here it simply lives
    // until the end of the scope.
    EXPECT_EQ(cb.AddRef(), 0u);
    EXPECT_EQ(cb.Release(), 0u);
    EXPECT_EQ(cb.OnStartBinding(), MyCallback::kOk);
    EXPECT_EQ(cb.GetPriority(), MyCallback::kOk);
    EXPECT_EQ(cb.OnLowResource(), MyCallback::kNotImplemented);
    EXPECT_EQ(cb.GetBindInfo(), MyCallback::kOk);
    EXPECT_EQ(cb.OnDataAvailable(), MyCallback::kOk);
    EXPECT_EQ(cb.OnObjectAvailable(), MyCallback::kNotImplemented);
    EXPECT_EQ(cb.OnProgress(10, 100), MyCallback::kOk);
    cb.OnProgress(20, 100);   // within 50 ms of the last: not posted
    cb.OnProgress(100, 100);  // the last byte always is
    // An unknown total is passed as -1. Whether this report is posted depends on the time since
    // the last one, so the checks below ask for at least three messages and look at the first two
    // and the last.
    cb.OnProgress(5, -1);
    EXPECT_EQ(cb.OnStopBinding(), MyCallback::kNotImplemented);
    plat::DispatchAppMessages();
    plat::UnregisterAppMsgWindow(w);
    using T = std::tuple<uint32_t, uintptr_t, intptr_t>;
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), T(WM_DOWNLOAD_PROGRESS, 10, 100));
    EXPECT_EQ(got[1], T(WM_DOWNLOAD_PROGRESS, 100, 100));
    // Posted by OnStopBinding, and it must come after the progress reports.
    EXPECT_EQ(got.back(), T(WM_DOWNLOAD_DONE, 0, 0));
    for (const T& t : got) EXPECT_NE(std::get<1>(t), 20u);
}

TEST(UpdateNotice, TimersShowAndClearTheNoticeLine) {
    apptest::DocHost host;
    ASSERT_NE(host.view, nullptr);
    // Both timers are stopped first, so finding them running afterwards proves that
    // StartUpdateNoticeTimers started them.
    host.view->KillTimer(ID_TIMER_UPDATE_NOTICE);
    host.view->KillTimer(ID_TIMER_UPDATE_NOTICE_CLEAR);
    host.view->StartUpdateNoticeTimers();
    EXPECT_TRUE(host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE));
    EXPECT_TRUE(host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE_CLEAR));
    host.view->SetOsdLine(1, L"notice");
    host.view->OnTimer(ID_TIMER_UPDATE_NOTICE_CLEAR);
    EXPECT_EQ(host.view->GetOsdLine(1), L"");
    EXPECT_FALSE(host.view->IsTimerRunning(ID_TIMER_UPDATE_NOTICE_CLEAR));
}

}  // namespace
