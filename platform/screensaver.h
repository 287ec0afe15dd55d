// The display's screen saver and monitor power-off settings, and keeping the display awake.
#pragma once

#include <memory>
#include <string>

namespace plat {

class ScreenSaverControl {
  public:
    virtual ~ScreenSaverControl() = default;
    // Screen-saver time-out in seconds; 0 means the saver never starts. False without a display.
    virtual bool GetSaverTimeout(int* seconds) = 0;
    virtual bool SetSaverTimeout(int seconds) = 0;
    // Monitor power-off: whether it is enabled and its time-out in seconds (0: no time-out).
    // False when the display has no power management.
    virtual bool GetPowerOff(bool* enabled, int* seconds) = 0;
    virtual bool SetPowerOffEnabled(bool enabled) = 0;
    virtual bool SetPowerOffTimeout(int seconds) = 0;
    // Asks the display and the desktop to keep the screen on while on is true, and releases the
    // request again; repeated calls with the same value change nothing.
    virtual void KeepDisplayOn(bool on) = 0;
};

// The X display of $DISPLAY on a connection of its own, with the freedesktop screen-saver
// inhibit of the session bus where a desktop provides it. Without a display every call fails
// quietly.
std::unique_ptr<ScreenSaverControl> CreateX11ScreenSaverControl(const std::wstring& applicationName);

}  // namespace plat
