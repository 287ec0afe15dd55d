// Ending the user's session or the whole system through the login manager.
#pragma once

namespace plat {

enum class SessionEnd { kLogOff, kPowerOff, kReboot };

// Asks the login manager (systemd-logind on the system bus) to end the session, power the
// machine off or restart it, without asking the user. False when there is no login manager or
// it refused.
bool EndSession(SessionEnd how);

}  // namespace plat
