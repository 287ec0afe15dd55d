/*
 * Checks the language table and the lookups built on it: from an id to its entry, from a locale
 * name to an id, and from environment variables or the system's locale file to an interface
 * language. FakeLocale stands in for the real environment, so results don't depend on the machine.
 * Throughout, an id of 0 means that no language was found.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "language_fake_locale.h"
#include "platform/language.h"
#include "platform/text.h"

namespace {

using kptest::FakeLocale;

TEST(LanguageTable, IdsAbbreviationsAndNames) {
    struct Case {
        plat::LangId id;
        const wchar_t* abbr;
        const wchar_t* native;
        const char* locale;
    } cases[] = {
        {0x0407, L"DEU", L"Deutsch", "de_DE"},    {0x0409, L"ENU", L"English", "en_US"},
        {0x0412, L"KOR", L"한국어", "ko_KR"},     {0x0411, L"JPN", L"日本語", "ja_JP"},
        {0x0804, L"CHS", L"中文(简体)", "zh_CN"}, {0x0404, L"CHT", L"中文(繁體)", "zh_TW"},
        {0x0416, L"PTB", L"Português", "pt_BR"},  {0x0816, L"PTG", L"português", "pt_PT"},
        {0x0C0A, L"ESN", L"español", "es_ES"},    {0x0419, L"RUS", L"русский", "ru_RU"},
    };
    for (const Case& c : cases) {
        const plat::LanguageInfo* l = plat::FindLanguage(c.id);
        ASSERT_TRUE(l) << c.id;
        EXPECT_STREQ(l->abbreviation, c.abbr);
        EXPECT_STREQ(l->nativeName, c.native);
        EXPECT_STREQ(l->locale, c.locale);
        EXPECT_EQ(plat::LanguageFromLocale(c.locale), c.id) << c.locale;
    }
    EXPECT_FALSE(plat::FindLanguage(0));
    // The low ten bits, 0x07, are German, but sublanguage 0x1F is not in the table. Such an id
    // gets no entry, unlike 0x0007 with sublanguage 0, which gets the neutral one.
    EXPECT_FALSE(plat::FindLanguage(0x7C07));  // unknown sublanguage
}

TEST(LanguageTable, PrimaryOnlyIdsAnswerTheNeutralEntry) {
    const std::pair<plat::LangId, const wchar_t*> cases[] = {
        {0x0007, L"DEU"}, {0x0009, L"ENU"}, {0x0012, L"KOR"}, {0x0004, L"CHS"},
        {0x0016, L"PTB"}, {0x000A, L"ESN"}, {0x000C, L"FRA"}, {0x001A, L"HRV"},
    };
    for (const auto& [id, abbr] : cases) {
        const plat::LanguageInfo* l = plat::FindLanguage(id);
        ASSERT_TRUE(l) << id;
        EXPECT_STREQ(l->abbreviation, abbr);
    }
    // Every language of the table has exactly one neutral entry, and abbreviations are unique.
    std::map<plat::LangId, int> neutrals;
    std::set<std::wstring> abbreviations;
    for (const plat::LanguageInfo& l : plat::LanguageTable()) {
        // Adding 0 still creates the map entry, so a language without a neutral entry is counted
        // as 0 and fails the loop below instead of going unnoticed.
        neutrals[plat::PrimaryLangId(l.id)] += l.neutral ? 1 : 0;
        EXPECT_TRUE(abbreviations.insert(l.abbreviation).second) << plat::WideToUtf8(l.abbreviation);
        EXPECT_EQ(std::wstring(l.abbreviation).size(), 3u);
    }
    for (const auto& [primary, n] : neutrals) EXPECT_EQ(n, 1) << primary;
}

TEST(LanguageTable, LocaleNames) {
    // The codeset after the dot does not matter. A modifier counts where it selects another entry,
    // as sr_RS@latin does (0x241A against 0x281A), and is otherwise ignored, as with
    // ca_ES@valencia. de_BE falls back to the id of plain "de".
    const std::pair<const char*, plat::LangId> cases[] = {
        {"de_DE.UTF-8", 0x0407},
        {"de_AT.utf8", 0x0C07},
        {"de_DE@euro", 0x0407},
        {"de", 0x0407},
        {"de_BE.UTF-8", 0x0407},
        {"ko_KR.EUC-KR", 0x0412},
        {"sr_RS@latin", 0x241A},
        {"sr_RS.UTF-8", 0x281A},
        {"nn_NO", 0x0814},
        {"nb", 0x0414},
        {"ca_ES@valencia", 0x0403},
        {"C", 0},
        {"POSIX", 0},
        {"C.UTF-8", 0},
        {"", 0},
        {"xx_YY", 0},
        {"_DE", 0},
    };
    for (const auto& [locale, id] : cases) EXPECT_EQ(plat::LanguageFromLocale(locale), id) << locale;
}

TEST(LanguageTable, InterfaceLanguagesFromTheEnvironment) {
    FakeLocale env;
    EXPECT_EQ(plat::UserUILanguage(env), 0);
    EXPECT_EQ(plat::SystemUILanguage(env), 0);
    EXPECT_EQ(plat::UserDefaultLanguage(env), 0);

    env.vars = {{"LANG", "fr_FR.UTF-8"}};
    EXPECT_EQ(plat::UserUILanguage(env), 0x040C);
    EXPECT_EQ(plat::UserDefaultLanguage(env), 0x040C);
    // Each category outranks LANG for its own question: LC_MESSAGES gives the interface language
    // (0x0410), LC_CTYPE the default language (0x0411).
    env.vars["LC_MESSAGES"] = "it_IT.UTF-8";
    env.vars["LC_CTYPE"] = "ja_JP.UTF-8";
    EXPECT_EQ(plat::UserUILanguage(env), 0x0410);
    EXPECT_EQ(plat::UserDefaultLanguage(env), 0x0411);
    env.vars["LC_ALL"] = "ko_KR.UTF-8";
    EXPECT_EQ(plat::UserUILanguage(env), 0x0412);
    EXPECT_EQ(plat::UserDefaultLanguage(env), 0x0412);
    // LANGUAGE is a list in order of preference; its first entry, pt_BR, is the answer here.
    env.vars["LANGUAGE"] = "pt_BR:en";
    EXPECT_EQ(plat::UserUILanguage(env), 0x0416);
    EXPECT_EQ(plat::UserDefaultLanguage(env), 0x0412);  // LANGUAGE names messages only
    env.vars["LC_ALL"] = "C";
    env.vars["LANGUAGE"] = "";
    EXPECT_EQ(plat::UserUILanguage(env), 0);  // LC_ALL wins, and "C" means none

    // The comment line and LC_TIME are passed over, and the indent and quotes around LANG are
    // accepted. LC_ALL is still "C" at this point, so the system language must come from the file,
    // not from the variables.
    env.systemFile = "# written by the installer\nLC_TIME=en_GB.UTF-8\n  LANG=\"de_CH.UTF-8\"\n";
    EXPECT_EQ(plat::SystemUILanguage(env), 0x0807);
    env.systemFile = "LANG=C.UTF-8\n";
    EXPECT_EQ(plat::SystemUILanguage(env), 0);
}

}  // namespace
