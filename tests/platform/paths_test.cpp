#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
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
