/*
 * Checks the free text functions of zvText.h and its delimited list, mostly with tables of inputs
 * and expected results run through one loop. The first group covers the extension tables and the
 * filter texts built from them; the others cover path parts, trimming and parsing, code page
 * decoding, list splitting and the formatters. Many functions write into a caller's string, so
 * outputs often start with junk or are reused, which shows that old content is replaced. No
 * fixture or state is shared between the tests.
 */
#include "foundation/zvText.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// ---- extension tables

struct Kind {
    const wchar_t* path;
    // Expected return values, 1 or 0. An extension may be in several tables, so more than one can
    // be 1.
    int video, audio, subtitle, image;
};

// The extension is what follows the last dot after the last '/', compared without regard to ASCII
// case. "/Movies.mkv/clip" therefore has none, while "/a/.mkv" counts although nothing precedes
// the dot. A trailing blank belongs to the extension, so "a.mkv " matches nothing.
TEST(ExtensionTables, ClassifyByTheLastComponentsExtension) {
    const Kind cases[] = {
        {L"/Movies/Clip.MKV", 1, 0, 0, 0},
        {L"/Movies.mkv/clip", 0, 0, 0, 0},  // the dot is in a folder name
        {L"mkv", 0, 0, 0, 0},               // no dot at all
        {L"/a/mkv", 0, 0, 0, 0},
        {L"/a/x.", 0, 0, 0, 0},
        {L"/a/.mkv", 1, 0, 0, 0},
        {L"subtitle.ass", 1, 0, 1, 0},  // on both tables
        {L"sub.SRT", 0, 0, 1, 0},
        {L"sub.smi", 0, 0, 1, 0},
        {L"a.vtt", 1, 0, 0, 0},
        {L"a.eac3", 1, 1, 0, 0},  // video and audio
        {L"a.m1a", 1, 1, 0, 0},
        {L"a.Mod", 1, 1, 0, 0},
        {L"a.tak", 1, 1, 0, 0},
        {L"song.FLAC", 0, 1, 0, 0},
        {L"song.caf", 0, 1, 0, 0},
        {L"a.mpc", 0, 1, 0, 1},
        {L"a.MPEG", 1, 0, 0, 1},
        {L"photo.Jpg", 0, 0, 0, 1},
        {L"/x/archive.tar.webm", 1, 0, 0, 0},
        {L"back\\slash.mkv", 1, 0, 0, 0},  // '\' is an ordinary character
        {L"dir.mkv\\name", 0, 0, 0, 0},
        {L"a.\uFF2D\uFF2B\uFF36", 0, 0, 0, 0},  // full-width letters are not folded
        {L"a.mkv ", 0, 0, 0, 0},
        {L"", 0, 0, 0, 0},
    };
    for (const Kind& k : cases) {
        // The address difference gives the position in the table, so a failure names its case
        // without printing wide text.
        SCOPED_TRACE(testing::Message() << "path index " << (&k - cases));
        EXPECT_EQ(zvIsVideoFile(k.path), k.video);
        EXPECT_EQ(zvIsAudioFile(k.path), k.audio);
        EXPECT_EQ(zvIsSubtitleFile(k.path), k.subtitle);
        EXPECT_EQ(zvIsImageFile(k.path), k.image);
    }
}

// Valid indexes run from 0 to count - 1; others, including -1, give a null pointer. The fixed
// counts and positions make a change to a table visible here, so adding an extension means
// updating these numbers.
TEST(ExtensionTables, CountsAndEntries) {
    EXPECT_EQ(zvGetAudioExtensionCount(), 30);
    EXPECT_EQ(zvGetImageExtensionCount(), 52);
    EXPECT_EQ(zvGetSubtitleExtensionCount(), 3);
    EXPECT_STREQ(zvGetAudioExtension(0), L"aac");
    EXPECT_STREQ(zvGetAudioExtension(29), L"caf");
    EXPECT_EQ(zvGetAudioExtension(30), nullptr);
    EXPECT_EQ(zvGetAudioExtension(-1), nullptr);
    EXPECT_STREQ(zvGetVideoExtension(0), L"3g2");
    EXPECT_STREQ(zvGetVideoExtension(77), L"y4m");
    EXPECT_EQ(zvGetVideoExtension(78), nullptr);
    EXPECT_STREQ(zvGetImageExtension(51), L"xpm");
    EXPECT_EQ(zvGetImageExtension(52), nullptr);
    EXPECT_STREQ(zvGetSubtitleExtension(2), L"srt");
    EXPECT_EQ(zvGetSubtitleExtension(3), nullptr);
    EXPECT_STREQ(zvGetExtensionAt(zvVideoExtensions, 68), L"webm");
    // The video table holds webm twice, at 68 and 76. The duplicate is kept, and it shows up twice
    // in the filter text too.
    EXPECT_STREQ(zvGetExtensionAt(zvVideoExtensions, 76), L"webm");
}

TEST(ExtensionTables, FilterAndListTexts) {
    // The old content must disappear: the builders replace the output and do not append to it.
    std::wstring s = L"old";
    zvBuildSubtitleFilter(s);
    // Each entry ends with a semicolon, the last one included, so code that splits this text must
    // expect the trailing delimiter.
    EXPECT_EQ(s, L"*.ass;*.smi;*.srt;");
    zvBuildSubtitleExtensionList(s);
    EXPECT_EQ(s, L".ass;.smi;.srt;");

    zvBuildVideoFilter(s);
    EXPECT_EQ(
        s,
        L"*.3g2;*.3gp;*.3gp2;*.amr;*.amv;*.asf;*.ass;*.avi;*.divx;*.dmskm;*.dpg;*.dpl;*.dvrms;*.eac3;*.evo;"
        L"*.f4v;*.flv;*.idx;*.ifo;*.k3g;*.lmp4;*.m1a;*.m1v;*.m2a;*.m2t;*.m2ts;*.m2v;*.m4b;*.m4p;*.m4v;*.mkv;"
        L"*.mod;*.mov;*.mp2v;*.mp4;*.mpe;*.mpeg;*.mpg;*.mpls;*.mpv2;*.mts;*.mxf;*.nsr;*.nsv;*.ogm;*.ogv;*.qt;"
        L"*.ram;*.rm;*.rmvb;*.rpm;*.rt;*.sbv;*.skm;*.ssa;*.ssf;*.sub;*.sup;*.swf;*.tak;*.tp;*.tpr;*.trp;*.ts;"
        L"*.timl;*.usf;*.vob;*.vtt;*.webm;*.wm;*.wmp;*.wmv;*.wmx;*.wtv;*.wvx;*.xss;*.webm;*.y4m;");
    std::wstring list;
    zvBuildVideoExtensionList(list);
    EXPECT_EQ(list.substr(0, 11), L".3g2;.3gp;.");
    EXPECT_EQ(list.substr(list.size() - 16), L".xss;.webm;.y4m;");
    // Both texts list the same 78 entries in the same order; "*.mkv;" and ".mkv;" differ by the
    // one star.
    EXPECT_EQ(list.size(), s.size() - 78);  // one star fewer per entry

    zvBuildAudioFilter(s);
    EXPECT_EQ(
        s,
        L"*.aac;*.ac3;*.aiff;*.ape;*.cda;*.dff;*.dsd;*.dsf;*.dts;*.dtshd;*.eac3;*.flac;*.m1a;*.m2a;*.m4a;"
        L"*.mka;*.mod;*.mp2;*.mp3;*.mpa;*.mpc;*.ogg;*.opus;*.ra;*.tak;*.tta;*.wav;*.wma;*.wv;*.caf;");
    zvBuildAudioExtensionList(s);
    EXPECT_EQ(s.substr(0, 10), L".aac;.ac3;");

    zvBuildImageFilter(s);
    EXPECT_EQ(s.substr(0, 18), L"*.arw;*.bmp;*.cmyk");
    EXPECT_EQ(s.substr(s.size() - 18), L"*.wmf;*.xbm;*.xpm;");
    zvBuildImageExtensionList(s);
    EXPECT_EQ(s.substr(s.size() - 15), L".wmf;.xbm;.xpm;");
}

// ---- path texts

TEST(PathText, Parts) {
    // The parts follow different rules. The extension looks at the last component only, but noDot
    // cuts at the last dot anywhere, so "/a.b/c" has no extension and still becomes "/a". The
    // folder loses its trailing '/', and first is the text before the first '/', which is empty
    // for a rooted path and the whole text when there is no '/'.
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* name;
        const wchar_t* folder;
        const wchar_t* noDot;
        const wchar_t* first;
    };
    const Case cases[] = {
        {L"/home/u/Clip.final.mkv", L"mkv", L"Clip.final.mkv", L"/home/u", L"/home/u/Clip.final", L""},
        {L"/a.b/c", L"", L"c", L"/a.b", L"/a", L""},
        {L"rel/x.srt", L"srt", L"x.srt", L"rel", L"rel/x", L"rel"},
        {L"plain", L"", L"plain", L"", L"plain", L"plain"},
        {L"/", L"", L"", L"", L"/", L""},
        {L"dir/", L"", L"", L"dir", L"dir/", L"dir"},
        {L"", L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << (&c - cases));
        // One string serves all five calls, so a function that left its output alone when it had
        // nothing to return would show the previous result.
        std::wstring out = L"junk";
        zvGetFileExtension(c.path, out);
        EXPECT_EQ(out, c.ext);
        zvGetFileName(c.path, out);
        EXPECT_EQ(out, c.name);
        zvGetFolderPath(c.path, out);
        EXPECT_EQ(out, c.folder);
        zvCutAtLastDot(c.path, out);
        EXPECT_EQ(out, c.noDot);
        zvGetFirstComponent(c.path, out);
        EXPECT_EQ(out, c.first);
    }
    // The output may be the input.
    std::wstring p = L"/m/file.mkv";
    // Input and output are the same string here, so the functions must not clear the output before
    // they have read the input.
    zvGetFileName(p, p);
    EXPECT_EQ(p, L"file.mkv");
    zvGetFileExtension(p, p);
    EXPECT_EQ(p, L"mkv");
}

TEST(PathText, SetExtensionAndRoots) {
    struct Case {
        const wchar_t* path;
        const wchar_t* ext;
        const wchar_t* expect;
    };
    // A dot in a folder name is not taken for an extension: "/a.d/b" gets ".srt" appended. With
    // several dots only the last part changes, so "b.tar.gz" becomes "b.tar.zip". The new
    // extension is passed without its dot.
    const Case cases[] = {
        {L"/a/b.smi", L"srt", L"/a/b.srt"},
        {L"/a.d/b", L"srt", L"/a.d/b.srt"},
        {L"b", L"x", L"b.x"},
        {L"b.tar.gz", L"zip", L"b.tar.zip"},
    };
    for (const Case& c : cases) {
        std::wstring p = c.path;
        zvSetExtension(p, c.ext);
        EXPECT_EQ(p, c.expect);
    }
    // The character looked for is '/', so "a/b" gives 1 and a text with '\' gives 0.
    EXPECT_EQ(zvHasBackslash(L"a/b"), 1);
    EXPECT_EQ(zvHasBackslash(L"a\\b"), 0);
    EXPECT_EQ(zvIsRootedPath(L"/x"), 1);
    EXPECT_EQ(zvIsRootedPath(L"C:x"), 0);
    EXPECT_EQ(zvIsRootedPath(L""), 0);
    // Two paths that start with '/' count as the same drive. A drive letter has no meaning here,
    // so "C:a" and "C:b" give 0.
    EXPECT_EQ(zvSameDrive(L"/a", L"/b"), 1);
    EXPECT_EQ(zvSameDrive(L"/a", L"b/c"), 0);
    EXPECT_EQ(zvSameDrive(L"C:a", L"C:b"), 0);
}

TEST(PathText, RelativePaths) {
    struct Case {
        const wchar_t* target;
        const wchar_t* folder;
        const wchar_t* expect;
    };
    // Shared leading components are dropped, each remaining folder level adds "../", and the rest
    // of the target follows: from /a/c to /a/b/file.txt that is one step up, then b/file.txt. The
    // same folder gives "./", and a trailing '/' on the folder adds no level. If either path is
    // not rooted, the target comes back unchanged.
    const Case cases[] = {
        {L"/a/b/file.txt", L"/a/c", L"../b/file.txt"},
        {L"/a/b/file.txt", L"/a/b", L"./file.txt"},
        {L"/a/b/file.txt", L"/a/b/", L"./file.txt"},
        {L"/a/b/file.txt", L"/x/y/z", L"../../../a/b/file.txt"},
        {L"/a/b", L"/a/b/c", L"../"},
        {L"file.txt", L"/a", L"file.txt"},       // no separator in the target
        {L"/a/file.txt", L"a", L"/a/file.txt"},  // no separator in the folder
        {L"x/file.txt", L"x/y", L"x/file.txt"},  // not rooted: unchanged
    };
    for (const Case& c : cases) {
        std::wstring out;
        zvMakeRelativePath(c.target, c.folder, out);
        EXPECT_EQ(out, c.expect) << "target " << testing::PrintToString(std::wstring(c.target));
    }
}

// ---- texts

TEST(Text, TrimsAndCuts) {
    struct Case {
        const wchar_t* in;
        const wchar_t* right;
        const wchar_t* left;
        const wchar_t* atNewline;
        const wchar_t* atCR;
    };
    // The newline cut takes the last CR or LF, whichever comes later, and the CR cut looks for CR
    // alone. "one\ntwo\rthree" therefore gives "one\ntwo" for both, while a text ending in CR LF
    // keeps its CR in the first and loses both in the second.
    const Case cases[] = {
        {L"  a b \t\r\n", L"  a b", L"a b \t\r\n", L"  a b \t\r", L"  a b \t"},
        {L"   ", L"", L"", L"   ", L"   "},
        {L"one\ntwo\rthree", L"one\ntwo\rthree", L"one\ntwo\rthree", L"one\ntwo", L"one\ntwo"},
        {L"", L"", L"", L"", L""},
    };
    for (const Case& c : cases) {
        std::wstring t = c.in;
        zvTrimRight(t);
        EXPECT_EQ(t, c.right);
        // The functions work in place, so each one starts again from the original text.
        t = c.in;
        zvTrimLeft(t);
        EXPECT_EQ(t, c.left);
        t = c.in;
        zvCutAtLastNewline(t);
        EXPECT_EQ(t, c.atNewline);
        t = c.in;
        zvCutAtLastCR(t);
        EXPECT_EQ(t, c.atCR);
    }
}

TEST(Text, DigitsNumbersAndSplitting) {
    std::wstring out;
    zvKeepDigits(L"+49 (0)30-1234", out);
    // Digits are joined without a gap: 49, 0, 30 and 1234 give 490301234. The plus sign is lost
    // too.
    EXPECT_EQ(out, L"490301234");

    struct IntCase {
        const wchar_t* text;
        int ok;
        int value;
    };
    // Commas are removed first, then the leading number is read and clamped to the int range. Text
    // without a number returns 0 and leaves the variable alone, which the preset 7 makes visible.
    const IntCase ints[] = {
        {L"1,234,567", 1, 1234567},
        {L"-12,345", 1, -12345},
        {L"  42abc", 1, 42},
        {L"abc", 0, 7},
        {L"", 0, 7},
        {L"99,999,999,999", 1, INT_MAX},
        {L"-99999999999", 1, INT_MIN},
    };
    for (const IntCase& c : ints) {
        int v = 7;
        EXPECT_EQ(zvParseGroupedInt(c.text, v), c.ok) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(v, c.value);
    }
    // Only the first 63 characters after removing the commas are read.
    int v = 0;
    // Without the comma the text has 62 zeros, then '1' as character 63 and '2' as character 64.
    // The '2' is beyond the limit, so the result is 1 and not 12.
    zvParseGroupedInt(L"0,0" + std::wstring(60, L'0') + L"12", v);
    EXPECT_EQ(v, 1);

    std::wstring before, after;
    // The split is at the first delimiter, so later ones stay in the second half.
    zvSplitAtChar(L"key=value=x", &before, &after, L'=');
    EXPECT_EQ(before, L"key");
    EXPECT_EQ(after, L"value=x");
    // Without a delimiter the whole text goes to before, and after is emptied, so no value from
    // the previous call lingers.
    zvSplitAtChar(L"novalue", &before, &after, L'=');
    EXPECT_EQ(before, L"novalue");
    EXPECT_EQ(after, L"");
    // A caller that needs one half may pass null for the other.
    zvSplitAtChar(L"a:b", nullptr, &after, L':');
    EXPECT_EQ(after, L"b");

    struct DigitCase {
        const wchar_t* text;
        int hex, dec;
    };
    // A blank ends the check once characters have matched, so "12 zz" passes, but a leading blank
    // fails. Empty text passes both checks; callers that need a number have to test for it
    // separately.
    const DigitCase digits[] = {
        {L"", 1, 1},    {L"0123", 1, 1}, {L"1aF", 1, 0}, {L"12 zz", 1, 1},
        {L" 12", 0, 0}, {L"12x", 0, 0},  {L"ag", 0, 0},  {L"9 ", 1, 1},
    };
    for (const DigitCase& c : digits) {
        EXPECT_EQ(zvIsHexText(c.text), c.hex) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(zvIsDecimalText(c.text), c.dec) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(Text, CodePageDecoding) {
    struct Case {
        std::string bytes;
        std::wstring expect;
    };
    // The order of attempts shows in the results. Strict UTF-8 comes first, and bytes it refuses
    // are tried as 1250 before 1252: 0xE8 comes out as U+010D, where 1252 would give U+00E8. A
    // code page that lacks one of the bytes is passed over as a whole, so 0x98 leads to 1252.
    const Case cases[] = {
        {"K\xC3\xB6ln", L"K\u00f6ln"},            // valid UTF-8 is taken first
        {"caf\xE9 \x98", L"caf\u00e9 \u02dc"},    // 0x98 exists in 1252 only, not in 1250 or 1251
        {"\x8A\xE8", L"\u0160\u010d"},            // read as 1250
        {"\xC0\xAF", L"\u0154\u017b"},            // overlong UTF-8 is refused, 1250 takes it
        {"\xED\xA0\x80", L"\u00ed\u00a0\u20ac"},  // an encoded surrogate is not UTF-8 either
        {"plain", L"plain"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"before";
        EXPECT_EQ(zvDecodeWithCodePages(out, c.bytes), 1);
        EXPECT_EQ(out, c.expect) << testing::PrintToString(c.bytes);
    }
    // Empty input counts as success and clears the output.
    std::wstring out = L"x";
    EXPECT_EQ(zvDecodeWithCodePages(out, ""), 1);
    EXPECT_EQ(out, L"");

    std::string utf8;
    zvAnsiToUtf8(utf8, "plain text");
    EXPECT_EQ(utf8, "plain text");
}

// ---- delimited string list

std::vector<std::wstring> Items(const zvDelemetedStringList& l) {
    // GetAt returns a pointer that is null outside the list, so it is dereferenced only for
    // indexes below GetCount.
    std::vector<std::wstring> out;
    for (int i = 0; i < l.GetCount(); ++i) out.push_back(*l.GetAt(i));
    return out;
}

TEST(DelemetedStringList, SplitRules) {
    struct Case {
        const wchar_t* text;
        std::vector<std::wstring> expect;
    };
    // A delimiter ends a piece and does not start one: "a," gives one piece and "," gives one
    // empty piece, while ",," in the middle keeps the empty piece between. LF ends a piece
    // whatever the delimiter is, so text with line breaks never yields a piece containing one.
    const Case cases[] = {
        {L"a,,b", {L"a", L"", L"b"}},     {L"a,", {L"a"}}, {L",", {L""}}, {L"", {}}, {L"a\nb", {L"a", L"b"}},
        {L"a\r,b\r\n", {L"a\r", L"b\r"}},  // CR is ordinary, LF ends a piece
        {L"a b,c", {L"a b", L"c"}},
    };
    for (const Case& c : cases) {
        zvDelemetedStringList l(L',');
        l.Split(c.text);
        EXPECT_EQ(Items(l), c.expect) << testing::PrintToString(std::wstring(c.text));
    }

    zvDelemetedStringList quoted(L',');
    // SplitQuoted separates at blanks here, not at the list's comma, so "x,y" stays whole. Quotes
    // are removed and protect the blanks inside them, even in the middle of a piece: a"b c"d
    // becomes "ab cd". Two blanks in a row produce an empty piece.
    quoted.SplitQuoted(L"play \"My Movie.mkv\" a\"b c\"d  x,y");
    EXPECT_EQ(Items(quoted), (std::vector<std::wstring>{L"play", L"My Movie.mkv", L"ab cd", L"", L"x,y"}));

    zvDelemetedStringList longPiece(L';');
    // A piece longer than kMaxPiece is cut and its excess dropped, not carried into another piece,
    // so the second item is still "r".
    longPiece.Split(std::wstring(6000, L'q') + L";r");
    ASSERT_EQ(longPiece.GetCount(), 2);
    EXPECT_EQ(*longPiece.GetAt(0), std::wstring(zvDelemetedStringList::kMaxPiece, L'q'));
    EXPECT_EQ(*longPiece.GetAt(1), L"r");
}

TEST(DelemetedStringList, AddGetRemove) {
    zvDelemetedStringList l(L'|');
    EXPECT_EQ(l.GetDelimiter(), L'|');
    for (int i = 0; i < 9; ++i) l.Add(std::to_wstring(i));  // grows past its first capacity
    EXPECT_EQ(l.GetCount(), 9);
    EXPECT_EQ(l.GetAt(9), nullptr);
    EXPECT_EQ(l.GetAt(-1), nullptr);
    l.RemoveAt(0);
    // Indexes shift after each removal: with "0" gone, index 3 holds "4". Index 42 is out of range
    // and is ignored.
    l.RemoveAt(3);
    l.RemoveAt(42);
    EXPECT_EQ(Items(l), (std::vector<std::wstring>{L"1", L"2", L"3", L"5", L"6", L"7", L"8"}));
    // Seven items remain, so the two new pieces take indexes 7 and 8.
    l.Split(L"x|y");  // appends
    EXPECT_EQ(l.GetCount(), 9);
    EXPECT_EQ(*l.GetAt(8), L"y");
}

// ---- formatters

TEST(Formatters, Grouping) {
    struct Case {
        const wchar_t* in;
        const wchar_t* out;
    };
    // The minus sign does not count as a digit, so "-123" gets no comma and "-1234" gets one after
    // the 1.
    const Case cases[] = {
        {L"1234567", L"1,234,567"},
        {L"-1234", L"-1,234"},
        {L"-123", L"-123"},
        {L"123456", L"123,456"},
        {L"12", L"12"},
        {L"", L""},
        {L"-", L"-"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        zvGroupThousands(c.in, out);
        EXPECT_EQ(out, c.out);
    }
    std::wstring out;
    // INT64_MIN has no positive counterpart in 64 bits, so a formatter that simply negated the
    // value first would overflow here.
    zvFormatInt64Grouped(INT64_MIN, out);
    EXPECT_EQ(out, L"-9,223,372,036,854,775,808");
    zvFormatInt64Grouped(1000, out);
    EXPECT_EQ(out, L"1,000");
}

TEST(Formatters, DigitTexts) {
    struct Case {
        // All functions in this table share one signature, so a single loop can call them through
        // a pointer.
        void (*fn)(std::wstring_view, std::wstring&);
        const wchar_t* in;
        const wchar_t* out;
    };
    // ID numbers are split by length: 10 digits as 3-2-5, 13 digits as 6-7, and other lengths give
    // an empty text. Phone numbers are split from both ends: a prefix of two to four digits if the
    // number starts with 0, the last four digits at the end, and the rest between. Short input
    // leaves parts empty but keeps the hyphens, so "02" becomes "02--".
    const Case cases[] = {
        {zvFormatIdNumber, L"1234567890", L"123-45-67890"},
        {zvFormatIdNumber, L"0012345678", L"001-23-45678"},
        {zvFormatIdNumber, L"8001011234567", L"800101-1234567"},
        {zvFormatIdNumber, L"123456789", L""},
        {zvFormatIdNumber, L"abcdefghij", L""},
        {zvFormatCompactDate, L"20240305", L"2024-03-05"},
        {zvFormatCompactDate, L"2024", L""},
        {zvFormatCompactTime, L"130507", L"13:05:07"},
        {zvFormatCompactTime, L"x", L""},
        {zvFormatPhoneNumber, L"", L""},
        {zvFormatPhoneNumber, L"0212345678", L"02-1234-5678"},
        {zvFormatPhoneNumber, L"0311234567", L"031-123-4567"},
        {zvFormatPhoneNumber, L"05012345678", L"0501-234-5678"},
        {zvFormatPhoneNumber, L"0301234567", L"0301-23-4567"},
        {zvFormatPhoneNumber, L"12345678", L"1234-5678"},
        {zvFormatPhoneNumber, L"123", L"-123"},
        {zvFormatPhoneNumber, L"02", L"02--"},
        {zvFormatPhoneNumber, L"0312", L"031--2"},
    };
    for (const Case& c : cases) {
        std::wstring out = L"junk";
        c.fn(c.in, out);
        EXPECT_EQ(out, c.out) << testing::PrintToString(std::wstring(c.in));
    }
    // Each part holds at most 31 characters.
    std::wstring out;
    // The 44 digits do not start with 0, so there are two parts: the last four, and 40 nines cut
    // to 31.
    zvFormatPhoneNumber(std::wstring(40, L'9') + L"1234", out);
    EXPECT_EQ(out, std::wstring(31, L'9') + L"-1234");
}

TEST(Formatters, DatesAndTimes) {
    std::wstring out;
    // Years after 2000 are written with two digits; 2000 itself and earlier years keep all four.
    zvFormatDate(out, 2024, 3, 5);
    EXPECT_EQ(out, L"24-03-05");
    zvFormatDate(out, 2000, 12, 31);
    EXPECT_EQ(out, L"2000-12-31");
    zvFormatDate(out, 1999, 1, 2);
    EXPECT_EQ(out, L"1999-01-02");
    zvFormatTime(out, 9, 5, 0);
    EXPECT_EQ(out, L"09:05:00");

    struct DateCase {
        const wchar_t* text;
        int ok, y, m, d;
    };
    // The two-digit year is added to 2000, so 99 means 2099. Month 0, month 13, day 32 and a
    // missing part are rejected.
    const DateCase dates[] = {
        {L"24-03-05", 1, 2024, 3, 5},
        {L"99-12-31", 1, 2099, 12, 31},
        {L"24-13-05", 0, 0, 0, 0},
        {L"24-00-05", 0, 0, 0, 0},
        {L"24-03-32", 0, 0, 0, 0},
        {L"24-03", 0, 0, 0, 0},
        {L"", 0, 0, 0, 0},
    };
    for (const DateCase& c : dates) {
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(zvParseDate(c.text, y, m, d), c.ok) << testing::PrintToString(std::wstring(c.text));
        // After a failure the output values are not checked, so callers should not rely on them.
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{y, m, d}), (std::vector<int>{c.y, c.m, c.d}));
        }
    }
    struct TimeCase {
        const wchar_t* text;
        int ok, h, m, s;
    };
    // The limits are 23, 59 and 59: 24:00:00 is refused although some notations use it for
    // midnight, and the seconds may not be left out.
    const TimeCase times[] = {
        {L"23:59:59", 1, 23, 59, 59}, {L"00:00:00", 1, 0, 0, 0}, {L"24:00:00", 0, 0, 0, 0},
        {L"12:60:00", 0, 0, 0, 0},    {L"12:00:60", 0, 0, 0, 0}, {L"12:00", 0, 0, 0, 0},
    };
    for (const TimeCase& c : times) {
        int h = 0, m = 0, s = 0;
        EXPECT_EQ(zvParseTime(c.text, h, m, s), c.ok) << testing::PrintToString(std::wstring(c.text));
        if (c.ok) {
            EXPECT_EQ((std::vector<int>{h, m, s}), (std::vector<int>{c.h, c.m, c.s}));
        }
    }
}

TEST(Formatters, PositionsRoundTrip) {
    struct Case {
        int64_t position;
        const wchar_t* text;
    };
    // A plain position counts units of 100 ns: 1 h 2 min 3.5 s is 3723.5 s, or 37235000000. A
    // percentage is stored in the same integer as ZV_POSITION_PERCENT + 1000 plus the percentage
    // times 100000, so 33.33333% adds 3333333. Formatting and parsing must agree on this offset
    // and scale, or the round trip fails.
    const Case cases[] = {
        {37235000000LL, L"01:02:03:500"},
        {0, L"00:00:00:000"},
        {999999990000LL, L"27:46:39:999"},  // hours are not limited to 24
        {ZV_POSITION_PERCENT + 1000 + 50 * 100000LL, L"050.00000%"},
        {ZV_POSITION_PERCENT + 1000 + 3333333LL, L"033.33333%"},
        {ZV_POSITION_PERCENT + 1000, L"000.00000%"},
        {ZV_POSITION_PERCENT + 1000 + 100 * 100000LL, L"100.00000%"},
    };
    for (const Case& c : cases) {
        std::wstring out;
        zvFormatPosition(c.position, out);
        EXPECT_EQ(out, c.text);
        zvFormatTimeOrPercent(c.position, out);
        EXPECT_EQ(out, c.text);
        EXPECT_EQ(zvParsePosition(c.text), c.position) << testing::PrintToString(std::wstring(c.text));
        EXPECT_EQ(zvParseTimeOrPercent(c.text), c.position);
    }
    // Input need not be padded as the formatter pads it: 12.5 times 100000 is 1250000.
    EXPECT_EQ(zvParsePosition(L"12.5%"), ZV_POSITION_PERCENT + 1000 + 1250000);
    EXPECT_EQ(zvParsePosition(L"00:01:00:000"), 600000000LL);
    // Unreadable text gives 0, which is also the start position, so a caller cannot tell the two
    // apart.
    EXPECT_EQ(zvParsePosition(L"garbage"), 0);
    // NaN has no usable integer value, so it is taken as zero percent.
    EXPECT_EQ(zvParsePosition(L"nan%"), ZV_POSITION_PERCENT + 1000);
    // A huge percentage cannot overflow the encoding.
    EXPECT_GT(zvParsePosition(L"1e300%"), ZV_POSITION_PERCENT);
}

}  // namespace
