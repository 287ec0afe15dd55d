/*
 * Reads and changes the X server's screen-saver and DPMS settings, and keeps the screen on by
 * combining a server-side suspension with the desktop's inhibit. The constructor opens a private
 * connection and records which extensions exist; the methods test those flags before using it. One
 * mutex serialises the public methods, because they share the connection, the on/off state and the
 * inhibit object. Setters read the current values first, as the protocol replaces a whole group of
 * settings at once.
 */
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <mutex>

#include "platform/screensaver.h"
#include "platform/screensaver_bus.h"

namespace plat {
namespace {

// The core protocol carries the saver time-outs as 16-bit signed values and the power
// time-outs as 16-bit unsigned ones; anything larger would be refused by the server, and a
// refused request ends the process through Xlib's default error handler.
constexpr int kMaxSaverSeconds = 32767;
constexpr int kMaxPowerSeconds = 65535;

class X11ScreenSaverControl : public ScreenSaverControl {
  public:
    explicit X11ScreenSaverControl(std::wstring application)
        : application_(std::move(application)), display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        int event = 0, error = 0;
        hasSaverExtension_ = XScreenSaverQueryExtension(display_, &event, &error);
        // DPMSCapable is asked only once the extension is known to exist; a display can have the
        // extension and still lack power management.
        hasDpms_ = DPMSQueryExtension(display_, &event, &error) && DPMSCapable(display_);
    }

    ~X11ScreenSaverControl() override {
        // Must come before XCloseDisplay, since lifting the suspension still sends a request on
        // the connection.
        KeepDisplayOn(false);
        if (display_) XCloseDisplay(display_);
    }

    bool GetSaverTimeout(int* seconds) override {
        std::lock_guard lock(mutex_);
        if (!display_) return false;
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        if (seconds) *seconds = timeout;
        return true;
    }

    bool SetSaverTimeout(int seconds) override {
        std::lock_guard lock(mutex_);
        if (!display_ || seconds < 0 || seconds > kMaxSaverSeconds) return false;
        int timeout = 0, interval = 0, blanking = 0, exposures = 0;
        // XSetScreenSaver takes four values together, so the other three are read and passed back
        // unchanged.
        XGetScreenSaver(display_, &timeout, &interval, &blanking, &exposures);
        XSetScreenSaver(display_, seconds, interval, blanking, exposures);
        // Xlib buffers requests; XSync sends them and waits until the server has processed them.
        XSync(display_, False);
        return true;
    }

    bool GetPowerOff(bool* enabled, int* seconds) override {
        std::lock_guard lock(mutex_);
        if (!display_ || !hasDpms_) return false;
        CARD16 level = 0;
        BOOL state = False;
        CARD16 standby = 0, suspend = 0, off = 0;
        if (!DPMSInfo(display_, &level, &state) || !DPMSGetTimeouts(display_, &standby, &suspend, &off))
            return false;
        if (enabled) *enabled = state != False;
        if (seconds) *seconds = off;
        return true;
    }

    bool SetPowerOffEnabled(bool enabled) override {
        std::lock_guard lock(mutex_);
        if (!display_ || !hasDpms_) return false;
        Status ok = enabled ? DPMSEnable(display_) : DPMSDisable(display_);
        XSync(display_, False);
        return ok != 0;
    }

    bool SetPowerOffTimeout(int seconds) override {
        std::lock_guard lock(mutex_);
        if (!display_ || !hasDpms_ || seconds < 0 || seconds > kMaxPowerSeconds) return false;
        CARD16 standby = 0, suspend = 0, off = 0;
        // The three time-outs are set together too. With standby 600 and suspend 900, an off value
        // of 800 is refused because 900 > 800, while 1200 passes. Zero disables the off stage and
        // skips the comparison.
        if (!DPMSGetTimeouts(display_, &standby, &suspend, &off)) return false;
        off = static_cast<CARD16>(seconds);
        // The server refuses an off time-out shorter than the standby or suspend ones.
        if (off != 0 && ((standby != 0 && standby > off) || (suspend != 0 && suspend > off))) return false;
        DPMSSetTimeouts(display_, standby, suspend, off);
        XSync(display_, False);
        return true;
    }

    void KeepDisplayOn(bool on) override {
        std::lock_guard lock(mutex_);
        if (on == keptOn_) return;
        // Recorded whether or not the requests below succeed, so a failed inhibit is tried again
        // only after a call with false.
        keptOn_ = on;
        // The suspension belongs to this connection: the server lifts it if the program dies.
        if (display_ && hasSaverExtension_) {
            // The server counts suspensions per client; the check above keeps each True paired
            // with a single False.
            XScreenSaverSuspend(display_, on ? True : False);
            XSync(display_, False);
        }
        if (on)
            inhibit_.Inhibit(application_, L"Playing media");
        else
            inhibit_.UnInhibit();
    }

  private:
    std::mutex mutex_;
    std::wstring application_;
    Display* display_ = nullptr;
    bool hasSaverExtension_ = false;
    bool hasDpms_ = false;
    bool keptOn_ = false;
    ScreenSaverInhibit inhibit_;
};

}  // namespace

std::unique_ptr<ScreenSaverControl> CreateX11ScreenSaverControl(const std::wstring& applicationName) {
    return std::make_unique<X11ScreenSaverControl>(applicationName);
}

}  // namespace plat
