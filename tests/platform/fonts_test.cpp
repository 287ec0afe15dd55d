#include "platform/fonts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// fonts-dejavu-core is one of the program's packages, so these families exist on every machine
// that builds it.
TEST(SystemFonts, ListsAndResolvesAnInstalledFamily) {
    auto fonts = plat::CreateSystemFonts();
    std::vector<std::wstring> families = fonts->Families();
    EXPECT_NE(std::find(families.begin(), families.end(), L"DejaVu Sans"), families.end());
    EXPECT_NE(std::find(families.begin(), families.end(), L"DejaVu Sans Mono"), families.end());
    std::vector<std::wstring> sorted = families;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a family is listed twice";

    plat::InstalledFont font;
    ASSERT_TRUE(fonts->FamilyFont(L"DejaVu Sans Mono", &font));
    EXPECT_EQ(font.displayName, L"DejaVu Sans Mono (TrueType)");
    ASSERT_GE(font.file.size(), 19u);
    EXPECT_EQ(font.file.substr(font.file.size() - 19), L"/DejaVuSansMono.ttf");
    // Case does not matter for a family name.
    ASSERT_TRUE(fonts->FamilyFont(L"dejavu sans", &font));
    EXPECT_EQ(font.displayName, L"DejaVu Sans (TrueType)");
}

TEST(SystemFonts, MissingFamilyIsNotReplacedByAnother) {
    auto fonts = plat::CreateSystemFonts();
    plat::InstalledFont font;
    EXPECT_FALSE(fonts->FamilyFont(L"No Such Family Kv93", &font));
    EXPECT_FALSE(fonts->FamilyFont(L"", &font));
}

}  // namespace
