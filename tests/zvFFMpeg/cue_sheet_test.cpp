/*
 * Feeds hand-written cue sheets to zvCueSheet and checks the parsed fields, track times, media
 * paths and error messages. A test passes the sheet's bytes, and the names of media files that
 * should exist, to the fixture's Load, which writes them to a temporary folder and parses the
 * sheet from there. Errors arrive through a static message sink that the fixture points at its own
 * list for the length of one test. Two tests also work on a sheet they build themselves, to reach
 * ParseCommand directly and to see what a failed load leaves behind.
 */
#include "zvFFMpeg/zvCueSheet.h"

#include <gtest/gtest.h>

#include <memory>

#include "common/test_support.h"
#include "platform/text.h"

namespace {

class CueSheetTest : public ::testing::Test {
  protected:
    // The sink is static while the lambda holds this fixture's address, so it must be taken away
    // in TearDown, before the fixture is destroyed.
    void SetUp() override {
        zvCueSheet::SetMessageSink([this](const std::wstring& text, const std::wstring& caption) {
            messages.push_back(plat::WideToUtf8(caption) + ": " + plat::WideToUtf8(text));
        });
    }
    void TearDown() override { zvCueSheet::SetMessageSink(nullptr); }

    // Writes the sheet (and empty media files) and loads it.
    std::unique_ptr<zvCueSheet> Load(const std::string& bytes,
                                     std::initializer_list<const char*> media = {}) {
        // The media files go first, so they are there whenever the sheet looks for them. Empty
        // ones do, because the lookup goes by name.
        for (const char* m : media) dir.Write(m, "");
        auto sheet = std::make_unique<zvCueSheet>();
        path = dir.Write("album.cue", bytes);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value and do not
        // compile in a function that returns one.
        EXPECT_TRUE(sheet->Load(plat::Utf8ToWide(path)));
        return sheet;
    }
    std::string Media(const zvCueSheet& s, int i) {
        const std::wstring p = s.GetTrackMediaPath(i);
        // Cuts off the folder and the slash after it, so "<folder>/sub/Part.wav" compares as
        // "sub/Part.wav". A track without a media path gives "".
        return p.empty() ? "" : plat::WideToUtf8(p).substr(dir.path().size() + 1);
    }

    kptest::TempDir dir;
    std::string path;
    // Each entry is "caption: text", in the order of arrival. The list is not cleared between two
    // Loads in one test.
    std::vector<std::string> messages;
};

TEST_F(CueSheetTest, FieldsTimesAndTracks) {
    auto s = Load(
        "REM GENRE Rock\r\n"
        "REM DATE 1999\r\n"
        "rem discid 860B640B\r\n"
        "PERFORMER \"The Band\"\r\n"
        "TITLE \"Album \"Live\"\"\r\n"
        "SONGWRITER Someone\r\n"
        "CATALOG 1234567890123\r\n"
        "FILE \"Disc 1.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n"
        "    TITLE \"One\"\r\n"
        "    PERFORMER \"Singer\"\r\n"
        "    ISRC ABC123\r\n"
        "    INDEX 00 00:00:00\r\n"
        "    INDEX 01 00:00:00\r\n"
        "  track 02 audio\r\n"
        "    title \"Two\"\r\n"
        "    PREGAP 00:02:37\r\n"
        "    COMPOSER \"Writer\"\r\n"
        "    INDEX 01 03:15:37\r\n"
        "FILE \"b.flac\" WAVE\r\n"
        "  TRACK 03 AUDIO\r\n"
        "    INDEX 01 00:00:10\r\n"
        "  TRACK 04 AUDIO\r\n"
        "    TITLE \"no index\"\r\n",
        {"Disc 1.wav", "b.flac"});
    EXPECT_EQ(s->cuePath, plat::Utf8ToWide(path));
    EXPECT_EQ(s->folder, dir.wpath());
    EXPECT_EQ(s->name, L"album");
    EXPECT_EQ(s->genre, L"Rock\n");  // a bare value keeps its line end
    EXPECT_EQ(s->date, 1999);
    EXPECT_EQ(s->discId, L"860B640B\n");
    EXPECT_EQ(s->performer, L"The Band");
    // The value runs to the last quote of the line, so the inner quotes around Live survive.
    EXPECT_EQ(s->title, L"Album \"Live\"");
    EXPECT_EQ(s->songwriter, L"Someone\n");
    ASSERT_EQ(s->fileCount, 2);
    EXPECT_EQ(s->fileNames[0], L"Disc 1.wav");
    ASSERT_EQ(s->trackCount, 4);

    const zvCueTrack& t1 = s->tracks[0];
    EXPECT_EQ(t1.number, 1);
    EXPECT_EQ(t1.type, L"AUDIO");
    EXPECT_EQ(t1.title, L"One");
    EXPECT_EQ(t1.performer, L"Singer");
    EXPECT_EQ(t1.isrc, L"ABC123\n");
    EXPECT_EQ(t1.start, 0);
    // Times are milliseconds with 75 frames to the second: 03:15:37 is 180,000 + 15,000 + 37 *
    // 1000 / 75, which is 195,493 with the fraction dropped.
    EXPECT_EQ(t1.end, 195493);  // closed by the next INDEX 01 of the same FILE
    EXPECT_EQ(t1.sheet, s.get());
    EXPECT_FALSE(t1.songwriter.has_value());

    const zvCueTrack& t2 = s->tracks[1];
    EXPECT_EQ(t2.type, L"audio");
    EXPECT_EQ(t2.songwriter, L"Writer");
    EXPECT_EQ(t2.start, 195493);
    // The same position counted in frames: (3 * 60 + 15) * 75 + 37 = 14,662.
    EXPECT_EQ(t2.startFrames, 14662);
    EXPECT_EQ(t2.pregap, 2493);
    EXPECT_EQ(t2.end, 0);  // a track in a new FILE does not close it

    EXPECT_EQ(s->tracks[2].fileIndex, 1);
    EXPECT_EQ(s->tracks[2].start, 133);
    EXPECT_EQ(s->tracks[2].end, 0);
    // A track gets its file at INDEX 01, not at TRACK. This one follows b.flac but has no index,
    // so it keeps the initial 0 and its media path below is that of the first file.
    EXPECT_EQ(s->tracks[3].fileIndex, 0);  // no INDEX 01
    EXPECT_EQ(s->tracks[3].start, 0);

    EXPECT_EQ(Media(*s, 0), "Disc 1.wav");
    EXPECT_EQ(Media(*s, 2), "b.flac");
    EXPECT_EQ(Media(*s, 3), "Disc 1.wav");
    EXPECT_EQ(Media(*s, 4), "");
    EXPECT_EQ(Media(*s, -1), "");
    EXPECT_EQ(s->GetFilePath(1), dir.wpath() + L"/b.flac");
    EXPECT_EQ(s->GetFilePath(2), L"");
    EXPECT_TRUE(messages.empty());
}

// Bad lines must not stop the parse: each leaves its field at the default, and the lines after it
// still count.
TEST_F(CueSheetTest, MalformedLines) {
    auto s = Load(
        "TRACK 01\n"           // opens a track without number or type
        "INDEX 01 00:05:00\n"  // before any FILE: no file index
        "TRACK 02 AUDIO\n"
        "INDEX 01 1:2\n"  // too few fields
        "PREGAP x\n"
        "INDEX 02 00:01:00\n"  // other index numbers are ignored
        "TRACK 03 AUDIO\n"
        "INDEX 01 99999999:59:74\n"
        "TITLE \"unterminated\n"
        "DATE nineteen\n"
        "\n   \t\n"
        "REM\n"
        "TITLE");
    ASSERT_EQ(s->trackCount, 3);
    EXPECT_EQ(s->tracks[0].number, 0);
    EXPECT_FALSE(s->tracks[0].type.has_value());
    // The index names the latest FILE, so with none seen yet it is -1. The time is still stored,
    // but there is no media path.
    EXPECT_EQ(s->tracks[0].fileIndex, -1);
    EXPECT_EQ(s->tracks[0].start, 5000);
    EXPECT_EQ(s->GetTrackMediaPath(0), L"");
    EXPECT_EQ(s->tracks[1].start, 0);
    EXPECT_EQ(s->tracks[1].pregap, 0);
    // The milliseconds are 64-bit and hold the whole value; 74 frames add 986. The frame count
    // would be about 450 billion, so startFrames stops at the largest 32-bit value instead of
    // wrapping.
    EXPECT_EQ(s->tracks[2].start, 99999999LL * 60000 + 59000 + 986);
    EXPECT_EQ(s->tracks[2].startFrames, INT32_MAX);
    EXPECT_EQ(s->tracks[2].title, L"");  // the last line: "TITLE" without anything after it
    EXPECT_EQ(s->date, 0);
}

TEST_F(CueSheetTest, MediaFileLookup) {
    auto s = Load(
        "FILE \"Disc 1.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
        "FILE \"DISC 2.WAV\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
        "FILE \"sub\\Part.wav\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n"
        "FILE bare.wav WAVE\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n"
        "FILE \"gone.wav\" WAVE\nTRACK 05 AUDIO\nINDEX 01 00:00:00\n"
        "FILE \"other.wav\" WAVE\nTRACK 06 AUDIO\nINDEX 01 00:00:00\n",
        {"Disc 1.flac", "Disc 1.caf", "disc 2.wav", "sub/Part.wav", "bare.wav", "gone.txt", "OTHER.caf"});
    // Disc 1.wav does not exist, so files with the same base name and another known extension are
    // tried.
    EXPECT_EQ(Media(*s, 0), "Disc 1.flac");  // flac comes before caf in the table
    EXPECT_EQ(Media(*s, 1), "disc 2.wav");   // case-insensitive match
    EXPECT_EQ(s->fileNames[2], L"sub/Part.wav");
    EXPECT_EQ(Media(*s, 2), "sub/Part.wav");
    EXPECT_EQ(s->fileNames[3], L"bare.wav WAVE\n");  // the whole bare rest, found by extension
    EXPECT_EQ(Media(*s, 3), "bare.wav");
    // Only gone.txt exists, and txt is not among the extensions tried.
    EXPECT_EQ(Media(*s, 4), "");
    EXPECT_EQ(Media(*s, 5), "OTHER.caf");  // the last extension of the table, any case
}

TEST_F(CueSheetTest, Encodings) {
    struct Case {
        const char* what;
        // Cases with NUL bytes in them pass the length to the string constructor, as a plain
        // literal would end at the first NUL. A changed literal needs its count changed too.
        std::string bytes;
        std::wstring title;
    } cases[] = {
        {"utf-8", "TITLE \"Caf\xC3\xA9\"\n", L"Caf\u00E9"},
        {"utf-8 with mark", "\xEF\xBB\xBFTITLE \"\xD0\x9F\xD1\x80\xD0\xB8\"\n", L"\u041F\u0440\u0438"},
        {"code page 1251", "TITLE \"\xCF\xF0\xE8\"\n", L"\u041F\u0440\u0438"},
        {"mark but not utf-8", "\xEF\xBB\xBFTITLE \"\xCF\xF0\xE8\"\n", L"\u041F\u0440\u0438"},
        {"utf-16le", std::string("\xFF\xFET\0I\0T\0L\0E\0 \0\"\0\x1F\x04\"\0\r\0\n\0", 24), L"\u041F"},
        {"a NUL ends the line", std::string("TITLE \"ab\0cd\"\nPERFORMER x\n", 26), L"ab"},
    };
    for (const auto& c : cases) {
        auto s = Load(c.bytes);
        // The byte mark alone does not decide: text that has the mark but is not valid UTF-8 must
        // read the same as the code page 1251 case.
        EXPECT_EQ(s->title, c.title) << c.what;
    }
    // A UTF-8 sheet's non-ASCII FILE name finds its file; the mark does not hide the first keyword.
    auto s = Load("\xEF\xBB\xBFREM GENRE Rock\nFILE \"Caf\xC3\xA9 \xD0\x9F.flac\" WAVE\nTRACK 01 AUDIO\n",
                  {"Caf\xC3\xA9 \xD0\x9F.flac"});
    EXPECT_EQ(s->genre, L"Rock\n");
    EXPECT_EQ(Media(*s, 0), "Caf\xC3\xA9 \xD0\x9F.flac");
}

TEST_F(CueSheetTest, LimitsAndLongLines) {
    std::string text;
    // 12 files and 44 tracks more than the sheet holds. The surplus is dropped, and each kind is
    // reported once, not once per line.
    for (int i = 0; i < 140; ++i) text += "FILE \"f" + std::to_string(i) + ".wav\" WAVE\n";
    for (int i = 0; i < 300; ++i) text += "TRACK " + std::to_string(i + 1) + " AUDIO\nINDEX 01 00:00:00\n";
    text += "TITLE \"" + std::string(3000, 'x') + " TRACK 999 AUDIO\"\n";
    text += "PERFORMER \"" + std::string(5000, 'y') + "\"\n";
    auto s = Load(text);
    EXPECT_EQ(s->fileCount, 128);
    EXPECT_EQ(s->trackCount, 256);
    EXPECT_EQ(s->tracks[255].number, 256);
    // The title goes to track 256, the last one accepted. The 16 extra characters are " TRACK 999
    // AUDIO", which must stay part of the title and not open a track.
    EXPECT_EQ(s->tracks[255].title->size(), 3000u + 16);             // one line, however long
    // The opening quote counts towards the 4096, which leaves 4095 letters.
    EXPECT_EQ(*s->tracks[255].performer, std::wstring(4095, L'y'));  // cut to 4096 characters
    EXPECT_EQ(messages, (std::vector<std::string>{"Error: Too many files in cue file",
                                                  "Error: Too many tracks in cue file"}));
}

TEST_F(CueSheetTest, RemoveTrackAndParseCommand) {
    auto s = Load("FILE a.wav\nTRACK 1 AUDIO\nTRACK 2 AUDIO\nTITLE two\nTRACK 3 AUDIO\n");
    // RemoveTrack returns the number of tracks left; an index outside 0..2 removes nothing, so it
    // is still 3.
    EXPECT_EQ(s->RemoveTrack(-1), 3);
    EXPECT_EQ(s->RemoveTrack(3), 3);
    EXPECT_EQ(s->RemoveTrack(0), 2);
    EXPECT_EQ(s->tracks[0].number, 2);
    EXPECT_EQ(s->tracks[0].title, L"two\n");
    EXPECT_EQ(s->tracks[1].number, 3);
    // The tracks behind the removed one move down, and the slot freed at the end is reset.
    EXPECT_EQ(s->tracks[2].number, 0);
    EXPECT_EQ(s->RemoveTrack(1), 1);
    EXPECT_EQ(s->GetTrack(1), nullptr);

    zvCueSheet sheet;
    EXPECT_EQ(sheet.ParseCommand(L"", L"x"), 0);
    std::wstring rems;
    // REM passes the rest of its line on as a new command. With 200,000 of them in a row, one
    // nested call for each could exhaust the stack.
    for (int i = 0; i < 200000; ++i) rems += L"REM ";
    EXPECT_EQ(sheet.ParseCommand(L"REM", rems + L"GENRE Jazz"), 1);
    EXPECT_EQ(sheet.genre, L"Jazz");
    EXPECT_EQ(sheet.ParseCommand(L"TITLE", L"x"), 1);
    EXPECT_EQ(sheet.title, L"x");
}

TEST_F(CueSheetTest, UnreadableFileLeavesTheSheet) {
    zvCueSheet sheet;
    sheet.title = L"kept";
    EXPECT_FALSE(sheet.Load(dir.wpath() + L"/missing.cue"));
    // A folder exists but cannot be read as a sheet. Both failures must show before any field is
    // written, so the title stays and cuePath remains empty.
    EXPECT_FALSE(sheet.Load(dir.wpath()));
    EXPECT_EQ(sheet.title, L"kept");
    EXPECT_TRUE(sheet.cuePath.empty());
    EXPECT_EQ(sheet.trackCount, 0);
}

}  // namespace
