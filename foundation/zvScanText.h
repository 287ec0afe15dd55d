// Number scanning shared by the settings and database readers: the C library's "%d" and "%f"
// readings, without undefined behaviour and always in the "C" locale.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace zvscan {

inline std::size_t SkipBlanks(std::wstring_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == L' ' || (s[i] >= L'\t' && s[i] <= L'\r'))) ++i;
    return i;
}

// Blanks, an optional sign and the digits up to the first other character. Nothing when there is
// no digit; a very long number stops growing far beyond the int range, so a range check of the
// caller still fails for it.
inline std::optional<int64_t> Decimal(std::wstring_view s) {
    std::size_t i = SkipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    constexpr int64_t kCap = INT64_MAX / 10 - 1;  // far beyond any int; v * 10 + 9 cannot overflow
    int64_t v = 0;
    std::size_t digits = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i, ++digits) {
        if (v < kCap) v = v * 10 + (s[i] - L'0');
    }
    if (digits == 0) return std::nullopt;
    return negative ? -v : v;
}

// Blanks, then a floating-point number in the "C" locale; nothing when none is there or it is out
// of the float range.
inline std::optional<float> Float(std::wstring_view s) {
    std::size_t i = SkipBlanks(s);
    if (i + 1 < s.size() && s[i] == L'+' && s[i + 1] != L'-' && s[i + 1] != L'+') ++i;
    std::string ascii;
    for (; i < s.size() && s[i] > 0 && s[i] < 0x80; ++i) ascii.push_back(static_cast<char>(s[i]));
    float v = 0;
    const auto r = std::from_chars(ascii.data(), ascii.data() + ascii.size(), v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr == ascii.data()) return std::nullopt;
    return v;
}

// The longest start of the text that fits a buffer of `bufferSize` UTF-16 characters with its NUL.
inline std::wstring FitBuffer(std::wstring text, std::size_t bufferSize) {
    if (bufferSize == 0) return std::wstring();
    while (!text.empty() && plat::Utf16Length(text) > bufferSize - 1) text.pop_back();
    return text;
}

}  // namespace zvscan
