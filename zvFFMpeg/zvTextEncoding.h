// Subtitle text encoding detection and the engine's FFmpeg error log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// Codes of sniff_text_encoding.
enum : int {
    ZV_TEXT_ENCODING_OPEN_FAILED = -1,
    ZV_TEXT_ENCODING_READ_FAILED = -2,
    ZV_TEXT_ENCODING_LEGACY = 0,
    ZV_TEXT_ENCODING_ASCII = 1,
    ZV_TEXT_ENCODING_UTF8_BOM = 2,
    ZV_TEXT_ENCODING_UTF8 = 3,
    ZV_TEXT_ENCODING_UTF16LE = 4,
    ZV_TEXT_ENCODING_UTF16BE = 5,
};

// Bytes of a file that sniff_text_encoding looks at.
inline constexpr std::size_t kSniffWindowBytes = 1048576;

// Classifies a text file by its first mebibyte (codes above).
int sniff_text_encoding(const std::wstring& path);

// True when the whole buffer is well-formed UTF-8 (no overlongs, surrogates or values above
// U+10FFFF); a sequence cut off by the end of the buffer is invalid.
bool utf8_is_valid_strict(const uint8_t* bytes, std::size_t length);

// FFmpeg log callback: appends messages of error level and worse, as they are, to
// Documents/KivoPlayer/KivoPlayer.log.
void ffmpeg_log_callback(void* context, int level, const char* format, va_list arguments);

// The file ffmpeg_log_callback appends to (fixed on its first message).
std::string ffmpeg_log_path();
