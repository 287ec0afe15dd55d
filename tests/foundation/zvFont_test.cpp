/*
 * Tests zvFindFontFile, which takes the start of a face name and gives back a display name and a
 * font file name. The first test passes FakeFonts, so listing order and file paths are fixed; the
 * second passes no font source and depends on what the machine has installed. Both check the
 * outputs after a miss too.
 */
#include "foundation/zvFont.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fonts.h"

namespace {

class FakeFonts : public plat::InstalledFonts {
  public:
    std::vector<std::wstring> Families() override { return order; }
    bool FamilyFont(const std::wstring& family, plat::InstalledFont* font) override {
        auto it = faces.find(family);
        if (it == faces.end()) return false;
        *font = it->second;
        return true;
    }
    // Kept apart from the faces, so a test can reorder the families without touching their files.
    std::vector<std::wstring> order{L"Arial Black", L"Arial", L"Courier"};
    std::map<std::wstring, plat::InstalledFont> faces{
        {L"Arial Black", {L"Arial Black (TrueType)", L"/usr/share/fonts/ms/ariblk.ttf"}},
        {L"Arial", {L"Arial (TrueType)", L"/usr/share/fonts/ms/arial.ttf"}},
        {L"Courier", {L"Courier (OpenType)", L"cour.otf"}},
    };
};

TEST(FindFontFile, FirstListedFamilyWithThePrefixWins) {
    FakeFonts fonts;
    struct {
        const wchar_t* face;
        int found;
        const wchar_t* display;
        const wchar_t* file;
    } cases[] = {
        {L"arial", 1, L"Arial Black (TrueType)", L"ariblk.ttf"},  // listed before "Arial"
        {L"ARIAL B", 1, L"Arial Black (TrueType)", L"ariblk.ttf"},
        {L"Cour", 1, L"Courier (OpenType)", L"cour.otf"},
        {L"Courier New", 0, L"", L""},  // longer than every listed name
        {L"Times", 0, L"", L""},
        {L"", 0, L"", L""},
    };
    for (const auto& c : cases) {
        // Filled beforehand, so a miss must clear both strings to pass. On a hit just the last
        // path component is expected: /usr/share/fonts/ms/ariblk.ttf gives ariblk.ttf.
        std::wstring display = L"old", file = L"old";
        EXPECT_EQ(zvFindFontFile(c.face, display, file, fonts), c.found) << c.face;
        EXPECT_EQ(display, c.display) << c.face;
        EXPECT_EQ(file, c.file) << c.face;
    }
    // With the order swapped, "Arial" reaches its own entry first and gives arial.ttf instead of
    // ariblk.ttf.
    fonts.order = {L"Arial", L"Arial Black"};
    std::wstring display, file;
    EXPECT_EQ(zvFindFontFile(L"Arial", display, file, fonts), 1);
    EXPECT_EQ(file, L"arial.ttf");
}

TEST(FindFontFile, InstalledAndMissingFaces) {
    std::wstring display, file;
    // Needs DejaVu Sans Mono on the machine; the lower-case request shows that case is ignored
    // here too.
    ASSERT_EQ(zvFindFontFile(L"dejavu sans mono", display, file), 1);
    EXPECT_EQ(display, L"DejaVu Sans Mono (TrueType)");
    EXPECT_EQ(file, L"DejaVuSansMono.ttf");

    display = L"x";
    file = L"x";
    EXPECT_EQ(zvFindFontFile(L"No Such Face Kv93", display, file), 0);
    EXPECT_EQ(file, L"");
    EXPECT_EQ(display, L"");
}

}  // namespace
