// The folder walks that collect paths for the list: what they take, links, and calling one off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#include "playlist_fixture.h"

using namespace pltest;

namespace {

std::vector<std::wstring> Names(std::vector<std::wstring> paths, const std::wstring& root) {
    for (auto& p : paths) p = p.substr(root.size() + 1);
    SortPaths(paths);
    return paths;
}

TEST(PlayListCollect, WhatEachWalkTakes) {
    ListHost h;
    for (const char* f : {"w/a.mkv", "w/b.MP3", "w/c.cue", "w/ep01.ass", "w/ep01.srt", "w/ep01.smi", "w/notes.txt",
                          "w/sub/d.flac", "w/sub/deeper/e.webm", "w/sub/f.CUE"})
        h.File(f);
    const std::wstring root = h.Path("w");
    // The worker's walk (one folder) and Add Folder's (recursive): video and audio only.
    std::vector<std::wstring> flat, deep, drop;
    CFolderAction action;
    action.output = &flat;
    action.Traverse(root, 0);
    action.output = &deep;
    action.Traverse(root, 1);
    // A drop's walk: ".cue" files too.
    zvMediaFileCollector().Collect(root, drop);
    EXPECT_EQ(Names(flat, root), (std::vector<std::wstring>{L"a.mkv", L"b.MP3"}));
    EXPECT_EQ(Names(deep, root), (std::vector<std::wstring>{L"a.mkv", L"b.MP3", L"sub/d.flac", L"sub/deeper/e.webm"}));
    EXPECT_EQ(Names(drop, root),
              (std::vector<std::wstring>{L"a.mkv", L"b.MP3", L"c.cue", L"sub/d.flac", L"sub/deeper/e.webm", L"sub/f.CUE"}));
    // The list's own rule agrees: subtitles are never rows.
    EXPECT_EQ(KivoPlayListMediaType(L"/x/ep01.ass"), 0);
    EXPECT_EQ(KivoPlayListMediaType(L"/x/a.tak"), PlayListItem::kVideo);
    EXPECT_EQ(KivoPlayListMediaType(L"/x/a.flac"), PlayListItem::kAudio);
    EXPECT_TRUE(KivoIsCuePath(L"/x/A.Cue"));
    EXPECT_FALSE(KivoIsCuePath(L"/x/cue"));
}

TEST(PlayListCollect, LinksToFoldersAreNotFollowed) {
    ListHost h;
    h.File("loop/a.mkv");
    h.File("other/b.mkv");
    const std::string loop = h.home.dir().path() + "/loop";
    ASSERT_EQ(::symlink(loop.c_str(), (loop + "/again").c_str()), 0);  // a loop
    ASSERT_EQ(::symlink((h.home.dir().path() + "/other").c_str(), (loop + "/elsewhere").c_str()), 0);
    ASSERT_EQ(::symlink((loop + "/a.mkv").c_str(), (loop + "/link.mkv").c_str()), 0);
    std::vector<std::wstring> paths;
    zvMediaFileCollector().Collect(h.Path("loop"), paths);
    EXPECT_EQ(Names(paths, h.Path("loop")), (std::vector<std::wstring>{L"a.mkv", L"link.mkv"}));
}

// Stops after a number of files.
struct CountingWalk : zvFileTraverse {
    void OnFileFound(zvFileInfo*) override { ++files; }
    bool ShouldStop() override { return files >= limit; }
    int files = 0;
    int limit = 0;
};

TEST(PlayListCollect, AWalkEndsWhenAskedTo) {
    ListHost h;
    for (int i = 0; i < 30; ++i) h.File("many/" + std::string(i < 15 ? "x/" : "") + std::to_string(i) + ".mkv");
    CountingWalk walk;
    walk.limit = 4;
    walk.Traverse(h.Path("many"), 1);
    EXPECT_EQ(walk.files, 4);
    // A job's stop flag ends CFolderAction's walk the same way.
    std::atomic<bool> stop{true};
    std::vector<std::wstring> found;
    CFolderAction action;
    action.output = &found;
    action.stop = &stop;
    action.Traverse(h.Path("many"), 1);
    EXPECT_TRUE(found.empty());
    stop = false;
    action.Traverse(h.Path("many"), 1);
    EXPECT_EQ(found.size(), 30u);
}

TEST(PlayListSimilar, KeysAndTheTenthRule) {
    EXPECT_EQ(SimilarNameKey(L"Show 01.mkv"), L"Showmkv");
    EXPECT_EQ(SimilarNameKey(L"12 34.5"), L"");
    EXPECT_EQ(SimilarNameKey(L"\u00c4ra 2.MKV"), L"\u00c4raMKV");  // wide letters and case stay
    struct Case {
        std::wstring opened, other;
        int same;
        bool passes;
    };
    const std::vector<Case> cases = {
        {L"Showmkv", L"Showmkv", 7, true},   // 7 > 7 / 10 = 0
        {L"Showmkv", L"Othermkv", 0, false},  // 0 > 0 is false
        {L"abcdefghijklmnopqrstuvwxy", L"abXdefghijklmnopqrstuvwxy", 2, false},  // L 25 needs 3
        {L"abcdefghijklmnopqrstuvwxy", L"abcXefghijklmnopqrstuvwxy", 3, true},
        {L"abcdefghi", L"aXXXXXXXX", 1, true},  // L 9: one is enough
        {L"ab", L"", 0, false},                 // an empty key never passes
        {L"", L"abc", 0, false},
        {L"Show", L"Showmkv", 4, true},         // never more than the shorter key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(plat::WideToUtf8(c.opened + L" / " + c.other));
        EXPECT_EQ(CommonPrefixLength(c.opened, c.other), c.same);
        EXPECT_EQ(IsSimilarName(c.opened, c.other), c.passes);
    }
}

}  // namespace
