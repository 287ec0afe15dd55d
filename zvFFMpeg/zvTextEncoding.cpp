/*
 * Guesses the encoding of a text file from its leading bytes, and appends FFmpeg's error messages
 * to a log file. The log path is built once, by whichever of ffmpeg_log_path and
 * ffmpeg_log_callback runs first, and both then share it.
 */
#include "zvFFMpeg/zvTextEncoding.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "foundation/zvFileBytes.h"
#include "platform/file_bytes.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

std::once_flag g_logPathOnce;
std::string g_documentsFolder;  // written once under g_logPathOnce, then only read
std::string g_logPath;

void InitLogPath() {
    g_documentsFolder = plat::ToFsPath(plat::DocumentsFolder());
    g_logPath = g_documentsFolder + "/KivoPlayer/KivoPlayer.log";
    // The program makes its Documents folder before it writes there.
    std::error_code ec;
    // With the error_code overload, a folder that can't be made doesn't throw out of call_once; ec
    // is not examined.
    std::filesystem::create_directories(g_documentsFolder + "/KivoPlayer", ec);
}

}  // namespace

bool utf8_is_valid_strict(const uint8_t* bytes, std::size_t length) {
    // Tested before the pointer, so a null buffer of length 0 counts as valid.
    if (length == 0) return true;
    if (!bytes) return false;
    return plat::IsValidUtf8(std::string_view(reinterpret_cast<const char*>(bytes), length));
}

int sniff_text_encoding(const std::wstring& path) {
    std::vector<uint8_t> buf;
    int64_t size = 0;
    const int read = zvReadFileHead(path, kSniffWindowBytes, buf, &size);
    if (read == -1) return ZV_TEXT_ENCODING_OPEN_FAILED;
    if (read != 0) return ZV_TEXT_ENCODING_READ_FAILED;
    const std::size_t n = buf.size();
    if (n == 0) return ZV_TEXT_ENCODING_ASCII;
    // Byte-order marks are tested before the scan for high bytes, because their own bytes are 0x80
    // or above. The length tests keep the indexing inside a very short file.
    if (n > 2 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) return ZV_TEXT_ENCODING_UTF8_BOM;
    if (n > 1 && buf[0] == 0xFF && buf[1] == 0xFE) return ZV_TEXT_ENCODING_UTF16LE;
    if (n > 1 && buf[0] == 0xFE && buf[1] == 0xFF) return ZV_TEXT_ENCODING_UTF16BE;
    bool high = false;
    for (std::size_t i = 0; i < n && !high; ++i) high = buf[i] >= 0x80;
    if (!high) return ZV_TEXT_ENCODING_ASCII;
    // The tail is trimmed only if the file is longer than the window. In a file read whole, a
    // final E2 82 without its third byte makes the result LEGACY.
    std::string_view text(reinterpret_cast<const char*>(buf.data()), n);
    // A character that straddles the end of the window is still UTF-8.
    if (static_cast<int64_t>(n) < size) text.remove_suffix(plat::Utf8CutTailLength(text));
    return plat::IsValidUtf8(text) ? ZV_TEXT_ENCODING_UTF8 : ZV_TEXT_ENCODING_LEGACY;
}

std::string ffmpeg_log_path() {
    std::call_once(g_logPathOnce, InitLogPath);
    return g_logPath;
}

void ffmpeg_log_callback(void* /*context*/, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow as severity falls, so a larger value than AV_LOG_ERROR is a warning or
    // less.
    if (level > AV_LOG_ERROR || !format) return;
    std::call_once(g_logPathOnce, InitLogPath);
    char message[20480];
    va_list copy;
    // Formatting consumes a va_list, so it works on a copy and the caller's list stays usable.
    va_copy(copy, arguments);
    const int r = std::vsnprintf(message, sizeof message, format, copy);
    va_end(copy);
    // Only a formatting error is dropped; a message too long for the buffer is logged cut to 20479
    // characters.
    if (r < 0) return;
    // One write per message: messages from different threads never interleave inside a line.
    plat::AppendToFile(plat::FromFsPath(g_logPath), message);
}
