#include "platform/text.h"

#include <gtest/gtest.h>

namespace {

TEST(Text, Utf8RoundTripsEveryPlane) {
    const std::wstring wide = L"a\u00e9\u4e2d\U0001F600z";
    const std::string utf8 = plat::WideToUtf8(wide);
    EXPECT_EQ(utf8, "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80z");
    EXPECT_EQ(plat::Utf8ToWide(utf8), wide);
}

TEST(Text, InvalidUtf8BecomesReplacementPerMaximalSubpart) {
    struct Case {
        std::string in;
        std::wstring out;
    } cases[] = {
        {"\xFF", L"\uFFFD"},
        {"a\xC3", L"a\uFFFD"},  // truncated sequence at the end
        {"\xE4\xB8"
         "b",
         L"\uFFFD"
         L"b"},                                             // truncated three-byte sequence
        {"\xC0\xAF", L"\uFFFD\uFFFD"},                      // overlong '/'
        {"\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},            // encoded surrogate
        {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {std::string("x\0y", 3), std::wstring(L"x\0y", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::Utf8ToWide(c.in), c.out) << "input bytes: " << c.in.size();
        EXPECT_FALSE(plat::IsValidUtf8(c.in) && c.out.find(L'\uFFFD') != std::wstring::npos);
    }
    EXPECT_TRUE(plat::IsValidUtf8("plain \xEF\xBF\xBD and \xF0\x9F\x98\x80"));
}

TEST(Text, CutTailIsOnlyAValidSequenceTheEndCutsOff) {
    struct Case {
        std::string in;
        std::size_t tail;
    } cases[] = {
        {"abc", 0},
        {"a\xC3", 1},
        {"a\xE4\xB8", 2},
        {"a\xF0\x9F\x98", 3},
        {"a\xC3\xA9", 0},          // complete
        {"a\xEF\xBF\xBD", 0},      // a complete U+FFFD
        {"a\xE0\x80", 0},          // cannot become well-formed
        {"a\xE4\x41", 0},          // the byte after the lead is no continuation
        {"a\xBF", 0},               // a stray continuation byte
        {"\xF0\x9F\x98\x80\xF0", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::Utf8CutTailLength(c.in), c.tail) << c.in.size();
}

TEST(Text, Utf16LEBytesAndSurrogates) {
    const std::wstring wide = L"A\U0001F600";
    const std::string bytes = plat::WideToUtf16LE(wide);
    EXPECT_EQ(bytes, std::string("A\0\x3D\xD8\x00\xDE", 6));
    EXPECT_EQ(plat::Utf16LEToWide(bytes), wide);
    EXPECT_EQ(plat::Utf16Length(wide), 3u);
    // Unpaired surrogates and an odd trailing byte decode to U+FFFD.
    EXPECT_EQ(plat::Utf16LEToWide(std::string("\x00\xD8"
                                              "A\0"
                                              "B",
                                              5)),
              L"\uFFFDA\uFFFD");
    // A wide value that is no Unicode scalar is written as U+FFFD.
    EXPECT_EQ(plat::WideToUtf16LE(std::wstring(1, static_cast<wchar_t>(0xD800))), std::string("\xFD\xFF", 2));
}

TEST(Text, CaseInsensitiveCompare) {
    EXPECT_TRUE(plat::EqualsNoCase(L"Setting", L"SETTING"));
    EXPECT_FALSE(plat::EqualsNoCase(L"Setting", L"Settings"));
    EXPECT_LT(plat::CompareNoCase(L"abc", L"ABD"), 0);
    EXPECT_EQ(plat::ToLower(L"MKV"), L"mkv");
}

}  // namespace

namespace {

// File names: every byte string converts to wide text and back unchanged, valid UTF-8 reads as its
// characters, and what is shown of a name has U+FFFD for each byte that could not be decoded.
TEST(FsNames, EveryByteStringRoundTrips) {
    constexpr wchar_t E = plat::kFsEscapeBase;
    struct Case {
        const char* what;
        std::string bytes;
        std::wstring wide;  // empty: only the round trip is checked
        std::wstring shown;
    } cases[] = {
        {"plain UTF-8", "caf\xC3\xA9.mp4", L"caf\u00e9.mp4", L"caf\u00e9.mp4"},
        {"Latin-1 byte", "caf\xE9.mp4", std::wstring(L"caf") + wchar_t(E + 0xE9) + L".mp4", L"caf\uFFFD.mp4"},
        {"overlong slash", "a\xC0\xAF", std::wstring(L"a") + wchar_t(E + 0xC0) + wchar_t(E + 0xAF),
         L"a\uFFFD\uFFFD"},
        {"encoded lone surrogate", "\xED\xA0\x80x",
         std::wstring() + wchar_t(E + 0xED) + wchar_t(E + 0xA0) + wchar_t(E + 0x80) + L"x",
         L"\uFFFD\uFFFD\uFFFDx"},
        {"truncated sequence at the end", "ab\xE4\xB8", std::wstring(L"ab") + wchar_t(E + 0xE4) + wchar_t(E + 0xB8),
         L"ab\uFFFD\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", {}, L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"a literal U+FFFD stays itself", "\xEF\xBF\xBD", L"\uFFFD", L"\uFFFD"},
        {"a reserved character written as UTF-8 is escaped", "\xF4\x8F\xBA\x80",
         std::wstring() + wchar_t(E + 0xF4) + wchar_t(E + 0x8F) + wchar_t(E + 0xBA) + wchar_t(E + 0x80),
         L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"emoji", "\xF0\x9F\x98\x80", L"\U0001F600", L"\U0001F600"},
    };
    for (const auto& c : cases) {
        const std::wstring wide = plat::FsBytesToWide(c.bytes);
        if (!c.wide.empty()) {
            EXPECT_EQ(wide, c.wide) << c.what;
        }
        EXPECT_EQ(plat::WideToFsBytes(wide), c.bytes) << c.what;
        EXPECT_EQ(plat::FsTextForDisplay(wide), c.shown) << c.what;
        // The escapes are valid characters for the other conversions: the settings file and the
        // database carry them unchanged.
        EXPECT_EQ(plat::Utf8ToWide(plat::WideToUtf8(wide)), wide) << c.what;
        EXPECT_EQ(plat::Utf16LEToWide(plat::WideToUtf16LE(wide)), wide) << c.what;
    }
    // Every single byte and every pair of bytes.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(plat::WideToFsBytes(plat::FsBytesToWide(bytes)), bytes) << a << " " << b;
        }
    }
}

}  // namespace
