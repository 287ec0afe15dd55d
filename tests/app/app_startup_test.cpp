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
    t.tm_hour = 12;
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
        dir.Write(plat::ToFsPath(path.substr(dir.wpath().size() + 1)), "log");
    }
    KivoRemoveOldLogs(dir.wpath(), now);
    for (int days = 5; days <= 15; ++days) {
        const bool kept =
            std::filesystem::exists(plat::ToFsPath(KivoDailyLogPath(dir.wpath(), now - days * 86400)));
        EXPECT_EQ(kept, days < 7 || days > 13) << days;
    }
}

TEST(AppStartup, LogModeZeroStartsNothing) {
    kptest::TempDir dir;
    KivoStartLog(0, dir.wpath(), std::time(nullptr));
    KivoStartLog(-8, dir.wpath(), std::time(nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/KivoPlayer"));
}

TEST(AppStartup, CommandLineFileIsMadeAbsolute) {
    const std::wstring here = plat::CurrentFolder();
    EXPECT_EQ(KivoCommandLineFile({L"clip.mp4"}), here + L"/clip.mp4");
    EXPECT_EQ(KivoCommandLineFile({L"--sync", L"/media/a b.mkv"}), L"/media/a b.mkv");
    EXPECT_EQ(KivoCommandLineFile({L"-x"}), L"");
    EXPECT_EQ(KivoCommandLineFile({}), L"");
}

}  // namespace
