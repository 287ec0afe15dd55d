// Cost of one debug line: with the flag word 0 (no output) and 8 (the daily file, opened, appended
// to and closed for every line). The log is set up once per process, so each flag word is measured
// in a child process of its own.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/zvLog.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

void BM_LogDebug(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer %d %s", ++i, L"/home/user/Videos/clip.mkv");
    }
    state.SetItemsProcessed(state.iterations());  // lines per second
}

int RunForFlags(int flags, int argc, char** argv) {
    std::string path;
    if (flags & ZV_LOG_FILE) {
        path = plat::WideToUtf8(plat::MakeTempFile(L"kp-log-bench-", L".log"));
        if (path.empty()) return 1;
    }
    zvLogInit(flags, path.empty() ? nullptr : plat::Utf8ToWide(path).c_str(), nullptr);
    benchmark::RegisterBenchmark(("zvLogDebug/flags:" + std::to_string(flags)).c_str(), BM_LogDebug);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!path.empty()) std::remove(path.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int result = 0;
    for (int flags : {0, 8}) {
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            const int rc = RunForFlags(flags, argc, argv);
            std::fflush(stdout);
            std::_Exit(rc);
        }
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = 1;
    }
    return result;
}
