// Reading text files whole or by their first part, for the parsers of outside files (subtitles,
// CUE sheets, the encoding sniffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Files above this are refused whole: a subtitle file or a CUE sheet is a few hundred kilobytes,
// and the parsers hold the text several times over.
inline constexpr int64_t kZvTextFileMaxBytes = 64LL * 1024 * 1024;

// Reads at most maxBytes from the start of a file: 0, -1 when it cannot be opened, -2 when its
// size cannot be read or reading fails. fileSize (optional) gets the size the file reports. With
// wholeFile, a file above maxBytes or one that yields fewer bytes than its size fails (-2).
int zvReadFileHead(const std::wstring& path, std::size_t maxBytes, std::vector<uint8_t>& bytes,
                   int64_t* fileSize, bool wholeFile = false);
// The whole file; false when it cannot be opened or read, or is larger than kZvTextFileMaxBytes.
bool zvReadFileBinary(const std::wstring& path, std::vector<uint8_t>& bytes);
