// Starting another program: directly (never through a shell), detached in a session of its own.
#pragma once

#include <string>

namespace plat {

// Runs `program` with itself as its only argument, in `workingFolder`, with this process's
// environment and none of its other open files. False (with the reason) when it cannot be started.
bool StartDetachedProgram(const std::wstring& program, const std::wstring& workingFolder, std::string* error);

}  // namespace plat
