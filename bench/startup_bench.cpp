// Start-up time of the program to the first picture of a file given on the command line, against
// the start-up time to its empty main window (median of several starts each), on an X server of
// its own when none is set. The start-up's update check is timed the same way: against a local
// HTTPS server that answers, one that takes the connection and never answers, and no address.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "tests/common/https_server.h"
#include "tests/common/x11_probe.h"

namespace {

namespace fs = std::filesystem;
constexpr int kStarts = 5;

// Where the start-up check asks.
enum class UpdateServer { kNone, kAnswers, kStalls };

struct Setup {
    std::string program;
    std::string clip;
    std::string home;
    pid_t xserver = -1;
    bool ok = false;
    // The program trusts the test authority through OpenSSL's certificate variable.
    kptest::TestAuthority authority;
    kptest::HttpsServer answering{&authority};
    kptest::HttpsServer stalling{&authority};

    Setup() {
        program = (fs::canonical("/proc/self/exe").parent_path().parent_path() / "KivoPlayer").string();
        home = (fs::temp_directory_path() / ("kp-startup-bench-" + std::to_string(::getpid()))).string();
        fs::create_directories(home + "/.config/KivoPlayer");
        clip = home + "/bars.mp4";
        const std::string cmd =
            "ffmpeg -nostdin -v error -y -f lavfi -i smptebars=size=640x480:rate=25 -f lavfi -i "
            "sine -t 10 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest '" +
            clip + "'";
        if (std::system(cmd.c_str()) != 0) return;
        if (!std::getenv("DISPLAY") && !StartServer()) return;
        if (!authority.ok() || !answering.Start() || !stalling.Start()) return;
        // This build's own version: checked, stored, no notice on the picture.
        answering.Serve("/KivoPlayerVersion.txt", kptest::Reply("11000"));
        stalling.Serve("/KivoPlayerVersion.txt", kptest::Reply().NeverAnswer());
        ok = fs::exists(program);
    }
    ~Setup() {
        if (xserver > 0) {
            ::kill(xserver, SIGTERM);
            ::waitpid(xserver, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(home, ignored);
    }
    bool StartServer() {
        int fds[2];
        if (::pipe(fds) != 0) return false;
        xserver = ::fork();
        if (xserver == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char buffer[16] = {};
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer - 1);
        ::close(fds[0]);
        if (n <= 0) return false;
        ::setenv("DISPLAY", (":" + std::string(buffer, std::strcspn(buffer, "\n"))).c_str(), 1);
        return true;
    }
    std::vector<std::string> Environment() const {
        return {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_DOCUMENTS_DIR=" + home + "/Documents", "SDL_AUDIODRIVER=dummy",
                "SSL_CERT_FILE=" + authority.caFile()};
    }
    std::string ServerAddress(UpdateServer server) const {
        switch (server) {
            case UpdateServer::kAnswers:
                return answering.Base();
            case UpdateServer::kStalls:
                return stalling.Base();
            case UpdateServer::kNone:
                break;
        }
        return {};
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Seconds from the start of the program until `ready` holds for its window, or a negative time.
double TimeOneStart(const std::vector<std::string>& args, bool needPicture, UpdateServer server) {
    Setup& s = TheSetup();
    // The same saved placement for every start, and no version seen yet: every start asks.
    std::FILE* f = std::fopen((s.home + "/.config/KivoPlayer/registry.reg").c_str(), "w");
    if (f) {
        std::fputs(
            "Windows Registry Editor Version "
            "5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Vantrel\\KivoPlayer\\Setting]"
            "\r\n\"WinPosX\"=\"0\"\r\n\"WinPosY\"=\"0\"\r\n\"WinWidth\"=\"950\"\r\n\"WinHeight\"=\"650\"\r\n",
            f);
        std::fprintf(f, "\"UpdateServer\"=\"%s\"\r\n", s.ServerAddress(server).c_str());
        std::fclose(f);
    }
    kptest::X11Probe x11;
    std::vector<std::string> argv{s.program};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = kptest::SpawnWithEnvironment(argv, s.Environment());
    if (pid <= 0) return -1;
    Window window = 0;
    const bool ready = kptest::PollUntil(
        [&] {
            if (!window) window = x11.FindWindowOf(pid);
            if (!window) return false;
            if (!needPicture) return true;
            // The middle of the view shows the picture's bars, never black.
            const std::vector<uint8_t> rgb = x11.Capture(window, 425, 275, 100, 100);
            std::size_t lit = 0;
            for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) lit += rgb[i] + rgb[i + 1] + rgb[i + 2] > 90;
            return !rgb.empty() && lit * 3 > rgb.size() / 3 * 2;
        },
        20000, 2);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    x11.SendClose(window);
    if (!kptest::PollUntil([&] { return ::waitpid(pid, nullptr, WNOHANG) == pid; }, 10000)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return ready ? seconds : -1;
}

void Measure(benchmark::State& state, bool withFile, UpdateServer server = UpdateServer::kNone) {
    if (!TheSetup().ok) {
        state.SkipWithError("no program, ffmpeg tool or X server");
        return;
    }
    int rounds = 0;
    for (auto _ : state) {
        std::vector<double> times;
        for (int i = 0; i < kStarts; ++i) {
            const double t = TimeOneStart(
                withFile ? std::vector<std::string>{TheSetup().clip} : std::vector<std::string>{}, withFile,
                server);
            if (t < 0) {
                state.SkipWithError("the program showed nothing in time");
                return;
            }
            times.push_back(t);
        }
        // Each start asked the server it was given (a stalled one counts its connections).
        const kptest::HttpsServer* asked = server == UpdateServer::kAnswers  ? &TheSetup().answering
                                           : server == UpdateServer::kStalls ? &TheSetup().stalling
                                                                             : nullptr;
        if (asked && asked->Requests("/KivoPlayerVersion.txt") < kStarts * (++rounds)) {
            state.SkipWithError("the start-up check did not reach the server");
            return;
        }
        std::sort(times.begin(), times.end());
        state.SetIterationTime(times[times.size() / 2]);
    }
}

void BM_StartupToFirstPicture(benchmark::State& state) {
    Measure(state, true);
}
void BM_StartupToEmptyWindow(benchmark::State& state) {
    Measure(state, false);
}
void BM_StartupToFirstPictureCheckAnswered(benchmark::State& state) {
    Measure(state, true, UpdateServer::kAnswers);
}
void BM_StartupToFirstPictureCheckStalled(benchmark::State& state) {
    Measure(state, true, UpdateServer::kStalls);
}
BENCHMARK(BM_StartupToFirstPicture)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToEmptyWindow)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstPictureCheckAnswered)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstPictureCheckStalled)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The first picture without an update address is the reference of the two checks.
    const std::string noAddress = "BM_StartupToFirstPicture/iterations:1/manual_time";
    return kpbench::RunWithRatios(
        argc, argv,
        {{noAddress, "BM_StartupToEmptyWindow/iterations:1/manual_time"},
         {"BM_StartupToFirstPictureCheckAnswered/iterations:1/manual_time", noAddress},
         {"BM_StartupToFirstPictureCheckStalled/iterations:1/manual_time", noAddress}});
}
