/*
 * Checks a store with the behaviour of the Windows registry that keeps its keys and values in one
 * .reg text file. Each test works in a temporary folder of its own, writes through a RegistryStore
 * or puts raw bytes in the file, and often opens a second object to see what reached the disk.
 * Further tests let two objects or two processes share the file, or start from a damaged or
 * unreadable one. Damage is reported through TakeRegistryMessages, a queue shared by the whole
 * process that is emptied when read, so tests must drain it to count reliably.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "common/test_helpers.h"
#include "common/test_support.h"
#include "platform/format.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace {

using namespace plat;
namespace fs = std::filesystem;

// REG_SZ data as callers pass it and get it back: UTF-16LE with a two-byte zero terminator, so "8"
// is 38 00 00 00.
std::string Sz(std::wstring_view text) {
    std::string d = WideToUtf16LE(text);
    d.append(2, '\0');
    return d;
}

// The file lies in a KivoPlayer subfolder that does not exist at the start. Tests that write
// through the store thus also rely on it to create the folder.
class RegistryStoreTest : public ::testing::Test {
  protected:
    // Drops messages left by earlier tests, which would otherwise spoil the counts below.
    void SetUp() override { TakeRegistryMessages(); }
    std::string file() const { return dir.path() + "/KivoPlayer/registry.reg"; }
    std::wstring wfile() const { return Utf8ToWide(file()); }

    kptest::TempDir dir;
};

TEST_F(RegistryStoreTest, ValuesKeepTypeAndBytesAcrossObjects) {
    const std::string qword("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
    // The length is given because the literal holds a zero byte, where a plain C string would end.
    // Three bytes are no whole number of UTF-16 units and have no terminator, yet they must come
    // back unchanged.
    const std::string odd("\x41\x00\x42", 3);
    // Names and data that strain the text format: quotes, backslashes, an equals sign, a line
    // break, data without bytes, and the empty name, which is the key's default value and is
    // written as @.
    struct Case {
        std::wstring name;
        uint32_t type;
        std::string data;
    } cases[] = {
        {L"LogMode", REG_SZ, Sz(L"8")},
        {L"Folder", REG_SZ, Sz(L"/home/u/Ä \"quoted\" back\\slash")},
        {L"Two lines", REG_SZ, Sz(L"a\nb")},
        {L"NoTerminator", REG_SZ, odd},
        {L"LanguageId", REG_DWORD, std::string("\x07\x04\x00\x00", 4)},
        {L"Blob", REG_BINARY, std::string("\x00\xff\x10", 3)},
        {L"EmptyBlob", REG_BINARY, std::string()},
        {L"Big", REG_QWORD, qword},
        {L"", REG_SZ, Sz(L"default value")},
        {L"na\"me\\x=y", REG_SZ, Sz(L"")},
    };
    {
        // This store is gone before the next one opens, so the values read below can only come
        // from the file.
        RegistryStore store(wfile());
        for (const auto& c : cases) {
            ASSERT_EQ(store.SetValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", c.name, c.type, c.data, true),
                      ERROR_SUCCESS);
        }
    }
    RegistryStore again(wfile());
    for (const auto& c : cases) {
        // No case uses type 99, so a query that left the type unset would fail the comparison.
        uint32_t type = 99;
        std::string data;
        ASSERT_EQ(again.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", c.name, &type, &data),
                  ERROR_SUCCESS)
            << WideToUtf8(c.name);
        EXPECT_EQ(type, c.type) << WideToUtf8(c.name);
        EXPECT_EQ(data, c.data) << WideToUtf8(c.name);
    }
    const std::string text = kptest::ReadFileBytes(file());
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\n\"LogMode\"=\"8\"\n"),
              std::string::npos);
    // The dword's bytes 07 04 00 00 are little-endian, and the file shows them as the number
    // 00000407. Below, hex(b) marks a REG_QWORD, whose type number is 11.
    EXPECT_NE(text.find("\"LanguageId\"=dword:00000407\n"), std::string::npos);
    EXPECT_NE(text.find("\"Folder\"=\"/home/u/Ä \\\"quoted\\\" back\\\\slash\"\n"), std::string::npos);
    EXPECT_NE(text.find("\"Blob\"=hex:00,ff,10\n"), std::string::npos);
    EXPECT_NE(text.find("\"Big\"=hex(b):01,02,03,04,05,06,07,08\n"), std::string::npos);
    EXPECT_NE(text.find("@=\"default value\"\n"), std::string::npos);
}

TEST_F(RegistryStoreTest, ReadsAHandWrittenExport) {
    // Covers what the store itself does not write at the top or between values: a UTF-8 mark, CR
    // LF line ends, a comment, a hex list continued after a backslash, and spaces around the
    // equals sign.
    dir.Write("KivoPlayer/registry.reg",
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
              "; kept by hand\r\n"
              "[HKEY_CURRENT_USER\\Software\\KivoPlayer\\KivoPlayer]\r\n"
              "\"LanguageId\"=dword:00000412\r\n"
              "\"Long\"=hex:01,02,\\\r\n  03,04\r\n"
              "\"Name\" = \"x\"\r\n");
    RegistryStore store(wfile());
    std::string data;
    uint32_t type = 0;
    ASSERT_EQ(store.QueryValue(L"software\\kivoplayer\\KIVOPLAYER", L"languageid", &type, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(data, std::string("\x12\x04\x00\x00", 4));
    ASSERT_EQ(store.QueryValue(L"Software\\KivoPlayer\\KivoPlayer", L"Long", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, std::string("\x01\x02\x03\x04", 4));
    ASSERT_EQ(store.QueryValue(L"Software\\KivoPlayer\\KivoPlayer", L"Name", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(L"x"));
    // The file has a line for the deeper key alone; its parent must exist all the same.
    EXPECT_TRUE(store.KeyExists(L"Software\\KivoPlayer"));
    EXPECT_TRUE(TakeRegistryMessages().empty());
}

TEST_F(RegistryStoreTest, NamesCompareWithoutCaseAndKeysKeepTheirSpelling) {
    RegistryStore store(wfile());
    ASSERT_EQ(store.CreateKey(L"SOFTWARE\\Vantrel"), ERROR_SUCCESS);
    // The levels that exist keep their first spelling, SOFTWARE\Vantrel, while the new level
    // KivoPlayer takes the one given here. The file text at the end of the test shows both.
    ASSERT_EQ(store.SetValue(L"software\\VANTREL\\KivoPlayer", L"WinWidth", REG_SZ, Sz(L"950"), true),
              ERROR_SUCCESS);
    // Replaces the data of WinWidth without renaming it, and works without the create flag because
    // the key is there by now.
    ASSERT_EQ(store.SetValue(L"SOFTWARE\\Vantrel\\kivoplayer", L"WINWIDTH", REG_SZ, Sz(L"1024")),
              ERROR_SUCCESS);
    ASSERT_EQ(store.SetValue(L"SOFTWARE\\Vantrel\\KivoPlayer", L"Ärger", REG_SZ, Sz(L"1")), ERROR_SUCCESS);
    std::string data;
    ASSERT_EQ(store.QueryValue(L"Software\\Vantrel\\KivoPlayer", L"winwidth", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(L"1024"));
    // Case is folded outside ASCII too: Ä and ä match.
    EXPECT_EQ(store.QueryValue(L"Software\\Vantrel\\KivoPlayer", L"äRGER", nullptr, &data), ERROR_SUCCESS);
    std::size_t count = 0;
    ASSERT_EQ(store.CountValues(L"SOFTWARE\\VANTREL\\KIVOPLAYER", &count), ERROR_SUCCESS);
    EXPECT_EQ(count, 2u);
    const std::string text = kptest::ReadFileBytes(file());
    EXPECT_NE(text.find("[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer]\n\"WinWidth\"=\"1024\""),
              std::string::npos);
}

TEST_F(RegistryStoreTest, EnumeratesInWriteOrderAndDeletes) {
    RegistryStore store(wfile());
    const std::wstring key = L"SOFTWARE\\Vantrel\\KivoPlayer\\PlayList";
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(store.SetValue(key, Format(L"%d", i), REG_SZ, Sz(L"x"), true), ERROR_SUCCESS);
    }
    // Deleting leaves no gap in the enumeration. Of five values four remain at indexes 0 to 3, so
    // index 4 is the first past the end.
    ASSERT_EQ(store.DeleteValue(key, L"1"), ERROR_SUCCESS);
    EXPECT_EQ(store.DeleteValue(key, L"1"), ERROR_FILE_NOT_FOUND);
    std::vector<std::wstring> names;
    std::wstring name;
    for (std::size_t i = 0; store.EnumValueName(key, i, &name) == ERROR_SUCCESS; ++i) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"0", L"2", L"3", L"4"}));
    EXPECT_EQ(store.EnumValueName(key, 4, &name), ERROR_NO_MORE_ITEMS);
    // A missing key has an error of its own, so callers can tell it from the end of the list.
    EXPECT_EQ(store.EnumValueName(key + L"X", 0, &name), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.SetValue(key + L"X", L"a", REG_SZ, Sz(L"x")), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryStoreTest, KeyDeletionRespectsSubkeysAndNeighbours) {
    RegistryStore store(wfile());
    // "A\B C" and "A\BC" begin with the same text as "A\B" but are siblings, not subkeys. Deletion
    // must match whole levels, or it would take them too.
    for (const wchar_t* k : {L"A\\B\\C", L"A\\B C", L"A\\BC", L"A\\B\\D"})
        ASSERT_EQ(store.CreateKey(k), ERROR_SUCCESS);
    ASSERT_EQ(store.SetValue(L"A\\B", L"v", REG_SZ, Sz(L"1")), ERROR_SUCCESS);
    // Refused while C and D exist; DeleteTree below is the call that removes a key with its
    // subkeys and values.
    EXPECT_EQ(store.DeleteKey(L"A\\B"), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(store.KeyExists(L"A\\B"));
    EXPECT_EQ(store.DeleteKey(L"A\\B\\C"), ERROR_SUCCESS);
    EXPECT_FALSE(store.KeyExists(L"A\\B\\C"));
    EXPECT_EQ(store.DeleteTree(L"a\\b"), ERROR_SUCCESS);
    RegistryStore again(wfile());
    EXPECT_FALSE(again.KeyExists(L"A\\B"));
    EXPECT_FALSE(again.KeyExists(L"A\\B\\D"));
    EXPECT_TRUE(again.KeyExists(L"A\\B C"));
    EXPECT_TRUE(again.KeyExists(L"A\\BC"));
    EXPECT_EQ(again.DeleteTree(L"A\\B"), ERROR_FILE_NOT_FOUND);
    // An empty path means the root, which must not be deleted.
    EXPECT_EQ(again.DeleteTree(L""), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryStoreTest, VolatileKeysStayInMemory) {
    RegistryStore store(wfile());
    ASSERT_EQ(store.CreateKey(L"SOFTWARE\\Vantrel\\KivoPlayer"), ERROR_SUCCESS);
    // Session does not exist yet and becomes volatile along with Now, which is why a lasting key
    // beneath it is refused below.
    ASSERT_EQ(store.CreateKey(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session\\Now", true), ERROR_SUCCESS);
    ASSERT_EQ(store.SetValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session\\Now", L"v", REG_SZ, Sz(L"1")),
              ERROR_SUCCESS);
    EXPECT_EQ(store.CreateKey(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session\\Lasting"),
              ERROR_CHILD_MUST_BE_VOLATILE);
    std::string data;
    EXPECT_EQ(store.QueryValue(L"software\\vantrel\\kivoplayer\\session\\now", L"V", nullptr, &data),
              ERROR_SUCCESS);
    // The value was set without naming it volatile; it stays out of the file because its key does.
    EXPECT_EQ(kptest::ReadFileBytes(file()).find("Session"), std::string::npos);
    RegistryStore other(wfile());
    EXPECT_TRUE(other.KeyExists(L"SOFTWARE\\Vantrel\\KivoPlayer"));
    EXPECT_FALSE(other.KeyExists(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session"));
    EXPECT_EQ(store.DeleteTree(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session"), ERROR_SUCCESS);
    EXPECT_FALSE(store.KeyExists(L"SOFTWARE\\Vantrel\\KivoPlayer\\Session\\Now"));
}

TEST_F(RegistryStoreTest, TwoObjectsOnOneFileKeepEachOthersValues) {
    // Both objects are opened before anything is written, so each must take in the other's changes
    // before it saves; writing back its own old view would erase them.
    RegistryStore a(wfile());
    RegistryStore b(wfile());
    for (int i = 0; i < 20; ++i) {
        ASSERT_EQ(a.SetValue(L"K", Format(L"a%d", i), REG_SZ, Sz(L"A"), true), ERROR_SUCCESS);
        ASSERT_EQ(b.SetValue(L"K", Format(L"b%d", i), REG_SZ, Sz(L"B"), true), ERROR_SUCCESS);
    }
    // Object a deletes a value that b wrote.
    ASSERT_EQ(a.DeleteValue(L"K", L"b3"), ERROR_SUCCESS);
    std::size_t count = 0;
    ASSERT_EQ(b.CountValues(L"K", &count), ERROR_SUCCESS);
    // 20 values from each object, less the deleted b3.
    EXPECT_EQ(count, 39u);
    // Nothing but the store and its lock file is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() + "/KivoPlayer"))
        names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST_F(RegistryStoreTest, TwoProcessesWritingAtOnceBothKeepTheirValues) {
    constexpr int kWrites = 60;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Opened after the fork, so that each process has a store, and with it a lock, of its
            // own.
            RegistryStore store(wfile());
            // Failures are counted and handed over as the exit status, since a test failure
            // recorded in the child would not reach the parent. Leaving through _exit also keeps
            // the child from running the fixture's destructors.
            int failures = 0;
            for (int i = 0; i < kWrites; ++i) {
                if (store.SetValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", Format(L"p%d-%d", p, i), REG_SZ,
                                   Sz(Format(L"%d", i)), true) != ERROR_SUCCESS) {
                    ++failures;
                }
            }
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    RegistryStore store(wfile());
    std::size_t count = 0;
    ASSERT_EQ(store.CountValues(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", &count), ERROR_SUCCESS);
    // 2 processes with 60 values each make 120. The names carry the process number, so no value
    // replaces another and a lost write lowers the count.
    EXPECT_EQ(count, 2u * kWrites);
    std::string data;
    EXPECT_EQ(store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"p1-59", nullptr, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(L"59"));
    EXPECT_TRUE(TakeRegistryMessages().empty());
}

// A damaged file: every well-formed value is kept, only what cannot be read is lost, the damaged
// copy is kept aside, the kept values are written back at once, and standard error says so.
TEST_F(RegistryStoreTest, DamagedFileKeepsEveryValueThatCanBeRead) {
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string good = "[HKEY_CURRENT_USER\\K]\n\"keep\"=\"yes\"\n\"n\"=dword:00000007\n";
    // "no export at all" is the one case in which nothing can be kept. Elsewhere the damage stands
    // before, after or around the good lines, so reading has to resume at the next line that makes
    // sense.
    struct Case {
        const char* what;
        std::string bytes;
        bool keyKept;  // K and its two good values survive
    } cases[] = {
        {"no export at all", "garbage that is no export", false},
        {"value before any key", header + "\"Value\"=\"before any key\"\n" + good, true},
        {"bad escape", header + good + "\"a\"=\"bad \\n escape\"\n", true},
        {"odd hex digit", header + good + "\"a\"=hex:01,0\n", true},
        {"hex continued past the end", header + good + "\"a\"=hex:01,\\\n", true},
        {"short dword", header + good + "\"a\"=dword:123\n", true},
        {"cut inside the last value", header + good + "\"LastFile\"=\"/home/user/Vid", true},
        {"one byte that is not UTF-8", header + good + "\"a\"=\"caf\xe9\"\n", true},
        {"unterminated key line", header + "[HKEY_CURRENT_USER\\K\n\"lost\"=\"with it\"\n" + good, true},
        {"empty key level", header + "[HKEY_CURRENT_USER\\\\K]\n" + good, true},
        {"missing header", good, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("KivoPlayer/registry.reg", c.bytes);
        {
            // Capturing starts before the store is built, so a report written during loading is
            // caught.
            testing::internal::CaptureStderr();
            RegistryStore store(wfile());
            EXPECT_EQ(store.KeyExists(L"K"), c.keyKept);
            std::string data;
            EXPECT_EQ(store.QueryValue(L"K", L"keep", nullptr, &data) == ERROR_SUCCESS, c.keyKept);
            if (c.keyKept) {
                EXPECT_EQ(data, Sz(L"yes"));
                EXPECT_EQ(store.QueryValue(L"K", L"n", nullptr, &data), ERROR_SUCCESS);
                EXPECT_EQ(data, std::string("\x07\0\0\0", 4));
            }
            // A damaged value is absent, not shortened: "hex:01,0" must not come back as the byte
            // 01, nor the cut LastFile as half a path.
            EXPECT_EQ(store.QueryValue(L"K", L"a", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
            EXPECT_EQ(store.QueryValue(L"K", L"LastFile", nullptr, nullptr), ERROR_FILE_NOT_FOUND);
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_NE(err.find("registry.reg.damaged"), std::string::npos) << err;
            // Taking the messages here also empties the queue, so the check after reopening sees
            // only what the second load reports.
            const auto messages = TakeRegistryMessages();
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find(L"registry.reg.damaged"), std::wstring::npos);
            // The copy holds the original bytes. All cases share one folder, so the copy from the
            // case before must be replaced.
            EXPECT_EQ(kptest::ReadFileBytes(file() + ".damaged"), c.bytes);
            // The store works on and writes a sound file.
            ASSERT_EQ(store.SetValue(L"K", L"a", REG_SZ, Sz(L"1"), true), ERROR_SUCCESS);
        }
        RegistryStore again(wfile());
        // K exists in every case by now, because the write above creates it where it was lost;
        // "keep" is back only where it could be read.
        EXPECT_TRUE(again.KeyExists(L"K"));
        EXPECT_EQ(again.QueryValue(L"K", L"keep", nullptr, nullptr) == ERROR_SUCCESS, c.keyKept);
        EXPECT_TRUE(TakeRegistryMessages().empty());
    }
}

// What a registry editor exports: UTF-16LE with its mark, CR LF line ends.
TEST_F(RegistryStoreTest, ReadsAUtf16Export) {
    const std::wstring text =
        L"Windows Registry Editor Version 5.00\r\n\r\n"
        L"[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]\r\n"
        L"\"LastFolder\"=\"/home/j\u00fcrgen/\U0001F3AC films\"\r\n\"LogMode\"=\"8\"\r\n"
        L"\"LanguageId\"=dword:00000407\r\n";
    // The mark FF FE is put in front by hand. The film symbol lies beyond 16 bits and is stored as
    // the surrogate pair D83C DFAC, which the reader has to join again.
    dir.Write("KivoPlayer/registry.reg", "\xFF\xFE" + WideToUtf16LE(text));
    RegistryStore store(wfile());
    std::string data;
    ASSERT_EQ(store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"LastFolder", nullptr, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(L"/home/j\u00fcrgen/\U0001F3AC films"));
    ASSERT_EQ(store.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"LogMode", nullptr, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(data, Sz(L"8"));
    EXPECT_TRUE(TakeRegistryMessages().empty());
    EXPECT_FALSE(fs::exists(file() + ".damaged"));
    // A unit that is no character loses its line alone.
    std::string damaged = "\xFF\xFE" + WideToUtf16LE(text) + WideToUtf16LE(L"\"x\"=\"");
    // 00 D8 is the unit D800, a high surrogate, and the quote after it is no low one. The length
    // is needed because the first byte is zero.
    damaged += std::string("\x00\xD8", 2) + WideToUtf16LE(L"\"\r\n");
    dir.Write("KivoPlayer/registry.reg", damaged);
    RegistryStore again(wfile());
    EXPECT_EQ(again.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"LogMode", nullptr, &data),
              ERROR_SUCCESS);
    EXPECT_EQ(again.QueryValue(L"SOFTWARE\\Vantrel\\KivoPlayer\\Setting", L"x", nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(TakeRegistryMessages().size(), 1u);
}

// No regular file, or one far larger than any settings file: set aside without being read (a FIFO
// would block the start-up for good, a link to /dev/zero would read without end).
TEST_F(RegistryStoreTest, FifoDeviceAndOversizedFilesAreDamaged) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
    } cases[] = {
        {"fifo", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"link to /dev/zero", [](const std::string& p) { ASSERT_EQ(::symlink("/dev/zero", p.c_str()), 0); }},
        {"oversized", [](const std::string& p) {
             std::FILE* f = std::fopen(p.c_str(), "wb");
             ASSERT_NE(f, nullptr);
             std::fputs("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\K]\n", f);
             std::fclose(f);
             // The file grows with zero bytes to 16 MiB plus one byte. Its header and key line are
             // well-formed, so finding K would prove that the content had been read.
             fs::resize_file(p, 16 * 1024 * 1024 + 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(dir.path() + "/KivoPlayer");
        // Each case leaves a regular file here, which would make mkfifo and symlink fail. The old
        // copy goes too, or the check for ".damaged" could pass on the previous case's file.
        fs::remove(file());
        fs::remove(file() + ".damaged");
        c.make(file());
        // Run where a hang cannot take the test with it.
        auto result = std::make_shared<std::atomic<int>>(-1);
        // The thread is detached and may outlive the test if the store hangs, so it owns copies of
        // the path and the shared result and touches no local of the test.
        std::thread([result, f = wfile()] {
            testing::internal::CaptureStderr();
            RegistryStore store(f);
            const bool exists = store.KeyExists(L"K");
            testing::internal::GetCapturedStderr();
            // Stored last: a value other than -1 tells the waiting test that the store has
            // finished loading and answering.
            result->store(exists ? 1 : 0);
        }).detach();
        ASSERT_TRUE(kptest::PollUntil([&] { return result->load() >= 0; }, 10000)) << "the store hangs";
        EXPECT_EQ(result->load(), 0);
        EXPECT_EQ(TakeRegistryMessages().size(), 1u);
        // symlink_status looks at the link itself, which was set aside, and not at the device it
        // points to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(file() + ".damaged")));
        EXPECT_TRUE(fs::is_regular_file(file()));  // a sound file in its place
    }
}

TEST_F(RegistryStoreTest, EmptyOrMissingFileIsAnEmptyStore) {
    RegistryStore missing(wfile());
    EXPECT_FALSE(missing.KeyExists(L"SOFTWARE"));
    // Looking up a key must not create the file.
    EXPECT_FALSE(fs::exists(file()));
    // Blank lines without a header count as an empty store, not as damage, so no message is
    // expected.
    dir.Write("KivoPlayer/registry.reg", "\n\n");
    RegistryStore empty(wfile());
    EXPECT_FALSE(empty.KeyExists(L"SOFTWARE"));
    EXPECT_TRUE(TakeRegistryMessages().empty());
    // The doubled separator makes an empty level, which no key may have.
    EXPECT_EQ(empty.CreateKey(L"SOFTWARE\\\\X"), ERROR_INVALID_PARAMETER);
    // A line break is refused in a value's name, though the data of a REG_SZ value may hold one.
    EXPECT_EQ(empty.SetValue(L"SOFTWARE", L"two\nlines", REG_SZ, Sz(L"x"), true), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryStoreTest, UserRegistryFollowsTheConfigFolder) {
    // Must come before UserRegistry, which takes its path from the config folder in force.
    kptest::TempHome home;
    auto store = UserRegistry();
    EXPECT_EQ(store->File(), Utf8ToWide(home.config() + "/KivoPlayer/registry.reg"));
    ASSERT_EQ(store->SetValue(L"SOFTWARE\\Vantrel", L"IP-Address", REG_SZ, Sz(L"10.0.0.1"), true),
              ERROR_SUCCESS);
    EXPECT_TRUE(fs::exists(home.config() + "/KivoPlayer/registry.reg"));
    // A second call returns the same object as long as the config folder is unchanged.
    EXPECT_EQ(UserRegistry(), store);
}

}  // namespace
