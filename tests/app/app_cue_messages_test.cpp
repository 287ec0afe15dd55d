// The CUE sheet parser's messages reach the user: once per message and sheet, on the UI thread,
// also for a sheet read by a worker thread.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "app/KivoPlayerApp.h"
#include "app_support.h"
#include "common/test_support.h"
#include "platform/paths.h"
#include "zvFFMpeg/zvCueSheet.h"

namespace {

struct Shown {
    std::wstring text, caption;
    std::thread::id thread;
};

std::string SheetOverTheLimits() {
    std::string text;
    for (int f = 0; f < zvCueSheet::kMaxFiles + 3; ++f) {
        text += "FILE \"disc " + std::to_string(f) + ".wav\" WAVE\n";
        for (int t = 0; t < 3; ++t) text += "  TRACK " + std::to_string(f * 3 + t + 1) + " AUDIO\n";
    }
    return text;
}

TEST(CueMessages, ShownOnTheUiThreadOncePerMessageAndSheet) {
    std::vector<Shown> shown;
    KivoInstallCueMessages([&](const std::wstring& text, const std::wstring& caption) {
        shown.push_back({text, caption, std::this_thread::get_id()});
    });
    kptest::TempDir dir;
    const std::wstring path = plat::FromFsPath(dir.Write("big.cue", SheetOverTheLimits()));

    std::thread worker([&] {
        zvCueSheet sheet;
        sheet.Load(path);
    });
    worker.join();
    EXPECT_TRUE(shown.empty());  // not on the worker: it waits for the UI thread
    apptest::Pump();
    const std::vector<std::wstring> expected = {L"Too many files in cue file", L"Too many tracks in cue file"};
    std::vector<std::wstring> texts;
    for (const Shown& s : shown) {
        texts.push_back(s.text);
        EXPECT_EQ(s.caption, L"Error");
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, expected);

    // A sheet read on the UI thread shows its messages at once.
    shown.clear();
    zvCueSheet sheet;
    sheet.Load(path);
    EXPECT_EQ(shown.size(), 2u);
    zvCueSheet::SetMessageSink(nullptr);
}

}  // namespace
