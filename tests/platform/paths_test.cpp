#include "platform/paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "common/test_support.h"
#include "platform/text.h"

namespace {

TEST(Paths, DocumentsFolderOrderOfSources) {
    kptest::TempHome home;
    // 1. the environment
    EXPECT_EQ(plat::ToFsPath(plat::DocumentsFolder()), home.documents());
    // 2. user-dirs.dirs with $HOME expanded
    ::unsetenv("XDG_DOCUMENTS_DIR");
    home.dir().Write(".config/user-dirs.dirs",
                     "# comment\nXDG_MUSIC_DIR=\"$HOME/Music\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papiere\"\n");
    EXPECT_EQ(plat::ToFsPath(plat::DocumentsFolder()), home.dir().path() + "/Papiere");
    // 3. $HOME/Documents
    std::filesystem::remove(home.config() + "/user-dirs.dirs");
    EXPECT_EQ(plat::ToFsPath(plat::DocumentsFolder()), home.dir().path() + "/Documents");
    EXPECT_EQ(plat::ToFsPath(plat::ConfigHome()), home.config());
}

TEST(Paths, TempFilesAreUniqueAndPrivate) {
    kptest::TempDir dir;
    const std::wstring a = plat::MakeTempFile(L"SRT", L".srt", dir.wpath());
    const std::wstring b = plat::MakeTempFile(L"SRT", L".srt", dir.wpath());
    ASSERT_FALSE(a.empty());
    ASSERT_NE(a, b);
    const std::string pa = plat::ToFsPath(a);
    EXPECT_EQ(pa.rfind(dir.path() + "/SRT", 0), 0u);
    EXPECT_EQ(pa.substr(pa.size() - 4), ".srt");
    struct stat st {};
    ASSERT_EQ(::stat(pa.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(plat::MakeTempFile(L"X", L"", L"/nonexistent-folder-kp").empty());
}

TEST(Paths, ExecutableFolderIsAbsoluteAndHoldsTheTest) {
    const std::string exeDir = plat::ToFsPath(plat::ExecutableFolder());
    ASSERT_FALSE(exeDir.empty());
    EXPECT_EQ(exeDir[0], '/');
    EXPECT_TRUE(std::filesystem::exists(exeDir + "/test_platform"));
}

}  // namespace

namespace {

// The program's temporary files live in a folder of their own, per user; what a crashed run left
// there is removed at the next start, and nothing else.
TEST(ProgramTemp, OwnFolderAndStaleRemoval) {
    kptest::TempDir tmp;
    kptest::ScopedEnv tmpdir("TMPDIR", tmp.path().c_str());
    const std::string user = tmp.path() + "/KivoPlayer-" + std::to_string(::getuid());
    const std::string mine = plat::ToFsPath(plat::ProgramTempFolder());
    ASSERT_FALSE(mine.empty());
    EXPECT_EQ(mine.rfind(user + "/run-", 0), 0u) << mine;
    struct stat st {};
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const std::string srt = plat::ToFsPath(plat::MakeTempFile(L"SRT", L".srt"));
    EXPECT_EQ(srt.rfind(mine + "/SRT", 0), 0u) << srt;

    // A crashed run's folder (its lock file held by nobody), one still being made long ago, one
    // held by a running process, and files that are not ours.
    tmp.Write("KivoPlayer-" + std::to_string(::getuid()) + "/run-crash1/lock", "");
    tmp.Write("KivoPlayer-" + std::to_string(::getuid()) + "/run-crash1/SRTabcdef.srt", "1");
    tmp.Write("KivoPlayer-" + std::to_string(::getuid()) + "/new-cut000/SRT.srt", "1");
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, (user + "/new-cut000").c_str(), old, 0);
    tmp.Write("KivoPlayer-" + std::to_string(::getuid()) + "/notes.txt", "someone's");
    tmp.Write("SRTother.srt", "another program's");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        // Another running instance: its folder with its lock held (this process's copy of the
        // parent's state would only share the parent's own).
        const std::string held = user + "/run-other1";
        ::mkdir(held.c_str(), 0700);
        const int fd = ::open((held + "/lock").c_str(), O_RDWR | O_CREAT, 0600);
        const char ok = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1) std::_Exit(1);
        ::pause();
        std::_Exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    plat::RemoveStaleProgramTempFolders();
    EXPECT_FALSE(std::filesystem::exists(user + "/run-crash1"));
    EXPECT_FALSE(std::filesystem::exists(user + "/new-cut000"));
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(srt));
    EXPECT_TRUE(std::filesystem::exists(user + "/notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(tmp.path() + "/SRTother.srt"));
    int runs = 0;
    for (const auto& e : std::filesystem::directory_iterator(user))
        runs += e.path().filename().string().rfind("run-", 0) == 0;
    EXPECT_EQ(runs, 2);  // this process's and the holder's
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Its process gone, the holder's folder is stale too.
    plat::RemoveStaleProgramTempFolders();
    runs = 0;
    for (const auto& e : std::filesystem::directory_iterator(user))
        runs += e.path().filename().string().rfind("run-", 0) == 0;
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(std::filesystem::exists(mine));
}

}  // namespace
