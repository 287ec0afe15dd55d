/*
 * Checks the zvReg functions against a store in a temporary home, from the key path a call builds
 * to the bytes that reach the settings file. A call joins the company name, the application name
 * and a section into a key under SOFTWARE and keeps numbers as text. Most tests write through
 * these functions and then either read back through them or look at the stored data underneath.
 * The two names are process-wide state, so they have to be set before a test's first access and
 * put back after it.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_support.h"
#include "foundation/zvRegistry.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

namespace fs = std::filesystem;

// The data expected for a stored string: UTF-16LE with a two-byte NUL. "8" becomes the four bytes
// 38 00 00 00.
std::string Sz(std::wstring_view text) {
    std::string d = plat::WideToUtf16LE(text);
    d.append(2, '\0');
    return d;
}

// Raw data of a value in the user's store, or "<absent>".
std::string Raw(const std::wstring& key, const std::wstring& name, uint32_t* type = nullptr) {
    // Asks the store itself, so the buffer limits, defaults and number parsing of the zvReg
    // readers play no part in the result.
    std::string data;
    if (plat::UserRegistry()->QueryValue(key, name, type, &data) != plat::ERROR_SUCCESS) return "<absent>";
    return data;
}

// The temporary home is a member and so exists before SetUp runs; no test touches the real
// settings.
class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zvRegSetCompanyName(L"Vantrel");
        zvRegSetAppName(L"KivoPlayer");
        // Throws away messages left from earlier, so that a test which counts them starts at zero.
        plat::TakeRegistryMessages();
    }
    void TearDown() override {
        // Puts back the built-in names, since a later test in the same process would otherwise
        // inherit these.
        zvRegSetCompanyName(L"HOLMAR");
        zvRegSetAppName(L"Quill");
    }
    std::string file() const { return home.config() + "/KivoPlayer/registry.reg"; }

    kptest::TempHome home;
};

// A null application with a section means the current application, but with no section it means
// the company key itself. A null and an empty section are the same.
TEST_F(RegistryTest, KeyPathFormsLandWhereExpected) {
    struct Case {
        const wchar_t* app;
        const wchar_t* section;
        const wchar_t* key;
    } cases[] = {
        {L"KivoPlayer", L"Setting", L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting"},
        {L"KivoPlayer", nullptr, L"SOFTWARE\\Vantrel\\KivoPlayer"},
        {L"KivoPlayer", L"", L"SOFTWARE\\Vantrel\\KivoPlayer"},
        {nullptr, nullptr, L"SOFTWARE\\Vantrel"},
        {nullptr, L"Control", L"SOFTWARE\\Vantrel\\KivoPlayer\\Control"},
        {L"Other", L"Setting", L"SOFTWARE\\Vantrel\\Other\\Setting"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.key));
        // A new value name for each case, because some cases share a key and could otherwise pass
        // on the value of an earlier one.
        const std::wstring name = L"Value" + std::to_wstring(n++);
        zvRegWriteString(c.app, c.section, name.c_str(), L"here", 0);
        uint32_t type = 0;
        EXPECT_EQ(Raw(c.key, name, &type), Sz(L"here"));
        EXPECT_EQ(type, plat::REG_SZ);
        std::wstring out;
        EXPECT_EQ(zvRegReadString(c.app, c.section, name.c_str(), L"default", out, 256), 1);
        EXPECT_EQ(out, L"here");
    }
    // A company-level write makes the application key as well.
    EXPECT_TRUE(plat::UserRegistry()->KeyExists(L"SOFTWARE\\Vantrel\\KivoPlayer"));
}

TEST_F(RegistryTest, BeforeTheApplicationSetsItsNamesWritesLandUnderTheBuiltInOnes) {
    // SetUp has already replaced the built-in names, so the starting state is restored by hand.
    zvRegSetCompanyName(L"HOLMAR");
    zvRegSetAppName(L"Quill");
    zvRegWriteInt(nullptr, L"Setting", L"LogMode", 8);
    EXPECT_EQ(Raw(L"SOFTWARE\\HOLMAR\\Quill\\Setting", L"LogMode"), Sz(L"8"));
    EXPECT_EQ(zvRegCompanyName(), L"HOLMAR");
    // A longer name is cut to 31 characters, not refused.
    zvRegSetAppName(L"A name far longer than the thirty-one characters the word holds");
    EXPECT_EQ(zvRegAppName().size(), 31u);
}

// A file name that is not UTF-8 (its escapes, platform/text.h) kept as LastFile and as a play-list
// entry: the settings file stays valid UTF-8 and a new run reads the same bytes back.
TEST_F(RegistryTest, FileNamesThatAreNotUtf8SurviveARestart) {
    // A lone E9 and the pair C0 AF are both invalid UTF-8, so they survive only if the path
    // conversion escapes them in a way that can be undone.
    const std::wstring path = plat::FromFsPath("/media/old archive/caf\xE9 \xC0\xAF.mp4");
    zvRegWriteString(L"KivoPlayer", L"Setting", L"LastFile", path.c_str(), 0);
    zvRegWriteString(L"KivoPlayer", L"PlayList", L"0", path.c_str(), 0);
    const std::string bytes = kptest::ReadFileBytes(file());
    EXPECT_TRUE(plat::IsValidUtf8(bytes));
    // No lone surrogate in the stored text.
    uint32_t type = 0;
    const std::string data = Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"LastFile", &type);
    EXPECT_EQ(type, plat::REG_SZ);
    // The last two bytes are the stored NUL and not part of the path.
    EXPECT_EQ(plat::Utf16LEToWide(data.substr(0, data.size() - 2)), path);

    // A second store on the same file has none of the first one's memory, so it sees what a new
    // run would read from disk.
    plat::RegistryStore restarted(plat::FromFsPath(file()));
    for (const auto& [section, name] : {std::pair{L"Setting", L"LastFile"}, std::pair{L"PlayList", L"0"}}) {
        std::string stored;
        ASSERT_EQ(restarted.QueryValue(std::wstring(L"SOFTWARE\\Vantrel\\KivoPlayer\\") + section, name,
                                       nullptr, &stored),
                  plat::ERROR_SUCCESS);
        EXPECT_EQ(plat::ToFsPath(plat::Utf16LEToWide(stored.substr(0, stored.size() - 2))),
                  "/media/old archive/caf\xE9 \xC0\xAF.mp4");
    }
    EXPECT_TRUE(plat::TakeRegistryMessages().empty());
}

// There are three outcomes. A leading number gives 1 and its value, so "12abc" is 12. A stored
// text without a number, or with one outside the 32-bit range, gives 0 and leaves the variable
// alone. An absent value gives 0 and the default.
TEST_F(RegistryTest, ReadIntValidJunkAbsent) {
    struct Case {
        const wchar_t* stored;
        int result;
        int value;
    } cases[] = {
        {L"42", 1, 42},
        {L"-1", 1, -1},
        {L"  17", 1, 17},
        {L"12abc", 1, 12},
        {L"+5", 1, 5},
        {L"abc", 0, 1234},
        {L"", 0, 1234},
        {L"-", 0, 1234},
        {L"2147483647", 1, 2147483647},
        {L"-2147483648", 1, -2147483647 - 1},
        {L"2147483648", 0, 1234},
        {L"99999999999999999999", 0, 1234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.stored));
        zvRegWriteString(L"KivoPlayer", L"Control", L"Volume", c.stored, 0);
        // Differs from the default of 7, so the two kinds of failure can be told apart.
        int v = 1234;
        EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Control", L"Volume", 7, v), c.result);
        EXPECT_EQ(v, c.value);
    }
    int v = 1234;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Control", L"Missing", 7, v), 0);
    EXPECT_EQ(v, 7);
    v = 1234;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"NoSuchSection", L"Volume", 9, v), 0);
    EXPECT_EQ(v, 9);
}

TEST_F(RegistryTest, ValueLongerThanTheBufferReadsAsAbsent) {
    // 300 characters; with the NUL that is 301 * 2 = 602 bytes in the store.
    const std::wstring path = L"/" + std::wstring(299, L'f');
    zvRegWriteString(L"KivoPlayer", L"Setting", L"LastFolder", path.c_str(), 0);
    EXPECT_EQ(Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"LastFolder").size(), 602u);
    std::wstring out;
    EXPECT_EQ(zvRegReadString(L"KivoPlayer", L"Setting", L"LastFolder", L"def", out, 512), 1);
    EXPECT_EQ(out, path);
    // A value that does not fit is not cut. The reader acts as if it were absent and hands out the
    // default.
    EXPECT_EQ(zvRegReadString(L"KivoPlayer", L"Setting", L"LastFolder", L"def", out, 256), 0);
    EXPECT_EQ(out, L"def");
    // Exactly full: 300 characters and the NUL need 301.
    EXPECT_EQ(zvRegReadString(L"KivoPlayer", L"Setting", L"LastFolder", L"def", out, 300), 0);
    EXPECT_EQ(zvRegReadString(L"KivoPlayer", L"Setting", L"LastFolder", L"def", out, 301), 1);
    // An integer reads through a 256-character buffer.
    zvRegWriteString(L"KivoPlayer", L"Setting", L"Width", (std::wstring(255, L' ') + L"1").c_str(), 0);
    int v = 5;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Setting", L"Width", 3, v), 0);
    // The default and not the untouched 5: too long counts as absent, not as junk.
    EXPECT_EQ(v, 3);
}

TEST_F(RegistryTest, IntegersAndFloatsAreStoredAsText) {
    zvRegWriteInt(L"KivoPlayer", L"Control", L"Volume", -1);
    uint32_t type = 0;
    const std::string data = Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Control", L"Volume", &type);
    EXPECT_EQ(type, plat::REG_SZ);
    // The literal is split because "\01" would be read as one octal escape. The explicit 6 keeps
    // the zero bytes, which a plain C string would end at.
    EXPECT_EQ(data, std::string("-\0"
                                "1\0"
                                "\0\0",
                                6));

    // The last argument changes only the type. The data is the same text with its NUL.
    zvRegWriteString(L"KivoPlayer", L"Control", L"Raw", L"ab", 1);
    EXPECT_EQ(Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Control", L"Raw", &type), Sz(L"ab"));
    EXPECT_EQ(type, plat::REG_BINARY);

    zvRegWriteFloat(L"KivoPlayer", L"Control", L"Speed", 1.5f);
    EXPECT_EQ(Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Control", L"Speed"), Sz(L"1.500000"));
    float f = 0;
    EXPECT_EQ(zvRegReadFloat(L"KivoPlayer", L"Control", L"Speed", 9.0f, f), 1);
    // 1.5 has an exact binary form, so the comparison needs no tolerance.
    EXPECT_EQ(f, 1.5f);
    // Follows the integer rule: junk leaves the variable as it was, and only a missing value gives
    // the default.
    zvRegWriteString(L"KivoPlayer", L"Control", L"Speed", L"fast", 0);
    f = 2.0f;
    EXPECT_EQ(zvRegReadFloat(L"KivoPlayer", L"Control", L"Speed", 9.0f, f), 0);
    EXPECT_EQ(f, 2.0f);
    EXPECT_EQ(zvRegReadFloat(L"KivoPlayer", L"Control", L"Gone", 9.0f, f), 0);
    EXPECT_EQ(f, 9.0f);
}

// German number format has a decimal comma. Text that followed the locale would be "1,500000" and
// could not be shared with a run under another locale.
TEST_F(RegistryTest, FloatTextIgnoresAGermanLocale) {
    std::wstring text;
    float f = 0;
    int read = 0;
    {
        kptest::GermanLocale german(LC_ALL);
        // Without the locale the test would pass for the wrong reason, so its absence is a
        // failure.
        ASSERT_TRUE(german.ok()) << "no German locale in force: the test would prove nothing";
        zvRegWriteFloat(L"KivoPlayer", L"Control", L"Speed", 1.5f);
        zvRegReadString(L"KivoPlayer", L"Control", L"Speed", L"", text, 64);
        read = zvRegReadFloat(L"KivoPlayer", L"Control", L"Speed", 0.0f, f);
    }
    EXPECT_EQ(text, L"1.500000");
    EXPECT_EQ(read, 1);
    EXPECT_EQ(f, 1.5f);
}

TEST_F(RegistryTest, NamesAreCaseInsensitive) {
    zvRegWriteInt(L"KivoPlayer", L"Setting", L"WinWidth", 950);
    int v = 0;
    EXPECT_EQ(zvRegReadInt(L"kivoplayer", L"SETTING", L"winwidth", 0, v), 1);
    EXPECT_EQ(v, 950);
    // Writing in another spelling has to replace the value, not add a second one; the count of 1
    // checks this.
    zvRegWriteInt(L"KIVOPLAYER", L"setting", L"WINWIDTH", 1024);
    EXPECT_EQ(zvRegCountValues(L"KivoPlayer", L"Setting"), 1);
    EXPECT_EQ(Raw(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"WinWidth"), Sz(L"1024"));
}

TEST_F(RegistryTest, CountEnumerateAndDelete) {
    for (int i = 0; i < 3; ++i)
        zvRegWriteString(L"KivoPlayer", L"PlayList", std::to_wstring(i).c_str(), L"/a", 0);
    zvRegWriteString(L"KivoPlayer", L"PlayList", L"A rather long value name", L"/b", 0);
    EXPECT_EQ(zvRegCountValues(L"KivoPlayer", L"PlayList"), 4);
    EXPECT_EQ(zvRegCountValues(L"KivoPlayer", L"Nothing"), 0);
    std::wstring name;
    zvRegEnumValueName(L"KivoPlayer", L"PlayList", 1, name, 64);
    EXPECT_EQ(name, L"1");
    // Index 3 is the 24-character name. It does not fit into 8 characters and comes back empty,
    // not cut, just like an index past the end.
    zvRegEnumValueName(L"KivoPlayer", L"PlayList", 3, name, 8);
    EXPECT_EQ(name, L"");
    zvRegEnumValueName(L"KivoPlayer", L"PlayList", 9, name, 64);
    EXPECT_EQ(name, L"");
    EXPECT_EQ(zvRegValueExists(L"KivoPlayer", L"PlayList", L"2"), 1);
    // No unnamed value was ever written here, so a null name still gives 1 for a key that exists.
    EXPECT_EQ(zvRegValueExists(L"KivoPlayer", L"PlayList", nullptr), 1);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayList"), 1);

    EXPECT_EQ(zvRegDeleteValue(L"KivoPlayer", L"PlayList", L"1"), 1);
    EXPECT_EQ(zvRegValueExists(L"KivoPlayer", L"PlayList", L"1"), 0);
    EXPECT_EQ(zvRegCountValues(L"KivoPlayer", L"PlayList"), 3);

    // A key with subkeys is not deleted by the value function; the subtree function takes it all.
    EXPECT_EQ(zvRegEnsureKeys(L"KivoPlayer", L"PlayList", L"Inner"), 1);
    EXPECT_EQ(zvRegDeleteValue(L"KivoPlayer", L"PlayList", nullptr), 0);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayList"), 1);
    EXPECT_EQ(zvRegDeleteSubtree(L"KivoPlayer", L"PlayList", L"Inner"), 1);
    // With the subkey gone the key can be deleted, although it still holds three values.
    EXPECT_EQ(zvRegDeleteValue(L"KivoPlayer", L"PlayList", nullptr), 1);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"PlayList"), 0);

    zvRegEnsureKeys(L"KivoPlayer", L"Control", L"Deep");
    // A section may contain a backslash and so reach a key further down.
    zvRegWriteInt(L"KivoPlayer", L"Control\\Deep", L"x", 1);
    EXPECT_EQ(zvRegDeleteSubtree(L"KivoPlayer", L"control", nullptr), 1);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"Control"), 0);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"Control\\Deep"), 0);
}

// The subtree functions need both an application and a section. A null or empty one gives 0 and
// deletes nothing, so a missing argument cannot wipe all settings.
TEST_F(RegistryTest, DeleteSubtreeRefusesTheWholeApplicationKey) {
    zvRegWriteInt(L"KivoPlayer", L"Setting", L"LogMode", 8);
    EXPECT_EQ(zvRegDeleteSubtree(L"KivoPlayer", L"", nullptr), 0);
    EXPECT_EQ(zvRegDeleteSubtree(L"KivoPlayer", nullptr, L""), 0);
    EXPECT_EQ(zvRegDeleteTree(L"KivoPlayer", nullptr, nullptr), 0);
    EXPECT_EQ(zvRegDeleteSubtree(nullptr, L"Setting", nullptr), 0);
    int v = 0;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Setting", L"LogMode", 0, v), 1);
}

// The result is 1 only when all three levels are given, but the levels before the first missing
// one are still created. With no application nothing is made at all, not even the file.
TEST_F(RegistryTest, EnsureKeysReportsThreeLevels) {
    EXPECT_EQ(zvRegEnsureKeys(nullptr, L"Setting", L"x"), 0);
    EXPECT_EQ(zvRegEnsureKeys(L"", L"Setting", L"x"), 0);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(zvRegEnsureKeys(L"KivoPlayer", L"Setting", nullptr), 0);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"Setting"), 1);
    // The missing section ends the work, so the key behind it is not put directly under the
    // application.
    EXPECT_EQ(zvRegEnsureKeys(L"KivoPlayer", nullptr, L"Skipped"), 0);
    EXPECT_FALSE(plat::UserRegistry()->KeyExists(L"SOFTWARE\\Vantrel\\KivoPlayer\\Skipped"));
    EXPECT_EQ(zvRegEnsureKeys(L"KivoPlayer", L"Setting", L"Sub"), 1);
    EXPECT_EQ(zvRegKeyExists(L"KivoPlayer", L"Setting\\Sub"), 1);
}

TEST_F(RegistryTest, VolatileKeyIsNeverWritten) {
    EXPECT_EQ(zvRegCreateVolatileKey(L"KivoPlayer", L"Session"), 1);
    zvRegWriteInt(L"KivoPlayer", L"Session", L"Pid", 99);
    int v = 0;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Session", L"Pid", 0, v), 1);
    EXPECT_EQ(v, 99);
    // The value can be read in this process, yet neither the key nor its name reaches the settings
    // file.
    EXPECT_EQ(kptest::ReadFileBytes(file()).find("Session"), std::string::npos);
}

TEST_F(RegistryTest, AutoStartEntries) {
    EXPECT_EQ(zvRegIsAutoStart(L"KivoPlayer"), 0);
    EXPECT_EQ(zvRegSetAutoStart(L"KivoPlayer", L"/usr/bin/kivoplayer --tray"), 1);
    // Autostart entries live under the common Run key, outside the company and application path.
    EXPECT_EQ(Raw(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", L"KivoPlayer"),
              Sz(L"/usr/bin/kivoplayer --tray"));
    EXPECT_EQ(zvRegIsAutoStart(L"kivoplayer"), 1);
    // 127 characters and the NUL fill 256 bytes; one more does not fit.
    EXPECT_EQ(zvRegSetAutoStart(L"Long", std::wstring(127, L'x').c_str()), 1);
    EXPECT_EQ(zvRegIsAutoStart(L"Long"), 1);
    // Writing has no such limit and still succeeds; only the check, which reads through a fixed
    // buffer, no longer finds the entry.
    EXPECT_EQ(zvRegSetAutoStart(L"Long", std::wstring(128, L'x').c_str()), 1);
    EXPECT_EQ(zvRegIsAutoStart(L"Long"), 0);
    EXPECT_EQ(zvRegRemoveAutoStart(L"KivoPlayer"), 1);
    EXPECT_EQ(zvRegIsAutoStart(L"KivoPlayer"), 0);
    EXPECT_EQ(zvRegRemoveAutoStart(L"KivoPlayer"), 0);
}

TEST_F(RegistryTest, ValuesSurviveANewProcess) {
    zvRegWriteInt(L"KivoPlayer", L"Setting", L"WinWidth", 1111);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it runs no destructors and does not remove the temporary
    // home that the parent still needs. Its checks reach the parent only as the exit status.
    if (pid == 0) {
        int v = 0;
        const int ok = zvRegReadInt(L"KivoPlayer", L"Setting", L"WinWidth", 0, v);
        zvRegWriteInt(L"KivoPlayer", L"Setting", L"FromChild", 2222);
        ::_exit(ok == 1 && v == 1111 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    int v = 0;
    // The parent has its own copy of the store from before the fork, so it finds this value only
    // by taking in the child's change.
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Setting", L"FromChild", 0, v), 1);
    EXPECT_EQ(v, 2222);
}

TEST_F(RegistryTest, DamagedStoreGivesDefaultsAndItsMessageWaitsForTheLog) {
    // A value line before any key line makes the file invalid. It has to be in place before the
    // first registry call of the test, which is the one that loads it.
    home.dir().Write(".config/KivoPlayer/registry.reg",
                     "Windows Registry Editor Version 5.00\n\n\"x\"=\"y\"\n");
    int v = 0;
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Setting", L"WinWidth", 950, v), 0);
    EXPECT_EQ(v, 950);
    // The unreadable file is set aside under a new name, so its content is not lost when the next
    // write creates a good one.
    EXPECT_TRUE(fs::exists(file() + ".damaged"));
    EXPECT_EQ(plat::PendingRegistryMessages(), 1u);
    zvRegWriteInt(L"KivoPlayer", L"Setting", L"WinWidth", 800);
    EXPECT_EQ(zvRegReadInt(L"KivoPlayer", L"Setting", L"WinWidth", 950, v), 1);
    EXPECT_EQ(v, 800);
    // Hands the waiting message to the log and empties the queue, so it is not reported twice.
    zvRegLogStoreMessages();
    EXPECT_EQ(plat::PendingRegistryMessages(), 0u);
}

}  // namespace
