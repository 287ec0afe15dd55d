/*
 * Keeps the subtitle tracks parsed from one SMI text, looked up by class name, and turns a chosen
 * one into an SRT file. Load or LoadText fills the track table, and the write methods then pick a
 * track through FindTrack, so they fail until a parse has produced one. The free functions below
 * do the output: cues become numbered SRT text, which is written as UTF-8 behind a byte-order
 * mark.
 */
#include "zvFFMpeg/zvSmiSubtitleCache.h"

#include <algorithm>

#include "platform/file_bytes.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

void zvSmiSubtitleCache::Clear() {
    sourcePath.clear();
    encoding = 0;
    tracks.clear();
    firstClassName.clear();
}

bool zvSmiSubtitleCache::Load(const std::wstring& path) {
    Clear();
    sourcePath = path;
    std::wstring text;
    int code = 0;
    // If reading fails, sourcePath still names the attempted file, while encoding stays 0 and the
    // tracks stay empty.
    if (!zvReadTextFile(path, text, &code)) return false;
    encoding = code;
    return zvParseSmiDocument(text, tracks, &firstClassName);
}

// Leaves sourcePath and encoding alone, so they keep the values of an earlier Load.
bool zvSmiSubtitleCache::LoadText(std::wstring_view text) {
    tracks.clear();
    firstClassName.clear();
    return zvParseSmiDocument(text, tracks, &firstClassName);
}

std::wstring zvSmiSubtitleCache::GetFirstClassName() const {
    return tracks.empty() ? std::wstring() : tracks.begin()->first;
}

// Tries the requested class, then firstClassName, then the table's first entry, so an unknown
// class still yields a track and null means the table is empty. The pointer refers into tracks and
// must not be used after Clear or another load.
const zvSmiTrack* zvSmiSubtitleCache::FindTrack(const std::wstring& className) const {
    if (!className.empty()) {
        // Class names are kept in ASCII upper case.
        if (auto it = tracks.find(zvAsciiUpper(className)); it != tracks.end()) return &it->second;
    }
    if (!firstClassName.empty()) {
        if (auto it = tracks.find(firstClassName); it != tracks.end()) return &it->second;
    }
    return tracks.empty() ? nullptr : &tracks.begin()->second;
}

bool zvSmiSubtitleCache::WriteSrt(const std::wstring& className, const std::wstring& srtPath,
                                  std::wstring* chosenClass) const {
    const zvSmiTrack* track = FindTrack(className);
    if (!track) return false;
    // Reports the class really used, which differs from the request after a fallback; it is set
    // even if the write then fails.
    if (chosenClass) *chosenClass = track->className;
    return zvWriteSrtFile(*track, srtPath);
}

std::wstring zvSmiSubtitleCache::WriteTempSrt(const std::wstring& className,
                                              std::wstring* chosenClass) const {
    // Checked before the temporary file is made, so an empty table creates nothing on disk.
    if (!FindTrack(className)) return {};
    const std::wstring path = plat::MakeTempFile(L"SRT", L".srt");
    if (path.empty()) return {};
    if (!WriteSrt(className, path, chosenClass)) {
        plat::RemoveFile(path);
        return {};
    }
    return path;
}

std::wstring zvFormatSrtTime(int32_t milliseconds) {
    // Negative times become 0; for example, 3723004 ms gives 01:02:03,004.
    const int32_t ms = std::max<int32_t>(milliseconds, 0);
    return plat::Format(L"%02d:%02d:%02d,%03d", ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000,
                        ms % 1000);
}

std::string zvToUtf8(std::wstring_view text) {
    return plat::WideToUtf8(text);
}

std::wstring zvBuildSrtText(const zvSmiTrack& track) {
    std::wstring out;
    int n = 1;
    for (const zvSmiCue& cue : track.cues) {
        const std::wstring text = zvTrimSpace(cue.text);
        if (text.empty()) continue;
        out += plat::Format(L"%d\r\n%s --> %s\r\n%s\r\n\r\n", n, zvFormatSrtTime(cue.start),
                            zvFormatSrtTime(cue.end), text);
        // Counts only cues that were written, so skipped blank ones leave no gap in the numbering.
        ++n;
    }
    return out;
}

bool zvWriteUtf8BomFile(const std::wstring& path, std::wstring_view text) {
    // Only a plain file of our own is written: a planted link is not followed, a pipe or device
    // is refused, and a write that fails leaves no file behind.
    return plat::WriteOwnFile(path, "\xEF\xBB\xBF" + zvToUtf8(text));
}

bool zvWriteSrtFile(const zvSmiTrack& track, const std::wstring& path) {
    return zvWriteUtf8BomFile(path, zvBuildSrtText(track));
}
