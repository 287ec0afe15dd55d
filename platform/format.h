// printf-style formatting of the program's wide format texts, type-safe.
//
// The format texts are the system's own (Windows printf dialect): "%s" takes a wide or a narrow
// text, "%I64d" a 64-bit integer. fmt's printf engine does the work; this layer rewrites the
// Windows length prefixes, widens narrow text arguments (UTF-8) and turns a bad format or a
// mismatched argument into a visible marker instead of undefined behaviour. Numbers are always
// formatted as in the "C" locale. Outside text must only ever be an argument, never the format.
#pragma once

#include <fmt/format.h>
#include <fmt/printf.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text.h"

namespace plat {

// "%I64d" → "%lld", "%I32d" → "%d", "%S"/"%hs"/"%ls" → "%s"; everything else unchanged.
std::wstring RewriteFormat(std::wstring_view format);
std::string RewriteFormat(std::string_view format);

// The text that stands for a format that could not be applied.
std::wstring FormatErrorMarker(std::wstring_view format, const char* what);
std::string FormatErrorMarker(std::string_view format, const char* what);

namespace detail {

// Taken by pointer so that a literal and a null pointer go the same way.
inline std::wstring_view WideOrNull(const wchar_t* p) {
    return p ? std::wstring_view(p) : L"(null)";
}
inline std::string_view NarrowOrNull(const char* p) {
    return p ? std::string_view(p) : "(null)";
}

template <typename Char, typename T>
decltype(auto) Adapt(const T& v) {
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<Char, wchar_t>) {
        if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            return Utf8ToWide(NarrowOrNull(v));
        } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
            return Utf8ToWide(v);
        } else if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
            return WideOrNull(v);
        } else if constexpr (std::is_same_v<D, std::wstring>) {
            return std::wstring_view(v);
        } else if constexpr (std::is_same_v<D, char>) {
            return static_cast<wchar_t>(static_cast<unsigned char>(v));
        } else {
            return (v);
        }
    } else {
        if constexpr (std::is_same_v<D, const wchar_t*> || std::is_same_v<D, wchar_t*>) {
            return WideToUtf8(WideOrNull(v));
        } else if constexpr (std::is_same_v<D, std::wstring> || std::is_same_v<D, std::wstring_view>) {
            return WideToUtf8(v);
        } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
            return NarrowOrNull(v);
        } else if constexpr (std::is_same_v<D, std::string>) {
            return std::string_view(v);
        } else {
            return (v);
        }
    }
}

}  // namespace detail

// Formats a wide format text with printf semantics; never throws.
template <typename... Args>
std::wstring Format(std::wstring_view format, const Args&... args) {
    const std::wstring f = RewriteFormat(format);
    try {
        return fmt::sprintf(std::wstring_view(f), detail::Adapt<wchar_t>(args)...);
    } catch (const fmt::format_error& e) {
        return FormatErrorMarker(format, e.what());
    } catch (const std::exception& e) {
        return FormatErrorMarker(format, e.what());
    }
}

// The same for narrow (UTF-8) format texts.
template <typename... Args>
std::string FormatA(std::string_view format, const Args&... args) {
    const std::string f = RewriteFormat(format);
    try {
        return fmt::sprintf(std::string_view(f), detail::Adapt<char>(args)...);
    } catch (const fmt::format_error& e) {
        return FormatErrorMarker(format, e.what());
    } catch (const std::exception& e) {
        return FormatErrorMarker(format, e.what());
    }
}

}  // namespace plat
