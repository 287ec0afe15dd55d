// The LAN log channel against a stand-in viewer on loopback: discovery, the frames on the wire,
// reconnecting, hostile announcements, and viewers that stall. The log starts once per process, so
// each scenario runs in a child process (common/child_checks.h) with ports of its own; the one
// that uses the real ports is serialised by ctest (its name carries "FixedPorts").
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "common/child_checks.h"
#include "common/display_lock.h"
#include "common/kept_log_lines.h"
#include "common/log_viewer_peer.h"
#include "common/test_helpers.h"
#include "common/test_support.h"
#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "foundation/zvRegistry.h"
#include "platform/text.h"

namespace {

using kptest::LogViewerPeer;

class LanLog : public kptest::ChildTest {};

int gInstance = 0;

// A private home whose local address is 127.0.0.1 (group 239.0.0.64), ports of its own, and the
// channel registered.
struct LanChild {
    kptest::TempHome home;
    int discovery = kptest::PeerFreePort(SOCK_DGRAM);
    int server = kptest::PeerFreePort(SOCK_STREAM);

    // Has to be built before zvLogInit, which each scenario calls itself: the address setting, the
    // ports and the channel are then in place when the log starts.
    explicit LanChild(bool fixedPorts = false) {
        zvRegSetCompanyName(L"Vantrel");
        zvRegSetAppName(L"KivoPlayer");
        zvRegWriteString(nullptr, nullptr, L"IP-Address", L"127.0.0.1");
        if (fixedPorts) {
            // The members take over the real port numbers so that Peer() matches them, and the
            // channel is left on its own defaults because zvLogLanSetPorts is not called.
            discovery = zvDiscoveryPort;
            server = zvLogServerPort;
        } else {
            zvLogLanSetPorts(discovery, server);
        }
        zvLogUseLanChannel();
    }
    // The channel's threads end before the private home goes (they read its settings).
    ~LanChild() { zvLogShutdown(); }
    // Options for a viewer that fits this channel: it announces itself on the discovery port and
    // names the server port as the place to connect to. Scenarios change single fields afterwards,
    // such as an empty announcement for a viewer that stays quiet.
    LogViewerPeer::Options Peer(LogViewerPeer::Mode mode = LogViewerPeer::Mode::Read) const {
        LogViewerPeer::Options o;
        o.discoveryPort = discovery;
        o.serverPort = server;
        o.announce = "127.0.0.1:" + std::to_string(server);
        o.mode = mode;
        return o;
    }
};

// A received log line with the number of the connection it came in on. The numbers start at 1,
// which leaves 0 free to mean any connection in IndexOf.
struct Line {
    std::string text;
    int connection;
};

std::vector<Line> LinesOf(LogViewerPeer& peer) {
    std::vector<Line> out;
    for (const auto& f : peer.Frames()) {
        std::u16string units;
        if (kptest::PeerLogLine(f, &units)) out.push_back({kptest::PeerAscii(units), f.connection});
    }
    return out;
}

// Gives the position of the first match, or -1. Callers compare positions to check the order of
// arrival.
int IndexOf(const std::vector<Line>& lines, const std::string& text, int connection = 0) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i].text == text && (connection == 0 || lines[i].connection == connection))
            return static_cast<int>(i);
    return -1;
}

bool Received(LogViewerPeer& peer, const std::string& text, int timeoutMs) {
    return kptest::PollUntil([&] { return IndexOf(LinesOf(peer), text) >= 0; }, timeoutMs, 20);
}

int CountKept(const std::wstring& prefix) {
    int n = 0;
    // rfind with position 0 can match only at the start, so this is a prefix test; its result adds
    // 1 or 0.
    for (const std::wstring& l : kptest::KeptLogLines()) n += l.rfind(prefix, 0) == 0;
    return n;
}

// A console that reads every line by index whenever one comes, as painting does.
class ReadingConsole : public zvLogOutput {
  public:
    void OnLogLine(zvLogLines& lines, int64_t) override {
        // Starts at GetFirstIndex because the oldest lines may be gone by then, so index 0 need
        // not exist any more.
        for (int64_t i = lines.GetFirstIndex(); i < lines.GetCount(); ++i) lines.GetAt(i);
    }
};

// Writes each unit low byte first whatever the computer's own byte order: 'D' becomes 44 00 and
// D83D becomes 3D D8.
std::string Utf16(const std::u16string& units) {
    std::string b;
    for (char16_t u : units) {
        b.push_back(static_cast<char>(u & 0xFF));
        b.push_back(static_cast<char>(u >> 8));
    }
    return b;
}

class LanLogFlags : public kptest::ChildTest, public ::testing::WithParamInterface<int> {};

TEST_P(LanLogFlags, FramesAreByteExactAndEarlierLinesGoFirst) {
    const int flags = GetParam();
    IN_CHILD([flags] {
        LanChild lan;
        zvLogSetOutputMaker(ZV_LOG_CONSOLE,
                            [](void*) { zvLogAddOutput(std::make_unique<ReadingConsole>()); });
        zvLogInit(flags, nullptr, &gInstance);
        // These lines are logged before any viewer exists. They have to be kept and then sent
        // first, ahead of anything logged after the connect.
        for (int i = 1; i <= 3; ++i) zvLogDebug(L"early %d", i);
        zvLogError(L"pair %s", L"x\U0001F600");
        CHILD_CHECK(zvLogLanIsDiscovering());

        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(lan.Peer()));
        // Waits for the last of the early lines, so the later "late" line is logged on a
        // connection that is known to work.
        CHILD_CHECK(Received(peer, "ERR: pair x??", 10000));
        zvLogNotify(L"late");
        CHILD_CHECK(Received(peer, "NFY: late", 5000));
        CHILD_CHECK(zvLogLanIsConnected());
        CHILD_CHECK(!zvLogLanIsDiscovering());  // discovery ends at the connect

        const std::vector<Line> lines = LinesOf(peer);
        const int e1 = IndexOf(lines, "DBG: early 1"), e2 = IndexOf(lines, "DBG: early 2"),
                  e3 = IndexOf(lines, "DBG: early 3"), pair = IndexOf(lines, "ERR: pair x??"),
                  late = IndexOf(lines, "NFY: late");
        // A missing line has position -1. The first check rules that out for "early 1", and the
        // rising order then rules it out for the others.
        CHILD_CHECK(e1 >= 0 && e1 < e2 && e2 < e3 && e3 < pair && pair < late);
        CHILD_CHECK(IndexOf(lines, "DBG: Server Address : 127.0.0.1 and " + std::to_string(lan.server)) >= 0);
        CHILD_CHECK_EQ(peer.BadFrames(), 0);

        // On the wire: 90 4F 71 8A, the length, UTF-16LE, 00 00; the pair as two units.
        const std::string early1 = Utf16(u"DBG: early 1") + std::string(2, '\0');
        const std::string pairText = Utf16(u"ERR: pair x\U0001F600") + std::string(2, '\0');
        bool sawEarly = false, sawPair = false;
        for (const auto& f : peer.Frames()) {
            // Puts the received parts back together, so the whole frame can be compared with a
            // header written out by hand.
            const std::string wire = kptest::PeerFrame(f.code, f.length, f.payload);
            if (f.payload == early1) {
                // "DBG: early 1" is 12 units, so 24 bytes and the two closing zeros make 26, or
                // 1A, stored low byte first in the four length bytes.
                sawEarly = wire == std::string("\x90\x4F\x71\x8A\x1A\x00\x00\x00", 8) + early1;
            }
            if (f.payload == pairText) {
                // "ERR: pair x" is 11 units and the pair adds 2; 26 bytes and the closing zeros
                // make 28. The search checks that the pair went out as D83D DE00 and was not
                // replaced.
                sawPair =
                    f.length == 28 && pairText.find(std::string("\x3D\xD8\x00\xDE", 4)) != std::string::npos;
            }
        }
        CHILD_CHECK(sawEarly);
        CHILD_CHECK(sawPair);
    });
}

// 6 is the 2 of the LAN channel plus 4, so the same checks run again with the console reading
// lines while the channel sends them.
INSTANTIATE_TEST_SUITE_P(LanOnlyAndWithConsole, LanLogFlags, ::testing::Values(2, 6));

TEST_F(LanLog, AnnouncementsOfOtherHostsNamesAndPortsAreIgnored) {
    IN_CHILD([] {
        LanChild lan;
        zvLogInit(2, nullptr, &gInstance);
        LogViewerPeer::Options o = lan.Peer();
        // The viewer must not announce itself here; otherwise its valid announcement would hide
        // whether the bad ones were refused.
        o.announce.clear();
        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(o));
        const std::string port = std::to_string(lan.server);
        const uint32_t announce = zvServerAnnounceCode;
        auto ann = [&](const std::string& text) {
            return kptest::PeerFrame(announce, static_cast<int32_t>(text.size()), text);
        };
        // The entries are wrong in different ways, most of them by a narrow margin: 65536 is one
        // above the highest port and a host of 64 characters is one too long. The frame that
        // claims 40 bytes carries at most 15.
        const std::vector<std::string> bad = {
            ann("10.9.9.9:" + port),                 // another host's address
            ann(std::string(64, 'h') + ":" + port),  // a host of 64 characters
            ann("127.0.0.1"),                        // no port
            ann("127.0.0.1:0"),
            ann("127.0.0.1:65536"),
            ann("127.0.0.1:" + port + "x"),
            ann("bad_host:" + port),
            ann(":" + port),
            ann("no-such-host.invalid:" + port),  // a name that is not the sender
            ann(std::string("127.0.0.1:") + port + std::string(1, '\0')),
            kptest::PeerFrame(announce, 40, "127.0.0.1:" + port),  // shorter than it says
            kptest::PeerFrame(announce, 0, ""),
        };
        // Discovery takes about one step a second, so 2.6 seconds cover at least two steps.
        // Sending the set again every 100 ms gives each step something to refuse.
        const auto badEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(2600);
        while (std::chrono::steady_clock::now() < badEnd) {
            for (const std::string& d : bad) peer.SendDatagram(d);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        CHILD_CHECK_EQ(peer.Connections(), 0);
        CHILD_CHECK_EQ(CountKept(L"DBG: Server Address"), 0);
        // Shows that discovery kept running and found nothing; without it, a channel that had
        // stopped would pass the two checks above as well.
        CHILD_CHECK(CountKept(L"DBG: There is no server address information") >= 2);

        // A burst of junk, then the real viewer by name on a port of its own choosing: it is
        // found at the next steps and connected to on the log port.
        for (int i = 0; i < 1000; ++i) {
            // Takes turns between a valid frame for a foreign host, 0 to 16 bytes that form no
            // frame, and a frame with a different code.
            peer.SendDatagram(i % 3 == 0   ? ann("10.0.0." + std::to_string(i % 250) + ":" + port)
                              : i % 3 == 1 ? std::string(static_cast<std::size_t>(i % 17), 'j')
                                           : kptest::PeerFrame(0x12345678u, 4, "junk"));
        }
        const auto burstEnd = std::chrono::steady_clock::now();
        peer.SetAnnounce("localhost:7000");
        CHILD_CHECK(kptest::PollUntil([&] { return peer.Connections() >= 1; }, 6000, 20));
        const double found =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - burstEnd).count();
        // The wait above allows 6 seconds, but the viewer must be found within 3.5: a queue full
        // of junk may not hold discovery up for long.
        CHILD_CHECK(found < 3.5);
        CHILD_CHECK_EQ(CountKept(L"DBG: Server Address : localhost and 7000"), 1);
        CHILD_CHECK_EQ(CountKept(L"DBG: Server Address : 10."), 0);
    });
}

TEST_F(LanLog, AfterTheViewerHangsUpDiscoveryStartsAgainAndTheGapFollows) {
    IN_CHILD([] {
        LanChild lan;
        zvLogInit(2, nullptr, &gInstance);
        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(lan.Peer()));
        zvLogDebug(L"first");
        CHILD_CHECK(Received(peer, "DBG: first", 10000));
        peer.SetAnnounce("");  // quiet while the gap lasts
        peer.HangUp();
        // The hang-up has to be noticed first. A gap line logged while the channel still believed
        // in the old connection could be lost with it.
        CHILD_CHECK(
            kptest::PollUntil([] { return !zvLogLanIsConnected() && zvLogLanIsDiscovering(); }, 5000, 10));
        for (int i = 1; i <= 5; ++i) zvLogDebug(L"gap %d", i);
        // Longer than one discovery step, so the channel looks for a viewer at least once during
        // the gap and finds none.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        peer.SetAnnounce("127.0.0.1:" + std::to_string(lan.server));
        CHILD_CHECK(Received(peer, "DBG: gap 5", 10000));
        const std::vector<Line> lines = LinesOf(peer);
        int last = -1;
        for (int i = 1; i <= 5; ++i) {
            // Looks only at connection 2, the one made after the hang-up. A line that is missing
            // there gives -1, which is not above the starting value of -1, so it fails the same
            // check as a wrong order.
            const int at = IndexOf(lines, "DBG: gap " + std::to_string(i), 2);
            CHILD_CHECK(at > last);
            last = at;
        }
        CHILD_CHECK_EQ(peer.Connections(), 2);
    });
}

TEST_F(LanLog, DroppedLinesAreCountedAndReportedOnce) {
    IN_CHILD([] {
        LanChild lan;
        zvLogInit(2, nullptr, &gInstance);
        // Fifty lines more than the log keeps, so with no viewer to take them at least the first
        // fifty have to be dropped.
        const int total = static_cast<int>(ZV_LOG_KEPT_MAX) + 50;
        for (int i = 0; i < total; ++i) zvLogDebug(L"n %d", i);
        // The drops are counted before the viewer starts; a viewer that came earlier could take
        // lines in time and change the count.
        CHILD_CHECK(kptest::PollUntil([] { return zvLogLanDroppedLines() >= 50; }, 5000, 10));

        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(lan.Peer()));
        CHILD_CHECK(kptest::PollUntil(
            [&] {
                for (const Line& l : LinesOf(peer))
                    if (l.text.rfind("WRN: LAN log: ", 0) == 0) return true;
                return false;
            },
            15000, 50));
        // Taken once the report has arrived. The checks below expect the last numbered line in
        // this same list, so the report may not overtake the lines that were kept.
        const std::vector<Line> lines = LinesOf(peer);
        int reports = 0, first = -1, previous = -1;
        bool contiguous = true;
        std::string report;
        for (const Line& l : lines) {
            if (l.text.rfind("WRN: LAN log: ", 0) == 0) {
                ++reports;
                report = l.text;
            }
            int n = -1;
            if (std::sscanf(l.text.c_str(), "DBG: n %d", &n) == 1) {
                if (first < 0) first = n;
                // A jump in the numbers would mean that lines were lost in the middle; they may be
                // missing only at the front.
                if (previous >= 0 && n != previous + 1) contiguous = false;
                previous = n;
            }
        }
        CHILD_CHECK_EQ(reports, 1);
        // Not an exact number, because the channel logs lines of its own, and these take up room
        // among the kept ones too.
        CHILD_CHECK(first >= 50);  // the oldest went unsent
        CHILD_CHECK_EQ(previous, total - 1);
        CHILD_CHECK(contiguous);
        CHILD_CHECK_EQ(report,
                       "WRN: LAN log: " + std::to_string(zvLogLanDroppedLines()) + " lines were dropped");
    });
}

TEST_F(LanLog, ChannelStepsOneByOne) {
    IN_CHILD([] {
        LanChild lan;
        // Held before the log starts, so that connecting, sending and polling happen only when
        // this test calls them.
        zvLogLanHoldSender(true);
        zvLogInit(2, nullptr, &gInstance);
        CHILD_CHECK(zvLogLanIsDiscovering());
        zvLogConnectServer();  // nothing found yet
        CHILD_CHECK(!zvLogLanIsConnected());

        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(lan.Peer()));
        CHILD_CHECK(kptest::PollUntil([] { return CountKept(L"DBG: Server Address") >= 1; }, 5000, 10));
        // An address had been found by now. Forgetting it right before the connect leaves nothing
        // to connect to, even though the viewer is up.
        zvLogForgetServer();
        zvLogConnectServer();
        CHILD_CHECK(!zvLogLanIsConnected());
        CHILD_CHECK_EQ(peer.Connections(), 0);

        // Starting the running discovery thread again makes no second one: one step a second.
        zvStartDiscoveryThread();
        const int before = CountKept(L"DBG: Server Address");
        std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        const int steps = CountKept(L"DBG: Server Address") - before;
        // At one step a second, 2.5 seconds give two or three lines, and the range leaves room for
        // a slow computer. Two threads side by side would give about five.
        CHILD_CHECK(steps >= 1 && steps <= 4);

        zvLogConnectServer();
        CHILD_CHECK(zvLogLanIsConnected());
        CHILD_CHECK(!zvLogLanIsDiscovering());
        zvLogDebug(L"step line");
        // The held sender does not pass the line on by itself, so the test sends it.
        zvLogSendPending();
        CHILD_CHECK(Received(peer, "DBG: step line", 5000));

        peer.HangUp();
        // Gives the end of the connection time to reach this side before the poll looks for it.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // A single poll has to notice the closed connection and also start discovery again.
        zvLogPollServer();
        CHILD_CHECK(!zvLogLanIsConnected());
        CHILD_CHECK(zvLogLanIsDiscovering());
    });
}

TEST_F(LanLog, FixedPortsReachTheViewerOnTheGroupOfTheLocalAddress) {
    IN_CHILD([] {
        // The real ports are the computer's: one test run at a time uses them. (Taken in the
        // child: the test body up to here runs in both processes.)
        kptest::MachineLock ports("lan-log-fixed-ports");
        // Built after the lock and so destroyed before it: the channel is shut down and its ports
        // are let go while other runs are still kept out.
        LanChild lan(true);
        zvLogInit(2, nullptr, &gInstance);
        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(lan.Peer()));
        zvLogDebug(L"on the real ports");
        CHILD_CHECK(Received(peer, "DBG: on the real ports", 10000));
        // The port is written as a number and not taken from the constant, so a change of the
        // constant fails here.
        CHILD_CHECK(IndexOf(LinesOf(peer), "DBG: Server Address : 127.0.0.1 and 9897") >= 0);
    });
}

// Viewers that take nothing, stall or never accept: the logging thread still finishes at its own
// pace, and the lines the viewer could not take are counted.
class LanLogStalled : public kptest::ChildTest, public ::testing::WithParamInterface<LogViewerPeer::Mode> {};

TEST_P(LanLogStalled, LoggingNeverWaitsForTheViewer) {
    const LogViewerPeer::Mode mode = GetParam();
    IN_CHILD([mode] {
        LanChild lan;
        zvLogInit(2, nullptr, &gInstance);
        LogViewerPeer::Options o = lan.Peer(mode);
        // A small receive buffer fills quickly, so the slow viewer holds up the sender early in
        // the run.
        if (mode == LogViewerPeer::Mode::SlowRead) o.receiveBuffer = 4096;
        LogViewerPeer peer;
        CHILD_CHECK(peer.Start(o));
        // This viewer accepts nothing, so there is no connection count to wait for; the fixed time
        // lets the channel find it and try to connect.
        if (mode == LogViewerPeer::Mode::NeverAccept) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        } else {
            CHILD_CHECK(kptest::PollUntil([&] { return peer.Connections() >= 1; }, 6000, 10));
        }
        // Runs on a thread of its own so that the wait below can give up if logging gets stuck.
        auto logger = std::async(std::launch::async, [] {
            const std::wstring text(2000, L'q');
            // Each line is over 4000 bytes in UTF-16, about 80 MB in all, far more than the socket
            // buffers and the kept lines can hold for a stalled viewer.
            for (int i = 0; i < 20000; ++i) zvLogDebug(L"%d %s", i, text);
        });
        const bool finished = logger.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        CHILD_CHECK(finished);
        // Returning is not possible here: the future of std::async waits for its thread when it is
        // destroyed, so a stuck logger would hang the child process as well.
        if (!finished) std::_Exit(2);
        CHILD_CHECK(kptest::PollUntil([] { return zvLogLanDroppedLines() > 0; }, 15000, 20));
        CHILD_CHECK_EQ(peer.BadFrames(), 0);
        // A viewer that takes nothing more counts as gone after the limit, and is found again.
        if (mode == LogViewerPeer::Mode::ReadNothing || mode == LogViewerPeer::Mode::HeaderStall)
            CHILD_CHECK(kptest::PollUntil([&] { return peer.Connections() >= 2; }, 15000, 20));
    });
}

INSTANTIATE_TEST_SUITE_P(Viewers, LanLogStalled,
                         ::testing::Values(LogViewerPeer::Mode::ReadNothing, LogViewerPeer::Mode::HeaderStall,
                                           LogViewerPeer::Mode::NeverAccept, LogViewerPeer::Mode::SlowRead),
                         [](const ::testing::TestParamInfo<LogViewerPeer::Mode>& info) {
                             // googletest accepts only letters, digits and underscores in these
                             // names, and each value needs a different one.
                             switch (info.param) {
                                 case LogViewerPeer::Mode::ReadNothing:
                                     return std::string("ReadsNothing");
                                 case LogViewerPeer::Mode::HeaderStall:
                                     return std::string("SendsAHeaderAndStalls");
                                 case LogViewerPeer::Mode::NeverAccept:
                                     return std::string("AcceptQueueFull");
                                 case LogViewerPeer::Mode::SlowRead:
                                     return std::string("SmallReceiveBuffer");
                                 default:
                                     return std::string("Reads");
                             }
                         });

TEST(LanAnnouncement, ParsesOnlyHostColonPort) {
    struct Case {
        std::string payload;
        bool ok;
        std::string host;
        int port;
    };
    // The limits are tested from both sides: a host of 63 characters passes and 64 fails, port
    // 65535 passes and both 0 and 65536 fail. The case with a zero byte gives its length, 10, so
    // that the byte after "80" is part of the payload.
    const Case cases[] = {
        {"192.168.1.50:9897", true, "192.168.1.50", 9897},
        {"myhost:7000", true, "myhost", 7000},
        {"a-b.c:1", true, "a-b.c", 1},
        {std::string(63, 'h') + ":65535", true, std::string(63, 'h'), 65535},
        {std::string(64, 'h') + ":80", false, "", 0},
        {"myhost", false, "", 0},
        {"myhost:", false, "", 0},
        {":80", false, "", 0},
        {"myhost:0", false, "", 0},
        {"myhost:65536", false, "", 0},
        {"myhost:123456", false, "", 0},
        {"my host:80", false, "", 0},
        {"myhost:80:81", false, "", 0},
        {"myhost:+80", false, "", 0},
        {std::string("myhost:80\0", 10), false, "", 0},
        {"h\xC3\xA9:80", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        // Neither start value is an expected result, so a refused payload must be seen to reset
        // the host to empty and the port to 0.
        std::string host = "x";
        int port = -5;
        const bool ok = zvParseAnnouncement(reinterpret_cast<const uint8_t*>(c.payload.data()),
                                            static_cast<int>(c.payload.size()), host, port);
        EXPECT_EQ(ok, c.ok) << c.payload;
        EXPECT_EQ(host, c.host) << c.payload;
        EXPECT_EQ(port, c.port) << c.payload;
    }
    // Only the payload's length counts.
    const std::string longer = "myhost:7000ignored";
    std::string host;
    int port = 0;
    // 11 is the length of "myhost:7000". Reading past it would take "ignored" into the port and
    // make the text invalid.
    EXPECT_TRUE(zvParseAnnouncement(reinterpret_cast<const uint8_t*>(longer.data()), 11, host, port));
    EXPECT_EQ(port, 7000);
}

TEST(LanDiscovery, ClientHearsTheViewerAndForgets) {
    kptest::TempHome home;
    const int port = kptest::PeerFreePort(SOCK_DGRAM);
    zvARPClient client;
    EXPECT_EQ(client.Start(port, L"127.0.0.1"), 1);
    EXPECT_EQ(client.GetGroupAddress(), L"239.0.0.64");
    std::wstring host;
    int announced = 0;
    EXPECT_EQ(client.GetServer(host, announced), 0);
    // Without a server the port comes back as -1, not 0 as from a refused announcement in the
    // parser.
    EXPECT_EQ(announced, -1);
    LogViewerPeer peer;
    LogViewerPeer::Options o;
    o.discoveryPort = port;
    o.announce = "127.0.0.1:4321";
    ASSERT_TRUE(peer.Start(o));
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            // The test takes the discovery steps itself and asks after each one whether the
            // announcement has been heard.
            client.Step();
            return client.GetServer(host, announced) == 1;
        },
        3000, 100));
    EXPECT_EQ(host, L"127.0.0.1");
    EXPECT_EQ(announced, 4321);
    std::wstring address;
    EXPECT_TRUE(client.GetServerAddress(address, announced));
    EXPECT_EQ(address, L"127.0.0.1");

    client.Forget();
    EXPECT_EQ(client.GetServer(host, announced), 0);
    EXPECT_EQ(host, L"");

    // Stop ends the thread and closes the group socket.
    client.GetThread().interval = 100;
    // From here the thread takes the steps. The viewer is still announcing, so the server that was
    // just forgotten is found again without a call to Step.
    client.GetThread().Start();
    EXPECT_TRUE(kptest::PollUntil([&] { return client.GetServer(host, announced) == 1; }, 3000, 20));
    EXPECT_EQ(client.Stop(), 0);
    EXPECT_FALSE(client.GetThread().IsRunning());
    EXPECT_FALSE(client.IsOpen());
    // Stop also forgets the server, so an old address cannot be used after a later start.
    EXPECT_EQ(client.GetServer(host, announced), 0);
    EXPECT_EQ(announced, -1);
    // A stopped client can be started again and opens a new socket, which Close then ends.
    client.Start(port, L"127.0.0.1");
    EXPECT_TRUE(client.IsOpen());
    EXPECT_EQ(client.Close(), 0);
    EXPECT_FALSE(client.IsOpen());
}

}  // namespace
