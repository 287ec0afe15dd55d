// SMI to SRT conversion: the parsed tracks of one ".smi" file and the UTF-8 SRT writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zvFFMpeg/zvSmiSubtitle.h"

class zvSmiSubtitleCache {
  public:
    void Clear();
    // True when the file was read and holds at least one track.
    bool Load(const std::wstring& path);
    // Parses text already in memory (what Load does after reading the file).
    bool LoadText(std::wstring_view text);
    std::wstring GetFirstClassName() const;
    const zvSmiTrack* FindTrack(const std::wstring& className) const;
    bool WriteSrt(const std::wstring& className, const std::wstring& srtPath,
                  std::wstring* chosenClass) const;
    // Makes a new temporary "SRT*.srt" file and writes the chosen class into it. The path of the
    // written file, or empty when there is no track or the file could not be made or written
    // (nothing is left behind then).
    std::wstring WriteTempSrt(const std::wstring& className, std::wstring* chosenClass) const;

    std::wstring sourcePath;
    int32_t encoding = 0;
    zvSmiTrackTable tracks;
    std::wstring firstClassName;
};

std::wstring zvFormatSrtTime(int32_t milliseconds);
std::string zvToUtf8(std::wstring_view text);
// The whole SRT text of a track (without the byte-order mark).
std::wstring zvBuildSrtText(const zvSmiTrack& track);
// Writes EF BB BF and the text as UTF-8, replacing the file; a failed write removes the file.
bool zvWriteUtf8BomFile(const std::wstring& path, std::wstring_view text);
bool zvWriteSrtFile(const zvSmiTrack& track, const std::wstring& path);
