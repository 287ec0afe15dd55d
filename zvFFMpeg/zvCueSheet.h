// CUE sheets: the FILE entries and TRACK records of a ".cue" file, with start and end times in
// milliseconds, and the media file that belongs to each track.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

class zvCueSheet;

struct zvCueTrack {
    int number = 0;     // the number after TRACK
    int fileIndex = 0;  // FILE entry that the track's INDEX 01 belongs to
    std::optional<std::wstring> title;
    std::optional<std::wstring> performer;
    std::optional<std::wstring> songwriter;
    std::optional<std::wstring> isrc;
    std::optional<std::wstring> type;  // the word after the track number, such as AUDIO
    int64_t start = 0;                 // milliseconds of INDEX 01 within its file
    int startFrames = 0;               // INDEX 01 in CD frames (75 per second)
    int64_t end = 0;                   // milliseconds; 0 = the end of the file
    int pregap = 0;                    // milliseconds
    zvCueSheet* sheet = nullptr;

    void Reset();
    void Clear();
};

// Receives the sheet's error messages (text, caption); the application shows them to the user.
using zvCueMessageSink = std::function<void(const std::wstring& text, const std::wstring& caption)>;

class zvCueSheet {
  public:
    static constexpr int kMaxFiles = 128;
    static constexpr int kMaxTracks = 256;

    zvCueSheet();
    zvCueSheet(const zvCueSheet&) = delete;
    zvCueSheet& operator=(const zvCueSheet&) = delete;

    void Init();
    // False when the file cannot be opened or read, or is larger than any sheet (the sheet is
    // then unchanged).
    bool Load(const std::wstring& path);
    int ParseCommand(std::wstring_view keyword, std::wstring_view rest);
    static void SetQuotedString(std::wstring_view text, std::wstring* field);
    static void SetQuotedString(std::wstring_view text, std::optional<std::wstring>* field);
    // The media file of the track with this 0-based index, or empty when there is none.
    std::wstring GetTrackMediaPath(int index) const;
    // folder + "/" + the FILE name with this index, or empty for an index without FILE entry.
    std::wstring GetFilePath(int fileIndex) const;
    // Removes the track with this 0-based index; the new track count.
    int RemoveTrack(int index);
    // The track with this 0-based index, or null.
    zvCueTrack* GetTrack(int index);
    const zvCueTrack* GetTrack(int index) const;

    // Where "Too many tracks in cue file" and "Too many files in cue file" go (process-wide).
    static void SetMessageSink(zvCueMessageSink sink);

    std::wstring cuePath;
    std::wstring folder;
    std::wstring name;  // without extension
    std::wstring genre;
    std::wstring performer;
    std::wstring title;
    std::wstring discId;
    std::wstring songwriter;
    int fileCount = 0;
    std::array<std::wstring, kMaxFiles> fileNames;
    // tracks[i] is track index i (the sheet's track slot i + 1).
    std::array<zvCueTrack, kMaxTracks> tracks;
    int trackCount = 0;
    int date = 0;
    zvCueTrack* currentTrack = nullptr;
    zvCueTrack* previousTrack = nullptr;

  private:
    void Notify(const wchar_t* text, bool& notified);
    bool notifiedTracks_ = false;
    bool notifiedFiles_ = false;
};
