// Start-up pieces without a window: the daily log's name and clean-up, the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/KivoStartup.h"
#include "common/test_support.h"
#include "platform/paths.h"

namespace {

std::time_t LocalNoon(int year, int month, int day) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    // Noon leaves room for a clock change: taking off whole days of 86400 seconds may land on
    // 11:00 or 13:00, but still on the intended date.
    t.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving applies on that date.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

TEST(AppStartup, DailyLogPath) {
    EXPECT_EQ(KivoDailyLogPath(L"/home/u/Documents", LocalNoon(2026, 3, 7)),
              L"/home/u/Documents/KivoPlayer/KivoPlayer-2026-03-07.log");
}

TEST(AppStartup, LogsOfSevenToThirteenDaysAgoAreRemoved) {
    kptest::TempDir dir;
    const std::time_t now = LocalNoon(2026, 12, 21);
    for (int days = 5; days <= 15; ++days) {
        const std::wstring path = KivoDailyLogPath(dir.wpath(), now - days * 86400);
        // Write takes a path relative to the temporary folder, so the folder and its slash are cut
        // off.
        dir.Write(plat::ToFsPath(path.substr(dir.wpath().size() + 1)), "log");
    }
    KivoRemoveOldLogs(dir.wpath(), now);
    for (int days = 5; days <= 15; ++days) {
        const bool kept =
            std::filesystem::exists(plat::ToFsPath(KivoDailyLogPath(dir.wpath(), now - days * 86400)));
        // Both ends of the range are checked: with now at 21 December, the logs of 8 to 14
        // December go, while those of 6, 7, 15 and 16 December stay.
        EXPECT_EQ(kept, days < 7 || days > 13) << days;
    }
}

TEST(AppStartup, LogModeZeroStartsNothing) {
    kptest::TempDir dir;
    KivoStartLog(0, dir.wpath(), std::time(nullptr));
    // A negative mode must act like zero: not even the log folder is made.
    KivoStartLog(-8, dir.wpath(), std::time(nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/KivoPlayer"));
}

TEST(AppStartup, CommandLineFileIsMadeAbsolute) {
    const std::wstring here = plat::CurrentFolder();
    struct Case {
        std::vector<std::wstring> arguments;
        std::wstring file;
    } cases[] = {
        {{L"clip.mp4"}, here + L"/clip.mp4"},
        {{L"--sync", L"/media/a b.mkv"}, L"/media/a b.mkv"},
        {{L"-x"}, L""},
        {{}, L""},
        {{L"-"}, L""},
        // After "--" a name that starts with '-' is a name.
        {{L"--", L"-clip.mp4"}, here + L"/-clip.mp4"},
        {{L"-v", L"--", L"--odd.mkv", L"second.mkv"}, here + L"/--odd.mkv"},
        {{L"--", L"--"}, here + L"/--"},
        {{L"first.mp4", L"--", L"-b.mp4"}, here + L"/first.mp4"},
    };
    // The first name wins and later ones are ignored: in the "-v" case the option is skipped, "--"
    // ends the options, and "--odd.mkv" is taken as a name.
    for (const Case& c : cases) EXPECT_EQ(KivoCommandLineFile(c.arguments), c.file) << c.arguments.size();
}

TEST(AppStartup, RawArgumentsKeepNamesThatAreNotUtf8) {
    char program[] = "KivoPlayer";
    char name[] = "caf\xE9.mp4";
    char* argv[] = {program, name, nullptr};
    // The count includes the program's own name, which the list read back leaves out, hence one
    // argument.
    KivoKeepRawArguments(2, argv);
    std::vector<std::wstring> arguments;
    ASSERT_TRUE(KivoRawArguments(arguments));
    ASSERT_EQ(arguments.size(), 1u);
    // A lone E9 byte is not valid UTF-8, so it must survive the trip through the wide string
    // unchanged.
    EXPECT_EQ(plat::ToFsPath(arguments[0]), "caf\xE9.mp4");
}

}  // namespace
