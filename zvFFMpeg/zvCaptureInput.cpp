/*
 * Builds the capture input text from a camera and an audio source and splits such text again,
 * leaving a part empty when its name is missing.
 */
#include "zvFFMpeg/zvCaptureInput.h"

namespace {

constexpr wchar_t kVideo[] = L"video=";
constexpr wchar_t kAudio[] = L"audio=";
constexpr wchar_t kJoinedAudio[] = L":audio=";
constexpr std::size_t kVideoLength = 6, kAudioLength = 6, kJoinedLength = 7;

}  // namespace

std::wstring zvCaptureInputText(const std::wstring& video, const std::wstring& audio) {
    std::wstring text;
    if (!video.empty()) text = kVideo + video;
    if (!audio.empty()) {
        if (!text.empty()) text += L':';
        text += kAudio + audio;
    }
    return text;
}

zvCaptureInputParts zvSplitCaptureInput(const std::wstring& text) {
    zvCaptureInputParts parts;
    if (text.rfind(kVideo, 0) == 0) {
        const std::size_t joined = text.find(kJoinedAudio, kVideoLength);
        parts.video = text.substr(kVideoLength,
                                  joined == std::wstring::npos ? std::wstring::npos : joined - kVideoLength);
        // For "video=Cam:audio=hw:1" the mark is found at 9, so the camera is the three characters
        // from 6 and the source starts at 16 as "hw:1", its own colon kept.
        if (joined != std::wstring::npos) parts.audio = text.substr(joined + kJoinedLength);
    } else if (text.rfind(kAudio, 0) == 0) {
        parts.audio = text.substr(kAudioLength);
    }
    return parts;
}
