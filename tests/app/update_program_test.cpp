// The software update in the program itself: its start-up check against a local HTTPS server (a
// test authority the program trusts through OpenSSL's certificate variable), the Help item that
// exists only with a newer version, and Install, which runs the served installer and ends the
// player through its normal shutdown.
#include <gtest/gtest.h>

#include <wx/app.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "common/https_server.h"
#include "platform/text.h"
#include "frame_program.h"

#include <X11/keysym.h>

namespace {

using frametest::FrameProgram;
using kptest::Reply;
namespace fs = std::filesystem;

// This build's version number is 1000 (1.0.0.0): published as 11000.
constexpr int kPublished = 11000;

// A REG_SZ line in the registry file's hexadecimal form (the text holds line breaks).
std::string TextValueLine(const std::string& name, const std::string& text) {
    const std::string data = plat::WideToUtf16LE(plat::Utf8ToWide(text)) + std::string(2, '\0');
    std::string line = "\"" + name + "\"=hex(1):";
    char byte[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(byte, sizeof byte, i ? ",%02x" : "%02x", static_cast<unsigned char>(data[i]));
        line += byte;
    }
    return line + "\r\n";
}

class UpdateProgram : public frametest::FrameProgramFixture {
  protected:
    void SetUp() override {
        FrameProgramFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(authority.ok());
        ASSERT_TRUE(key.ok());
        ASSERT_TRUE(server.Start());
    }
    std::string Settings() const {
        return "\"UpdateServer\"=\"" + server.Base() + "\"\r\n" + TextValueLine("UpdatePublicKey", key.PublicPem());
    }
    std::vector<std::string> Environment() const { return {"SSL_CERT_FILE=" + authority.caFile()}; }

    // Menu button, then Help (its letter) and Software Update (its letter).
    void ChooseSoftwareUpdate(FrameProgram& p) {
        const wxRect menu = frametest::InTitle(places_, places_.title.menu);
        p.Click(menu.x + menu.width / 2, menu.y + menu.height / 2);
        ::usleep(800 * 1000);
        p.Key(XK_h);
        ::usleep(300 * 1000);
        p.Key(XK_u);
    }
    Window FindDialog() {
        return probe.FindTopLevel([&](Window w, const XWindowAttributes&) {
            char* text = nullptr;
            const bool same = XFetchName(probe_display(), w, &text) && text && std::string(text) == "Software Update";
            if (text) XFree(text);
            return same;
        });
    }
    Display* probe_display() { return display_; }

    kptest::TestAuthority authority;
    kptest::HttpsServer server{&authority};
    kptest::Ed25519TestKey key;
    kptest::X11Probe probe;
    Display* display_ = XOpenDisplay(nullptr);

    void TearDown() override {
        if (display_) XCloseDisplay(display_);
    }
};

TEST_F(UpdateProgram, WithoutANewerVersionTheItemDoesNothing) {
    server.Serve("/KivoPlayerVersion.txt", Reply(std::to_string(kPublished)));
    FrameProgram p({}, Settings(), Environment());
    ASSERT_TRUE(p.Ready());
    EXPECT_TRUE(p.RegistryHas("\"LastVersion\"=\"" + std::to_string(kPublished) + "\"", 5000));
    EXPECT_EQ(server.Requests("/KivoPlayerVersion.txt"), 1);
    ChooseSoftwareUpdate(p);
    ::usleep(1500 * 1000);
    EXPECT_EQ(FindDialog(), 0u);
    EXPECT_EQ(server.Requests("/KivoPlayerSetup.exe"), 0);
    p.Key(XK_Escape);
    p.Close();
    EXPECT_EQ(p.WaitExit(15000), 0);
}

TEST_F(UpdateProgram, InstallRunsTheServedInstallerAndThePlayerClosesInOrder) {
    server.Serve("/KivoPlayerVersion.txt", Reply(std::to_string(kPublished + 1)));
    kptest::TempDir scratch;
    const std::string marker = scratch.path() + "/marker";
    const std::string installer = "#!/bin/sh\n{ echo \"$0|$#\"; pwd; } > '" + marker + ".tmp'\nmv '" + marker +
                                  ".tmp' '" + marker + "'\n";
    server.Serve("/KivoPlayerSetup.exe", Reply(installer));
    server.Serve("/KivoPlayerSetup.exe.sig", Reply(key.Sign(installer)));

    FrameProgram p({}, Settings(), Environment());
    ASSERT_TRUE(p.Ready());
    EXPECT_TRUE(p.RegistryHas("\"LastVersion\"=\"" + std::to_string(kPublished + 1) + "\"", 5000));
    EXPECT_TRUE(p.RegistryHas("\"ScreenSaverOverride\"=\"1\"", 5000));
    ChooseSoftwareUpdate(p);
    Window dialog = 0;
    ASSERT_TRUE(kptest::PollUntil([&] { return (dialog = FindDialog()) != 0; }, 10000));
    const std::string documents = p.Home() + "/Documents";
    const std::string installed = documents + "/KivoPlayer/KivoPlayerSetup.exe";
    ASSERT_TRUE(kptest::PollUntil([&] { return fs::exists(installed); }, 15000));
    ::usleep(500 * 1000);  // the end message reaches the dialog

    const std::vector<wxRect> controls = apptest::TemplateControlRects(334);
    ASSERT_EQ(controls.size(), 2u);
    int x = 0, y = 0, w = 0, h = 0;
    ASSERT_TRUE(probe.WindowRect(dialog, x, y, w, h));
    const wxRect install = controls[1];
    p.PointerTo(x + install.x + install.width / 2, y + install.y + install.height / 2, true);
    p.Button(1, true);
    p.Button(1, false);

    ASSERT_TRUE(kptest::WaitForPath(marker, 10000));
    EXPECT_EQ(kptest::ReadFileBytes(marker), installed + "|0\n" + fs::canonical(documents).string() + "\n");
    EXPECT_EQ(p.WaitExit(15000), 0);
    // The normal shutdown ran: the document closed, the saver given back, the database closed.
    EXPECT_NE(p.Log().find("CKivoPlayerDoc::OnCloseDocument"), std::string::npos);
    EXPECT_NE(p.Registry().find("\"ScreenSaverOverride\"=\"0\""), std::string::npos);
    EXPECT_FALSE(fs::exists(documents + "/KivoPlayer/KivoPlayer.dat-journal"));
    EXPECT_TRUE(fs::exists(documents + "/KivoPlayer/KivoPlayer.dat"));
}

}  // namespace
