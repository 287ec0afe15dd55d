// Scenarios that set up process-wide state (the log starts once per process) run in a child
// process of their own: a death test in the "threadsafe" style re-executes the test binary for
// it. The child checks its results itself and reports them through its exit code and stderr.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace kptest {

inline std::vector<std::string>& ChildFailures() {
    static std::vector<std::string> failures;
    return failures;
}

inline void ChildCheck(bool ok, const std::string& what, int line) {
    if (!ok) ChildFailures().push_back("line " + std::to_string(line) + ": " + what);
}

[[noreturn]] inline void RunChild(const std::function<void()>& body) {
    body();
    for (const auto& f : ChildFailures()) std::fprintf(stderr, "child check failed: %s\n", f.c_str());
    std::fflush(stderr);
    std::exit(ChildFailures().empty() ? 0 : 1);
}

// Runs the scenarios of a test in fresh processes.
class ChildTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

}  // namespace kptest

#define CHILD_CHECK(cond) ::kptest::ChildCheck((cond), #cond, __LINE__)
#define CHILD_CHECK_EQ(a, b) ::kptest::ChildCheck((a) == (b), #a " == " #b, __LINE__)
#define IN_CHILD(...) EXPECT_EXIT(::kptest::RunChild(__VA_ARGS__), ::testing::ExitedWithCode(0), "")
