// The questions the document and the frame ask while a file plays: a name (bookmark, section), a
// subtitle file, a subtitle font. Each goes through a replaceable seam, so the commands behind them
// run without a person at the screen.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "app/dialogs/KivoDialogs.h"

class wxWindow;

// A font face and its size as a pixel height (what SubtitleSize holds).
struct KivoFontChoice {
    std::wstring face;
    int pixelHeight = 0;
};

using KivoTextPromptSeam = std::function<std::optional<std::wstring>(const std::wstring& title,
                                                                     const std::wstring& preset)>;
using KivoFontPromptSeam = std::function<std::optional<KivoFontChoice>(const KivoFontChoice& start)>;
// Null puts the toolkit's dialog back; the seam that was set is returned.
KivoTextPromptSeam KivoSetTextPromptSeam(KivoTextPromptSeam seam);
KivoFontPromptSeam KivoSetFontPromptSeam(KivoFontPromptSeam seam);

// The text-entry dialog with that title and proposed text: the entered text (empty too) after
// OK, nothing after Cancel. Modal: timers and playback go on while it is shown.
std::optional<std::wstring> KivoPromptText(wxWindow* parent, const std::wstring& title, const std::wstring& preset);

// What Subtitle > Open asks the open dialog for: title "Open", the subtitle files (any case of
// their extensions), then all files.
KivoFileDialogRequest KivoSubtitleDialogRequest();
// The chosen subtitle file (through File Open's dialog seam), or nothing on Cancel.
std::optional<std::wstring> KivoPromptSubtitleFile(wxWindow* parent);

// The font dialog started from `start`; the chosen face and pixel height (at least 1).
std::optional<KivoFontChoice> KivoPromptFont(wxWindow* parent, const KivoFontChoice& start);

// Pixel height <-> point size at the screen's resolution (dots per inch).
double KivoPixelsToPoints(int pixelHeight, double dpi);
int KivoPointsToPixels(double points, double dpi);
