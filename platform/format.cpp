/*
 * Turns Windows printf formats into ones fmt's printf engine accepts, and builds the text shown
 * when formatting fails. The wide and narrow overloads share one template each, so both character
 * types follow the same rules. Rewrite makes one pass, copying ordinary text and changing just the
 * part of a conversion between its width and its letter.
 */
#include "platform/format.h"

namespace plat {
namespace {

template <typename Char>
std::basic_string<Char> Rewrite(std::basic_string_view<Char> f) {
    std::basic_string<Char> out;
    out.reserve(f.size() + 8);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const Char c = f[i];
        out.push_back(c);
        if (c != Char('%')) continue;
        if (i + 1 < f.size() && f[i + 1] == Char('%')) {
            out.push_back(Char('%'));
            ++i;
            continue;
        }
        // Copy flags, width and precision.
        std::size_t j = i + 1;
        // Flags, width and precision come before the length prefix, so they are copied first:
        // "%-5I64d" reaches the prefix tests with "%-5" already in the output and leaves as
        // "%-5lld".
        while (j < f.size()) {
            const Char d = f[j];
            if ((d >= Char('0') && d <= Char('9')) || d == Char('-') || d == Char('+') || d == Char(' ') ||
                d == Char('#') || d == Char('.') || d == Char('*')) {
                out.push_back(d);
                ++j;
            } else {
                break;
            }
        }
        // The bounds check lets a format end anywhere, even right after '%', without reading past
        // the view.
        auto at = [&](std::size_t k, char ch) { return k < f.size() && f[k] == Char(ch); };
        if (at(j, 'I') && at(j + 1, '6') && at(j + 2, '4')) {
            out.push_back(Char('l'));
            out.push_back(Char('l'));
            j += 3;
        } else if (at(j, 'I') && at(j + 1, '3') && at(j + 2, '2')) {
            j += 3;
        } else if (at(j, 'I')) {
            // "%Id": pointer-sized integer.
            out.push_back(Char('z'));
            j += 1;
        } else if ((at(j, 'h') || at(j, 'l') || at(j, 'w')) && at(j + 1, 's')) {
            // "%hs", "%ls", "%ws": the argument's own type decides how it is widened.
            j += 1;
        } else if (at(j, 'S')) {
            out.push_back(Char('s'));
            i = j;
            continue;
        } else if (at(j, 'C')) {
            out.push_back(Char('c'));
            i = j;
            continue;
        }
        // The loop's ++i then lands on j, so the conversion letter after a dropped or replaced
        // prefix is copied as ordinary text. The 'S' and 'C' branches have written their letter
        // already and set i = j to step over it.
        i = j - 1;
    }
    return out;
}

template <typename Char>
std::basic_string<Char> Marker(std::basic_string_view<Char> format, const char* what) {
    std::basic_string<Char> out;
    for (char c : std::string_view("<format error: ")) out.push_back(Char(c));
    // A null `what` adds nothing. The cast through unsigned char keeps bytes above 0x7F from
    // turning into negative values when widened.
    for (const char* p = what; p && *p; ++p) out.push_back(Char(static_cast<unsigned char>(*p)));
    for (char c : std::string_view(" in \"")) out.push_back(Char(c));
    out.append(format);
    out.push_back(Char('"'));
    out.push_back(Char('>'));
    return out;
}

}  // namespace

std::wstring RewriteFormat(std::wstring_view format) {
    return Rewrite(format);
}
std::string RewriteFormat(std::string_view format) {
    return Rewrite(format);
}
std::wstring FormatErrorMarker(std::wstring_view format, const char* what) {
    return Marker(format, what);
}
std::string FormatErrorMarker(std::string_view format, const char* what) {
    return Marker(format, what);
}

}  // namespace plat
