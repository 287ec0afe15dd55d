#include "zvFFMpeg/zvTextEncoding.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/paths.h"
#include "zvFFMpeg/zvSmiSubtitle.h"

namespace {

// How a walk over UTF-8 bytes ended.
enum class Utf8Walk { Valid, Invalid, CutAtEnd };

bool IsContinuation(uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

// Walks the bytes as the Unicode Standard's well-formed sequences. CutAtEnd: everything is
// well-formed except a last sequence whose bytes so far are a valid beginning.
Utf8Walk WalkUtf8(const uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const uint8_t b = s[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t need;
        uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            need = 1;
        } else if (b == 0xE0) {
            need = 2, lo = 0xA0;
        } else if (b == 0xED) {
            need = 2, hi = 0x9F;
        } else if (b >= 0xE1 && b <= 0xEF) {
            need = 2;
        } else if (b == 0xF0) {
            need = 3, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            need = 3;
        } else if (b == 0xF4) {
            need = 3, hi = 0x8F;
        } else {
            return Utf8Walk::Invalid;
        }
        for (std::size_t k = 1; k <= need; ++k) {
            if (i + k >= n) return Utf8Walk::CutAtEnd;
            const uint8_t c = s[i + k];
            if (k == 1 ? (c < lo || c > hi) : !IsContinuation(c)) return Utf8Walk::Invalid;
        }
        i += need + 1;
    }
    return Utf8Walk::Valid;
}

std::once_flag g_logPathOnce;
std::string g_documentsFolder;  // written once under g_logPathOnce, then only read
std::string g_logPath;

void InitLogPath() {
    g_documentsFolder = plat::ToFsPath(plat::DocumentsFolder());
    g_logPath = g_documentsFolder + "/KivoPlayer/KivoPlayer.log";
    // The program makes its Documents folder before it writes there.
    std::error_code ec;
    std::filesystem::create_directories(g_documentsFolder + "/KivoPlayer", ec);
}

}  // namespace

bool utf8_is_valid_strict(const uint8_t* bytes, std::size_t length) {
    if (length == 0) return true;
    if (!bytes) return false;
    return WalkUtf8(bytes, length) == Utf8Walk::Valid;
}

int sniff_text_encoding(const std::wstring& path) {
    std::vector<uint8_t> buf;
    int64_t size = 0;
    const int read = zvReadFileHead(path, kSniffWindowBytes, buf, &size);
    if (read == -1) return ZV_TEXT_ENCODING_OPEN_FAILED;
    if (read != 0) return ZV_TEXT_ENCODING_READ_FAILED;
    const std::size_t n = buf.size();
    if (n == 0) return ZV_TEXT_ENCODING_ASCII;
    if (n > 2 && buf[0] == 0xEF && buf[1] == 0xBB && buf[2] == 0xBF) return ZV_TEXT_ENCODING_UTF8_BOM;
    if (n > 1 && buf[0] == 0xFF && buf[1] == 0xFE) return ZV_TEXT_ENCODING_UTF16LE;
    if (n > 1 && buf[0] == 0xFE && buf[1] == 0xFF) return ZV_TEXT_ENCODING_UTF16BE;
    bool high = false;
    for (std::size_t i = 0; i < n && !high; ++i) high = buf[i] >= 0x80;
    if (!high) return ZV_TEXT_ENCODING_ASCII;
    const Utf8Walk walk = WalkUtf8(buf.data(), n);
    // A character that straddles the end of the window is still UTF-8.
    const bool cutByWindow = static_cast<int64_t>(n) < size;
    if (walk == Utf8Walk::Valid || (walk == Utf8Walk::CutAtEnd && cutByWindow)) return ZV_TEXT_ENCODING_UTF8;
    return ZV_TEXT_ENCODING_LEGACY;
}

std::string ffmpeg_log_path() {
    std::call_once(g_logPathOnce, InitLogPath);
    return g_logPath;
}

void ffmpeg_log_callback(void* /*context*/, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR || !format) return;
    std::call_once(g_logPathOnce, InitLogPath);
    char message[20480];
    va_list copy;
    va_copy(copy, arguments);
    const int r = std::vsnprintf(message, sizeof message, format, copy);
    va_end(copy);
    if (r < 0) return;
    std::FILE* f = std::fopen(g_logPath.c_str(), "ae");
    if (!f) return;
    std::fputs(message, f);
    std::fclose(f);
}
