// Cost of one debug line: with the flag word 0 (no output) and 8 (the daily file, opened, appended
// to and closed for every line), against the floor of a plain file append of the same line (open,
// write its UTF-16LE bytes, close). The log is set up once per process, so each flag word is
// measured in a child process of its own; the reference runs beside flag word 8.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/zvLog.h"
#include "platform/format.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

constexpr const wchar_t* kFormat = L"CKivoPlayerDoc::PlayMovie - Start Timer %d %s";
constexpr const wchar_t* kArgument = L"/home/user/Videos/clip.mkv";

std::string g_referencePath;

void BM_LogDebug(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        zvLogDebug(kFormat, ++i, kArgument);
    }
    state.SetItemsProcessed(state.iterations());  // lines per second
}

// The same line with the facility's prefix shape ("hh:mm:ss:mmm-DBG: text"), appended by hand.
void BM_ReferenceAppend(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        const std::wstring line = L"12:00:00:000-DBG: " + plat::Format(kFormat, ++i, kArgument) + L"\r\n";
        const std::string bytes = plat::WideToUtf16LE(line);
        std::FILE* f = std::fopen(g_referencePath.c_str(), "ab");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) state.SkipWithError("write");
        if (f) std::fclose(f);
    }
    state.SetItemsProcessed(state.iterations());
}

int RunForFlags(int flags, int argc, char** argv) {
    std::string path;
    if (flags & ZV_LOG_FILE) {
        path = plat::ToFsPath(plat::MakeTempFile(L"kp-log-bench-", L".log"));
        g_referencePath = plat::ToFsPath(plat::MakeTempFile(L"kp-log-bench-reference-", L".log"));
        if (path.empty() || g_referencePath.empty()) return 1;
    }
    zvLogInit(flags, path.empty() ? nullptr : plat::FromFsPath(path).c_str(), nullptr);
    const std::string name = "zvLogDebug/flags:" + std::to_string(flags);
    benchmark::RegisterBenchmark(name.c_str(), BM_LogDebug);
    std::vector<std::pair<std::string, std::string>> pairs;
    if (flags & ZV_LOG_FILE) {
        benchmark::RegisterBenchmark("ReferenceFileAppend", BM_ReferenceAppend);
        pairs.emplace_back(name, "ReferenceFileAppend");
    }
    const int rc = kpbench::RunWithRatios(argc, argv, pairs);
    if (!path.empty()) std::remove(path.c_str());
    if (!g_referencePath.empty()) std::remove(g_referencePath.c_str());
    return rc;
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
