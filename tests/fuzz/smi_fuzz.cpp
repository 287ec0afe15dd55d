// SMI reader and SRT writer: any bytes decoded, parsed, converted and written to a file.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/text.h"
#include "tests/fuzz/fuzz_support.h"
#include "zvFFMpeg/zvSmiSubtitleCache.h"

// Arbitrary bytes go through encoding detection, decoding, parsing and SRT output, and each broken
// promise ends in an abort.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const int code = zvDetectTextEncoding(bytes);
    if (code < 1 || code > 4) std::abort();
    const std::wstring text = zvDecodeTextBytes(bytes, code);

    zvSmiSubtitleCache cache;
    const bool any = cache.LoadText(text);
    // The result and the track map must agree: true exactly when at least one track was stored.
    if (any == cache.tracks.empty()) std::abort();
    for (const auto& [name, track] : cache.tracks) {
        if (name != track.className) std::abort();
        for (std::size_t i = 0; i < track.cues.size(); ++i) {
            if (zvIsBlankText(track.cues[i].text)) std::abort();
            // Equal start times are allowed; only a cue that starts before its predecessor aborts.
            if (i && track.cues[i - 1].start > track.cues[i].start) std::abort();
        }
    }
    const zvSmiTrack* track = cache.FindTrack(L"KRCC");
    // The class name is a preference, not a filter: if any track was loaded, one must come back
    // even when none is named KRCC.
    if (any != (track != nullptr)) std::abort();
    if (track) {
        const std::string srt = zvToUtf8(zvBuildSrtText(*track));
        if (!srt.empty() && !plat::IsValidUtf8(srt)) std::abort();
        const std::wstring out = plat::Utf8ToWide(kpfuzz::TempFolder() + "/out.srt");
        std::wstring chosen;
        // WriteSrt must settle on the same track as FindTrack and report its name.
        if (!cache.WriteSrt(L"KRCC", out, &chosen) || chosen != track->className) std::abort();
    }
    return 0;
}
