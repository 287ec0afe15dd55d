// The interface language in the application's own start-up order: the application object (and the
// language manager in it) is made before OnInit, as the program's entry point makes it.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <memory>

#include "app/KivoPlayerApp.h"
#include "common/language_pack.h"
#include "common/test_support.h"
#include "platform/language_fake_locale.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "res/kp_resources.h"

namespace {

// Makes the application object as the entry point does, with nothing installed before it; the
// test host's own application object stays the toolkit's.
class AppLanguage : public ::testing::Test {
  protected:
    void SetUp() override {
        plat::SetOwnResourceModule(nullptr);  // a process that has not started yet
        plat::SetResourceModule(nullptr);
        host_ = wxApp::GetInstance();
        app_ = std::make_unique<CKivoPlayerApp>();
        wxApp::SetInstance(host_);
    }
    void TearDown() override {
        app_.reset();
        wxApp::SetInstance(host_);
        plat::SetResourceModule(nullptr);
        kpres::InstallOwnResources();
    }

    kptest::TempHome home_;
    kptest::TempDir folder_;
    wxAppConsole* host_ = nullptr;
    std::unique_ptr<CKivoPlayerApp> app_;
};

TEST_F(AppLanguage, OwnLanguageIsKnownAndListed) {
    zvLanguageManager& m = app_->GetLanguageManager();
    EXPECT_EQ(m.GetOwnLanguage(), 0x0409);
    m.SetPrefix(L"KPLan");
    m.SetProgramFolder(folder_.wpath());
    const auto entries = m.GetLanguageMenuEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].text, L"English");
}

TEST_F(AppLanguage, StoredEnglishWinsOverAGermanDesktopWithAGermanPack) {
    folder_.Write("KPLanDEU.kpl", kptest::LanguagePackBytes(0x0407));
    std::string data = {'\x09', '\x04', '\0', '\0'};
    plat::UserRegistry()->SetValue(kLanguageProfileKey, kLanguageIdValue, plat::REG_DWORD, data, true);
    auto env = std::make_shared<kptest::FakeLocale>();
    env->vars["LANG"] = "de_DE.UTF-8";

    zvLanguageManager& m = app_->GetLanguageManager();
    m.SetPrefix(L"KPLan");
    m.SetProgramFolder(folder_.wpath());
    m.SetLocaleEnvironment(env);
    m.SelectLanguage();
    EXPECT_EQ(m.GetCurrentLanguage(), 0x0409);
    EXPECT_FALSE(m.GetLanguageModule());
    EXPECT_EQ(plat::LoadString(121).value_or(L""), L"Play");
}

}  // namespace
