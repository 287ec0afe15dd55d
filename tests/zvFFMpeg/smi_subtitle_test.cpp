/*
 * Follows a SMI subtitle file from raw bytes to timed cues grouped by class. The early tests write
 * bytes to a temporary folder and check the detected encoding and decoded text; the next ones take
 * strings and check entity decoding, markup removal, sync tags and the split into classes. The
 * document tests then run whole texts through the parser and compare the resulting cue tables. The
 * hand-written scanners are also compared with regular expressions on small inputs, while very
 * long unclosed tags check that their running time stays linear. Tests share no state, and many
 * prefill their outputs so that a value left untouched shows up.
 */
#include "zvFFMpeg/zvSmiSubtitle.h"

#include <gtest/gtest.h>

// The reference expressions only; libstdc++'s <regex> trips a false -Wmaybe-uninitialized at -O2.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop

#include "common/test_support.h"
#include "platform/text.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

struct ReadResult {
    bool ok;
    std::wstring text;
    int code;
};

ReadResult ReadBytes(const std::string& bytes) {
    kptest::TempDir dir;
    // The text and code start with values no case expects, so a read that succeeds without setting
    // them is noticed, for instance on the empty file.
    ReadResult r{false, L"x", -1};
    r.ok = zvReadTextFile(plat::Utf8ToWide(dir.Write("a.smi", bytes)), r.text, &r.code);
    return r;
}

TEST(SmiRead, EncodingsAndTheirFallbacks) {
    // The codes are 1 for UTF-8, 2 for UTF-16LE, 3 for UTF-16BE and 4 for code page 949, which is
    // also the answer for an empty file. Cases with zero bytes pass an explicit length, because a
    // plain literal would end at the first zero. Some literals are split so that a following
    // letter such as C or A isn't taken as another hex digit of the escape. In the bad byte case,
    // B0 has no lead byte before it, so even the valid pair C3 A9 is read as code page 949.
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        std::wstring text;
    } cases[] = {
        {"empty file", "", 4, L""},
        {"utf-8 with mark",
         "\xEF\xBB\xBF"
         "Caf\xC3\xA9",
         1, L"Caf\u00E9"},
        {"utf-8 mark alone", "\xEF\xBB\xBF", 1, L""},
        {"utf-8 without mark", "Caf\xC3\xA9 \xE4\xB8\xAD", 1, L"Caf\u00E9 \u4E2D"},
        {"overlong passes the structural test", "a\xC0\xAF", 1, L"a\uFFFD\uFFFD"},
        {"one bad byte makes it code page 949", "\xC3\xA9 \xB0\xA1", 4, L"\uCC55 \uAC00"},
        {"949 undefined bytes",
         "\xB0\xA1\xFF"
         "a",
         4,
         L"\uAC00\uFFFD"
         L"a"},
        {"utf-16le",
         std::string("\xFF\xFE"
                     "A\0\x00\xAC",
                     6),
         2, L"A\uAC00"},
        {"utf-16le loses one last 0 unit",
         std::string("\xFF\xFE"
                     "A\0\0\0",
                     6),
         2, L"A"},
        {"utf-16le odd byte ignored",
         std::string("\xFF\xFE"
                     "A\0B",
                     5),
         2, L"A"},
        {"utf-16le mark and one byte",
         "\xFF\xFE"
         "A",
         2, L""},
        {"utf-16le mark only", "\xFF\xFE", 2, L""},
        {"utf-16le pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 2, L"\U0001F600"},
        {"utf-16be", std::string("\xFE\xFF\0A\xAC\x00", 6), 3, L"A\uAC00"},
        {"utf-16be odd", std::string("\xFE\xFF\0A\xAC", 5), 3, L""},
        {"utf-16be mark only", "\xFE\xFF", 3, L""},
    };
    for (const auto& c : cases) {
        const ReadResult r = ReadBytes(c.bytes);
        EXPECT_TRUE(r.ok) << c.what;
        EXPECT_EQ(r.code, c.code) << c.what;
        EXPECT_EQ(r.text, c.text) << c.what;
        // Detection on the bytes alone must agree with the code that the file reader reports.
        EXPECT_EQ(zvDetectTextEncoding(Bytes(c.bytes)), c.code) << c.what;
    }
}

TEST(SmiRead, UnreadableAndOversizedFiles) {
    kptest::TempDir dir;
    // The old values show what a failed read touches: the text is cleared, while the code keeps
    // its 7.
    std::wstring text = L"old";
    int code = 7;
    EXPECT_FALSE(zvReadTextFile(dir.wpath() + L"/missing.smi", text, &code));
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(zvReadTextFile(dir.wpath(), text, nullptr));  // a folder

    // A sparse file above the limit is refused without being read.
    const std::string big = dir.Write("big.smi", "");
    // Extending an empty file to one byte past the limit leaves a hole, so the test needs hardly
    // any disk space.
    ASSERT_EQ(::truncate(big.c_str(), kSmiMaxFileBytes + 1), 0);
    std::vector<uint8_t> bytes{1, 2};
    EXPECT_FALSE(zvReadFileBinary(plat::Utf8ToWide(big), bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(SmiRead, StructuralUtf8Test) {
    auto valid = [](const std::string& s) {
        return zvIsValidUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    // A surrogate (ED A0 80), a value above U+10FFFF (F4 90 80 80) and an overlong form (C0 AF)
    // all pass, because only the pattern of lead and continuation bytes is checked.
    EXPECT_TRUE(valid("\xED\xA0\x80\xF4\x90\x80\x80\xC0\xAF"));  // not rejected by this test
    // In turn: a continuation byte with no lead, a five-byte lead, two sequences cut short, and a
    // lead followed by a byte that is no continuation.
    for (const char* bad : {"\x80", "\xF8\x80\x80\x80\x80", "\xC3", "\xE4\xB8", "\xC3\x28"})
        EXPECT_FALSE(valid(bad));
}

TEST(SmiClean, EntitiesInOrder) {
    EXPECT_EQ(zvDecodeHtmlEntities(L"a&nbsp;b&#160;c&amp;d&lt;e&gt;f&quot;g&apos;h"), L"a b c&d<e>f\"g'h");
    // The ampersand is decoded before the angle brackets, so &amp;lt; goes through &lt; to a bare
    // bracket. It is decoded in one pass, so &amp;amp; stops at &amp;. Names are case-sensitive
    // and need their semicolon.
    EXPECT_EQ(zvDecodeHtmlEntities(L"&amp;lt; &amp;amp; &LT; &amp"), L"< &amp; &LT; &amp");
}

TEST(SmiClean, Markup) {
    // Line breaks are limited to two in a row, so four br tags leave one blank line. A tag runs
    // from its first opening bracket to the next closing one: in the last case everything up to
    // the first closing bracket goes and the second stays. A br with an attribute is removed like
    // any other tag and gives no line break.
    struct Case {
        std::wstring in, out;
    } cases[] = {
        {L"one<br>two<BR/>three<Br />four<bR\t>five", L"one\ntwo\nthree\nfour\nfive"},
        {L"line</P>next</p >x", L"line\nnext\nx"},
        {L"<font color=red>red</font> <b>bold", L"red bold"},
        {L"a<br><br><br><br>b\r\n\r\n\r\nc\rd", L"a\n\nb\n\nc\nd"},
        {L"  \u3000 text \u00A0 ", L"text"},
        {L"&amp;lt;i&gt;", L"<i>"},  // entities are decoded after the tags are gone
        {L"<br x>a < b", L"a < b"},
        {L"<<b>>", L">"},
    };
    for (const auto& c : cases) EXPECT_EQ(zvCleanSmiText(c.in), c.out) << plat::WideToUtf8(c.in);

    // A tag that never closes is kept as text, in linear time.
    const std::wstring open = L"<" + std::wstring(1000000, L'a');
    EXPECT_EQ(zvCleanSmiText(open), open);
    EXPECT_TRUE(zvIsBlankText(L""));
    EXPECT_TRUE(zvIsBlankText(L" \t\r\n\u3000\u2003"));
    EXPECT_FALSE(zvIsBlankText(L" x "));
}

TEST(SmiClean, ScannersAgreeWithTheExpressions) {
    // The expressions the scanners implement, run on small inputs.
    const std::wregex br(L"<br\\s*/?>", std::regex::ECMAScript | std::regex::icase);
    const std::wregex pEnd(L"</p\\s*>", std::regex::ECMAScript | std::regex::icase);
    const std::wregex tag(L"<[^>]*>", std::regex::ECMAScript);
    // The greedy part before start makes the last start in a tag win, so "Start=1 Start=2" gives
    // 2. The word boundaries reject "syncstart" and skip "xstart", but a hyphen counts as a
    // boundary, so "sync-start=9" gives 9.
    const std::wregex sync(L"<sync\\b[^>]*\\bstart\\s*=\\s*([0-9]+)[^>]*>",
                           std::regex::ECMAScript | std::regex::icase);
    const std::wstring inputs[] = {
        L"<SYNC Start=1000><P Class=KRCC>Hello<br>World</p>",
        L"<sync start = 12 end=5>a<SYNC START=\t7>b",
        L"<sync Start=1 Start=2>x",
        L"<sync xstart=5 start=6>",
        L"<syncstart=5><sync-start=9>",
        L"<sync start=5 <sync start=6>",
        L"<sync start=abc><sync start=>x<sync start=8",
        L"<SYNC\nStart\n=\n3>",
        L"<sync start=5x>",
        L"<sync_ start=4><sync start=4_>",
        L"<br/ ><BR  /><br//><br\n/>< br>",
        L"</P ></p\t\t></ p><</p>br>",
        L"<<a>b>c<d",
        L"a\r\n\r\n\r\n\r\nb<br><BR>\r<br/>\rc&amp;lt;br&gt;",
        L"",
    };
    for (const auto& in : inputs) {
        const std::string what = plat::WideToUtf8(in);
        // The order matters: break and paragraph tags must become newlines before the general tag
        // pattern deletes them, and entities come after the tags so that a decoded bracket isn't
        // taken for markup.
        std::wstring expected = std::regex_replace(in, br, L"\n");
        expected = std::regex_replace(expected, pEnd, L"\n");
        expected = std::regex_replace(expected, tag, L"");
        expected = zvDecodeHtmlEntities(expected);
        expected = std::regex_replace(expected, std::wregex(L"\r\n"), L"\n");
        expected = std::regex_replace(expected, std::wregex(L"\r"), L"\n");
        // One pass isn't enough, since shortened runs can form a new triple: five newlines become
        // four, then three, then two.
        while (expected.find(L"\n\n\n") != std::wstring::npos) {
            expected = std::regex_replace(expected, std::wregex(L"\n\n\n"), L"\n\n");
        }
        EXPECT_EQ(zvCleanSmiText(in), zvTrimSpace(expected)) << what;

        std::vector<zvSmiSync> want;
        for (auto it = std::wsregex_iterator(in.begin(), in.end(), sync); it != std::wsregex_iterator();
             ++it) {
            // tagBegin is the offset of the opening bracket and tagEnd is one past the closing
            // one. std::stoi throws on numbers that don't fit an int, so the inputs above keep to
            // small ones.
            want.push_back({std::stoi((*it)[1].str()), static_cast<std::size_t>(it->position()),
                            static_cast<std::size_t>(it->position() + it->length())});
        }
        const std::vector<zvSmiSync> got = zvFindSmiSyncTags(in);
        // Stops the test on a mismatch, as the loop below indexes both lists by the same position.
        ASSERT_EQ(got.size(), want.size()) << what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].start, want[i].start) << what;
            EXPECT_EQ(got[i].tagBegin, want[i].tagBegin) << what;
            EXPECT_EQ(got[i].tagEnd, want[i].tagEnd) << what;
        }
    }
}

TEST(SmiClasses, ClassNames) {
    // Names are upper-cased and end at a character such as a hyphen, so EN-US becomes EN; an empty
    // or missing name becomes DEFAULT. Paragraphs of one class are joined by a newline, and blank
    // ones add no entry. Text before the first paragraph is dropped, but a block without
    // paragraphs goes whole to DEFAULT. A paragraph tag that doesn't close still ends the text
    // before it, and PRE is not taken for P.
    struct Case {
        std::wstring block;
        std::map<std::wstring, std::wstring> classes;
    } cases[] = {
        {L"<P Class=KRCC>Hello", {{L"KRCC", L"Hello"}}},
        {L"<p class='enUS'>a<p class=enus>b", {{L"ENUS", L"a\nb"}}},
        {L"<P CLASS=EN-US>a", {{L"EN", L"a"}}},
        {L"<P>plain", {{L"DEFAULT", L"plain"}}},
        {L"<P Class = \" krcc \" >x", {{L"KRCC", L"x"}}},
        {L"<P Class=\"KR>x", {{L"KR>", L"x"}}},
        {L"<P Class=-x>x<P Class=>y<P Class>z", {{L"DEFAULT", L"x\ny\nz"}}},
        {L"<P Class=KRCC>one<P Class=KRCC>two<P Class=ENCC>three",
         {{L"ENCC", L"three"}, {L"KRCC", L"one\ntwo"}}},
        {L"before<P Class=A>&nbsp;<P Class=B>b", {{L"B", L"b"}}},
        {L"no paragraphs <b>here</b>", {{L"DEFAULT", L"no paragraphs here"}}},
        {L" &nbsp; ", {}},
        {L"<P Class=A>a<P Class=B never closed", {{L"A", L"a"}}},
        {L"<PRE>pre text", {{L"DEFAULT", L"pre text"}}},
    };
    for (const auto& c : cases) {
        // The stale entry must be gone afterwards: the split replaces the map and doesn't add to
        // it.
        std::map<std::wstring, std::wstring> got{{L"stale", L"x"}};
        zvSplitSmiClasses(c.block, got);
        EXPECT_EQ(got, c.classes) << plat::WideToUtf8(c.block);
    }
}

// Holds the compared fields of a cue; the defaulted equality lets whole vectors be compared at
// once.
struct CueView {
    int32_t start, end;
    std::wstring text;
    bool operator==(const CueView&) const = default;
};

// An unknown class gives an empty list, so a comparison with expected cues fails normally instead
// of throwing.
std::vector<CueView> Cues(const zvSmiTrackTable& t, const std::wstring& cls) {
    std::vector<CueView> out;
    auto it = t.find(cls);
    if (it == t.end()) return out;
    for (const auto& c : it->second.cues) out.push_back({c.start, c.end, c.text});
    return out;
}

TEST(SmiDocument, TimingAndClasses) {
    zvSmiTrackTable table;
    std::wstring first;
    const std::wstring doc =
        L"<SAMI><BODY>\r\n"
        L"<SYNC Start=1000><P Class=KRCC>Hello\r\n"
        L"<SYNC Start=3000><P Class=KRCC>&nbsp;\r\n"
        L"<sync start=5000><p class=enCC>five<P class=KRCC>vijf\r\n"
        L"<SYNC Start=5000><P Class=KRCC>again\r\n"
        L"<SYNC Start=9000><P Class=ENCC>last</P></BODY></SAMI>";
    ASSERT_TRUE(zvParseSmiDocument(doc, table, &first));
    EXPECT_EQ(first, L"KRCC");
    EXPECT_EQ(table.at(L"KRCC").className, L"KRCC");
    // A cue ends at the next sync's start, so the blank paragraph at 3000 ends "Hello" and adds no
    // cue itself. When the next sync isn't later, the cue lasts 2000 ms: "vijf" runs from 5000 to
    // 7000. The last sync has no successor and gets 3000 ms, which gives 9000 to 12000 for "last".
    EXPECT_EQ(Cues(table, L"KRCC"),
              (std::vector<CueView>{{1000, 3000, L"Hello"}, {5000, 7000, L"vijf"}, {5000, 9000, L"again"}}));
    EXPECT_EQ(Cues(table, L"ENCC"), (std::vector<CueView>{{5000, 7000, L"five"}, {9000, 12000, L"last"}}));
}

TEST(SmiDocument, MergesSortsAndRejects) {
    zvSmiTrackTable table;
    std::wstring first;
    // Out-of-order starts are sorted; equal start and text merge keeping the larger end.
    ASSERT_TRUE(
        zvParseSmiDocument(L"<SYNC Start=4000>b<SYNC Start=1000>a<SYNC Start=1000>a<SYNC Start=1500>"
                           L"<SYNC Start=1000>a<SYNC Start=2000>x",
                           table, &first));
    EXPECT_EQ(first, L"DEFAULT");
    // The three cues "a" at 1000 end at 3000 (next start not later), 1500 and 2000; merging keeps
    // 3000. "b" at 4000 is followed by an earlier start and so ends at 6000, and "x" is last and
    // ends at 5000. Sorting happens after the ends are set, or "x" would end at 4000.
    EXPECT_EQ(Cues(table, L"DEFAULT"),
              (std::vector<CueView>{{1000, 3000, L"a"}, {2000, 5000, L"x"}, {4000, 6000, L"b"}}));
    // Saturated starts stay in range at the end.
    ASSERT_TRUE(zvParseSmiDocument(L"<SYNC Start=99999999999>late", table, &first));
    // The start is held at INT32_MAX, and adding the last cue's 3000 ms must not overflow, so
    // start and end are equal.
    EXPECT_EQ(Cues(table, L"DEFAULT"), (std::vector<CueView>{{INT32_MAX, INT32_MAX, L"late"}}));

    // A failed parse also empties the table and the first class name, which still held the
    // previous document's results.
    EXPECT_FALSE(zvParseSmiDocument(L"<SAMI><P>no sync</P></SAMI>", table, &first));
    EXPECT_TRUE(table.empty());
    EXPECT_TRUE(first.empty());
    // A start that isn't a number makes no sync, and a sync with only blank text makes no cue, so
    // nothing is left to return.
    EXPECT_FALSE(zvParseSmiDocument(L"<SYNC Start=abc>x<SYNC Start=1>&nbsp;<br>", table, &first));
    EXPECT_FALSE(zvParseSmiDocument(L"", table, nullptr));
}

TEST(SmiDocument, LongTagWithoutEndIsLinear) {
    zvSmiTrackTable table;
    // A scanner that looked ahead for a closing bracket afresh from each of the 300000 opening
    // ones would take quadratic time here and stall the test.
    const std::wstring doc = L"<SYNC Start=10><P Class=A>x <font " + std::wstring(1000000, L'a') +
                             L"<SYNC Start=20>" + std::wstring(300000, L'<') + L"<sync <sync " +
                             std::wstring(200000, L'x');
    ASSERT_TRUE(zvParseSmiDocument(doc, table));
    ASSERT_EQ(table.at(L"A").cues.size(), 1u);
    // The second sync is found even though the font tag before it was left open, so it still ends
    // the first cue at 20.
    EXPECT_EQ(table.at(L"A").cues[0].end, 20);
}

}  // namespace
