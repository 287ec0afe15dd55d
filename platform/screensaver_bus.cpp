/*
 * Asks the desktop over D-Bus to hold off its screen saver, and later withdraws that request. The
 * first Inhibit opens the connection, which then stays open until destruction; the cookie from its
 * reply is kept so that UnInhibit can name the request to drop. Both calls block until the service
 * answers or the time limit passes. Nothing here locks, so the owner has to serialise the calls.
 */
#include "platform/screensaver_bus.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>

#include "platform/text.h"

namespace plat {
namespace {

// A desktop that answers at all answers at once; a missing one must not stall the player.
constexpr int kCallTimeoutMs = 2000;

constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/org/freedesktop/ScreenSaver";
constexpr const char* kInterface = "org.freedesktop.ScreenSaver";

std::string SessionBusAddress() {
    if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
    // The per-login bus socket; GLib would otherwise try to launch a bus of its own.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run == '/') {
        std::string socket = std::string(run) + "/bus";
        // The path counts only if a socket really exists there; otherwise the result is empty and
        // Connect gives up without asking GLib.
        struct stat st {};
        if (::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

}  // namespace

struct ScreenSaverInhibit::Bus {
    GDBusConnection* connection = nullptr;
    // Closing explicitly ends the connection at once, even if GLib still holds a reference to the
    // object.
    ~Bus() {
        if (connection) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
    }
};

ScreenSaverInhibit::ScreenSaverInhibit(std::string busAddress) : address_(std::move(busAddress)) {}

ScreenSaverInhibit::~ScreenSaverInhibit() {
    UnInhibit();
}

bool ScreenSaverInhibit::Connect() {
    if (bus_) return true;
    if (connectTried_) return false;
    // Set before the attempt, so a failure is remembered: later Inhibit calls return false at once
    // instead of stalling again.
    connectTried_ = true;
    std::string address = address_.empty() ? SessionBusAddress() : address_;
    if (address.empty()) return false;
    GError* error = nullptr;
    // A private connection: the desktop drops the inhibit by itself if this program dies.
    GDBusConnection* c = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!c) {
        g_clear_error(&error);
        return false;
    }
    g_dbus_connection_set_exit_on_close(c, FALSE);
    bus_ = std::make_unique<Bus>();
    bus_->connection = c;
    return true;
}

bool ScreenSaverInhibit::Inhibit(const std::wstring& applicationName, const std::wstring& reason) {
    if (inhibited_) return true;
    if (!Connect()) return false;
    GError* error = nullptr;
    // The call consumes the floating argument variant. A reply of another type than "(u)" comes
    // back as an error, so the unpacking below can rely on it.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->connection, kService, kPath, kInterface, "Inhibit",
        g_variant_new("(ss)", WideToUtf8(applicationName).c_str(), WideToUtf8(reason).c_str()),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    g_variant_unref(reply);
    cookie_ = cookie;
    inhibited_ = true;
    return true;
}

void ScreenSaverInhibit::UnInhibit() {
    if (!inhibited_) return;
    // Cleared before the call, so a failed call is not repeated by the destructor.
    inhibited_ = false;
    if (!bus_) return;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        bus_->connection, kService, kPath, kInterface, "UnInhibit", g_variant_new("(u)", cookie_), nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, &error);
    if (reply) g_variant_unref(reply);
    g_clear_error(&error);
}

}  // namespace plat
