// Cost of one debug line with the LAN channel on (flag word 10: the daily file and the channel),
// connected to a viewer that reads and to one that reads nothing, against flag word 8 (the file
// alone); how many lines a second reach the reading viewer, and how many the channel dropped. The
// log is set up once per process, so each case runs in a child process of its own and reports its
// figures to the parent, which prints the ratios.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "foundation/zvRegistry.h"
#include "platform/text.h"
#include "tests/common/log_viewer_peer.h"

namespace {

// One measured set-up. Without a viewer the mode starts nothing, but RunCase still tests it before
// waiting for dropped lines, so such a case carries Read.
struct Case {
    const char* name;
    int flags;
    bool viewer;
    kptest::LogViewerPeer::Mode mode;
};

// The first row has to stay the file-only case: main divides the other rows' times by it. main
// also counts three rows by hand, in its array and in both loops.
const Case kCases[] = {
    {"file only (8)", 8, false, kptest::LogViewerPeer::Mode::Read},
    {"file and LAN, viewer reads (10)", 10, true, kptest::LogViewerPeer::Mode::Read},
    {"file and LAN, viewer reads nothing (10)", 10, true, kptest::LogViewerPeer::Mode::ReadNothing},
};

// Sent from child to parent as raw bytes through a pipe, so it may hold plain numbers but no
// strings or pointers.
struct Figures {
    double nsPerLine = 0;
    double deliveredPerSecond = 0;
    long long dropped = 0;
    int connected = 0;
};

// Prints as the console reporter does and also keeps the time of the last good iteration run. No
// unit is set at registration, so that time is in nanoseconds by default.
class Capture : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred) ns = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double ns = 0;
};

void BM_LogDebug(benchmark::State& state) {
    int i = 0;
    for (auto _ : state) {
        zvLogDebug(L"CKivoPlayerDoc::PlayMovie - Start Timer %d %s", ++i, L"/home/user/Videos/clip.mkv");
    }
    state.SetItemsProcessed(state.iterations());
}

// Measures one case in a process used for nothing else. HOME and the settings are put in place
// first, then the ports and the channel, then the log is started, and the viewer comes last.
Figures RunCase(const Case& c, int argc, char** argv) {
    Figures f;
    // mkdtemp overwrites the six X's in this string, which then names the directory.
    std::string home = (std::filesystem::temp_directory_path() / "kp-lanlog-bench-XXXXXX").string();
    if (!::mkdtemp(home.data())) return f;
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    zvRegSetCompanyName(L"Vantrel");
    zvRegSetAppName(L"KivoPlayer");
    zvRegWriteString(nullptr, nullptr, L"IP-Address", L"127.0.0.1");
    // Free ports are asked for, a datagram one for discovery and a stream one for the viewer's
    // server, and the same two go to the log and to the peer.
    const int discovery = kptest::PeerFreePort(SOCK_DGRAM), server = kptest::PeerFreePort(SOCK_STREAM);
    zvLogLanSetPorts(discovery, server);
    zvLogUseLanChannel();
    const std::string path = home + "/bench.log";
    zvLogInit(c.flags, plat::Utf8ToWide(path).c_str(), nullptr);

    kptest::LogViewerPeer peer;
    if (c.viewer) {
        kptest::LogViewerPeer::Options o;
        o.discoveryPort = discovery;
        o.serverPort = server;
        o.announce = "127.0.0.1:" + std::to_string(server);
        o.mode = c.mode;
        peer.Start(o);
        // Looks every 20 ms for up to 5 s. Without a connection the run goes on, and the result
        // shows connected 0.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!zvLogLanIsConnected() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        f.connected = zvLogLanIsConnected() ? 1 : 0;
    }
    // Frames that came in while connecting are taken off the delivered count.
    const std::size_t before = peer.Frames().size();

    // This span covers the library's trial runs too. Their lines also reach the viewer, so the
    // rate divides all new frames by the whole time.
    const auto start = std::chrono::steady_clock::now();
    benchmark::RegisterBenchmark((std::string("zvLogDebug/") + c.name).c_str(), BM_LogDebug);
    benchmark::Initialize(&argc, argv);
    Capture reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.nsPerLine = reporter.ns;
    if (c.viewer && seconds > 0)
        f.deliveredPerSecond = static_cast<double>(peer.Frames().size() - before) / seconds;
    // Lines pushed out unsent are counted when the sender next looks: give it its limits' time.
    for (int i = 0;
         i < 50 && c.mode == kptest::LogViewerPeer::Mode::ReadNothing && zvLogLanDroppedLines() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The wait above ends at the first dropped line or after 50 x 100 ms = 5 s, and applies to the
    // viewer that reads nothing.
    f.dropped = zvLogLanDroppedLines();

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    Figures figures[3];
    int result = 0;
    for (int i = 0; i < 3; ++i) {
        int fds[2];
        if (::pipe(fds) != 0) return 1;
        // Text still buffered at the fork would be copied into the child and printed a second time
        // by its own flush.
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child < 0) return 1;
        if (child == 0) {
            ::close(fds[0]);
            const Figures f = RunCase(kCases[i], argc, argv);
            std::fflush(stdout);
            const bool written = ::write(fds[1], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
            // Leaves without the exit handlers and static destructors the child inherited from the
            // parent.
            std::_Exit(written ? 0 : 1);
        }
        ::close(fds[1]);
        // The parent has closed its write end, so a child that dies early gives a short read here
        // and not an endless wait.
        if (::read(fds[0], &figures[i], sizeof figures[i]) != static_cast<ssize_t>(sizeof figures[i]))
            result = 1;
        ::close(fds[0]);
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            result = 1;
    }
    // Stays 0 when the first case gave no time; the ratios are then left out.
    const double reference = figures[0].nsPerLine;
    for (int i = 0; i < 3; ++i) {
        std::printf("%-42s %9.0f ns/line", kCases[i].name, figures[i].nsPerLine);
        if (i > 0 && reference > 0)
            std::printf("  ratio to file only %.2f", figures[i].nsPerLine / reference);
        if (kCases[i].viewer)
            std::printf("  connected %d  delivered %.0f lines/s  dropped %lld", figures[i].connected,
                        figures[i].deliveredPerSecond, figures[i].dropped);
        std::printf("\n");
    }
    return result;
}
