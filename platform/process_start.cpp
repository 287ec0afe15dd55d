/*
 * Starts a program through posix_spawn, collecting each setup step's error code in one variable so
 * that the first failure skips the later steps and still reaches the shared clean-up at the end.
 */
#include "platform/process_start.h"

#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <unistd.h>

#include "platform/paths.h"

extern char** environ;

namespace plat {

bool StartDetachedProgram(const std::wstring& program, const std::wstring& workingFolder, std::string* error) {
    const std::string path = ToFsPath(program);
    const std::string folder = ToFsPath(workingFolder);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        if (error) *error = "no spawn actions";
        return false;
    }
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        if (error) *error = "no spawn attributes";
        return false;
    }
    int rc = 0;
    // The folder change happens in the child only, before the program is loaded, so a relative
    // program path is resolved from the new folder.
    if (!folder.empty()) rc = posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // The toolkit's and the database's descriptors stay with this process.
    if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Blocked and ignored signals are inherited across exec; an empty mask and default actions
    // keep this process's choices out of the new program.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &none);
    if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all);
    if (rc == 0)
        rc = posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    if (rc == 0) {
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argv, environ);
    }
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    // The spawn functions return the error number itself, so errno is not consulted.
    if (rc != 0) {
        if (error) *error = strerror(rc);
        return false;
    }
    return true;
}

}  // namespace plat
