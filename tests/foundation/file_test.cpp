/*
 * Checks path splitting, folder walks, file nodes, folder creation, text files and file times
 * against the real file system. Most tests build a small tree in a temporary folder, pass its path
 * on as wide text and compare both the returned values and what is left on disk. The walks are
 * recorded as one list of tagged paths, so kind and order are checked together. Where order
 * matters, the expected list is read from the same folder with the standard library, because a
 * file system promises no particular order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_support.h"
#include "foundation/zvFile.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

std::wstring W(const std::string& s) {
    return plat::Utf8ToWide(s);
}

TEST(zvPath, ExtensionAndSplitTable) {
    // In "/dir.old/file" the dot belongs to the folder, so there is no extension. "d.tar.gz" is
    // split at its last dot, into "d.tar" and "gz".
    struct Case {
        std::wstring path;
        int hasExt;
        std::wstring ext, folder, name;
    } cases[] = {
        {L"/dir.old/file", 0, L"", L"/dir.old", L"file"},
        {L"movie.mkv", 1, L"mkv", L"", L""},  // no separator: only the extension
        {L"/Videos/clip.avi", 1, L"avi", L"/Videos", L"clip"},
        {L"/a/b.c/d.tar.gz", 1, L"gz", L"/a/b.c", L"d.tar"},
        {L"back\\slash.mp4", 1, L"mp4", L"", L""},  // '\' is an ordinary character here
    };
    for (const auto& c : cases) {
        // The outputs start as "junk", so an expected empty string proves that the call cleared it
        // and did not just leave it alone.
        std::wstring ext = L"junk", folder = L"junk", name = L"junk", e2 = L"junk";
        EXPECT_EQ(zvGetPathExtension(c.path, ext), c.hasExt);
        EXPECT_EQ(ext, c.ext);
        zvSplitPath(c.path, &folder, &name, &e2);
        EXPECT_EQ(folder, c.folder) << plat::WideToUtf8(c.path);
        EXPECT_EQ(name, c.name) << plat::WideToUtf8(c.path);
        EXPECT_EQ(e2, c.ext);
    }
    std::wstring stripped;
    EXPECT_EQ(zvStripExtension(L"/x/clip.avi", stripped), 1);
    EXPECT_EQ(stripped, L"/x/clip");
    // With nothing to strip the result is 0, yet the output must still be replaced by the whole
    // input, here over the "/x/clip" of the call before.
    EXPECT_EQ(zvStripExtension(L"/x.d/clip", stripped), 0);
    EXPECT_EQ(stripped, L"/x.d/clip");
}

TEST(zvPath, SplitFolderAndNameTrimAndSeparators) {
    std::wstring folder, name;
    // The separator at the end is dropped before the split, so the last folder becomes the name
    // and the folder part is not the whole path.
    zvSplitFolderAndName(L"/media/Videos/", &folder, &name);
    EXPECT_EQ(folder, L"/media");
    EXPECT_EQ(name, L"Videos");
    zvSplitFolderAndName(L"bare name ", &folder, &name);
    EXPECT_EQ(folder, L"");
    EXPECT_EQ(name, L"bare name ");  // untrimmed, as given

    struct Trim {
        std::wstring in, out;
    } trims[] = {{L"/a/b/ ", L"/a/b"}, {L"/", L"/"}, {L"///", L"/"}, {L"x  ", L"x"}, {L"", L""}};
    // Each entry is copied because zvTrimPathEnd edits its argument. Spaces and separators both go
    // from the end, but a path of separators alone keeps one, so the root does not turn into an
    // empty path.
    for (auto t : trims) {
        zvTrimPathEnd(t.in);
        EXPECT_EQ(t.in, t.out);
    }
    std::wstring mixed = L"C:\\dir/sub\\f.cue";
    zvNormalizeSeparators(mixed, L'/');
    EXPECT_EQ(mixed, L"C:/dir/sub/f.cue");
    // Two leading backslashes do not make a share root here, in line with the backslash being an
    // ordinary character in the split table.
    EXPECT_EQ(zvIsShareRoot(L"\\\\server\\share"), 0);
}

TEST(zvPath, KindsOfPaths) {
    kptest::TempDir dir;
    dir.Write("f.txt", "x");
    fs::create_directory(dir.path() + "/d");
    EXPECT_EQ(zvGetPathKind(W(dir.path() + "/f.txt")), ZV_PATH_FILE);
    EXPECT_EQ(zvGetPathKind(W(dir.path() + "/d/")), ZV_PATH_FOLDER);  // trailing separator trimmed
    EXPECT_EQ(zvGetPathKind(W(dir.path() + "/missing")), ZV_PATH_NONE);
    EXPECT_EQ(zvIsFolder(W(dir.path() + "/d")), 1);
    EXPECT_EQ(zvIsFolder(W(dir.path() + "/f.txt")), 0);
    // zvProbePath also edits the caller's text: the two spaces go first, then the separator behind
    // them, which leaves ".../d".
    std::wstring probe = W(dir.path() + "/d/  ");
    EXPECT_EQ(zvProbePath(probe), 1);
    EXPECT_EQ(probe, W(dir.path() + "/d"));
}

// Turns the callbacks of a walk into one list. Files and folders share it, so a folder reported
// after its contents would show up as a wrong order.
class Recorder : public zvFileTraverse {
  public:
    void OnFileFound(zvFileInfo* n) override { Add(L"file ", n); }
    void OnFolderFound(zvFileInfo* n) override { Add(L"folder ", n); }
    std::vector<std::wstring> seen;

  private:
    // The kind ends in a space, so the first space in an entry marks the end of the tag even when
    // the path has spaces of its own. The test with names that are not UTF-8 cuts the entries
    // there.
    void Add(const wchar_t* kind, zvFileInfo* n) {
        std::wstring p;
        n->GetPath(p);
        seen.push_back(kind + p);
    }
};

// The order the file system lists a folder in, which the walk must keep.
std::vector<std::string> Listed(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
}

TEST(zvFileTraverseTest, DepthFirstPreOrderInListingOrder) {
    kptest::TempDir dir;
    dir.Write("a.mp4", "aa");
    dir.Write("sub/b.mp3", "bbb");
    dir.Write("sub/deeper/c.ogg", "c");
    dir.Write("z.mkv", "");

    Recorder flat;
    // With 0 as the second argument the walk stays on one level: "sub" is reported, its contents
    // are not.
    flat.Traverse(W(dir.path()), 0);
    std::vector<std::wstring> expectFlat;
    for (const auto& n : Listed(dir.path()))
        expectFlat.push_back((n == "sub" ? L"folder " : L"file ") + W(dir.path() + "/" + n));
    EXPECT_EQ(flat.seen, expectFlat);

    Recorder deep;
    // The path ends in a separator here, and the reported paths must still have just one between
    // folder and name.
    deep.Traverse(W(dir.path() + "/"), 1);
    std::vector<std::wstring> expectDeep;
    // Builds the pre-order list by hand: a folder's entry comes right before its own contents, and
    // the next sibling follows after them. "deeper" holds a single file, so its order needs no
    // listing.
    for (const auto& n : Listed(dir.path())) {
        const std::string p = dir.path() + "/" + n;
        if (n != "sub") {
            expectDeep.push_back(L"file " + W(p));
            continue;
        }
        expectDeep.push_back(L"folder " + W(p));
        for (const auto& m : Listed(p)) {
            const std::string q = p + "/" + m;
            if (m == "deeper") {
                expectDeep.push_back(L"folder " + W(q));
                expectDeep.push_back(L"file " + W(q + "/c.ogg"));
            } else {
                expectDeep.push_back(L"file " + W(q));
            }
        }
    }
    EXPECT_EQ(deep.seen, expectDeep);

    auto node = zvOpenFileInfo(W(dir.path()));
    ASSERT_TRUE(node);
    EXPECT_EQ(node->GetSize(), 6);  // 2 + 3 + 1 + 0, summed through the sub-folders

    Recorder onFile;
    onFile.Traverse(W(dir.path() + "/a.mp4"), 1);  // a file has no children
    EXPECT_TRUE(onFile.seen.empty());
    // A path that does not exist gives no callbacks, just like a plain file.
    Recorder missing;
    missing.Traverse(W(dir.path() + "/nothing"), 1);
    EXPECT_TRUE(missing.seen.empty());
}

// Names that are not UTF-8 (a Latin-1 name from an old archive) are walked and found again by the
// path the walk reports.
TEST(zvFileTraverseTest, NamesThatAreNotUtf8AreWalked) {
    kptest::TempDir dir;
    // The byte E9 is a Latin-1 letter but an incomplete sequence in UTF-8, C0 AF is an overlong
    // form that decoders must refuse, and FF never occurs in UTF-8. The last name is used for a
    // folder, so the walk must also enter a folder with such a name.
    const std::vector<std::string> names = {"caf\xE9.mp4", "\xC0\xAF.mkv", "ok.mp3", "sub\xFF"};
    dir.Write(names[0], "12");
    dir.Write(names[1], "3");
    dir.Write(names[2], "4");
    dir.Write(names[3] + "/inner\xE9.ogg", "56");
    Recorder r;
    r.Traverse(plat::FromFsPath(dir.path()), 1);
    std::vector<std::string> found;
    for (const std::wstring& seen : r.seen) {
        const std::wstring path = seen.substr(seen.find(L' ') + 1);
        // The reported path must lead back to the same entry, which fails if the conversion to
        // wide text loses or replaces a byte.
        EXPECT_NE(zvGetPathKind(path), ZV_PATH_NONE) << plat::ToFsPath(path);
        // The extra 1 skips the separator after the temporary folder, which leaves a relative name
        // such as "ok.mp3".
        found.push_back(plat::ToFsPath(path).substr(dir.path().size() + 1));
    }
    // Both lists are sorted because only the set of names matters in this test, not the listing
    // order.
    std::sort(found.begin(), found.end());
    std::vector<std::string> expected = names;
    expected.push_back(names[3] + "/inner\xE9.ogg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
    auto node = zvOpenFileInfo(plat::FromFsPath(dir.path()));
    ASSERT_TRUE(node);
    // The sum is 2 + 1 + 1 + 2, so the file inside the badly named folder is counted too.
    EXPECT_EQ(node->GetSize(), 6);
}

TEST(zvFileTraverseTest, LinkLoopEnds) {
    kptest::TempDir dir;
    dir.Write("top/a.mp4", "a");
    // The link points to the folder that contains it, so a walk that entered it would meet "loop"
    // again on every level.
    ASSERT_EQ(::symlink((dir.path() + "/top").c_str(), (dir.path() + "/top/loop").c_str()), 0);
    Recorder r;
    r.Traverse(W(dir.path() + "/top"), 1);
    // The link is reported as a folder but not entered.
    ASSERT_EQ(r.seen.size(), 2u);
    auto node = zvOpenFileInfo(W(dir.path() + "/top"));
    ASSERT_TRUE(node);
    // Just the one byte of a.mp4 counts; the link adds nothing to the sum.
    EXPECT_EQ(node->GetSize(), 1);
}

TEST(zvFileInfoTest, OpenAndCopy) {
    kptest::TempDir dir;
    dir.Write("src/one.txt", "12345");
    dir.Write("src/in/two.txt", "67");
    zvPlainFileInfo file;
    // An empty path is refused with 0, and the same node can still be opened with a real path
    // afterwards.
    EXPECT_EQ(file.Open(nullptr, L""), 0);
    ASSERT_EQ(file.Open(nullptr, W(dir.path() + "/src/one.txt")), 1);
    EXPECT_EQ(file.GetSize(), 5);
    std::wstring p;
    ASSERT_EQ(file.GetPath(p), 1);
    EXPECT_EQ(p, W(dir.path() + "/src/one.txt"));
    EXPECT_EQ(file.attributes & ZV_FILE_ATTRIBUTE_DIRECTORY, 0u);

    auto folderNode = zvOpenFileInfo(W(dir.path() + "/src"));
    ASSERT_TRUE(folderNode);
    // The children are "one.txt" and "in"; the file inside "in" belongs to that child and is not
    // counted here.
    ASSERT_EQ(folderNode->GetChildCount(), 2);
    for (int i = 0; i < 2; ++i) folderNode->GetChild(i)->GetChildCount();  // load the sub-folder too
    fs::create_directory(dir.path() + "/dst");
    // The copy goes below the target under the folder's own name, so two.txt arrives as
    // dst/src/in/two.txt and not as dst/in/two.txt.
    EXPECT_EQ(folderNode->CopyTo(W(dir.path() + "/dst"), 0), 1);
    EXPECT_EQ(kptest::ReadFileBytes(dir.path() + "/dst/src/in/two.txt"), "67");
    // Valid indexes are 0 and 1 here; one beyond the end or below zero gives null.
    EXPECT_EQ(folderNode->GetChild(5), nullptr);
    EXPECT_EQ(folderNode->GetChild(-1), nullptr);
}

TEST(zvFolders, EnsureAndCreateChainLeaveTheCurrentFolder) {
    kptest::TempDir dir;
    // The current folder belongs to the whole process, so a change left behind would alter what
    // relative paths mean everywhere else.
    const std::wstring before = plat::CurrentFolder();
    fs::create_directory(dir.path() + "/A");
    std::wstring target = W(dir.path() + "/A/B/C");
    // Only A exists at this point, so two levels have to be made in one call.
    zvEnsureFolder(target);
    EXPECT_TRUE(fs::is_directory(dir.path() + "/A/B/C"));
    EXPECT_EQ(plat::CurrentFolder(), before);

    std::wstring file = W(dir.path() + "/X/Y/log.txt ");
    zvEnsureFolder(file);  // a path with an extension is a file: only its folder is made
    EXPECT_TRUE(fs::is_directory(dir.path() + "/X/Y"));
    EXPECT_FALSE(fs::exists(dir.path() + "/X/Y/log.txt"));
    // The space at the end of the caller's text is trimmed, as the log file's name is expected
    // without it.
    EXPECT_EQ(file, W(dir.path() + "/X/Y/log.txt"));

    std::wstring withBackslash = W(dir.path() + "/odd\\name");
    zvEnsureFolder(withBackslash);  // one folder whose name holds a backslash
    EXPECT_TRUE(fs::is_directory(dir.path() + "/odd\\name"));
}

TEST(zvTextFileTest, ByteOrderMarks) {
    kptest::TempDir dir;
    // The expected number tells the mark apart: 1 for FF FE, 2 for FE FF, 3 for EF BB BF and 0 for
    // none. Files of one byte or none must also give 0, although they are too short to hold a
    // mark.
    struct Case {
        std::string bytes;
        int mark;
    } cases[] = {{"\xFF\xFEx", 1}, {"\xFE\xFF", 2}, {"\xEF\xBB\xBFok", 3}, {"ab", 0}, {"a", 0}, {"", 0}};
    int i = 0;
    for (const auto& c : cases) {
        // The counter moves on while the name is built, so a failure on "bom0" is printed with 1.
        const std::string p = dir.Write("bom" + std::to_string(i++), c.bytes);
        EXPECT_EQ(zvGetByteOrderMark(W(p)), c.mark) << i;
    }
    // A file that is not there gives 5, which keeps it apart from a file without a mark.
    EXPECT_EQ(zvGetByteOrderMark(W(dir.path() + "/none")), 5);
}

TEST(zvTextFileTest, WrittenBytesAreUtf16LEWithOneMarkAndCrLf) {
    kptest::TempDir dir;
    const std::wstring p = W(dir.path() + "/t.log");
    {
        auto f = zvOpenTextFile(p, 2);  // missing: created
        ASSERT_TRUE(f);
        // The line feed is written as CR LF in 16-bit units, so these three characters become 41
        // 00 E9 00 0D 00 0A 00.
        ASSERT_TRUE(f->Write(L"A\u00e9\n"));
    }
    {
        auto f = zvOpenTextFile(p, 2);  // existing: appended, no second mark
        ASSERT_TRUE(f);
        // U+1F600 lies above FFFF and takes two units, D83D and DE00, stored low byte first as 3D
        // D8 00 DE.
        ASSERT_TRUE(f->Write(L"\U0001F600\n"));
    }
    // The length is given because the text holds zero bytes: 2 for the mark and 8 for each of the
    // two lines make 18. The literal is split after the mark, since "\xFE" followed directly by
    // "A" would be read as one longer hex escape.
    EXPECT_EQ(kptest::ReadFileBytes(plat::ToFsPath(p)), std::string("\xFF\xFE"
                                                                    "A\0\xE9\0\r\0\n\0"
                                                                    "\x3D\xD8\x00\xDE\r\0\n\0",
                                                                    18));
    // An empty existing file gets the mark on its first append.
    const std::string empty = dir.Write("empty.log", "");
    zvOpenTextFile(W(empty), 2)->Write(L"x");
    EXPECT_EQ(kptest::ReadFileBytes(empty), std::string("\xFF\xFEx\0", 4));
    // Mode 1 replaces.
    zvOpenTextFile(p, 1)->Write(L"n");
    EXPECT_EQ(kptest::ReadFileBytes(plat::ToFsPath(p)), std::string("\xFF\xFEn\0", 4));
    // 3 is not a mode and is refused. The next check shows that a missing parent folder is not
    // made by opening a file.
    EXPECT_EQ(zvOpenTextFile(p, 3), nullptr);
    EXPECT_EQ(zvOpenTextFile(W(dir.path() + "/no/such/dir/x"), 2), nullptr);
}

TEST(zvTextFileTest, ReadingUnicodeAndByteText) {
    kptest::TempDir dir;
    // Twelve bytes: the mark, then five units of two bytes. The literal is split between "1\0" and
    // "2" because "\02" would be read as a single octal escape.
    const std::string u = dir.Write("u.txt", std::string("\xFF\xFE"
                                                         "1\0"
                                                         "2\0\r\0\n\0"
                                                         "b\0",
                                                         12));
    auto f = zvOpenTextFile(W(u), 0);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->IsUnicode());
    std::wstring line;
    ASSERT_TRUE(f->ReadLine(line));
    EXPECT_EQ(line, L"12");
    // The last line has no line end and is still returned; only the read after it reports the end.
    ASSERT_TRUE(f->ReadLine(line));
    EXPECT_EQ(line, L"b");
    EXPECT_FALSE(f->ReadLine(line));

    // A UTF-8 file with its mark is byte text: the mark is read as text.
    const std::string b = dir.Write("b.txt",
                                    "\xEF\xBB\xBF"
                                    "10042\r\nnext");
    f = zvOpenTextFile(W(b), 0);
    ASSERT_TRUE(f);
    EXPECT_FALSE(f->IsUnicode());
    // ReadAll turns CR LF into a plain line feed, and the three mark bytes arrive as the one
    // character U+FEFF.
    EXPECT_EQ(f->ReadAll(),
              L"\uFEFF"
              L"10042\nnext");

    const std::string n = dir.Write("n.txt", "  \n -17 tail");
    f = zvOpenTextFile(W(n), 0);
    int v = 0;
    // ReadInt passes over spaces and line ends before the number, takes the sign and stops at the
    // first character that is no digit, so " tail" does no harm. Text without a number makes it
    // return false.
    ASSERT_TRUE(f->ReadInt(v));
    EXPECT_EQ(v, -17);
    EXPECT_FALSE(zvOpenTextFile(W(dir.Write("x.txt", "abc")), 0)->ReadInt(v));
    // Mode 0 does not create a missing file, unlike mode 2.
    EXPECT_EQ(zvOpenTextFile(W(dir.path() + "/missing"), 0), nullptr);
}

TEST(zvFileTimes, ReadAndSet) {
    kptest::TempDir dir;
    // The added space is not part of the file's name; it is there to show that zvGetFileTimes
    // trims the text it is given.
    std::wstring p = W(dir.Write("t", "x")) + L" ";
    ASSERT_EQ(zvSetFileTimes(W(dir.path() + "/t"), 1000, 2000), 1);
    int64_t a = 0, m = 0;
    // The time outputs are optional and may be null. The order is access time before modification
    // time, matching the 1000 and 2000 set above.
    ASSERT_EQ(zvGetFileTimes(p, nullptr, &a, &m), 1);
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(m, 2000);
    EXPECT_EQ(p, W(dir.path() + "/t"));  // the caller's text is trimmed
    std::wstring missing = W(dir.path() + "/none");
    EXPECT_EQ(zvGetFileTimes(missing, nullptr, nullptr, nullptr), 0);
}

TEST(zvDocuments, FolderFileIsMadeInTheDocumentsFolder) {
    kptest::TempHome home;
    // Neither the documents folder nor the one inside it exists yet in the fresh home, so opening
    // the file has to make both.
    auto f = zvOpenDocumentsFolderFile(L"KivoPlayer", L"x.log", 2);
    ASSERT_TRUE(f);
    f->Write(L"hi");
    // Closed before the file is read back, so the check does not depend on text still held in a
    // buffer.
    f->Close();
    EXPECT_EQ(kptest::ReadFileBytes(home.documents() + "/KivoPlayer/x.log"),
              std::string("\xFF\xFEh\0i\0", 6));
    std::wstring docs;
    // Here 0 goes with a filled result, whereas most calls tested above return 1 for success.
    EXPECT_EQ(zvGetDocumentsFolder(docs), 0);
    EXPECT_EQ(docs, W(home.documents()));
}

}  // namespace
