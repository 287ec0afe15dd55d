#include "platform/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <mutex>

namespace plat {
namespace {

bool ValidScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

// Decodes one UTF-8 sequence at s[i]. On a bad sequence returns U+FFFD and advances over the
// maximal subpart (as the Unicode standard recommends), so one bad byte costs one U+FFFD.
char32_t DecodeUtf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int need;
    char32_t c;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        ++i;
        return kReplacementChar;
    }
    ++i;
    for (int k = 0; k < need; ++k) {
        if (i >= s.size()) return kReplacementChar;
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < lo || b > hi) return kReplacementChar;
        lo = 0x80;
        hi = 0xBF;
        c = (c << 6) | (b & 0x3F);
        ++i;
    }
    return c;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (!ValidScalar(c)) c = kReplacementChar;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

void AppendUnit(std::string& out, char16_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
}

bool IsUtf8Name(const std::string& cs) {
    return strcasecmp(cs.c_str(), "UTF-8") == 0 || strcasecmp(cs.c_str(), "UTF8") == 0;
}

// Converts with iconv. Each unconvertible input unit becomes `bad` in the output; in strict mode
// (`bad` null) the first one fails the whole conversion instead.
bool IconvConvert(const char* to, const char* from, std::string_view in, std::string& out, const char* bad,
                  std::size_t badInputStep) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char* inp = const_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char buf[4096];
    bool ok = true;
    for (bool flushing = false;;) {
        char* outp = buf;
        std::size_t outLeft = sizeof buf;
        // The last call flushes the shift state of stateful codesets.
        std::size_t r = flushing ? iconv(cd, nullptr, nullptr, &outp, &outLeft)
                                 : iconv(cd, &inp, &inLeft, &outp, &outLeft);
        out.append(buf, static_cast<std::size_t>(outp - buf));
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG) continue;
            if (flushing || !bad) {
                ok = false;
                break;
            }
            // EILSEQ or EINVAL (truncated input): skip one unit and mark it.
            out.append(bad);
            std::size_t step = std::min(badInputStep, inLeft);
            inp += step;
            inLeft -= step;
            continue;
        }
        if (flushing) break;
        if (inLeft == 0) flushing = true;
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

std::string LocaleCodeset() {
    // nl_langinfo reflects the C library's LC_CTYPE; the program sets it from the environment.
    // The plain C locale reports ASCII; its bytes read the same as UTF-8, and any byte above 0x7F
    // is far more likely UTF-8 than anything else on this system.
    const char* cs = nl_langinfo(CODESET);
    if (!cs || !*cs || strcmp(cs, "ANSI_X3.4-1968") == 0 || strcasecmp(cs, "ASCII") == 0) return "UTF-8";
    return cs;
}

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) out.push_back(static_cast<wchar_t>(DecodeUtf8(utf8, i)));
    return out;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::string WideToUtf16LE(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size() * 2);
    for (wchar_t w : wide) {
        char32_t c = static_cast<char32_t>(w);
        if (!ValidScalar(c)) c = kReplacementChar;
        if (c < 0x10000) {
            AppendUnit(out, static_cast<char16_t>(c));
        } else {
            c -= 0x10000;
            AppendUnit(out, static_cast<char16_t>(0xD800 | (c >> 10)));
            AppendUnit(out, static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    return out;
}

std::wstring Utf16LEToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size() / 2);
    const std::size_t units = bytes.size() / 2;
    auto unit = [&](std::size_t k) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * k]) |
                                     (static_cast<unsigned char>(bytes[2 * k + 1]) << 8));
    };
    for (std::size_t k = 0; k < units; ++k) {
        char16_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units) {
            char16_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                out.push_back(static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)));
                ++k;
                continue;
            }
        }
        out.push_back(u >= 0xD800 && u <= 0xDFFF ? kReplacementChar : static_cast<wchar_t>(u));
    }
    if (bytes.size() % 2) out.push_back(kReplacementChar);  // a dangling half unit
    return out;
}

std::size_t Utf16Length(std::wstring_view wide) {
    std::size_t n = 0;
    for (wchar_t w : wide) n += (static_cast<char32_t>(w) >= 0x10000 && ValidScalar(w)) ? 2 : 1;
    return n;
}

std::wstring AnsiToWide(std::string_view bytes) {
    const std::string cs = LocaleCodeset();
    if (IsUtf8Name(cs)) return Utf8ToWide(bytes);
    std::string utf8;
    if (!IconvConvert("UTF-8", cs.c_str(), bytes, utf8, "\xEF\xBF\xBD", 1)) return Utf8ToWide(bytes);
    return Utf8ToWide(utf8);
}

std::string WideToAnsi(std::wstring_view wide) {
    const std::string cs = LocaleCodeset();
    const std::string utf8 = WideToUtf8(wide);
    if (IsUtf8Name(cs)) return utf8;
    std::string out;
    const std::string target = cs + "//TRANSLIT";
    // An input character that has no form in the codeset becomes '?', as the system converter does.
    if (!IconvConvert(target.c_str(), "UTF-8", utf8, out, "?", 1)) return utf8;
    return out;
}

bool DecodeCodesetStrict(const char* codeset, std::string_view bytes, std::wstring& output) {
    std::string utf8;
    if (!codeset || !IconvConvert("UTF-8", codeset, bytes, utf8, nullptr, 1)) return false;
    output = Utf8ToWide(utf8);
    return true;
}

std::wstring CodePageToWide(unsigned codePage, std::string_view bytes) {
    if (codePage == 65001) return Utf8ToWide(bytes);
    const std::string name = "CP" + std::to_string(codePage);
    std::string utf8;
    if (!IconvConvert("UTF-8", name.c_str(), bytes, utf8, "\xEF\xBF\xBD", 1)) {
        std::wstring out;
        out.reserve(bytes.size());
        for (char c : bytes) out.push_back(static_cast<unsigned char>(c) < 0x80 ? c : kReplacementChar);
        return out;
    }
    return Utf8ToWide(utf8);
}

std::wstring FsBytesToWide(std::string_view bytes) {
    std::wstring out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        const char32_t c = DecodeUtf8(bytes, i);
        const bool decoded = c != kReplacementChar || (i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD");
        if (decoded && !IsFsEscape(static_cast<wchar_t>(c))) {
            out.push_back(static_cast<wchar_t>(c));
            continue;
        }
        // Not well-formed here (or a reserved character): the first byte stands for itself, and
        // decoding starts again at the next one.
        i = start + 1;
        out.push_back(static_cast<wchar_t>(kFsEscapeBase + static_cast<unsigned char>(bytes[start])));
    }
    return out;
}

std::string WideToFsBytes(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        if (IsFsEscape(w)) {
            out.push_back(static_cast<char>(w - kFsEscapeBase));
        } else {
            AppendUtf8(out, static_cast<char32_t>(w));
        }
    }
    return out;
}

std::wstring FsTextForDisplay(std::wstring_view wide) {
    std::wstring out(wide);
    for (auto& c : out) {
        if (IsFsEscape(c)) c = kReplacementChar;
    }
    return out;
}

bool IsValidUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t start = i;
        char32_t c = DecodeUtf8(bytes, i);
        if (c == kReplacementChar) {
            // A literal U+FFFD in the input is valid (EF BF BD).
            if (!(i - start == 3 && bytes.substr(start, 3) == "\xEF\xBF\xBD")) return false;
        }
    }
    return true;
}

std::size_t Utf8CutTailLength(std::string_view bytes) {
    // A lead byte within the last three bytes whose sequence is longer than what is left, with
    // every byte after it a valid next byte so far.
    const std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if (b >= 0x80 && b <= 0xBF) continue;  // a continuation byte: look further back
        if (b < 0xC2 || b > 0xF4) return 0;
        const std::size_t length = b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        if (back >= length) return 0;
        std::size_t i = n - back;
        DecodeUtf8(bytes, i);
        // DecodeUtf8 stops before the first byte that cannot follow.
        return i == n ? back : 0;
    }
    return 0;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    return CompareNoCase(a, b) == 0;
}

int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        wint_t x = std::towlower(static_cast<wint_t>(a[i]));
        wint_t y = std::towlower(static_cast<wint_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

std::wstring ToLower(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
    return out;
}

std::wstring ToUpper(std::wstring_view text) {
    std::wstring out(text);
    for (auto& c : out) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    return out;
}

}  // namespace plat
