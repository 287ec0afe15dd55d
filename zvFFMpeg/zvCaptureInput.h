// The capture input text: "video=<camera>" and "audio=<source>", joined by ':' with the audio part
// last. A source name may itself hold ':' (some carry a device address): everything after the
// first ":audio=" is the source.
#pragma once

#include <string>

struct zvCaptureInputParts {
    std::wstring video;
    std::wstring audio;
};

std::wstring zvCaptureInputText(const std::wstring& video, const std::wstring& audio);
zvCaptureInputParts zvSplitCaptureInput(const std::wstring& text);
