#include "zvFFMpeg/zvTextEncoding.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/test_support.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

int SniffBytes(const std::string& bytes) {
    kptest::TempDir dir;
    return sniff_text_encoding(plat::Utf8ToWide(dir.Write("sub.srt", bytes)));
}

TEST(TextEncoding, SniffTable) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
    } cases[] = {
        {"empty", "", 1},
        {"ascii", "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n", 1},
        {"utf-8 mark only", "\xEF\xBB\xBF", 2},
        {"utf-8 mark and text", "\xEF\xBB\xBFHi", 2},
        {"two mark bytes are no mark", "\xEF\xBB", 0},
        {"utf-16le mark", "\xFF\xFE", 4},
        {"utf-16le mark and junk", "\xFF\xFE\xC0\x80", 4},
        {"utf-16be mark", "\xFE\xFF\x00H", 5},
        {"latin-1", "Caf\xE9", 0},
        {"utf-8", "Caf\xC3\xA9", 3},
        {"four-byte", "\xF0\x9F\x98\x80", 3},
        {"surrogate", "\xED\xA0\x80", 0},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"overlong", "\xC0\xAF", 0},
        {"overlong three-byte", "\xE0\x80\xAF", 0},
        {"cut at the end of a small file", "Caf\xC3", 0},
        {"stray continuation", "a\x80", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SniffBytes(c.bytes), c.code) << c.what;
}

TEST(TextEncoding, SniffErrorsAndNonFiles) {
    kptest::TempDir dir;
    EXPECT_EQ(sniff_text_encoding(dir.wpath() + L"/missing.srt"), -1);
    EXPECT_EQ(sniff_text_encoding(dir.wpath()), -2);  // a folder opens but cannot be read
    EXPECT_EQ(sniff_text_encoding(L"/dev/null"), 1);
}

TEST(TextEncoding, SniffLooksAtTheFirstMebibyteOnly) {
    const std::string ascii(kSniffWindowBytes - 1, 'a');
    // A character that straddles the window is UTF-8, whichever of its bytes are inside.
    EXPECT_EQ(SniffBytes(ascii + "\xC3\xA9"), 3);
    EXPECT_EQ(SniffBytes(std::string(kSniffWindowBytes - 2, 'a') + "\xF0\x9F\x98\x80"), 3);
    EXPECT_EQ(SniffBytes(std::string(kSniffWindowBytes - 3, 'a') + "\xE4\xB8\xAD" + "\xE9"), 3);
    // An invalid beginning at the edge is still legacy, and bytes past the window do not count.
    EXPECT_EQ(SniffBytes(std::string(kSniffWindowBytes - 2, 'a') + "\xE0\x80\x80"), 0);
    EXPECT_EQ(SniffBytes(std::string(kSniffWindowBytes, 'a') + "\xE9"), 1);
    EXPECT_EQ(SniffBytes("\xC3\xA9" + std::string(kSniffWindowBytes, 'a') + "\xE9"), 3);
}

TEST(TextEncoding, StrictUtf8) {
    auto valid = [](const std::string& s) {
        return utf8_is_valid_strict(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    EXPECT_TRUE(valid(""));
    EXPECT_TRUE(
        valid("\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"));
    for (const char* bad :
         {"\xC1\xBF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
          "\xF5\x80\x80\x80", "\xFF", "\xC3", "\xE4\xB8", "\xF0\x9F\x98", "\xC3\x28"}) {
        EXPECT_FALSE(valid(bad)) << bad;
    }
}

void LogThrough(int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    ffmpeg_log_callback(nullptr, level, format, args);
    va_end(args);
}

// One test: the log path is fixed by the process's first message, and a private Documents folder
// keeps test processes that run side by side apart.
TEST(TextEncoding, LogCallback) {
    kptest::TempHome home;
    const std::string path = ffmpeg_log_path();
    ASSERT_EQ(path, home.documents() + "/KivoPlayer/KivoPlayer.log");
    EXPECT_TRUE(std::filesystem::is_directory(home.documents() + "/KivoPlayer"));

    // Messages of error level and worse are appended as they are; the rest leave the file alone.
    LogThrough(AV_LOG_WARNING, "warning %d\n", 1);
    LogThrough(AV_LOG_INFO, "info\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    LogThrough(AV_LOG_ERROR, "error %d %s\n", 42, "here");
    LogThrough(AV_LOG_FATAL, "no line end");
    av_log_set_callback(ffmpeg_log_callback);
    av_log(nullptr, AV_LOG_ERROR, "%s", "through av_log\n");
    av_log(nullptr, AV_LOG_WARNING, "dropped\n");
    av_log_set_callback(av_log_default_callback);
    EXPECT_EQ(kptest::ReadFileBytes(path), "error 42 here\nno line endthrough av_log\n");

    // Long messages are cut to the buffer, never overrun.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    const std::string big(50000, 'x');
    LogThrough(AV_LOG_ERROR, "%s", big.c_str());
    EXPECT_EQ(kptest::ReadFileBytes(path), std::string(20479, 'x'));

    // FFmpeg logs from its decoder and read threads at the same time.
    std::filesystem::remove(path, ec);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) LogThrough(AV_LOG_ERROR, "thread %d message %d\n", t, i);
        });
    }
    for (auto& th : threads) th.join();
    const std::string text = kptest::ReadFileBytes(path);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 200);
    EXPECT_NE(text.find("thread 3 message 49\n"), std::string::npos);
}

}  // namespace
