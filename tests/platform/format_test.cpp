/*
 * Checks plat::Format and plat::FormatA, which take Windows-style format strings and typed
 * arguments and give wide and UTF-8 text. A table of calls is compared with exact results; the
 * remaining tests cover the marker that replaces the text on bad input, independence from the
 * numeric locale, and wide arguments in a narrow format.
 */
#include "common/test_support.h"
#include "platform/format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <string>

namespace {

TEST(Format, SystemFormatTextsAsTheyStand) {
    const std::wstring wide = L"clip.mp4";
    const std::string narrow = "caf\xC3\xA9";
    const int64_t big = 1234567890123LL;
    // The argument's own type decides how %s reads it: narrow bytes are taken as UTF-8, so C3 A9
    // becomes é. %u reads -1 as 32 bits, giving 2^32 - 1 = 4294967295.
    struct Case {
        std::wstring got;
        std::wstring want;
    } cases[] = {
        {plat::Format(L"%d - %s", 7, L"text"), L"7 - text"},
        {plat::Format(L"%02d:%02d:%02d:%03d-%s", 9, 5, 3, 7, wide), L"09:05:03:007-clip.mp4"},
        {plat::Format(L"%s", narrow), L"caf\u00e9"},
        {plat::Format(L"%s|%S", "ascii", "upper-S"), L"ascii|upper-S"},
        {plat::Format(L"%I64d", big), L"1234567890123"},
        {plat::Format(L"%I64u/%I64x", static_cast<uint64_t>(255), static_cast<uint64_t>(255)), L"255/ff"},
        {plat::Format(L"%5.2f%%", 3.14159), L" 3.14%"},
        {plat::Format(L"%s\\%s", L"folder", L"name"), L"folder\\name"},
        {plat::Format(L"%c", L'x'), L"x"},
        {plat::Format(L"%u", -1), L"4294967295"},
        {plat::Format(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)"},
        {plat::Format(L"%s", static_cast<const char*>(nullptr)), L"(null)"},
        {plat::Format(L"%-6s|", L"ab"), L"ab    |"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, WrongOrMissingArgumentGivesMarker) {
    const std::wstring missing = plat::Format(L"%d and %d", 1);
    // The marker must also quote the format string, which the next check looks for.
    EXPECT_NE(missing.find(L"<format error"), std::wstring::npos);
    EXPECT_NE(missing.find(L"%d and %d"), std::wstring::npos);
    const std::wstring wrongType = plat::Format(L"%d", L"not a number");
    EXPECT_NE(wrongType.find(L"<format error"), std::wstring::npos);
    const std::wstring badSpec = plat::Format(L"%", 1);
    EXPECT_NE(badSpec.find(L"<format error"), std::wstring::npos);
}

TEST(Format, NumbersIgnoreTheLocale) {
    kptest::GermanLocale german(LC_NUMERIC);
    ASSERT_TRUE(german.ok()) << "no German locale in force: the test would prove nothing";
    EXPECT_EQ(plat::Format(L"%.3f", 0.5), L"0.500");
    // 2.25 is exact in binary, so the tie rounds to the even digit, 2.2; following the locale
    // would give a comma.
    EXPECT_EQ(plat::FormatA("%.1f", 2.25), "2.2");
}

TEST(Format, NarrowFormatWidensNothingAndNarrowsWide) {
    EXPECT_EQ(plat::FormatA("%s=%I64d", L"caf\u00e9", static_cast<int64_t>(-5)), "caf\xC3\xA9=-5");
    EXPECT_NE(plat::FormatA("%s %s", "one").find("<format error"), std::string::npos);
}

}  // namespace
