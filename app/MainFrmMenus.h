// The arithmetic and menu edits behind the main frame's menu commands, without a window.
#pragma once

#include <functional>
#include <string>

#include <wx/gdicmn.h>

class KivoMenu;

// The view size of "k/10 x Video Size" (k = 5, 10, 15, 20): below 500 pixels of width the factor
// becomes 5000 / width in whole numbers, as the player has always done.
wxSize KivoScaledViewSize(int videoWidth, int videoHeight, int k);
// The view size that keeps the video's aspect inside a view of vW x vH: the height follows the
// width unless that makes it taller than the view, then the width follows the height.
wxSize KivoKeepAspectViewSize(int viewWidth, int viewHeight, int videoWidth, int videoHeight);

// The menu labels of the two audio-driver blocks of Audio > Device (0 ALSA, 1 PulseAudio).
const wchar_t* KivoAudioDriverLabel(int driver);
// Rebuilds Audio > Device: removes position 0 sixty-four times, then for each driver block up to
// 32 items "<label> : <name>" with ids 32874 + 32 x driver + index; a device whose name is gone
// (null) is skipped. `texts` keeps each item's whole text by driver and index.
void KivoBuildDeviceMenu(KivoMenu* device, int count, const std::function<const char*(int)>& name,
                         std::wstring (&texts)[2][32]);
// The start-up edits of the kept menu (Capture Devices, the stream placeholders, the Dome popup
// unless dome is on), with their log lines.
void KivoPruneMainMenu(KivoMenu* root, bool dome);
