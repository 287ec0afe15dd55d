#include <gtest/gtest.h>
#include <wx/menu.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "common/language_pack.h"
#include "common/test_support.h"
#include "foundation/zvLanguageManager.h"
#include "platform/language_fake_locale.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/resource.h"
#include "platform/resource_compiler.h"
#include "platform/text.h"
#include "res/kp_resources.h"
#include "resource_toolkit.h"

namespace {

using kptest::FakeLocale;

std::string PackBytes(plat::LangId language) {
    return kptest::LanguagePackBytes(language);
}

class LanguageManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(kpres::InstallOwnResources());
        plat::SetResourceModule(nullptr);
        env_ = std::make_shared<FakeLocale>();
    }
    void TearDown() override { plat::SetResourceModule(nullptr); }

    std::unique_ptr<zvLanguageManager> Make() {
        auto m = std::make_unique<zvLanguageManager>();
        m->SetMessageStringId(105);
        m->SetPrefix(L"KPLan");
        m->SetProgramFolder(folder_.wpath());
        m->SetLocaleEnvironment(env_);
        m->SetNoticeHandler([this](const std::wstring& t) { notices_.push_back(t); });
        return m;
    }
    void AddPack(const std::string& name, plat::LangId language) { folder_.Write(name, PackBytes(language)); }
    void StoreLanguageId(std::uint32_t id) {
        std::string data(4, '\0');
        for (int i = 0; i < 4; ++i) data[i] = static_cast<char>(id >> (8 * i));
        plat::UserRegistry()->SetValue(kLanguageProfileKey, kLanguageIdValue, plat::REG_DWORD, data, true);
    }
    std::string StoredLanguageId(std::uint32_t* type) {
        std::string data;
        *type = 0;
        plat::UserRegistry()->QueryValue(kLanguageProfileKey, kLanguageIdValue, type, &data);
        return data;
    }

    kptest::TempHome home_;
    kptest::TempDir folder_;
    std::shared_ptr<FakeLocale> env_;
    std::vector<std::wstring> notices_;
};

const wchar_t kPack105[] = L"Die Änderung wird nach dem Neustart von %1 wirksam. %2 bleibt.";

TEST_F(LanguageManagerTest, OwnLanguageIsTheVersionBlocks) {
    auto m = Make();
    EXPECT_EQ(m->GetOwnLanguage(), 0x0409);
    EXPECT_EQ(zvGetFileLanguage(L"/proc/self/exe"), 0x0409);
    EXPECT_EQ(zvGetFileLanguage(folder_.wpath() + L"/missing.kpl"), 0);
}

TEST_F(LanguageManagerTest, UserInterfaceLanguageLoadsItsPack) {
    AddPack("KPLanDEU.kpl", 0x0407);
    env_->vars["LANG"] = "de_DE.UTF-8";
    auto m = Make();
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0407);
    ASSERT_TRUE(m->GetLanguageModule());
    EXPECT_EQ(plat::CurrentResourceModule(), m->GetLanguageModule());
    EXPECT_EQ(*plat::LoadString(105), kPack105);
    EXPECT_EQ(*plat::LoadString(57344), L"KivoPlayer");  // not in the pack: the own text
    m.reset();                                           // the destructor gives the own module back
    EXPECT_EQ(plat::CurrentResourceModule(), plat::OwnResourceModule());
}

TEST_F(LanguageManagerTest, StoredIdFallsBackToItsPrimaryLanguagesBeforeTheInterfaceLanguages) {
    AddPack("KPLanDEU.kpl", 0x0407);
    AddPack("KPLanFRA.kpl", 0x040C);
    env_->vars["LANG"] = "fr_FR.UTF-8";
    // German (Switzerland) has no pack: its primary language (neutral German) has one.
    StoreLanguageId(0x0807);
    auto m = Make();
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0007);
    EXPECT_EQ(*plat::LoadString(121), L"Abspielen");

    // Spanish (Mexico), then neutral Spanish (ESN) have none; Spanish with the default
    // sublanguage (ESP) has one, and still comes before the French interface.
    AddPack("KPLanESP.kpl", 0x040A);
    StoreLanguageId(0x080A);
    auto m2 = Make();
    m2->SelectLanguage();
    EXPECT_EQ(m2->GetCurrentLanguage(), 0x040A);
    EXPECT_EQ(m2->GetLanguageModule()->Language(), 0x040A);
}

TEST_F(LanguageManagerTest, CandidateOrderAfterTheStoredId) {
    AddPack("KPLanITA.kpl", 0x0410);
    AddPack("KPLanJPN.kpl", 0x0411);
    AddPack("KPLanKOR.kpl", 0x0412);
    env_->vars = {{"LC_CTYPE", "ko_KR.UTF-8"}, {"LANG", "xx_XX"}};
    env_->systemFile = "LANG=ja_JP.UTF-8\n";
    auto m = Make();
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0411);  // the system interface before the user default
    env_->systemFile.clear();
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0412);
    env_->vars["LANGUAGE"] = "it";
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0410);
}

TEST_F(LanguageManagerTest, NothingMatchesOrDamagedPackGivesTheOwnResources) {
    const std::string bytes = PackBytes(0x0407);
    folder_.Write("KPLanDEU.kpl", bytes.substr(0, bytes.size() - 3));
    env_->vars["LANG"] = "de_DE.UTF-8";
    StoreLanguageId(0x0411);  // no Japanese pack
    auto m = Make();
    m->SelectLanguage();
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0409);
    EXPECT_FALSE(m->GetLanguageModule());
    EXPECT_EQ(plat::CurrentResourceModule(), plat::OwnResourceModule());
    EXPECT_EQ(*plat::LoadString(105), L"Change will be applied after KivoPlayer restarting.");
}

TEST_F(LanguageManagerTest, EnumerationListsOwnLanguageFirstAndSkipsPacksWithoutLanguage) {
    AddPack("KPLanKOR.kpl", 0x0412);
    AddPack("KPLanDEU.kpl", 0x0407);
    AddPack("KPLanDES.kpl", 0x0407);   // a second pack naming the same language: kept
    AddPack("KPLanNON.kpl", 0);        // names no language: not listed
    AddPack("kplanfra.KPL", 0x040C);   // the search ignores case
    AddPack("KPLanDEUX.kpl", 0x0408);  // not three letters
    AddPack("Other.kpl", 0x0410);
    folder_.Write("KPLanBAD.kpl", "damaged");
    auto m = Make();
    m->EnumLanguages();
    EXPECT_EQ(m->GetLanguages(), (std::vector<plat::LangId>{0x0409, 0x0407, 0x0407, 0x040C, 0x0412}));

    // The pack listed from a name in other case loads as well.
    m->SetCurrentLanguage(0x040C);
    EXPECT_TRUE(m->TryLanguage());
    EXPECT_EQ(m->GetLanguageModule()->Language(), 0x040C);

    // A pack without a language id can still be loaded by its abbreviation.
    m->SetCurrentLanguage(0x0C1A);  // Serbian (Cyrillic): "SRB"
    AddPack("KPLanSRB.kpl", 0);
    EXPECT_TRUE(m->TryLanguage());

    m->SetCurrentLanguage(0x0407);
    const auto entries = m->GetLanguageMenuEntries();
    ASSERT_EQ(entries.size(), 5u);
    for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(entries[i].id, 0x6F00 + i);
    EXPECT_EQ(entries[0].text, L"English");
    EXPECT_EQ(entries[1].text, L"Deutsch");
    EXPECT_EQ(entries[4].text, L"한국어");
    // Radio checking moves to each match in turn; the last one keeps it.
    EXPECT_FALSE(entries[1].checked);
    EXPECT_TRUE(entries[2].checked);
    EXPECT_FALSE(entries[0].checked);
}

TEST_F(LanguageManagerTest, LanguageCommand) {
    AddPack("KPLanDEU.kpl", 0x0407);
    auto m = Make();
    m->SelectLanguage();
    ASSERT_EQ(m->GetCurrentLanguage(), 0x0409);
    m->EnumLanguages();
    ASSERT_EQ(m->GetLanguages().size(), 2u);

    std::uint32_t type = 0;
    m->OnLanguageCommand(0x6F00 + 2, false);  // past the list
    m->OnLanguageCommand(0x6EFF, false);      // below the range
    EXPECT_TRUE(notices_.empty());
    EXPECT_TRUE(StoredLanguageId(&type).empty());

    m->OnLanguageCommand(0x6F01, false);
    EXPECT_EQ(StoredLanguageId(&type), std::string("\x07\x04\x00\x00", 4));
    EXPECT_EQ(type, plat::REG_DWORD);
    ASSERT_EQ(notices_.size(), 1u);
    // From the chosen pack, "%1" is the application's name, "%2" stays as it is.
    EXPECT_EQ(notices_[0], L"Die Änderung wird nach dem Neustart von KivoPlayer wirksam. %2 bleibt.");
    // The choice takes effect at the next start only.
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0409);
    EXPECT_FALSE(m->GetLanguageModule());
    EXPECT_EQ(*plat::LoadString(105), L"Change will be applied after KivoPlayer restarting.");

    // Choosing the current language again still shows the notice.
    m->OnLanguageCommand(0x6F00, false);
    ASSERT_EQ(notices_.size(), 2u);
    EXPECT_EQ(notices_[1], L"Change will be applied after KivoPlayer restarting.");
    EXPECT_EQ(StoredLanguageId(&type), std::string("\x09\x04\x00\x00", 4));

    // Applied at once, the stored choice is found first.
    m->OnLanguageCommand(0x6F01, true);
    EXPECT_EQ(notices_.size(), 2u);
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0407);
    EXPECT_EQ(*plat::LoadString(105), kPack105);
}

TEST_F(LanguageManagerTest, NoticeWhileAPackIsInUseRestoresThatPack) {
    AddPack("KPLanDEU.kpl", 0x0407);
    env_->vars["LANG"] = "de_DE.UTF-8";
    auto m = Make();
    m->SelectLanguage();
    const plat::ResourceModulePtr pack = m->GetLanguageModule();
    ASSERT_TRUE(pack);
    m->EnumLanguages();
    m->OnLanguageCommand(0x6F00, false);  // English, the own language
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0], L"Change will be applied after KivoPlayer restarting.");
    EXPECT_EQ(m->GetLanguageModule(), pack);
    EXPECT_EQ(plat::CurrentResourceModule(), pack);
    EXPECT_EQ(m->GetCurrentLanguage(), 0x0407);
}

TEST(LanguageNotice, OnlyTheFirstInsertIsFilled) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"%1", L"KP"},
        {L"after %1 restarting.", L"after KP restarting."},
        {L"%1!s! now", L"KP now"},
        {L"%2 and %1", L"%2 and KP"},
        {L"%10 %11", L"%10 %11"},
        {L"100%% %d %s", L"100% %d %s"},
        {L"end %", L"end %"},
        {L"", L""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(zvFormatLanguageNotice(text, L"KP"), want);
}

TEST(LanguageNames, DisplayNames) {
    EXPECT_EQ(zvGetLanguageDisplayName(0x0407), L"Deutsch");
    EXPECT_EQ(zvGetLanguageDisplayName(0x0007), L"Deutsch");
    EXPECT_EQ(zvGetLanguageDisplayName(0x7C07), L"31751 - ???");
}

TEST_F(LanguageManagerTest, LanguageMenuReplacesTheItemsSubmenu) {
    if (!kptest::ToolkitUp()) GTEST_SKIP() << "no display";
    AddPack("KPLanDEU.kpl", 0x0407);
    auto m = Make();
    m->SelectLanguage();
    // The toolkit takes menu ids below 0x7FFF only; the command layer maps larger command ids
    // (such as the Language item's 32994), so any id of that range stands in for it here.
    const int languageItem = 30994;
    wxMenu main;
    wxMenu* setting = new wxMenu;
    setting->Append(1, L"Before");
    setting->Append(languageItem, L"Language");
    setting->Enable(languageItem, false);
    setting->Append(2, L"After");
    main.AppendSubMenu(setting, L"Setting");

    for (int round = 0; round < 2; ++round) {  // the second build replaces the first
        m->BuildLanguageMenu(&main, languageItem);
        wxMenuItem* item = setting->FindItemByPosition(1);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->GetId(), languageItem);
        EXPECT_EQ(item->GetItemLabel(), wxString(L"Language"));
        EXPECT_TRUE(item->IsEnabled());
        wxMenu* sub = item->GetSubMenu();
        ASSERT_TRUE(sub);
        ASSERT_EQ(sub->GetMenuItemCount(), 2u);
        EXPECT_EQ(sub->FindItemByPosition(0)->GetId(), 0x6F00);
        EXPECT_EQ(sub->FindItemByPosition(1)->GetItemLabel(), wxString(L"Deutsch"));
        EXPECT_TRUE(sub->IsChecked(0x6F00));
        EXPECT_FALSE(sub->IsChecked(0x6F01));
        EXPECT_EQ(setting->GetMenuItemCount(), 3u);
    }
}

}  // namespace
