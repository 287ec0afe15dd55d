// The file-system questions of the platform layer, and the local calendar time.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "common/test_support.h"
#include "platform/localtime.h"
#include "platform/paths.h"

namespace {

TEST(Files, StatusListingFoldersAndTimes) {
    kptest::TempDir dir;
    const std::wstring root = plat::FromFsPath(dir.path());
    dir.Write("a.mp4", "12345");
    // The byte E9 followed by a dot is not valid UTF-8. Such names occur on Linux and must survive
    // the way to a wide string and back, which the listing below checks.
    dir.Write("sub/b\xE9.mkv", "");
    ASSERT_EQ(::symlink((dir.path() + "/sub").c_str(), (dir.path() + "/link").c_str()), 0);
    // The target is never created, so this link points nowhere.
    ASSERT_EQ(::symlink((dir.path() + "/gone").c_str(), (dir.path() + "/dangling").c_str()), 0);

    plat::FileStatus st;
    ASSERT_TRUE(plat::GetFileStatus(root + L"/a.mp4", &st));
    EXPECT_TRUE(st.isRegular);
    EXPECT_EQ(st.size, 5);
    // GetEntryStatus looks at the link itself and also tells whether it leads to a folder, so a
    // dangling link still has a status. GetFileStatus follows the link and fails there.
    EXPECT_TRUE(plat::GetEntryStatus(root + L"/link", &st));
    EXPECT_TRUE(st.isLink && st.isFolder);
    EXPECT_TRUE(plat::GetEntryStatus(root + L"/dangling", &st));
    EXPECT_TRUE(st.isLink && !st.isFolder && st.size == 0);
    EXPECT_FALSE(plat::GetFileStatus(root + L"/dangling", &st));
    EXPECT_TRUE(plat::IsFolderPath(root + L"/link"));
    EXPECT_TRUE(plat::IsReadableRegularFile(root + L"/a.mp4"));
    EXPECT_FALSE(plat::IsReadableRegularFile(root + L"/sub"));
    EXPECT_FALSE(plat::PathExists(root + L"/missing"));

    std::vector<std::wstring> names;
    ASSERT_TRUE(plat::ListFolder(root + L"/sub", &names));
    // The entries "." and ".." are not listed.
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(plat::ToFsPath(names[0]), "b\xE9.mkv");
    EXPECT_FALSE(plat::ListFolder(root + L"/missing", &names));

    EXPECT_TRUE(plat::MakeFolder(root + L"/new"));
    // A folder that exists already is a failure, and missing parents are not created.
    EXPECT_FALSE(plat::MakeFolder(root + L"/new"));
    EXPECT_FALSE(plat::MakeFolder(root + L"/no/parent"));

    // Access time comes first, then modification time, in seconds since 1970. The two differ so
    // that a swap would show.
    ASSERT_TRUE(plat::SetFileTimes(root + L"/a.mp4", 1000000000, 1200000000));
    ASSERT_TRUE(plat::GetFileStatus(root + L"/a.mp4", &st));
    EXPECT_EQ(st.accessTime, 1000000000);
    EXPECT_EQ(st.modificationTime, 1200000000);
    EXPECT_FALSE(plat::SetFileTimes(root + L"/missing", 1, 1));
}

TEST(Files, RunningProgramAndNamePatterns) {
    const std::wstring exe = plat::ExecutablePath();
    ASSERT_FALSE(exe.empty());
    EXPECT_TRUE(plat::IsRunningExecutable(exe));
    // This path is a link to the program, so comparing path texts would not be enough.
    EXPECT_TRUE(plat::IsRunningExecutable(L"/proc/self/exe"));
    // The folder comes without a slash at its end.
    EXPECT_EQ(plat::ExecutableFolder(), exe.substr(0, exe.rfind(L'/')));
    kptest::TempDir dir;
    EXPECT_FALSE(plat::IsRunningExecutable(plat::FromFsPath(dir.Write("copy", "x"))));

    // Each ? takes exactly one character: "DE" is too short and "DEUX" too long. Letter case is
    // ignored, and * does not match a name that begins with a dot.
    struct Case {
        const wchar_t* pattern;
        const wchar_t* name;
        bool match;
    } cases[] = {
        {L"KPLan???.kpl", L"KPLanDEU.kpl", true}, {L"KPLan???.kpl", L"kplandeu.KPL", true},
        {L"KPLan???.kpl", L"KPLanDE.kpl", false}, {L"KPLan???.kpl", L"KPLanDEUX.kpl", false},
        {L"*.kpl", L".hidden.kpl", false},        {L"*.mp4", L"caf\u00e9.MP4", true},
    };
    for (const Case& c : cases) EXPECT_EQ(plat::MatchesNamePattern(c.pattern, c.name), c.match) << c.name;
}

TEST(LocalTime, CalendarFieldsOfTheTimeZone) {
    kptest::ScopedEnv tz("TZ", "UTC");
    // The C library reads TZ again only when told to.
    tzset();
    // 1700000000 is 19675 days and 80000 seconds; 80000 is 22 hours, 13 minutes and 20 seconds.
    const plat::LocalTime t = plat::LocalTimeOf(1700000000);  // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(t.year, 2023);
    // Months count from 1, unlike tm_mon in the C library.
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 22);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 20);
    const plat::LocalTime now = plat::LocalTimeNow();
    EXPECT_GE(now.year, 2023);
    EXPECT_GE(now.millisecond, 0);
    EXPECT_LT(now.millisecond, 1000);
}

}  // namespace
