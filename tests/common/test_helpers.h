// Small header-only helpers shared by the tests and the benchmarks (which do not link the test
// support library).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kptest {

// Checks the condition every stepMs until it holds or timeoutMs has passed; the last check is
// made at the end, so a condition that holds just then still counts.
inline bool PollUntil(const std::function<bool()>& condition, int timeoutMs, int stepMs = 50) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(stepMs));
    }
    return condition();
}

// The current environment with the given "NAME=value" entries replacing inherited ones of the
// same name (a name given twice would be read from its first entry).
inline std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.rfind(name, 0) == 0;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

}  // namespace kptest
