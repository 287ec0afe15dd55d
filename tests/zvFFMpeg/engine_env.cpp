// Starts the engine once for every test of this suite.
#include "engine_fixtures.h"

namespace {
[[maybe_unused]] ::testing::Environment* const g_env =
    ::testing::AddGlobalTestEnvironment(new enginetest::EngineEnvironment);
}
