// The desktop's screen-saver inhibit (org.freedesktop.ScreenSaver) over the session bus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace plat {

class ScreenSaverInhibit {
  public:
    // busAddress empty: the session bus of this login ($DBUS_SESSION_BUS_ADDRESS, else the
    // bus socket in $XDG_RUNTIME_DIR). No bus is started when there is none.
    explicit ScreenSaverInhibit(std::string busAddress = {});
    ~ScreenSaverInhibit();
    ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
    ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

    // True when the desktop took the request; false without a bus or a screen-saver service.
    bool Inhibit(const std::wstring& applicationName, const std::wstring& reason);
    // Gives back the request taken by Inhibit, if any.
    void UnInhibit();
    bool inhibited() const { return inhibited_; }

  private:
    bool Connect();

    std::string address_;
    struct Bus;
    std::unique_ptr<Bus> bus_;
    bool connectTried_ = false;
    bool inhibited_ = false;
    std::uint32_t cookie_ = 0;
};

}  // namespace plat
