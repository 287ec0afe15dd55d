// SAMI (".smi") subtitle reading: the file decoded to wide text whatever its encoding, and the
// markup parsed into one list of timed cues per language class.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/zvFileBytes.h"

// Codes of zvDetectTextEncoding.
enum : int {
    ZV_SMI_ENCODING_UTF8 = 1,
    ZV_SMI_ENCODING_UTF16LE = 2,
    ZV_SMI_ENCODING_UTF16BE = 3,
    ZV_SMI_ENCODING_OTHER = 4,  // code page 949
};

// Sidecar files above this size are refused (the text file reader's limit).
inline constexpr int64_t kSmiMaxFileBytes = kZvTextFileMaxBytes;

struct zvSmiCue {
    int32_t start = 0;  // milliseconds from the start of the media
    int32_t end = 0;
    std::wstring text;  // lines separated by "\n"
};

struct zvSmiTrack {
    std::wstring className;  // upper case
    std::vector<zvSmiCue> cues;
};

using zvSmiTrackTable = std::map<std::wstring, zvSmiTrack>;

int zvDetectTextEncoding(const std::vector<uint8_t>& bytes);
// Structural UTF-8 test: lead and continuation bytes only (overlongs and surrogates pass).
bool zvIsValidUtf8(const uint8_t* bytes, std::size_t length);
// ASCII letters in upper case; every other character as it is (class names of SAMI files).
std::wstring zvAsciiUpper(std::wstring_view text);
// Big-endian UTF-16; an odd number of bytes gives empty text.
std::wstring zvDecodeUtf16BE(const uint8_t* bytes, std::size_t length);
// Decodes the file's bytes by the table of encodings; false only when it cannot be read.
bool zvReadTextFile(const std::wstring& path, std::wstring& text, int* encoding);
// Decodes bytes already read (what zvReadTextFile does after reading).
std::wstring zvDecodeTextBytes(const std::vector<uint8_t>& bytes, int encoding);

std::wstring zvDecodeHtmlEntities(std::wstring_view text);
// Unicode white space; the locale plays no part.
bool zvIsSpaceChar(wchar_t c);
bool zvIsBlankText(std::wstring_view text);
std::wstring zvTrimSpace(std::wstring_view text);
std::wstring zvCleanSmiText(std::wstring_view markup);
void zvSplitSmiClasses(std::wstring_view block, std::map<std::wstring, std::wstring>& classes);
zvSmiTrack& zvGetSmiTrack(zvSmiTrackTable& table, const std::wstring& className,
                          std::wstring* firstClassName = nullptr);
bool zvParseSmiDocument(std::wstring_view text, zvSmiTrackTable& table,
                        std::wstring* firstClassName = nullptr);

// One SYNC tag as the document parse finds it.
struct zvSmiSync {
    int32_t start = 0;
    std::size_t tagBegin = 0;  // position of "<"
    std::size_t tagEnd = 0;    // just after ">"
};

// Every SYNC tag, left to right without overlap: the matches of
// <sync\b[^>]*\bstart\s*=\s*([0-9]+)[^>]*> (ECMAScript, case-insensitive).
std::vector<zvSmiSync> zvFindSmiSyncTags(std::wstring_view text);
