// CUE sheet parser: any bytes as a ".cue" file, then every query the player makes of it.
#include <cstdint>
#include <cstdlib>

#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "zvFFMpeg/zvCueSheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool media = [] {
        // A few media files beside the sheet so that the lookups find something.
        kpfuzz::WriteFile("a.wav", nullptr, 0);
        kpfuzz::WriteFile("B.flac", nullptr, 0);
        return true;
    }();
    (void)media;
    const std::wstring path = plat::Utf8ToWide(kpfuzz::WriteFile("sheet.cue", data, size));
    zvCueSheet sheet;
    if (!sheet.Load(path)) std::abort();
    if (sheet.trackCount < 0 || sheet.trackCount > zvCueSheet::kMaxTracks) std::abort();
    if (sheet.fileCount < 0 || sheet.fileCount > zvCueSheet::kMaxFiles) std::abort();
    for (int i = -1; i <= sheet.trackCount; ++i) {
        const std::wstring media = sheet.GetTrackMediaPath(i);
        if ((i < 0 || i == sheet.trackCount) && !media.empty()) std::abort();
    }
    for (int i = -1; i <= sheet.fileCount; ++i) (void)sheet.GetFilePath(i);
    while (sheet.trackCount > 0) {
        const int before = sheet.trackCount;
        if (sheet.RemoveTrack(before / 2) != before - 1) std::abort();
    }
    return 0;
}
