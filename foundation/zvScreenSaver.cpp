// The screen-saver protocol: the user's settings are copied to the registry before anything is
// switched off, so a crashed run's successor can give them back.
#include <mutex>

#include "foundation/zvRegistry.h"
#include "foundation/zvSystem.h"

namespace {

constexpr int kNothingSaved = -1;

enum Saved { kScreenSaver, kScreenSaveTime, kScreenSaveSecure, kPowerSaver, kPowerSaveTime, kSavedCount };

constexpr const wchar_t* kValueNames[kSavedCount] = {L"ScreenSaver", L"ScreenSaveTime", L"ScreenSaveSecure",
                                                     L"PowerSaver", L"PowerSaveTime"};

struct SaverState {
    std::mutex mutex;
    int suspended = 0;
    // This process has the display switched off and kept on. A run that takes over the saved
    // values of a crashed one is suspended without holding: the crashed process's suspension of
    // the X screen saver and its desktop inhibit ended with it.
    bool holding = false;
    int saved[kSavedCount] = {kNothingSaved, kNothingSaved, kNothingSaved, kNothingSaved, kNothingSaved};
    std::unique_ptr<plat::ScreenSaverControl> control;

    plat::ScreenSaverControl& Control(const wchar_t* application) {
        if (!control) control = plat::CreateX11ScreenSaverControl(application ? application : L"KivoPlayer");
        return *control;
    }
};

SaverState& State() {
    static SaverState state;
    return state;
}

// Switches off what could be read into the saved values and keeps the display on.
void SwitchOff(plat::ScreenSaverControl& control, const int (&saved)[kSavedCount]) {
    if (saved[kScreenSaver] != kNothingSaved) control.SetSaverTimeout(0);
    if (saved[kPowerSaver] != kNothingSaved) {
        control.SetPowerOffEnabled(false);
        control.SetPowerOffTimeout(0);
    }
    control.KeepDisplayOn(true);
}

void WriteSaved(const wchar_t* application, const wchar_t* section, int override,
                const int (&values)[kSavedCount]) {
    zvRegWriteInt(application, section, L"ScreenSaverOverride", override);
    for (int i = 0; i < kSavedCount; ++i) zvRegWriteInt(application, section, kValueNames[i], values[i]);
}

}  // namespace

void zvSuspendScreenSaver(const wchar_t* application, const wchar_t* section) {
    SaverState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.suspended) {
        // Taken over from a run that ended while suspended: its saved values stay as they are
        // (they are the user's), but this run keeps the display on for itself.
        if (!s.holding) SwitchOff(s.Control(application), s.saved);
        s.holding = true;
        return;
    }
    plat::ScreenSaverControl& control = s.Control(application);

    // The saver is on when its time-out is not 0; a display cannot lock on resume by itself, so
    // "secure" reads 0. What cannot be read is saved as nothing, and is then left alone.
    int timeout = 0, powerSeconds = 0;
    bool powerEnabled = false;
    bool haveSaver = control.GetSaverTimeout(&timeout);
    bool havePower = control.GetPowerOff(&powerEnabled, &powerSeconds);
    s.saved[kScreenSaver] = haveSaver ? (timeout != 0 ? 1 : 0) : kNothingSaved;
    s.saved[kScreenSaveTime] = haveSaver ? timeout : kNothingSaved;
    s.saved[kScreenSaveSecure] = 0;
    s.saved[kPowerSaver] = havePower ? (powerEnabled ? 1 : 0) : kNothingSaved;
    s.saved[kPowerSaveTime] = havePower ? powerSeconds : kNothingSaved;
    s.suspended = 1;

    WriteSaved(application, section, 1, s.saved);
    SwitchOff(control, s.saved);
    s.holding = true;
}

void zvRestoreScreenSaver(const wchar_t* application, const wchar_t* section) {
    SaverState& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.suspended) return;
    plat::ScreenSaverControl& control = s.Control(application);

    // A value saved as nothing (-1) is never applied as a setting.
    if (s.saved[kScreenSaver] == 0)
        control.SetSaverTimeout(0);
    else if (s.saved[kScreenSaver] == 1 && s.saved[kScreenSaveTime] > 0)
        control.SetSaverTimeout(s.saved[kScreenSaveTime]);
    if (s.saved[kPowerSaver] == 0 || s.saved[kPowerSaver] == 1)
        control.SetPowerOffEnabled(s.saved[kPowerSaver] == 1);
    if (s.saved[kPowerSaveTime] >= 0) control.SetPowerOffTimeout(s.saved[kPowerSaveTime]);

    const int nothing[kSavedCount] = {kNothingSaved, kNothingSaved, kNothingSaved, kNothingSaved,
                                      kNothingSaved};
    WriteSaved(application, section, 0, nothing);
    s.suspended = 0;
    s.holding = false;
    control.KeepDisplayOn(false);
}

void zvLoadScreenSaverState(const wchar_t* application, const wchar_t* section) {
    SaverState& s = State();
    std::lock_guard lock(s.mutex);
    int override = 0;
    zvRegReadInt(application, section, L"ScreenSaverOverride", 0, override);
    s.suspended = override == 1 ? 1 : 0;
    s.holding = false;
    if (!s.suspended) return;
    for (int i = 0; i < kSavedCount; ++i) {
        int value = kNothingSaved;
        zvRegReadInt(application, section, kValueNames[i], kNothingSaved, value);
        s.saved[i] = value;
    }
}

void zvSetScreenSaverControl(std::unique_ptr<plat::ScreenSaverControl> control) {
    SaverState& s = State();
    std::lock_guard lock(s.mutex);
    s.control = std::move(control);
}
