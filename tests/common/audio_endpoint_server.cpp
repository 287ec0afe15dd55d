#include "audio_endpoint_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace kptest {

PrivatePulseServer::~PrivatePulseServer() {
    server_.Stop();
}

bool PrivatePulseServer::Start() {
    if (!HaveProgram("pulseaudio")) return false;
    std::string socket = dir_.path() + "/native";
    // Its own home, runtime and state folders, and no bus: nothing of the user's sound setup
    // is touched or picked up.
    std::vector<std::string> env = {"HOME=" + dir_.path(),
                                    "XDG_CONFIG_HOME=" + dir_.path() + "/.config",
                                    "XDG_RUNTIME_DIR=" + dir_.path(),
                                    "PULSE_RUNTIME_PATH=" + dir_.path() + "/run",
                                    "PULSE_STATE_PATH=" + dir_.path() + "/state",
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                    "DISPLAY="};
    if (!server_.Start({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                        "--disable-shm=yes", "-L", "module-null-sink", "-L",
                        "module-native-protocol-unix socket=" + socket + " auth-anonymous=1"},
                       env))
        return false;
    if (!WaitForPath(socket, 15000)) {
        server_.Stop();
        return false;
    }
    address_ = "unix:" + socket;
    env_ = std::make_unique<ScopedEnv>("PULSE_SERVER", address_.c_str());
    // The socket appears before the modules are loaded: wait until the output is listed.
    for (int i = 0; i < 100; ++i) {
        if (Pactl("list short sinks")) return true;
        ::usleep(50000);
    }
    return false;
}

bool PrivatePulseServer::Pactl(const std::string& arguments) {
    std::string command = "PULSE_SERVER='" + address_ + "' pactl " + arguments + " >/dev/null 2>&1";
    int rc = std::system(command.c_str());
    return rc != -1 && WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

}  // namespace kptest
