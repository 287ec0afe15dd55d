/*
 * Checks the strings and the version block built into the program against literal texts and the
 * version in the top CMakeLists.txt. The fixture installs these resources before each test and
 * clears any replacement module, so lookups don't depend on what an earlier test selected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/resource.h"
#include "res/kp_resources.h"
#include "resource_toolkit.h"

namespace {

class OwnResources : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so the tests may use the own
        // module without checking it again.
        ASSERT_TRUE(kpres::InstallOwnResources());
        plat::SetResourceModule(nullptr);
    }
};

TEST_F(OwnResources, StartUpAndMainRoadStrings) {
    const std::pair<std::uint32_t, const wchar_t*> cases[] = {
        {100, L"OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
        {105, L"Change will be applied after KivoPlayer restarting."},
        {113, L"You can update the software via Help-Software Update Menu."},
        {114, L"There is an external subtitle file."},
        {133, L"The current volume is %d."},
        {134, L"Start Video Capture\tAlt+C"},
        {137, L"Cannot play the file."},
        {57344, L"KivoPlayer"},
    };
    for (const auto& [id, text] : cases) {
        auto s = plat::LoadString(id);
        ASSERT_TRUE(s.has_value()) << id;
        EXPECT_EQ(*s, text) << id;
    }
    // The document template string: seven fields, 39 extensions, no ".cue".
    const std::wstring doc = plat::LoadString(135).value_or(L"");
    // Newlines separate the fields, so the count starts at one: six newlines make seven fields.
    std::size_t fields = 1;
    for (wchar_t c : doc) fields += c == L'\n';
    EXPECT_EQ(fields, 7u);
    EXPECT_EQ(doc.find(L".cue"), std::wstring::npos);
    // Finds the field that starts with .mkv and steps over the newline before it.
    const std::wstring ext = doc.substr(doc.find(L"\n.mkv") + 1);
    // Counts up to the newline that ends the field, so another field must follow; 38 semicolons
    // separate 39 extensions.
    EXPECT_EQ(std::count(ext.begin(), ext.begin() + ext.find(L'\n'), L';') + 1, 39);
}

TEST_F(OwnResources, VersionBlockCarriesTheProjectVersionAndEnglish) {
    const plat::VersionBlock* v = plat::OwnResourceModule()->FindVersion();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->language, 0x0409);
    EXPECT_EQ(plat::OwnResourceModule()->Language(), 0x0409);

    std::ifstream in(kptest::SourceDir() + "/CMakeLists.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string s = text.str();
    const std::string key = "project(KivoPlayer VERSION ";
    const std::size_t at = s.find(key);
    // Also stops the test when the file could not be read, as the text is then empty.
    ASSERT_NE(at, std::string::npos);
    // Takes what lies between the key and the next space or parenthesis: "1.2.3 LANGUAGES" gives
    // "1.2.3".
    std::istringstream version(
        s.substr(at + key.size(), s.find_first_of(" )", at + key.size()) - at - key.size()));
    // Parts the project version leaves out stay zero, so 1.2.3 is expected as 1, 2, 3, 0.
    int want[4] = {};
    std::string part;
    for (int i = 0; i < 4 && std::getline(version, part, '.'); ++i) want[i] = std::stoi(part);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v->productVersion[i], want[i]) << i;
        EXPECT_EQ(v->fileVersion[i], want[i]) << i;
    }
}

}  // namespace
