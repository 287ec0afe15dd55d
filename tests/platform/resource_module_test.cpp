/*
 * Compiles small JSON resource descriptions into binary modules, loads them, and checks lookups,
 * refusals and unit conversions. The fixture turns one source into the program's own module and
 * another into the bytes of a language pack, which tests then install, write to a file or damage.
 * The free lookup functions in plat work on process-wide module pointers, so SetUp installs the
 * own module and TearDown clears both pointers. Tests without the fixture call the compiler,
 * loader or converters directly and leave those pointers alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/resource.h"
#include "platform/resource_compiler.h"
#include "platform/resource_format.h"
#include "platform/winstyles.h"

namespace {

// A PNG signature followed by text that is no image data. That is enough here, because the
// compiler looks at the signature and does not decode the picture. Users pass sizeof minus 1 to
// keep the literal's terminating zero out of the file.
const char kPngBytes[] = "\x89PNG\r\n\x1a\nfake-image-body";

// The program's own resources in these tests.
const char kOwnSource[] = R"({
  "version": {"language": "0x0409", "strings": {"ProductName": "KivoPlayer"}},
  "strings": {"105": "Change will be applied after KivoPlayer restarting.", "133": "The current volume is %d.",
              "57344": "KivoPlayer", "121": "Play"},
  "menus": [{"id": 135, "items": [
      {"popup": "Main", "items": [
          {"id": 57601, "text": "&File Open...\tCtrl+O"},
          {"popup": "&Open", "items": [{"id": 32822, "text": "Play List\tCtrl+L", "checked": true}]},
          {"separator": true},
          {"id": 57665, "text": "E&xit", "grayed": true}]}]}],
  "accelerators": [{"id": 135, "entries": [
      {"key": "O", "ctrl": true, "cmd": 57601},
      {"key": "VK_F3", "cmd": 57601},
      {"char": "[", "cmd": 33063},
      {"key": "VK_RIGHT", "ctrl": true, "shift": true, "cmd": 32799}]}],
  "dialogs": [{"id": 100, "caption": "About KivoPlayer", "x": 0, "y": 0, "width": 235, "height": 55,
               "font": {"face": "MS Shell Dlg", "size": 8},
               "style": ["DS_MODALFRAME", "WS_POPUP", "WS_CAPTION", "WS_SYSMENU"],
               "controls": [
                 {"id": 1, "class": "BUTTON", "text": "OK", "x": 178, "y": 7, "width": 50, "height": 14,
                  "style": ["WS_CHILD", "WS_VISIBLE", "BS_DEFPUSHBUTTON", "WS_GROUP"]},
                 {"id": -1, "class": "STATIC", "text": "KivoPlayer", "x": 42, "y": 14, "width": 114, "height": 8,
                  "style": ["WS_CHILD", "WS_VISIBLE", "SS_NOPREFIX"]}]}],
  "images": [{"id": 339, "type": "PNG", "file": "img/own.png"}],
  "cursors": [{"id": 1028, "file": "img/own.png", "hotspot": [3, 4]}]
})";

// A German pack that translates one string and the menu, and adds an image of its own.
const char kPackSource[] = R"({
  "language": "0x0407",
  "strings": {"105": "Die Änderung wird nach dem Neustart von %1 wirksam.", "133": "Lautstärke %s %s."},
  "menus": [{"id": 135, "items": [{"popup": "Haupt", "items": [{"id": 57601, "text": "&Datei öffnen..."}]}]}],
  "images": [{"id": 340, "type": "png", "file": "img/pack.png"}]
})";

// Compiles a single source and returns the module bytes. Image names in the source resolve against
// the temporary folder, so those files must be written before the call. Failure is recorded with
// EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
std::vector<std::uint8_t> Compile(const std::string& text, const kptest::TempDir& dir,
                                  std::vector<std::uint16_t> version = {1, 2, 3, 4}) {
    std::vector<std::uint8_t> out;
    std::wstring error;
    plat::ResourceCompileOptions options;
    options.version = version;
    EXPECT_TRUE(plat::CompileResources({{text, L"fixture.json", dir.wpath()}}, options, out, error))
        << plat::WideToUtf8(error);
    return out;
}

// The pack is kept as bytes rather than installed, so each test decides whether to load it, store
// it as a file or alter a copy.
class ResourceModuleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.Write("img/own.png", std::string(kPngBytes, sizeof kPngBytes - 1));
        dir_.Write("img/pack.png", std::string(kPngBytes, sizeof kPngBytes - 1) + "pack");
        own_ = plat::ResourceModule::Load(Compile(kOwnSource, dir_));
        // Fatal, so a null module is not installed. gtest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(own_);
        plat::SetOwnResourceModule(own_);
        // With no pack selected, lookups answer from the own module, and CurrentResourceModule
        // returns it too.
        plat::SetResourceModule(nullptr);
        packBytes_ = Compile(kPackSource, dir_);
    }
    void TearDown() override {
        // The module pointers outlive the fixture object, so without this the next test would
        // start with the modules of this one.
        plat::SetResourceModule(nullptr);
        plat::SetOwnResourceModule(nullptr);
    }

    kptest::TempDir dir_;
    plat::ResourceModulePtr own_;
    // A complete module, header followed by payload. The damage tests change copies of it and
    // leave this one intact.
    std::vector<std::uint8_t> packBytes_;
};

TEST_F(ResourceModuleTest, OwnModuleHoldsEveryKindById) {
    EXPECT_EQ(own_->Language(), 0x0409);
    EXPECT_EQ(*plat::LoadString(133), L"The current volume is %d.");
    // An id that is absent gives an empty optional, which callers can tell apart from a string
    // that is present but empty.
    EXPECT_FALSE(plat::LoadString(134).has_value());

    auto menu = plat::LoadMenu(135);
    ASSERT_TRUE(menu);
    // Fatal because the code below indexes the vector, and an index past its end is undefined
    // behaviour.
    ASSERT_EQ(menu->items.size(), 1u);
    const plat::MenuItem& main = menu->items[0];
    EXPECT_TRUE(main.IsPopup());
    EXPECT_EQ(main.text, L"Main");
    ASSERT_EQ(main.items.size(), 4u);
    EXPECT_EQ(main.items[0].id, 57601u);
    EXPECT_EQ(main.items[0].text, L"&File Open...\tCtrl+O");
    EXPECT_TRUE(main.items[1].IsPopup());
    EXPECT_EQ(main.items[1].items[0].id, 32822u);
    EXPECT_TRUE(main.items[1].items[0].flags & plat::kMenuChecked);
    EXPECT_TRUE(main.items[2].IsSeparator());
    EXPECT_TRUE(main.items[3].flags & plat::kMenuGrayed);

    auto acc = plat::LoadAccelerators(135);
    ASSERT_TRUE(acc);
    ASSERT_EQ(acc->entries.size(), 4u);
    using A = plat::Accelerator;
    // Compares the whole flags value instead of testing single bits, so an unexpected extra flag
    // fails as well.
    auto same = [](const A& a, std::uint16_t f, std::uint16_t k, std::uint16_t c) {
        return a.flags == f && a.key == k && a.cmd == c;
    };
    // Entries written with "key" carry the virtual-key flag, while the "char" entry for '[' does
    // not. The source never mentions no-invert, yet all four entries have it, so the compiler adds
    // it by itself.
    const std::uint16_t vn = plat::kAccelVirtKey | plat::kAccelNoInvert;
    EXPECT_TRUE(same(acc->entries[0], vn | plat::kAccelControl, 'O', 57601));
    // VK_F1 is 0x70 on Windows, so VK_F3 is 0x72. VK_RIGHT, checked below, is 0x27.
    EXPECT_TRUE(same(acc->entries[1], vn, 0x72, 57601));
    EXPECT_TRUE(same(acc->entries[2], plat::kAccelNoInvert, '[', 33063));
    EXPECT_TRUE(same(acc->entries[3], vn | plat::kAccelControl | plat::kAccelShift, 0x27, 32799));

    auto dlg = plat::LoadDialog(100);
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->caption, L"About KivoPlayer");
    EXPECT_EQ(dlg->cx, 235);
    EXPECT_EQ(dlg->fontFace, L"MS Shell Dlg");
    EXPECT_EQ(dlg->fontSize, 8);
    // The style names are OR-ed together. Exact equality also shows that giving a font adds no
    // further style bit.
    EXPECT_EQ(dlg->style, plat::DS_MODALFRAME | plat::WS_POPUP | plat::WS_CAPTION | plat::WS_SYSMENU);
    ASSERT_EQ(dlg->controls.size(), 2u);
    EXPECT_EQ(dlg->controls[0].id, 1);
    EXPECT_EQ(dlg->controls[0].className, L"BUTTON");
    EXPECT_EQ(dlg->controls[0].style,
              plat::WS_CHILD | plat::WS_VISIBLE | plat::BS_DEFPUSHBUTTON | plat::WS_GROUP);
    // Windows dialogs use -1 for static text that needs no id of its own. It has to come back as a
    // signed value, not as 65535.
    EXPECT_EQ(dlg->controls[1].id, -1);

    auto img = plat::LoadImage(L"PNG", 339);
    ASSERT_TRUE(img);
    EXPECT_EQ(std::string(img->bytes.begin(), img->bytes.end()),
              std::string(kPngBytes, sizeof kPngBytes - 1));
    // The type is part of an image's key, so id 339 stored as PNG is not found under another type.
    EXPECT_FALSE(plat::LoadImage(L"BITMAP", 339));
    auto cur = plat::LoadCursor(1028);
    ASSERT_TRUE(cur);
    EXPECT_EQ(cur->hotX, 3);
    EXPECT_EQ(cur->hotY, 4);

    // The language and strings come from the JSON, but the numbers come from the compile options.
    // The default {1, 2, 3, 4} fills both version fields, so index 0 is 1, index 2 is 3 and index
    // 3 is 4.
    const plat::VersionBlock* v = own_->FindVersion();
    ASSERT_TRUE(v);
    EXPECT_EQ(v->language, 0x0409);
    EXPECT_EQ(v->productVersion[0], 1);
    EXPECT_EQ(v->productVersion[3], 4);
    EXPECT_EQ(v->fileVersion[2], 3);
    EXPECT_EQ(v->strings.at(L"ProductName"), L"KivoPlayer");
}

// Fallback is decided per resource, not per module: menu 135 is in both modules and comes from the
// pack, while accelerator table 135 is only in the own module and is still found.
TEST_F(ResourceModuleTest, PackWinsAndFallsBackToOwnForEveryType) {
    auto pack = plat::ResourceModule::Load(packBytes_);
    ASSERT_TRUE(pack);
    // The pack gives its language at the top level of the source, whereas the own source gives it
    // inside "version". Both end up as the module's language.
    EXPECT_EQ(pack->Language(), 0x0407);
    plat::SetResourceModule(pack);
    EXPECT_EQ(plat::CurrentResourceModule(), pack);

    // Translated in the pack.
    EXPECT_EQ(*plat::LoadString(105), L"Die Änderung wird nach dem Neustart von %1 wirksam.");
    EXPECT_EQ(plat::LoadMenu(135)->items[0].text, L"Haupt");
    EXPECT_TRUE(plat::LoadImage(L"PNG", 340));
    // Only in the own module: strings, accelerators, dialogs, images, cursors.
    EXPECT_EQ(*plat::LoadString(57344), L"KivoPlayer");
    EXPECT_TRUE(plat::LoadAccelerators(135));
    EXPECT_TRUE(plat::LoadDialog(100));
    // Type names are matched without regard to case. The own image was declared as "PNG" and is
    // found as "png", and the pack's image 340 is the reverse.
    EXPECT_TRUE(plat::LoadImage(L"png", 339));
    EXPECT_TRUE(plat::LoadCursor(1028));
    EXPECT_TRUE(plat::FindResource(plat::ResourceType::Dialog, 100));
    EXPECT_FALSE(plat::FindResource(plat::ResourceType::Dialog, 101));
    // Contains asks this one module and does not fall back, unlike FindResource above, which found
    // dialog 100 through the own module.
    EXPECT_FALSE(pack->Contains(plat::ResourceType::Dialog, 100));
    // Missing everywhere.
    EXPECT_FALSE(plat::LoadString(999).has_value());
    EXPECT_FALSE(plat::LoadMenu(136));

    // A resource taken from the pack stays valid after the pack is switched away.
    auto menu = plat::LoadMenu(135);
    // Both references to the pack, the installed one and the local one, are dropped before menu is
    // read. The lookup result therefore has to keep its data alive by itself.
    plat::SetResourceModule(nullptr);
    pack.reset();
    EXPECT_EQ(menu->items[0].items[0].text, L"&Datei öffnen...");
    EXPECT_EQ(plat::LoadMenu(135)->items[0].text, L"Main");
}

// Each lookup must give a whole resource from one module or the other while the selection changes.
// Menu 135 exists in both, so its title is either Main or Haupt. String 57344 exists only in the
// own module, so it must be found in either state.
TEST_F(ResourceModuleTest, LookupsWhileAnotherThreadSwitchesModules) {
    auto pack = plat::ResourceModule::Load(packBytes_);
    ASSERT_TRUE(pack);
    std::atomic<bool> stop{false};
    std::thread switcher([&] {
        // Even values of i select no pack and odd values select the pack. The last value, 1999,
        // leaves the pack installed until TearDown clears it.
        for (int i = 0; i < 2000; ++i) plat::SetResourceModule(i % 2 ? pack : nullptr);
        stop = true;
    });
    int seen = 0;
    // The body runs before the flag is tested, so at least one round of lookups happens even if
    // the switcher has already finished.
    do {
        // No ASSERT here: the switcher must still be joined.
        auto menu = plat::LoadMenu(135);
        // A missing menu becomes an empty title, which fails the check below instead of
        // dereferencing null.
        const std::wstring top = menu ? menu->items.at(0).text : L"";
        EXPECT_TRUE(top == L"Main" || top == L"Haupt");
        EXPECT_EQ(plat::LoadString(57344).value_or(L""), L"KivoPlayer");
        ++seen;
    } while (!stop);
    // Destroying a std::thread that is still joinable ends the process, and the lambda refers to
    // locals of this function.
    switcher.join();
    EXPECT_GT(seen, 0);
}

TEST_F(ResourceModuleTest, PackFormatsGoThroughTheSafeFormatter) {
    plat::SetResourceModule(plat::ResourceModule::Load(packBytes_));
    // The pack's 133 expects two texts where the program passes a number: a marker, not a crash.
    const std::wstring text = plat::Format(*plat::LoadString(133), 50);
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with". The marker also quotes the offending format, which shows which translation is wrong.
    EXPECT_EQ(text.rfind(L"<format error: ", 0), 0u) << plat::WideToUtf8(text);
    EXPECT_NE(text.find(L"Lautstärke %s %s."), std::wstring::npos);
}

// Each entry but the empty one is a single change to a pack that otherwise loads, and each must be
// refused with a reason.
TEST_F(ResourceModuleTest, DamagedOrTruncatedModulesAreRefused) {
    std::vector<std::vector<std::uint8_t>> bad;
    bad.push_back({});
    bad.push_back(std::vector<std::uint8_t>(packBytes_.begin(), packBytes_.begin() + 20));  // header cut
    bad.push_back(std::vector<std::uint8_t>(packBytes_.begin(), packBytes_.end() - 1));     // payload cut
    auto extra = packBytes_;
    // The size has to match exactly. Surplus bytes are refused just as missing ones are.
    extra.push_back(0);
    bad.push_back(extra);
    auto flipped = packBytes_;
    // XOR with a nonzero mask changes the byte whatever its value was, so this case can never be
    // an intact pack. Header and length stay as they were.
    flipped[flipped.size() / 2 + 30] ^= 0x40;  // inside the payload
    bad.push_back(flipped);
    auto magic = packBytes_;
    magic[0] = 'X';
    bad.push_back(magic);
    auto version = packBytes_;
    version[4] = 9;
    bad.push_back(version);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // Declared inside the loop so that a reason left over from an earlier case cannot satisfy
        // the check.
        std::wstring why;
        EXPECT_FALSE(plat::ResourceModule::Load(bad[i], &why)) << "case " << i;
        EXPECT_FALSE(why.empty()) << "case " << i;
    }

    // A pack file that is cut short neither loads nor changes the current module.
    const std::string path =
        dir_.Write("KPLanDEU.kpl", std::string(packBytes_.begin(), packBytes_.end() - 7));
    plat::SetResourceModule(nullptr);
    EXPECT_FALSE(plat::ResourceModule::LoadFile(plat::FromFsPath(path)));
    EXPECT_EQ(plat::CurrentResourceModule(), own_);
    EXPECT_FALSE(plat::ResourceModule::LoadFile(L"/nonexistent/KPLanDEU.kpl"));
}

// MakeHeader builds a header that fits the given payload, so these modules are not turned away for
// a damaged header and the payload reader itself has to refuse them.
TEST(ResourceModule, IntactHeaderButHostilePayloadIsRefused) {
    auto wrap = [](const std::vector<std::uint8_t>& payload) {
        std::vector<std::uint8_t> m = plat::resfmt::MakeHeader(0x0407, payload);
        m.insert(m.end(), payload.begin(), payload.end());
        return m;
    };
    // Nesting deep enough to exhaust the stack of a recursive reader.
    std::vector<std::uint8_t> deep(200000, 0x81);
    deep.push_back(0xF6);
    EXPECT_FALSE(plat::ResourceModule::Load(wrap(deep)));
    // Well-formed payloads with content of the wrong kind.
    for (const char* text :
         {R"({"strings": {"1": 5}})", R"({"strings": {"-1": "x"}})", R"({"menus": {"1": [{}]}})",
          R"({"accelerators": {"1": [[1, 2]]}})", R"({"extra": 1})", R"([1, 2])"}) {
        // JSON text serves as a readable way to write the CBOR payload.
        EXPECT_FALSE(plat::ResourceModule::Load(wrap(nlohmann::json::to_cbor(nlohmann::json::parse(text)))))
            << text;
    }
    // The counterpart to the cases above: the same wrapper with a proper payload loads, so the
    // refusals come from the content and not from wrap.
    EXPECT_TRUE(plat::ResourceModule::Load(
        wrap(nlohmann::json::to_cbor(nlohmann::json::parse(R"({"strings": {"1": "x"}})")))));
}

// The corpus files hold bare payloads, so each gets a header before loading. A seed that the
// loader refuses at once would give a fuzzer a poor starting point.
TEST(ResourceModule, FuzzSeedsAreValidPayloads) {
    // Has to name the root of the source tree. When it is unset the test fails instead of being
    // skipped.
    const char* src = std::getenv("KP_SOURCE_DIR");
    ASSERT_TRUE(src);
    int n = 0;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(src) + "/tests/fuzz/corpus/resource_pack_fuzz")) {
        const std::string bytes = kptest::ReadFileBytes(e.path().string());
        const std::vector<std::uint8_t> payload(bytes.begin(), bytes.end());
        std::vector<std::uint8_t> m = plat::resfmt::MakeHeader(0, payload);
        m.insert(m.end(), payload.begin(), payload.end());
        std::wstring why;
        EXPECT_TRUE(plat::ResourceModule::Load(m, &why)) << e.path() << " " << plat::WideToUtf8(why);
        ++n;
    }
    // An empty folder would run no checks in the loop and pass without this.
    EXPECT_GE(n, 3);
}

// The language comes from the file's content, not its name. A result of 0 covers a foreign file, a
// missing file and a valid pack without a language, so it does not mean that the pack cannot be
// loaded.
TEST_F(ResourceModuleTest, HeaderLanguageIsReadWithoutLoading) {
    const std::string path = dir_.Write("KPLanDEU.kpl", std::string(packBytes_.begin(), packBytes_.end()));
    EXPECT_EQ(plat::ReadResourceFileLanguage(plat::FromFsPath(path)), 0x0407);
    const std::string other = dir_.Write("KPLanXXX.kpl", "not a module at all");
    EXPECT_EQ(plat::ReadResourceFileLanguage(plat::FromFsPath(other)), 0);
    EXPECT_EQ(plat::ReadResourceFileLanguage(L"/nonexistent"), 0);
    // A pack that names no language.
    const auto bytes = Compile(R"({"strings": {"1": "x"}})", dir_);
    const std::string none = dir_.Write("KPLanNON.kpl", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(plat::ReadResourceFileLanguage(plat::FromFsPath(none)), 0);
    EXPECT_TRUE(plat::ResourceModule::LoadFile(plat::FromFsPath(none)));
}

TEST(ResourceCompiler, RejectsBadSources) {
    kptest::TempDir dir;
    // The name ends in .png but the content starts with a GIF signature, so the extension alone
    // must not be enough.
    dir.Write("not.png", "GIF89a");
    // Ids have to fit in 16 bits, so 70000 is above the limit of 65535. Entries without a remark
    // cover an unknown key or style name, a modifier on a "char" entry, and image files that are
    // absent, not PNG or outside the source's folder.
    const char* cases[] = {
        "{",                                                                          // malformed JSON
        R"({"strngs": {}})",                                                          // unknown section
        R"({"strings": {"abc": "x"}})",                                               // bad id
        R"({"strings": {"70000": "x"}})",                                             // id out of range
        R"({"strings": {"1": 5}})",                                                   // not a text
        R"({"menus": [{"id": 1, "items": [{"text": "no id"}]}]})",                    // item without id
        R"({"menus": [{"id": 1, "items": [{"id": 2, "text": "a", "items": []}]}]})",  // items on a plain item
        R"({"accelerators": [{"id": 1, "entries": [{"key": "VK_NOPE", "cmd": 1}]}]})",
        R"({"accelerators": [{"id": 1, "entries": [{"char": "[", "ctrl": true, "cmd": 1}]}]})",
        R"({"dialogs": [{"id": 1, "x": 0, "y": 0, "width": 1, "height": 1, "font": {"face": "a", "size": 8},
            "style": ["WS_NOPE"], "controls": []}]})",
        R"({"images": [{"id": 1, "type": "PNG", "file": "missing.png"}]})",
        R"({"images": [{"id": 1, "type": "PNG", "file": "not.png"}]})",
        R"({"images": [{"id": 1, "type": "PNG", "file": "../outside.png"}]})",
        R"({"version": {"strings": {}}})",  // version without language
    };
    for (const char* text : cases) {
        std::vector<std::uint8_t> out;
        std::wstring error;
        EXPECT_FALSE(plat::CompileResources({{text, L"bad.json", dir.wpath()}}, {}, out, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The same id twice across two sources.
    std::vector<std::uint8_t> out;
    std::wstring error;
    // "5" and "0x5" are the same number in decimal and hexadecimal, so duplicates have to be found
    // after parsing, not by comparing the text of the keys.
    EXPECT_FALSE(plat::CompileResources(
        {{R"({"strings": {"5": "a"}})", L"a.json", L""}, {R"({"strings": {"0x5": "b"}})", L"b.json", L""}},
        {}, out, error));
    EXPECT_NE(error.find(L"twice"), std::wstring::npos);
}

// An SVG image with a stylesheet is the build's rendering of that pair; plain SVGs and PNGs keep
// their own files, and a stylesheet on a PNG is refused.
TEST(ResourceCompiler, StyledSvgImagesComeFromTheirOwnRendering) {
    kptest::TempDir dir;
    const std::string png(kPngBytes, sizeof kPngBytes - 1);
    // A plain rendering lies at the image name plus .png. A styled one lies under styled, then the
    // stylesheet's path, then the same name. The differing endings show which file was taken.
    dir.Write("out/glyph.svg.png", png + "plain");
    dir.Write("out/styled/skin/hover.css/glyph.svg.png", png + "hover");
    // Exists so that the PNG case below is refused for its stylesheet and not for a missing file.
    dir.Write("raw.png", png);
    plat::ResourceCompileOptions options;
    options.imageFolder = dir.wpath() + L"/out";
    std::vector<std::uint8_t> out;
    std::wstring error;
    ASSERT_TRUE(plat::CompileResources({{R"({"images": [
        {"id": 1, "type": "PNG", "file": "glyph.svg"},
        {"id": 2, "type": "PNG", "file": "glyph.svg", "stylesheet": "skin/hover.css"}]})",
                                         L"a.json", dir.wpath()}},
                                       options, out, error))
        << plat::WideToUtf8(error);
    auto m = plat::ResourceModule::Load(out);
    ASSERT_TRUE(m);
    // A missing image gives an empty string, so the comparison fails with readable output instead
    // of following a null pointer.
    auto text = [&](std::uint32_t id) {
        const plat::ImageResource* i = m->FindImage(L"PNG", id);
        return i ? std::string(i->bytes.begin(), i->bytes.end()) : std::string();
    };
    EXPECT_EQ(text(1), png + "plain");
    EXPECT_EQ(text(2), png + "hover");
    for (const char* bad :
         {R"({"images": [{"id": 3, "type": "PNG", "file": "raw.png", "stylesheet": "a.css"}]})",
          R"({"images": [{"id": 3, "type": "PNG", "file": "glyph.svg", "stylesheet": "../a.css"}]})",
          R"({"images": [{"id": 3, "type": "PNG", "file": "glyph.svg", "stylesheet": "no.css"}]})"}) {
        EXPECT_FALSE(plat::CompileResources({{bad, L"b.json", dir.wpath()}}, options, out, error)) << bad;
    }
}

// A single letter or digit maps to its uppercase ASCII code, as Windows virtual-key codes do, so
// "r" gives 0x52. Punctuation such as '[' is no key name and has to be written as "char", as
// kOwnSource does. Style names must match in case.
TEST(ResourceCompiler, KeyAndStyleNames) {
    EXPECT_EQ(plat::VirtualKeyFromName("VK_RETURN"), 0x0D);
    EXPECT_EQ(plat::VirtualKeyFromName("r"), 'R');
    EXPECT_EQ(plat::VirtualKeyFromName("4"), '4');
    EXPECT_FALSE(plat::VirtualKeyFromName("["));
    EXPECT_EQ(plat::StyleFromName("WS_TABSTOP"), plat::WS_TABSTOP);
    EXPECT_FALSE(plat::StyleFromName("ws_tabstop"));
}

// The one base value stands in for the character width in X, divided by 4, and for its height in
// Y, divided by 8. For -3 units and base 6 the product is -18, giving -4.5, rounded to -5, and
// -2.25, rounded to -2.
TEST(DialogUnits, ConvertFromTheFontsAverageCharacter) {
    struct Case {
        int units, base, x, y;
    } cases[] = {
        {4, 6, 6, 3},                         // 4 × 6 / 4 = 6; 4 × 6 / 8 = 3
        {235, 7, 411, 206},                   // 411.25 → 411; 205.6 → 206
        {1, 6, 2, 1},                         // 1.5 rounds up; 0.75 → 1
        {0, 9, 0, 0},       {-3, 6, -5, -2},  // halves away from zero, as Windows' MulDiv rounds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plat::DialogUnitsToPixelsX(c.units, c.base), c.x) << c.units << " " << c.base;
        EXPECT_EQ(plat::DialogUnitsToPixelsY(c.units, c.base), c.y) << c.units << " " << c.base;
    }
}

}  // namespace
