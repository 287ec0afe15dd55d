/*
 * Turns the requested ending into one blocking D-Bus call to logind and reports whether a reply
 * came; true means the request was accepted, not that the session has already ended.
 */
#include "platform/system_shutdown.h"

#include <gio/gio.h>

#include <cstdlib>

namespace plat {
namespace {

constexpr int kCallTimeoutMs = 5000;

}  // namespace

bool EndSession(SessionEnd how) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const char* method = nullptr;
    GVariant* args = nullptr;
    switch (how) {
        case SessionEnd::kPowerOff:
            method = "PowerOff";
            // FALSE is logind's `interactive` argument: no authorization prompt is raised, so a
            // request that would need one is refused.
            args = g_variant_new("(b)", FALSE);
            break;
        case SessionEnd::kReboot:
            method = "Reboot";
            args = g_variant_new("(b)", FALSE);
            break;
        case SessionEnd::kLogOff: {
            const char* session = std::getenv("XDG_SESSION_ID");
            // TerminateSession needs a session ID, so an unset or empty variable stops here, once
            // the bus reference is released.
            if (!session || !*session) {
                g_object_unref(bus);
                return false;
            }
            method = "TerminateSession";
            args = g_variant_new("(s)", session);
            break;
        }
    }
    // The call consumes the floating `args`, so only the reply, the error and the bus need
    // releasing.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                                                  "org.freedesktop.login1.Manager", method, args, nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, kCallTimeoutMs, nullptr, &error);
    bool ok = reply != nullptr;
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
    g_object_unref(bus);
    return ok;
}

}  // namespace plat
