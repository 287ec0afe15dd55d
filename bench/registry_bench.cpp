// Registry writes and reads per second on a store of typical size, against the bare cost of one
// atomic file replacement of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/ratio_reporter.h"
#include "foundation/zvRegistry.h"
#include "platform/text.h"

namespace {

std::string g_folder;

void Prepare() {
    if (!g_folder.empty()) return;
    char tmpl[] = "/tmp/kpbench-registry-XXXXXX";
    g_folder = ::mkdtemp(tmpl);
    ::setenv("XDG_CONFIG_HOME", g_folder.c_str(), 1);
    zvRegSetCompanyName(L"Vantrel");
    zvRegSetAppName(L"KivoPlayer");
    // About as many values as the player keeps.
    for (int i = 0; i < 60; ++i)
        zvRegWriteInt(L"KivoPlayer", L"Setting", (L"Value" + std::to_wstring(i)).c_str(), i);
    for (int i = 0; i < 20; ++i) {
        zvRegWriteString(L"KivoPlayer", L"PlayList", std::to_wstring(i).c_str(),
                         (L"/home/user/Videos/Series/Episode " + std::to_wstring(i) + L".mkv").c_str(), 0);
    }
}

void BM_RegistryWriteInt(benchmark::State& state) {
    Prepare();
    int v = 0;
    for (auto _ : state) zvRegWriteInt(L"KivoPlayer", L"Setting", L"WinLeft", v++);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryWriteInt)->UseRealTime();

void BM_RegistryReadInt(benchmark::State& state) {
    Prepare();
    int v = 0;
    for (auto _ : state) {
        zvRegReadInt(L"KivoPlayer", L"Setting", L"Value30", 0, v);
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RegistryReadInt)->UseRealTime();

// The floor: write the store's bytes to a new file and rename it over the old one.
void BM_ReferenceFileReplace(benchmark::State& state) {
    Prepare();
    const std::string file = g_folder + "/KivoPlayer/registry.reg";
    const std::string target = g_folder + "/reference.reg";
    std::string bytes;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    for (auto _ : state) {
        std::string tmp = target + ".XXXXXX";
        const int fd = ::mkstemp(tmp.data());
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            state.SkipWithError("write");
        ::close(fd);
        ::rename(tmp.c_str(), target.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReferenceFileReplace)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int rc = kpbench::RunWithRatios(
        argc, argv, {{"BM_RegistryWriteInt/real_time", "BM_ReferenceFileReplace/real_time"}});
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder);
    return rc;
}
