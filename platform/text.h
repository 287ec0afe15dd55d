// Text conversion between the program's wide text and the byte encodings it meets.
// Invalid input never fails: each bad sequence becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

inline constexpr wchar_t kReplacementChar = 0xFFFD;

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

// UTF-16LE as bytes (no byte-order mark, no terminator added).
std::string WideToUtf16LE(std::wstring_view wide);
std::wstring Utf16LEToWide(std::string_view bytes);
// Number of UTF-16 code units the text takes (surrogate pairs count two).
std::size_t Utf16Length(std::wstring_view wide);

// The locale's codeset (the "ANSI" code page of the system): UTF-8 on Debian, but any codeset
// iconv knows is honoured.
std::wstring AnsiToWide(std::string_view bytes);
std::string WideToAnsi(std::wstring_view wide);

// The locale's codeset as iconv names it ("UTF-8" for the plain C locale).
std::string LocaleCodeset();

// Decodes bytes of a codeset iconv knows (glibc's names: "CP1251", "ISO-8859-2", ...); false,
// and the output untouched, when the codeset is unknown or any byte sequence is invalid in it.
bool DecodeCodesetStrict(const char* codeset, std::string_view bytes, std::wstring& output);

// Bytes in a Windows code page (949, 1251, ...) through iconv's "CP<n>" codeset; each byte
// sequence the code page does not define becomes U+FFFD. An unknown code page gives U+FFFD for
// every byte of 0x80 and above.
std::wstring CodePageToWide(unsigned codePage, std::string_view bytes);

// File names are bytes. Their wide form is lossless for every byte string: each byte that is not
// part of well-formed UTF-8 stands for itself as one reserved private-use character (U+10FE80 to
// U+10FEFF: the byte value plus U+10FE00), so the name converts back to exactly its bytes. A name
// that holds one of those characters as UTF-8 has its bytes escaped the same way. The reserved
// characters are ordinary valid characters to every other text conversion (UTF-8, UTF-16), so
// such a name survives the settings file, the database and the log unchanged.
inline constexpr wchar_t kFsEscapeBase = 0x10FE00;
inline constexpr wchar_t kFsEscapeFirst = 0x10FE80;
inline constexpr wchar_t kFsEscapeLast = 0x10FEFF;
inline bool IsFsEscape(wchar_t c) {
    return c >= kFsEscapeFirst && c <= kFsEscapeLast;
}
std::wstring FsBytesToWide(std::string_view bytes);
// Back to the bytes; a character that has no UTF-8 form (a lone surrogate) becomes U+FFFD's.
std::string WideToFsBytes(std::wstring_view wide);
// The text to show of a name: every escaped byte as U+FFFD.
std::wstring FsTextForDisplay(std::wstring_view wide);

// Strict check: true when the bytes are well-formed UTF-8 (no overlongs, surrogates or values
// above U+10FFFF); a sequence cut off by the end of the bytes is invalid.
bool IsValidUtf8(std::string_view bytes);
// Bytes at the end that begin a well-formed sequence the end cuts off (0 to 3): a reader that
// looked at only the first part of a text judges it without them.
std::size_t Utf8CutTailLength(std::string_view bytes);

// Case-insensitive comparison of wide texts (simple case folding of the C library).
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
int CompareNoCase(std::wstring_view a, std::wstring_view b);
std::wstring ToLower(std::wstring_view text);
std::wstring ToUpper(std::wstring_view text);

}  // namespace plat
