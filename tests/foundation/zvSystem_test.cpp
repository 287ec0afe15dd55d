/*
 * Tests the version, shutdown and Windows-version helpers. Version numbers are checked from two
 * packed words, then from resource modules compiled during the test, and finally from the
 * resources set for the running program. The shutdown helper gets its message sink and session-end
 * callback from the test, so the callbacks just record or refuse the request.
 */
#include "foundation/zvSystem.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/resource.h"
#include "platform/resource_compiler.h"
#include "platform/text.h"

namespace {

TEST(VersionNumber, FormulaOfTheProductVersionWords) {
    struct {
        unsigned major, minor, build, revision;
        std::uint32_t number;
    } cases[] = {
        {2, 1, 0, 5, 2105}, {1, 0, 0, 0, 1000}, {0, 0, 0, 0, 0},
        {9, 9, 9, 9, 9999}, {0, 0, 1, 0, 10},   {3, 0, 7, 1, 3071},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zvVersionNumberFromParts((c.major << 16) | c.minor, (c.build << 16) | c.revision), c.number)
            << c.major << "." << c.minor << "." << c.build << "." << c.revision;
    // The halves of each word are separate parts, not one 32-bit number.
    EXPECT_EQ(zvVersionNumberFromParts(0x00010002, 0x00030004), 1234u);
}

std::vector<std::uint8_t> ModuleBytes(const char* json, std::optional<std::vector<std::uint16_t>> version) {
    std::vector<std::uint8_t> bytes;
    std::wstring error;
    plat::ResourceCompileOptions options;
    options.version = std::move(version);
    // EXPECT rather than ASSERT, since ASSERT needs a function returning void; after a failure the
    // bytes are still returned and the test goes on.
    EXPECT_TRUE(plat::CompileResources({{json, L"fixture.json", L""}}, options, bytes, error))
        << plat::WideToUtf8(error);
    return bytes;
}

TEST(VersionNumber, ReadFromTheVersionBlock) {
    kptest::TempDir dir;
    auto versioned =
        ModuleBytes(R"({"version": {"language": "0x0409", "strings": {"ProductName": "KivoPlayer"}}})",
                    std::vector<std::uint16_t>{2, 1, 0, 5});
    auto plain = ModuleBytes(R"({"strings": {"121": "Play"}})", std::nullopt);
    std::string withVersion = dir.Write("with.kpl", std::string(versioned.begin(), versioned.end()));
    std::string without = dir.Write("without.kpl", std::string(plain.begin(), plain.end()));
    std::string other = dir.Write("movie.mp4", "not a resource module");

    EXPECT_EQ(zvGetVersionNumber(plat::Utf8ToWide(withVersion)), 2105u);
    // 0xFFFFFFFF stands for no version, whether the module lacks a version block, the file is of
    // another kind, or there is no file.
    EXPECT_EQ(zvGetVersionNumber(plat::Utf8ToWide(without)), 0xFFFFFFFFu);
    EXPECT_EQ(zvGetVersionNumber(plat::Utf8ToWide(other)), 0xFFFFFFFFu);
    EXPECT_EQ(zvGetVersionNumber(dir.wpath() + L"/missing.exe"), 0xFFFFFFFFu);
    EXPECT_EQ(zvGetVersionNumber(L""), 0xFFFFFFFFu);

    // The running program answers from its own resources.
    std::wstring self = plat::FromFsPath(std::filesystem::read_symlink("/proc/self/exe").string());
    // The path stays the same while the loaded module changes, so the differing answers show that
    // the program's file is not what is read.
    plat::SetOwnResourceModule(plat::ResourceModule::Load(versioned));
    EXPECT_EQ(zvGetVersionNumber(self), 2105u);
    plat::SetOwnResourceModule(plat::ResourceModule::Load(plain));
    EXPECT_EQ(zvGetVersionNumber(self), 0xFFFFFFFFu);
    // The module is set for the whole process, so it is cleared for the tests that follow.
    plat::SetOwnResourceModule(nullptr);
}

TEST(SystemFunctions, WindowsVersionIsUnknown) {
    EXPECT_EQ(zvGetWindowsVersionId(), 0);
}

TEST(SystemFunctions, ShutdownPicksTheWayAndReportsARefusal) {
    // In these cases 0x2 gives a reboot, 0x1 or 0x8 a power-off, and 0x4 changes nothing: 0x5 acts
    // like 0x1 and 0x6 like 0x2.
    struct {
        unsigned flags;
        plat::SessionEnd how;
    } cases[] = {
        {0x0, plat::SessionEnd::kLogOff},   {0x4, plat::SessionEnd::kLogOff},
        {0x1, plat::SessionEnd::kPowerOff}, {0x8, plat::SessionEnd::kPowerOff},
        {0x5, plat::SessionEnd::kPowerOff}, {0x2, plat::SessionEnd::kReboot},
        {0x6, plat::SessionEnd::kReboot},
    };
    for (const auto& c : cases) {
        std::vector<plat::SessionEnd> asked;
        std::vector<std::wstring> shown;
        auto sink = [&](const std::wstring& text, const std::wstring& caption) {
            shown.push_back(caption + L": " + text);
        };
        zvShutdownSystem(c.flags, sink, [&](plat::SessionEnd how) {
            asked.push_back(how);
            return true;
        });
        ASSERT_EQ(asked.size(), 1u) << c.flags;
        EXPECT_EQ(asked[0], c.how) << c.flags;
        EXPECT_TRUE(shown.empty());

        // A refusal leads to exactly one message; shown was still empty after the accepted
        // request, so the comparison covers this call alone.
        zvShutdownSystem(c.flags, sink, [](plat::SessionEnd) { return false; });
        EXPECT_EQ(shown, std::vector<std::wstring>{
                             L"Shutdown Error: System cannot be shutdown. Please shutdown manually."});
    }
    // Without a sink a refusal is silent.
    zvShutdownSystem(1, nullptr, [](plat::SessionEnd) { return false; });
}

}  // namespace
