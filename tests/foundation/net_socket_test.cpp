// The socket classes on loopback sockets: frames in and out, what a bad peer can send, the group
// rule and the local address. Raw bytes come from plain POSIX sockets of the test.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/log_viewer_peer.h"
#include "common/test_helpers.h"
#include "common/test_support.h"
#include "foundation/zvLogLan.h"
#include "foundation/zvNetwork.h"
#include "foundation/zvRegistry.h"
#include "platform/appmsg.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace {

// Code that the NetSocket tests register before use. On the wire it is little-endian, so a frame
// starts with the bytes 90 4F 71 8A.
constexpr uint32_t kCode = 0x8A714F90u;

class NetSocket : public ::testing::Test {
  protected:
    // The table of accepted codes is process-wide and a frame whose code is not in it is refused,
    // so the code must be registered before the first Receive. Doing it again for each test does
    // no harm.
    void SetUp() override { zvRegisterMessageCode(kCode); }
};

// A connected TCP pair: `client` connected to `server`, accepted from `listener`.
struct TcpPair {
    zvNetworkV2 listener, client, server;
    int port = 0;

    // Runs on one thread: the kernel completes the handshake for a listening socket by itself, so
    // Connect can return before Accept is called. The first step that fails gives false, and the
    // members then stay as far as they got.
    bool Make() {
        if (listener.Create(ZV_NET_TCP, L"127.0.0.1", 0) != 0) return false;
        plat::SockAddr4 a;
        // Port 0 lets the system choose a free port, so the real number has to be read back from
        // the bound socket before a client can use it.
        plat::SockLocalName(listener.GetSocket(), &a);
        port = a.port;
        if (listener.Listen(4) != 0) return false;
        if (client.Create(ZV_NET_TCP, L"127.0.0.1", 0) != 0) return false;
        if (client.Connect(L"127.0.0.1", port) != 0) return false;
        return listener.Accept(server) == 0;
    }
};

// Writes to the descriptor directly, past the class and its counters, so that broken frames can be
// sent too. MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE. A failed
// ASSERT here leaves only this helper, not the test that called it.
void Raw(int fd, const std::string& bytes) {
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Needed before a Take that expects data, because Receive does not wait for a first byte and
// answers ZV_NET_NOTHING on an empty socket. The end of a stream counts as readable as well.
bool WaitReadable(zvNetworkV2& s, int ms = 2000) {
    return kptest::PollUntil([&] { return s.IsReadable() != 0; }, ms, 5);
}

struct Received {
    int rc = -1;
    std::string payload;
    uint32_t code = 0;
    std::wstring sender;
    double seconds = 0;
};

// Calls Receive once and measures how long it blocked, so that tests can tell an immediate refusal
// from a wait for missing bytes.
Received Take(zvNetworkV2& s) {
    Received r;
    std::unique_ptr<uint8_t[]> payload;
    int length = 0;
    const auto start = std::chrono::steady_clock::now();
    r.rc = s.Receive(payload, length, r.code, &r.sender);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Without a buffer the payload stays empty. With one, the explicit length keeps zero bytes
    // inside the data.
    if (payload)
        r.payload.assign(reinterpret_cast<const char*>(payload.get()), static_cast<std::size_t>(length));
    return r;
}

TEST_F(NetSocket, TcpFramesArriveWholeAndTheStreamStatesGiveTheirCodes) {
    TcpPair p;
    ASSERT_TRUE(p.Make());
    EXPECT_EQ(p.server.GetAddress(), L"127.0.0.1");
    EXPECT_EQ(p.server.GetType(), ZV_NET_TCP);

    // Nothing waiting: at once.
    EXPECT_EQ(Take(p.server).rc, ZV_NET_NOTHING);

    // 8 + 100 bytes in two parts: one frame.
    const std::string frame = kptest::PeerFrame(kCode, 100, std::string(100, 'p'));
    // 58 bytes are the 8-byte header and half of the body; the other 50 follow 300 ms later.
    // Receive therefore starts with an incomplete frame and has to wait for the rest of it.
    Raw(p.client.GetSocket(), frame.substr(0, 58));
    // The second half needs its own thread because Receive blocks this one in the meantime.
    std::thread rest([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Raw(p.client.GetSocket(), frame.substr(58));
    });
    ASSERT_TRUE(WaitReadable(p.server));
    const Received whole = Take(p.server);
    rest.join();
    EXPECT_EQ(whole.rc, 0);
    EXPECT_EQ(whole.code, kCode);
    EXPECT_EQ(whole.payload, std::string(100, 'p'));
    // The counter includes the header: 8 + 100.
    EXPECT_EQ(p.server.GetBytesReceived(), 108);

    // Our own Send gives the same bytes.
    ASSERT_EQ(p.client.Send("abc", 3, kCode), 0);
    ASSERT_TRUE(WaitReadable(p.server));
    const Received sent = Take(p.server);
    EXPECT_EQ(sent.rc, 0);
    EXPECT_EQ(sent.payload, "abc");
    // 8 + 3 bytes. The 108 bytes written by Raw are not in the count, since they never went
    // through Send.
    EXPECT_EQ(p.client.GetBytesSent(), 11);

    // Fewer than 8 bytes waiting.
    Raw(p.client.GetSocket(), frame.substr(0, 5));
    ASSERT_TRUE(WaitReadable(p.server));
    EXPECT_EQ(Take(p.server).rc, ZV_NET_SHORT);
    EXPECT_TRUE(p.server.IsOpen());

    // The peer closes: gone, then no socket for a send.
    p.client.Close();
    // Gives the close time to reach the other end, so that the 0 below comes from the unread bytes
    // and not from a close still on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(p.server.IsPeerClosed(), 0) << "five bytes are still waiting";
    // Only when the waiting bytes are gone does the end of the stream become visible to
    // IsPeerClosed and Receive.
    p.server.Drain();
    ASSERT_TRUE(WaitReadable(p.server));
    EXPECT_EQ(p.server.IsPeerClosed(), 1);
    // Receive closes its own socket on finding the end of the stream, which is why the calls after
    // it answer ZV_NET_NO_SOCKET.
    EXPECT_EQ(Take(p.server).rc, ZV_NET_GONE);
    EXPECT_FALSE(p.server.IsOpen());
    EXPECT_EQ(p.server.Send("x", 1, kCode), ZV_NET_NO_SOCKET);
    EXPECT_EQ(Take(p.server).rc, ZV_NET_NO_SOCKET);
}

// A TCP stream cannot be picked up again after a header that makes no sense, so an unregistered
// code or a length outside 0 to 65536 closes the socket. Both ends of the range are still good
// frames.
TEST_F(NetSocket, TcpHeadersOutsideTheRulesCloseWithoutWaiting) {
    struct Case {
        uint32_t code;
        int32_t length;
        int rc;
        bool open;
    };
    const Case cases[] = {
        {0x12345678u, 4, ZV_NET_UNKNOWN_CODE, false},
        {kCode, -1, ZV_NET_UNKNOWN_CODE, false},
        {kCode, 65537, ZV_NET_UNKNOWN_CODE, false},
        {kCode, 0x7FFFFFFF, ZV_NET_UNKNOWN_CODE, false},
        {kCode, 65536, 0, true},
        {kCode, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // A fresh pair for each case, because a refused header closes the receiving socket.
        TcpPair p;
        ASSERT_TRUE(p.Make());
        // A bad header gets only 4 body bytes whatever length it claims. A receiver that believed
        // 65537 would wait for bytes that never come and miss the time limit below.
        const int body = c.rc == 0 ? c.length : 4;
        Raw(p.client.GetSocket(),
            kptest::PeerFrame(c.code, c.length, std::string(static_cast<std::size_t>(body), 'z')));
        ASSERT_TRUE(WaitReadable(p.server));
        // Let the whole frame arrive, so that a good one never waits either.
        kptest::PollUntil(
            [&] {
                // Counts the waiting bytes without reading them. For the largest good frame the
                // poll ends at 8 + 65536 = 65544.
                int n = 0;
                p.server.GetAvailable(n);
                return n >= 8 + body;
            },
            2000, 5);
        const Received r = Take(p.server);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_EQ(p.server.IsOpen(), c.open);
        // Below the 1.5 seconds that the stalled frame takes at least, so a refusal by timeout
        // would not pass.
        EXPECT_LT(r.seconds, 1.0);
        if (c.rc == 0) {
            EXPECT_EQ(r.payload.size(), static_cast<std::size_t>(c.length));
        }
        if (!c.open) {
            EXPECT_EQ(p.server.Send("x", 1, kCode), ZV_NET_NO_SOCKET);
        }
    }
}

TEST_F(NetSocket, AStalledFrameCountsAsGoneAfterTheLimit) {
    TcpPair p;
    ASSERT_TRUE(p.Make());
    // The header promises 100 bytes and 11 follow. The header itself is valid, so only the wait
    // for the other 89 can end the call.
    Raw(p.client.GetSocket(), kptest::PeerFrame(kCode, 100, "only a part"));
    ASSERT_TRUE(WaitReadable(p.server));
    const Received r = Take(p.server);
    EXPECT_EQ(r.rc, ZV_NET_GONE);
    EXPECT_FALSE(p.server.IsOpen());
    // The lower bound makes sure that Receive really waited and did not give up on the first
    // incomplete read.
    EXPECT_GE(r.seconds, 1.5);
}

TEST_F(NetSocket, SendToAVanishedPeerFailsAndTheProcessLives) {
    TcpPair p;
    ASSERT_TRUE(p.Make());
    p.server.Close();
    const std::string big(60000, 'v');
    int rc = 0;
    // The first sends after the close can still succeed, because the kernel takes the bytes before
    // the peer's reset arrives. The loop goes on until an error comes back, with a short pause to
    // let the reset in.
    for (int i = 0; i < 200 && rc == 0; ++i) {
        rc = p.client.Send(big.data(), static_cast<int>(big.size()), kCode);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A reset or a broken pipe, reported and not raised as a signal.
    EXPECT_GT(rc, ZV_NET_ERROR_BASE);
    EXPECT_LT(rc, ZV_NET_ERROR_BASE + 1000);
}

TEST_F(NetSocket, SendWithALimitGivesUpOnAPeerThatReadsNothing) {
    TcpPair p;
    ASSERT_TRUE(p.Make());
    // Small buffers fill after little data, so Send soon has to wait for a server that never
    // reads.
    p.client.SetBufferSizes(4096, 4096);
    p.client.SetSendTimeout(300);
    const std::string big(60000, 'w');
    int rc = 0;
    const auto start = std::chrono::steady_clock::now();
    // At most 400 * 60000 = 24 million bytes, far more than the buffers hold, so the loop is
    // expected to end by the send limit and not by its count.
    for (int i = 0; i < 400 && rc == 0; ++i)
        rc = p.client.Send(big.data(), static_cast<int>(big.size()), kCode);
    EXPECT_EQ(rc, ZV_NET_ERROR_BASE + plat::SockErrorTimedOut());
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

// The group receiver of 127.0.0.1 (group 239.0.0.64) on a port of its own.
struct GroupPair {
    // The raw peer sends the datagrams and the receiver under test reads them.
    zvMCNetwork receiver;
    kptest::LogViewerPeer raw;
    int port = kptest::PeerFreePort(SOCK_DGRAM);

    // The receiver joins first, so that it is already listening when the peer starts. The false
    // passed to OpenGroup selects the receiving role; a sender passes true.
    bool Make() {
        if (receiver.OpenGroup(false, L"127.0.0.1", port) != 0) return false;
        kptest::LogViewerPeer::Options o;
        o.discoveryPort = port;
        return raw.Start(o);
    }
};

// Each datagram stands alone, so a bad one can be dropped without losing the place in a stream.
// The socket therefore stays open, and an impossible length gives ZV_NET_SHORT here, where TCP
// answers ZV_NET_UNKNOWN_CODE and closes.
TEST_F(NetSocket, UdpReadsOneDatagramAndDropsBadOnesKeepingTheSocket) {
    GroupPair g;
    ASSERT_TRUE(g.Make());
    EXPECT_EQ(g.receiver.GetGroupAddress(), L"239.0.0.64");
    struct Case {
        std::string bytes;
        int rc;
    };
    // With an empty body this is just the 8 header bytes, so its first 7 are one byte too few.
    const std::string header = kptest::PeerFrame(kCode, 10, "");
    // The declared length decides what is taken. 10 declared with 4 sent is refused, while 4
    // declared with 17 sent gives the first 4, "long", and loses the tail. An empty datagram is
    // short as well, not a closed peer.
    const Case cases[] = {
        {"", ZV_NET_SHORT},
        {"\x90\x4F\x71", ZV_NET_SHORT},
        {header.substr(0, 7), ZV_NET_SHORT},
        {kptest::PeerFrame(kCode, -1, "abcd"), ZV_NET_SHORT},
        {kptest::PeerFrame(kCode, 65537, "abcd"), ZV_NET_SHORT},
        {kptest::PeerFrame(kCode, 0x7FFFFFFF, "abcd"), ZV_NET_SHORT},
        {kptest::PeerFrame(kCode, 10, "four"), ZV_NET_SHORT},  // lies about its length
        {kptest::PeerFrame(0x0BADC0DEu, 4, "abcd"), ZV_NET_UNKNOWN_CODE},
        {kptest::PeerFrame(kCode, 4, "good"), 0},
        {kptest::PeerFrame(kCode, 4, "long tail ignored"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        g.raw.SendDatagram(c.bytes);
        ASSERT_TRUE(WaitReadable(g.receiver));
        const Received r = Take(g.receiver);
        EXPECT_EQ(r.rc, c.rc);
        EXPECT_LT(r.seconds, 1.0);
        EXPECT_TRUE(g.receiver.IsOpen());
        if (c.rc == 0) {
            // The body starts after the 8 header bytes of the datagram.
            EXPECT_EQ(r.payload.substr(0, 4), c.bytes.substr(8, 4));
            EXPECT_EQ(r.payload.size(), 4u);
            EXPECT_EQ(r.sender, L"127.0.0.1");
        }
        EXPECT_EQ(Take(g.receiver).rc, ZV_NET_NOTHING) << "one datagram per call";
    }
    // The message forms.
    g.raw.SendDatagram(kptest::PeerFrame(kCode, 3, "msg"));
    ASSERT_TRUE(WaitReadable(g.receiver));
    zvNetMessage m;
    EXPECT_EQ(g.receiver.ReceiveFromGroup(&m), 0);
    // Built from pointer and length, so nothing depends on a terminating NUL behind the payload.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(m.payload.get()), static_cast<std::size_t>(m.length)),
              "msg");
    EXPECT_EQ(m.code, kCode);
    g.raw.SendDatagram(kptest::PeerFrame(kCode, 2, "hi"));
    ASSERT_TRUE(WaitReadable(g.receiver));
    std::unique_ptr<uint8_t[]> payload;
    int length = 0;
    uint32_t code = 0;
    EXPECT_EQ(g.receiver.ReceiveFromGroupRaw(payload, length, code), 0);
    EXPECT_EQ(length, 2);
}

TEST_F(NetSocket, GroupSenderReachesTheGroupReceiver) {
    const int port = kptest::PeerFreePort(SOCK_DGRAM);
    zvMCNetwork receiver, sender;
    ASSERT_EQ(receiver.OpenGroup(false, L"127.0.0.1", port), 0);
    // A second receiver of the same group port on this computer can open it too.
    zvMCNetwork second;
    EXPECT_EQ(second.OpenGroup(false, L"127.0.0.1", port), 0);
    ASSERT_EQ(sender.OpenGroup(true, L"127.0.0.1", port), 0);
    EXPECT_EQ(sender.GetGroupPort(), port);
    ASSERT_EQ(sender.SendToGroup("hello", 5, kCode), 0);
    // Multicast gives each socket joined on the port its own copy, so one receiver reading the
    // message does not take it from the other.
    for (zvMCNetwork* r : {&receiver, &second}) {
        ASSERT_TRUE(WaitReadable(*r));
        zvNetMessage m;
        std::wstring from;
        EXPECT_EQ(r->ReceiveMessage(&m, &from), 0);
        EXPECT_EQ(m.length, 5);
        EXPECT_EQ(from, L"127.0.0.1");
    }
}

TEST(NetAddress, GroupRuleAndLocalAddress) {
    // Has to exist before the first registry write, so that the settings land in a temporary home
    // and not in the user's own.
    kptest::TempHome home;
    zvRegSetCompanyName(L"Vantrel");
    zvRegWriteString(nullptr, nullptr, L"IP-Address", L"127.0.0.1");
    struct Case {
        const wchar_t* local;
        const wchar_t* group;
    };
    const Case cases[] = {
        {L"10.1.2.3", L"239.1.2.64"},  {L"192.168.10.23", L"239.168.10.64"},
        {L"239.1.2.3", L"239.1.2.64"},  // a group address goes through the rule once more
        {L"250.7.8.9", L"239.7.8.64"}, {L"myhost", L"239.0.0.64"},  // not dotted: from the local address
        {L"1.2.3", L"239.0.0.64"},     {L"1.2.3.256", L"239.0.0.64"},
    };
    for (const Case& c : cases) EXPECT_EQ(zvGroupForLocalAddress(c.local), c.group) << c.local;

    zvMCNetwork group;
    group.OpenGroup(false, L"10.1.2.3", 9);  // no such interface here: only the group is set
    EXPECT_EQ(group.GetGroupAddress(), L"239.1.2.64");

    // This form rewrites its argument in place. Unlike zvGroupForLocalAddress it has no fallback:
    // text that is not dotted gives false and stays as it was.
    std::wstring text = L"172.16.5.9";
    EXPECT_TRUE(zvGetGroupAddress(text));
    EXPECT_EQ(text, L"239.16.5.64");
    text = L"host";
    EXPECT_FALSE(zvGetGroupAddress(text));
    EXPECT_EQ(text, L"host");

    std::wstring local;
    // 15 characters and the NUL just fill the 16-character buffer.
    zvRegWriteString(nullptr, nullptr, L"IP-Address", L"192.168.100.200");  // 15 characters
    zvGetLocalAddress(local);
    EXPECT_EQ(local, L"192.168.100.200");
    // Too long for its 16-character buffer: read as absent, so an interface's address.
    zvRegWriteString(nullptr, nullptr, L"IP-Address", L"192.168.100.2000");
    zvGetLocalAddress(local);
    EXPECT_EQ(local, plat::Utf8ToWide(plat::FirstInterfaceIPv4()));
    EXPECT_NE(local, L"127.0.1.1");
    // The any-address names no interface and is treated like a missing setting.
    zvRegWriteString(nullptr, nullptr, L"IP-Address", L"0.0.0.0");
    zvGetLocalAddress(local);
    EXPECT_EQ(local, plat::Utf8ToWide(plat::FirstInterfaceIPv4()));

    std::wstring resolved;
    zvResolveAddress(L"10.0.0.7", resolved);
    EXPECT_EQ(resolved, L"10.0.0.7");
    zvResolveAddress(L"localhost", resolved, 2000);
    EXPECT_EQ(resolved, L"127.0.0.1");
    // The .invalid domain is reserved and never resolves. The failure also clears the text, which
    // still held the address of localhost.
    zvResolveAddress(L"no-such-host.invalid", resolved, 2000);
    EXPECT_EQ(resolved, L"");

    plat::SockAddr4 a;
    zvMakeSockAddr(a, L"1.2.3.4", 80);
    // The address is kept in network byte order, the port in host order.
    EXPECT_EQ(a.address, htonl(0x01020304));
    EXPECT_EQ(a.port, 80);
    zvMakeSockAddr(a, nullptr, 9);
    EXPECT_EQ(a.address, plat::kInAddrAny);
    // No name lookup takes place here: text that does not parse gives the none-address, and only a
    // null pointer means any address.
    zvMakeSockAddr(a, L"not an address", 9);
    EXPECT_EQ(a.address, plat::kInAddrNone);
}

TEST_F(NetSocket, SmallOperations) {
    TcpPair p;
    ASSERT_TRUE(p.Make());
    EXPECT_EQ(p.client.SetNoDelay(), 0);
    EXPECT_EQ(p.client.SetBlocking(false), 0);
    EXPECT_EQ(p.client.SetBlocking(true), 0);
    EXPECT_EQ(p.client.SetBufferSizes(0, 0), 0);
    EXPECT_GT(zvDefaultReceiveBuffer(), 0);
    EXPECT_GT(zvDefaultSendBuffer(), 0);
    EXPECT_EQ(p.server.GetHostNumber(), 1);

    p.client.SetName(L"Log");
    EXPECT_EQ(p.client.GetWriteLockName(), L"Write Lock of Log");
    EXPECT_EQ(p.client.GetReadLockName(), L"Read Lock of Log");

    // Starts at a value that GetAvailable cannot report as a count, so a call that leaves it
    // untouched is noticed.
    int count = -1;
    Raw(p.client.GetSocket(), "12345");
    ASSERT_TRUE(WaitReadable(p.server));
    EXPECT_EQ(p.server.GetAvailable(count), 0);
    EXPECT_EQ(count, 5);
    p.server.Drain();
    EXPECT_EQ(p.server.GetAvailable(count), 0);
    EXPECT_EQ(count, 0);

    // Detach forgets, CopyFrom takes over.
    zvNetworkV2 other;
    // Remembered because Detach lets go of the descriptor without closing it. The test then has to
    // close it itself.
    const int fd = p.server.GetSocket();
    other.CopyFrom(p.server);
    EXPECT_FALSE(p.server.IsOpen());
    EXPECT_EQ(other.GetSocket(), fd);
    EXPECT_EQ(other.GetAddress(), L"127.0.0.1");
    other.Detach();
    EXPECT_FALSE(other.IsOpen());
    ::close(fd);

    // Errors of an object without a socket.
    zvNetworkV2 none;
    EXPECT_EQ(none.Listen(1), ZV_NET_NO_SOCKET);
    EXPECT_EQ(none.Accept(other), ZV_NET_ACCEPT_FAILED);
    EXPECT_EQ(none.Connect(L"127.0.0.1", 1), ZV_NET_CONNECT_FAILED);
    EXPECT_EQ(none.GetAvailable(count), ZV_NET_NO_SOCKET);
    EXPECT_EQ(none.Stop(), 0);
    EXPECT_EQ(none.GetHostNumber(), 0);

    // A refused connect.
    zvNetworkV2 refused;
    ASSERT_EQ(refused.Create(ZV_NET_TCP, L"127.0.0.1", 0), 0);
    // A port that was just free has no listener, so the loopback interface refuses the connection
    // at once.
    EXPECT_EQ(refused.Connect(L"127.0.0.1", kptest::PeerFreePort(SOCK_STREAM), 2000), ZV_NET_CONNECT_FAILED);

    // Non-blocking connect, then writable.
    zvNetworkV2 nb;
    ASSERT_EQ(nb.Create(ZV_NET_TCP, L"127.0.0.1", 0), 0);
    // The result is not checked, because a non-blocking connect may still be in progress on
    // return. Becoming writable is the sign that the attempt has finished.
    nb.ConnectNonBlocking(L"127.0.0.1", p.port);
    EXPECT_TRUE(kptest::PollUntil([&] { return nb.IsWritable() == 1; }, 2000, 5));
    zvNetworkV2 accepted;
    EXPECT_EQ(p.listener.Accept(accepted), 0);
}

TEST_F(NetSocket, SelectZeroKeepsTheReadyOnes) {
    TcpPair a, b;
    ASSERT_TRUE(a.Make());
    ASSERT_TRUE(b.Make());
    Raw(a.client.GetSocket(), "x");
    ASSERT_TRUE(WaitReadable(a.server));
    zvSocketSet read, write, error;
    zvSocketSetClear(read);
    zvSocketSetClear(write);
    zvSocketSetClear(error);
    // Only a.server has a byte waiting. b.server is idle, so it has to drop out of both the read
    // and the error set.
    zvSocketSetAdd(read, a.server);
    zvSocketSetAdd(read, b.server);
    zvSocketSetAdd(read, b.server);  // once only
    zvSocketSetAdd(write, a.client);
    zvSocketSetAdd(error, b.server);
    EXPECT_EQ(read.count, 2);
    // The write set comes first in the argument list. The sets are rewritten in place, and the sum
    // over them is returned: a.server readable and a.client writable make 2.
    EXPECT_EQ(zvSelectZero(&write, &read, &error), 2);
    EXPECT_TRUE(zvSocketSetHas(read, a.server));
    EXPECT_FALSE(zvSocketSetHas(read, b.server));
    EXPECT_TRUE(zvSocketSetHas(write, a.client));
    EXPECT_EQ(error.count, 0);
    zvNetworkV2 closed;
    EXPECT_FALSE(zvSocketSetHas(read, closed));
}

TEST(NetCodes, TableAcceptsUpTo128Codes) {
    // A fresh process: the table is process-wide.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The 128 places go to the first codes registered, so 129 to 200 are turned away. The repeated
    // 5 and the never registered 0 change nothing. The child can report only through its exit
    // status.
    EXPECT_EXIT(
        {
            for (uint32_t c = 1; c <= 200; ++c) zvRegisterMessageCode(c);
            zvRegisterMessageCode(5);
            const bool ok = zvIsAcceptedCode(1) && zvIsAcceptedCode(128) && !zvIsAcceptedCode(129) &&
                            !zvIsAcceptedCode(0);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(NetAsync, ConnectAsyncPostsTheSocketAndACopyOfTheHost) {
    zvRegisterMessageCode(kCode);
    zvNetworkV2 listener;
    ASSERT_EQ(listener.Create(ZV_NET_TCP, L"127.0.0.1", 0), 0);
    plat::SockAddr4 a;
    plat::SockLocalName(listener.GetSocket(), &a);
    // Nothing here calls Accept. The connections complete in the backlog, and its 4 places are
    // enough for the two that succeed.
    ASSERT_EQ(listener.Listen(4), 0);

    plat::SetAppMsgUiThread();
    // The socket starts at -2 because -1 is the posted result of a failed attempt.
    struct Got {
        int socket = -2;
        std::wstring host;
        int count = 0;
    } got;
    // The handler owns the host text: the message carries a pointer to a heap string, and the
    // unique_ptr frees it after the copy. The count tells the waits below which of the three
    // attempts has reported.
    const plat::AppMsgWindow window = plat::RegisterAppMsgWindow([&](uint32_t msg, uintptr_t w, intptr_t l) {
        if (msg == WM_SOCKET_CONNECTED) {
            std::unique_ptr<std::wstring> host(reinterpret_cast<std::wstring*>(l));
            // Goes through the signed type so that a posted -1 comes out as -1 again.
            got.socket = static_cast<int>(static_cast<intptr_t>(w));
            got.host = *host;
            ++got.count;
        }
        return intptr_t{0};
    });

    // By host text: one attempt.
    zvNetworkV2 owner;
    owner.ConnectAsync(L"localhost", a.port, window);
    // The messages have to be dispatched inside the wait, or the handler would not run and the
    // count would stay where it is.
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            plat::DispatchAppMessages();
            return got.count == 1;
        },
        5000, 10));
    EXPECT_FALSE(owner.IsConnecting());
    EXPECT_TRUE(owner.IsOpen());
    EXPECT_EQ(got.socket, owner.GetSocket());
    // The text outlives the thread's own copy, which its stop step clears.
    owner.GetConnectionThread().Stop();
    EXPECT_EQ(got.host, L"127.0.0.1");
    EXPECT_EQ(owner.GetConnectionThread().GetConnectedHost(), L"127.0.0.1");

    // A failed attempt posts -1 and an empty text.
    zvNetworkV2 failing;
    failing.ConnectAsync(L"127.0.0.1", kptest::PeerFreePort(SOCK_STREAM), window);
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            plat::DispatchAppMessages();
            return got.count == 2;
        },
        5000, 10));
    EXPECT_EQ(got.socket, -1);
    EXPECT_EQ(got.host, L"");
    EXPECT_FALSE(failing.IsConnecting());

    // Through discovery: waits for an announcement, then connects to the stored port.
    const int discovery = kptest::PeerFreePort(SOCK_DGRAM);
    zvARPClient client;
    client.Start(discovery, L"127.0.0.1");
    kptest::LogViewerPeer peer;
    kptest::LogViewerPeer::Options o;
    o.discoveryPort = discovery;
    // The announced port 7000 is not the one used. The host comes from the announcement, the port
    // from the argument of ConnectAsyncViaDiscovery.
    o.announce = "127.0.0.1:7000";
    ASSERT_TRUE(peer.Start(o));
    zvNetworkV2 viaDiscovery;
    viaDiscovery.ConnectAsyncViaDiscovery(&client, a.port, window);
    // Drives the discovery client by hand for up to 50 * 100 ms. The two fields of got only serve
    // as room for the answer here; the posted message overwrites them later.
    for (int i = 0; i < 50 && !client.GetServerAddress(got.host, got.socket); ++i) {
        client.Step();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(kptest::PollUntil(
        [&] {
            plat::DispatchAppMessages();
            return got.count == 3;
        },
        5000, 10));
    EXPECT_TRUE(viaDiscovery.IsOpen());
    EXPECT_EQ(got.host, L"127.0.0.1");
    // The handler refers to the local got, so it must be gone before the test returns.
    plat::UnregisterAppMsgWindow(window);
}

TEST(NetWakeOnLan, MagicPacketBytesAndBroadcast) {
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::string packet = zvMakeWakeOnLanPacket(mac);
    // 6 bytes of FF and 16 copies of the 6-byte address: 6 + 16 * 6 = 102.
    ASSERT_EQ(packet.size(), 102u);
    EXPECT_EQ(packet.substr(0, 6), std::string(6, '\xFF'));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(packet.substr(6 + 6 * i, 6), std::string(reinterpret_cast<const char*>(mac), 6)) << i;

    // Heard by a listener on this computer when the broadcast can leave at all.
    const int port = kptest::PeerFreePort(SOCK_DGRAM);
    const int listener = ::socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroed, so the socket is bound to the any-address and can hear broadcasts.
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    const int rc = zvSendWakeOnLan(mac, port);
    if (rc != 0) {
        ::close(listener);
        GTEST_SKIP() << "no broadcast route here (error " << rc << ")";
    }
    // A broadcast that gets lost then fails the test after 2 seconds instead of blocking it for
    // good.
    timeval tv{2, 0};
    ::setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // Larger than the packet, so that extra bytes would show in the length instead of being cut
    // off.
    char buf[256];
    const ssize_t n = ::recv(listener, buf, sizeof buf, 0);
    ::close(listener);
    ASSERT_EQ(n, 102);
    EXPECT_EQ(std::string(buf, 102), packet);
}

}  // namespace
