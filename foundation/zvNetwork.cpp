/*
 * Carries frames of an 8-byte header (code, then payload length) and a payload over TCP
 * connections and UDP datagrams, with multicast groups derived from the local address. A socket
 * comes from Create, Accept, AttachSocket or CopyFrom and lives in one atomic descriptor, where -1
 * means closed; Send and Receive take separate locks, and Close takes both. Received frames pass
 * only if their code was registered beforehand and their length is within the limit. Background
 * connects run on a connection thread that makes its attempt on a socket of its own, moves it into
 * the owner on success and posts a window message.
 */
#include "foundation/zvNetwork.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "foundation/zvRegistry.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// The accepted-code table.
struct AcceptedCodes {
    // Guards codes and count together, since registration and the lookups of receiving threads may
    // overlap.
    std::mutex mutex;
    uint32_t codes[zvMaxAcceptedCodes] = {};
    int count = 0;
};
AcceptedCodes& Codes() {
    static AcceptedCodes* codes = new AcceptedCodes;  // never destroyed: receivers may run at exit
    return *codes;
}

// Create reads the system's buffer sizes once, from the first socket it sets up. Both stay 0
// before that, and also if that one read fails, because the once flag is then spent.
std::once_flag g_defaultsOnce;
std::atomic<int> g_defaultReceive{0};
std::atomic<int> g_defaultSend{0};

// Call it directly after the failing socket call, because a later socket call can replace the
// error it reads.
int Failed(int base = ZV_NET_ERROR_BASE) {
    return base + plat::SockError();
}

std::string Narrow(const wchar_t* text) {
    return text ? plat::WideToUtf8(text) : std::string();
}

// One lock of a socket object held for a scope; `pause` as zvLock::LockWait takes it.
class Hold {
  public:
    Hold(zvLock& lock, uint32_t timeoutMs) : lock_(lock) { lock_.LockWait(timeoutMs, 0); }
    ~Hold() { lock_.Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

  private:
    zvLock& lock_;
};

// Never negative, which matters because Send passes -1 for "no limit". Fractions are cut off, so
// 0.4 ms left already counts as 0.
int MillisecondsLeft(std::chrono::steady_clock::time_point end) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

// Writes both numbers lowest byte first whatever the machine's own byte order: a length of 300
// (0x12C) becomes 2C 01 00 00 in bytes 4 to 7. The length is made unsigned first so that the
// shifts work on plain bits.
void zvWriteFrameHeader(uint8_t* out, uint32_t code, int32_t length) {
    const uint32_t len = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<uint8_t>(code >> (8 * i));
        out[4 + i] = static_cast<uint8_t>(len >> (8 * i));
    }
}

// The length comes back signed and unchecked, so a peer's top bit makes it negative; both receive
// paths test for that before they use it. Either output may be null.
void zvReadFrameHeader(const uint8_t* in, uint32_t* code, int32_t* length) {
    uint32_t c = 0, l = 0;
    for (int i = 0; i < 4; ++i) {
        c |= static_cast<uint32_t>(in[i]) << (8 * i);
        l |= static_cast<uint32_t>(in[4 + i]) << (8 * i);
    }
    if (code) *code = c;
    if (length) *length = static_cast<int32_t>(l);
}

// ---- accepted codes

void zvRegisterMessageCode(uint32_t code) {
    AcceptedCodes& t = Codes();
    std::lock_guard<std::mutex> hold(t.mutex);
    // A code already present is not added twice, so repeated registration uses up no room. When
    // the table is full a new code is left out without a report, and frames carrying it are then
    // refused.
    for (int i = 0; i < t.count; ++i)
        if (t.codes[i] == code) return;
    if (t.count < zvMaxAcceptedCodes) t.codes[t.count++] = code;
}

bool zvIsAcceptedCode(uint32_t code) {
    AcceptedCodes& t = Codes();
    std::lock_guard<std::mutex> hold(t.mutex);
    for (int i = 0; i < t.count; ++i)
        if (t.codes[i] == code) return true;
    return false;
}

// ---- addresses

void zvGetLocalAddress(std::wstring& output) {
    std::wstring configured;
    zvRegReadString(nullptr, nullptr, L"IP-Address", L"0.0.0.0", configured, 16);
    if (configured != L"0.0.0.0") {
        output = configured;
        return;
    }
    output = plat::Utf8ToWide(plat::FirstInterfaceIPv4());
}

// Dotted text is parsed directly and causes no lookup; anything else is resolved as a name within
// the timeout. Output stays empty when both fail, and the callers test for exactly that.
void zvResolveAddress(const wchar_t* host, std::wstring& output, int timeoutMs) {
    output.clear();
    const std::string name = Narrow(host);
    uint32_t address = 0;
    if (plat::ParseIPv4(name, &address) || plat::ResolveIPv4(name, &address, timeoutMs))
        output = plat::Utf8ToWide(plat::FormatIPv4(address));
}

// Does no name lookup. Null or empty text means any address, while text that is not dotted gives
// the "none" address, so a bad address is not mistaken for the wildcard.
void zvMakeSockAddr(plat::SockAddr4& output, const wchar_t* address, int port) {
    output = plat::SockAddr4{};
    output.port = static_cast<uint16_t>(port);
    if (!address || !*address) {
        output.address = plat::kInAddrAny;
        return;
    }
    uint32_t a = 0;
    output.address = plat::ParseIPv4(Narrow(address), &a) ? a : plat::kInAddrNone;
}

namespace {

// The four numbers of a dotted text.
bool Numbers(const std::wstring& text, unsigned n[4]) {
    uint32_t a = 0;
    if (!plat::ParseIPv4(plat::WideToUtf8(text), &a)) return false;
    const std::string dotted = plat::FormatIPv4(a);
    unsigned v[4] = {};
    std::size_t part = 0;
    for (char c : dotted) {
        if (c == '.') {
            ++part;
        } else {
            v[part] = v[part] * 10 + static_cast<unsigned>(c - '0');
        }
    }
    for (int i = 0; i < 4; ++i) n[i] = v[i];
    return true;
}

}  // namespace

bool zvGetGroupAddress(std::wstring& text) {
    unsigned n[4];
    if (!Numbers(text, n)) return false;
    text = plat::Format(L"239.%d.%d.%d", static_cast<int>(n[1]), static_cast<int>(n[2]), 64);
    return true;
}

std::wstring zvGroupForLocalAddress(const std::wstring& local) {
    unsigned n[4];
    std::wstring group;
    if (Numbers(local, n)) {
        group = n[0] >= 239
                    ? local
                    : plat::Format(L"239.%d.%d.%d", static_cast<int>(n[1]), static_cast<int>(n[2]), 64);
    } else {
        std::wstring own;
        zvGetLocalAddress(own);
        if (!Numbers(own, n)) return {};
        group = plat::Format(L"239.%d.%d.%d", static_cast<int>(n[1]), static_cast<int>(n[2]), 64);
    }
    // Once more through the rule, so that a group address given as the local one still ends in 64.
    zvGetGroupAddress(group);
    return group;
}

// ---- socket sets

void zvSocketSetClear(zvSocketSet& set) {
    set.count = 0;
}

void zvSocketSetAdd(zvSocketSet& set, const zvNetworkV2& socket) {
    const int fd = socket.GetSocket();
    // A closed socket, a full set and a duplicate are passed over without a report, so a caller
    // that must know can ask zvSocketSetHas afterwards.
    if (fd < 0 || set.count >= zvSocketSet::kMax) return;
    for (int i = 0; i < set.count; ++i)
        if (set.sockets[i] == fd) return;
    set.sockets[set.count++] = fd;
}

bool zvSocketSetHas(const zvSocketSet& set, const zvNetworkV2& socket) {
    const int fd = socket.GetSocket();
    for (int i = 0; i < set.count; ++i)
        if (fd >= 0 && set.sockets[i] == fd) return true;
    return false;
}

// Polls without waiting and then cuts each set down to its ready sockets. The result counts per
// set, so a socket ready for both reading and writing counts as 2. On -1 the sets keep their full
// contents.
int zvSelectZero(zvSocketSet* write, zvSocketSet* read, zvSocketSet* error) {
    std::vector<int> fds, events;
    auto add = [&](zvSocketSet* set, int bit) {
        if (!set) return;
        for (int i = 0; i < set->count; ++i) {
            auto it = std::find(fds.begin(), fds.end(), set->sockets[i]);
            // A socket found in several sets is polled once, with its event bits joined.
            if (it == fds.end()) {
                fds.push_back(set->sockets[i]);
                events.push_back(bit);
            } else {
                events[static_cast<std::size_t>(it - fds.begin())] |= bit;
            }
        }
    };
    add(write, plat::kSockWritable);
    add(read, plat::kSockReadable);
    // Asks for no event, but the sockets must be in the poll so that the failed bit can be read
    // from the answer below.
    add(error, 0);
    std::vector<int> ready(fds.size(), 0);
    if (!fds.empty() &&
        plat::SockPollMany(fds.data(), events.data(), ready.data(), static_cast<int>(fds.size()), 0) < 0)
        return -1;
    int total = 0;
    auto keep = [&](zvSocketSet* set, int bit) {
        if (!set) return;
        int kept = 0;
        for (int i = 0; i < set->count; ++i) {
            // The search succeeds for every member, because `add` has put all of them into `fds`;
            // the index is therefore valid.
            const auto at =
                static_cast<std::size_t>(std::find(fds.begin(), fds.end(), set->sockets[i]) - fds.begin());
            // Compacts in place: `kept` is never ahead of `i`, so no entry is overwritten before
            // it has been looked at.
            if (ready[at] & bit) set->sockets[kept++] = set->sockets[i];
        }
        set->count = kept;
        total += kept;
    };
    keep(write, plat::kSockWritable);
    keep(read, plat::kSockReadable);
    keep(error, plat::kSockFailed);
    return total;
}

int zvDefaultReceiveBuffer() {
    return g_defaultReceive.load();
}
int zvDefaultSendBuffer() {
    return g_defaultSend.load();
}

// ---- zvNetworkV2

zvNetworkV2::zvNetworkV2() {
    // With two locks one thread can send while another receives.
    writeLock_.Create();
    readLock_.Create();
}

zvNetworkV2::~zvNetworkV2() {
    // The connection thread keeps a pointer to this object and moves a socket into it, so it is
    // stopped before the socket is closed and the members go away.
    thread_.Stop();
    if (IsOpen()) zvNetworkV2::Close();
}

// infoMutex_ guards the address, the port and the names. The getters return copies, so a text
// stays valid for the caller while another thread sets a new one.
void zvNetworkV2::SetAddress(const std::wstring& address, int port) {
    std::lock_guard<std::mutex> hold(infoMutex_);
    address_ = address;
    port_ = port;
}

std::wstring zvNetworkV2::GetAddress() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return address_;
}

int zvNetworkV2::GetPort() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return port_;
}

std::wstring zvNetworkV2::GetName() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return name_;
}
std::wstring zvNetworkV2::GetWriteLockName() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return writeLockName_;
}
std::wstring zvNetworkV2::GetReadLockName() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return readLockName_;
}

int zvNetworkV2::Close() {
    // A sender or receiver that is still busy finishes first; neither waits without a limit.
    Hold read(readLock_, 100);
    Hold write(writeLock_, 100);
    // Taking the descriptor out in one atomic step means that two overlapping calls cannot both
    // close it. The loop in Send also watches for the -1 and ends.
    const int fd = socket_.exchange(-1);
    if (fd >= 0) {
        plat::SockShutdown(fd);
        plat::SockClose(fd);
    }
    SetAddress(L"", 0);
    return 0;
}

int zvNetworkV2::Stop() {
    // The qualified call runs this class's Close even when a derived class overrides it.
    return zvNetworkV2::Close();
}

// A group with senderPort 0 makes a receiver, which binds the group and joins it; a group with a
// senderPort makes a sender, bound to the local address. UDP with neither stays unbound. Failures
// after the open return the platform's error number without ZV_NET_ERROR_BASE.
int zvNetworkV2::Create(int type, const wchar_t* local, int port, const wchar_t* group, int senderPort, int) {
    if (IsOpen()) Close();
    type_ = type;
    const int fd = plat::SockOpen(type == ZV_NET_TCP ? plat::kSockStream : plat::kSockDatagram);
    if (fd < 0) return ZV_NET_SOCKET_FAILED;

    std::wstring address;
    if (local) {
        address = local;
    } else {
        zvGetLocalAddress(address);
    }
    zvLogDebug(L"Socket will be created in address %s", address);

    const bool receiverGroup = group && *group && senderPort == 0;
    // The caller's SockError() is evaluated before this body runs, so the shutdown and close
    // cannot change the error returned.
    auto fail = [&](int error) {
        plat::SockShutdown(fd);
        plat::SockClose(fd);
        return error;
    };
    if (receiverGroup) {
        // Before the bind, so that a second receiver on this computer can bind the group port too.
        if (plat::SockSetReuseAddress(fd) != 0) return fail(plat::SockError());
    }
    if (type == ZV_NET_TCP || (group && *group) || senderPort != 0) {
        plat::SockAddr4 where;
        // A receiver binds the group itself: bound to the unicast address it would hear no
        // group datagrams.
        zvMakeSockAddr(where, receiverGroup ? group : address.c_str(), port);
        if (plat::SockBind(fd, where) != 0) return fail(plat::SockError());
    }
    if (group && *group) {
        plat::SockAddr4 g, iface;
        zvMakeSockAddr(g, group, 0);
        zvMakeSockAddr(iface, address.c_str(), 0);
        const int rc = receiverGroup ? plat::SockJoinGroup(fd, g.address, iface.address)
                                     : plat::SockSetMulticastSender(fd, iface.address, 1, 1);
        if (rc != 0) return fail(plat::SockError());
    }
    plat::SockSetBlocking(fd, true);
    if (type == ZV_NET_TCP) plat::SockSetNoDelay(fd);
    std::call_once(g_defaultsOnce, [fd] {
        int r = 0, s = 0;
        if (plat::SockGetBufferSizes(fd, &r, &s) == 0) {
            g_defaultReceive = r;
            g_defaultSend = s;
        }
    });
    // Stored only after the setup has succeeded: other threads do not see a half-configured
    // socket, and each failure above leaves the object closed.
    socket_ = fd;
    SetAddress(address, port);
    return 0;
}

// Header and payload go into one buffer under the write lock, so a datagram holds the whole frame
// and frames of two threads do not mix within a stream. A payload of length 0 may be null.
int zvNetworkV2::Send(const void* payload, int length, uint32_t code, const wchar_t* peer, int peerPort) {
    if (!IsOpen()) return ZV_NET_NO_SOCKET;
    if (length < 0 || (length > 0 && !payload)) return ZV_NET_ERROR_BASE + plat::SockErrorInvalid();
    Hold hold(writeLock_, 0);
    // Read again under the lock, because a Close may have come between the first check and here.
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    std::vector<uint8_t> frame(static_cast<std::size_t>(length) + 8);
    zvWriteFrameHeader(frame.data(), code, length);
    if (length > 0) std::copy_n(static_cast<const uint8_t*>(payload), length, frame.data() + 8);

    if (type_.load() == ZV_NET_UDP && peer) {
        plat::SockAddr4 to;
        zvMakeSockAddr(to, peer, peerPort);
        const long n = plat::SockSendTo(fd, frame.data(), frame.size(), to);
        if (n < 0) return Failed();
        sent_ += n;
    } else {
        const int limit = sendTimeoutMs_.load();
        // One deadline covers the whole frame, not each piece: with a limit of 2000 ms, if the
        // first piece takes 1500, the next may wait 500. A negative limit means no deadline.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit < 0 ? 0 : limit);
        std::size_t done = 0;
        while (done < frame.size() && socket_.load() >= 0) {
            const long n = plat::SockSend(fd, frame.data() + done, frame.size() - done,
                                          limit < 0 ? -1 : MillisecondsLeft(end));
            if (n < 0) return Failed();
            sent_ += n;
            done += static_cast<std::size_t>(n);
        }
    }
    // Reports a socket that another thread closed during the send.
    return socket_.load() < 0 ? ZV_NET_GONE : 0;
}

int zvNetworkV2::Receive(std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code,
                         std::wstring* sender, int) {
    // Outputs are cleared first and filled only by a complete frame, so after an error the caller
    // finds no payload and length 0.
    payload.reset();
    length = 0;
    code = 0;
    if (sender) sender->clear();
    Hold hold(readLock_, 0);
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    // Does not wait for a frame to begin. Only the rest of a TCP frame whose header has arrived is
    // waited for, up to zvFrameRestTimeoutMs.
    if (!IsReadable()) return ZV_NET_NOTHING;
    const int rc = type_.load() == ZV_NET_UDP ? ReceiveDatagram(fd, payload, length, code, sender)
                                              : ReceiveStream(fd, payload, length, code);
    if (rc == 0 && socket_.load() < 0) return ZV_NET_GONE;
    return rc;
}

int zvNetworkV2::ReceiveStream(int fd, std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code) {
    int waiting = 0;
    if (plat::SockAvailable(fd, &waiting) != 0) return Failed();
    if (waiting == 0) {
        // Readable with nothing to read: the peer has closed (or reset) the connection.
        Close();
        return ZV_NET_GONE;
    }
    // The bytes stay unread, so the next call starts at the same header once more of it has
    // arrived.
    if (waiting < 8) return ZV_NET_SHORT;
    uint8_t header[8];
    // Only looks at the header; the loop below reads these 8 bytes again, together with the
    // payload.
    const long peeked = plat::SockPeek(fd, header, sizeof header);
    if (peeked == 0) {
        Close();
        return ZV_NET_GONE;
    }
    if (peeked < 0) return Failed();
    if (peeked < 8) return ZV_NET_SHORT;
    uint32_t c = 0;
    int32_t len = 0;
    zvReadFrameHeader(header, &c, &len);
    // Refused before anything is allocated: the peer names the size.
    if (!zvIsAcceptedCode(c) || len < 0 || len > zvMaxFramePayload) {
        Close();
        return ZV_NET_UNKNOWN_CODE;
    }
    // An empty frame has no buffer, so its payload is null although the result is 0.
    std::unique_ptr<uint8_t[]> body(len > 0 ? new uint8_t[static_cast<std::size_t>(len)] : nullptr);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(zvFrameRestTimeoutMs);
    const std::size_t total = static_cast<std::size_t>(len) + 8;
    std::size_t got = 0;
    while (got < total) {
        // The first 8 bytes go to `header`, the rest to `body`. With len 5 the total is 13; at got
        // 10 the next bytes go to body + 2 and 3 are still wanted.
        uint8_t* at = got < 8 ? header + got : body.get() + (got - 8);
        const std::size_t want = got < 8 ? 8 - got : total - got;
        const long n = plat::SockRecv(fd, at, want, MillisecondsLeft(end));
        if (n == 0 || (n < 0 && plat::SockError() == plat::SockErrorTimedOut())) {
            // The rest did not come in time: the stream is out of step and counts as gone.
            Close();
            return ZV_NET_GONE;
        }
        if (n < 0) {
            // The error is taken before Close, whose own socket calls could replace it.
            const int rc = Failed();
            Close();
            return rc;
        }
        received_ += n;
        got += static_cast<std::size_t>(n);
    }
    payload = std::move(body);
    length = len;
    code = c;
    return 0;
}

int zvNetworkV2::ReceiveDatagram(int fd, std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code,
                                 std::wstring* sender) {
    // Exactly one datagram per call, whatever it holds: a bad one is dropped, the socket stays.
    const long size = plat::SockDatagramSize(fd);
    if (size < 0) return Failed();
    // Reading a single byte removes the whole datagram from the queue, so a bad one does not block
    // those behind it. The counter still gets its full size.
    auto drop = [&](int rc) {
        uint8_t sink;
        if (plat::SockRecvFrom(fd, &sink, 1, nullptr) >= 0) received_ += size;
        return rc;
    };
    if (size < 8) return drop(ZV_NET_SHORT);
    uint8_t header[8];
    if (plat::SockPeek(fd, header, sizeof header) < 8) return drop(ZV_NET_SHORT);
    uint32_t c = 0;
    int32_t len = 0;
    zvReadFrameHeader(header, &c, &len);
    if (!zvIsAcceptedCode(c)) return drop(ZV_NET_UNKNOWN_CODE);
    // A datagram may be longer than its frame but not shorter: with len 5, one of 12 bytes is
    // refused, while one of 20 is accepted, its last 7 bytes are discarded and 20 are counted.
    if (len < 0 || len > zvMaxFramePayload || size < 8 + static_cast<long>(len)) return drop(ZV_NET_SHORT);
    std::vector<uint8_t> frame(static_cast<std::size_t>(len) + 8);
    plat::SockAddr4 from;
    const long n = plat::SockRecvFrom(fd, frame.data(), frame.size(), &from);
    if (n < 0) return Failed();
    received_ += size;
    // `len` comes from the peek, so the bytes really received are checked against it before the
    // copy.
    if (n < 8 + static_cast<long>(len)) return ZV_NET_SHORT;
    if (len > 0) {
        payload.reset(new uint8_t[static_cast<std::size_t>(len)]);
        std::copy_n(frame.data() + 8, len, payload.get());
    }
    length = len;
    code = c;
    if (sender) *sender = plat::Utf8ToWide(plat::FormatIPv4(from.address));
    return 0;
}

int zvNetworkV2::ReceiveMessage(zvNetMessage* message, std::wstring* sender) {
    std::unique_ptr<uint8_t[]> payload;
    int length = 0;
    uint32_t code = 0;
    const int rc = Receive(payload, length, code, sender);
    // An empty frame also returns 0 but leaves the message untouched, so a caller that reuses a
    // message must clear it first.
    if (rc == 0 && payload && message) {
        message->payload = std::move(payload);
        message->length = length;
        message->code = code;
    }
    return rc;
}

int zvNetworkV2::Listen(int backlog) {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    return plat::SockListen(fd, backlog) == 0 ? 0 : ZV_NET_LISTEN_FAILED;
}

int zvNetworkV2::Accept(zvNetworkV2& other) {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_ACCEPT_FAILED;
    plat::SockAddr4 peer;
    const int s = plat::SockAccept(fd, &peer);
    if (s < 0) return ZV_NET_ACCEPT_FAILED;
    // The old connection is given up only after a new one has arrived; a failed accept leaves
    // `other` as it was.
    if (other.IsOpen()) other.Close();
    other.type_ = ZV_NET_TCP;
    other.socket_ = s;
    other.SetAddress(plat::Utf8ToWide(plat::FormatIPv4(peer.address)), peer.port);
    return 0;
}

// The lookup and the connect each get the full timeout, so a host name with 2000 ms can take about
// 4000; a dotted address needs no lookup.
int zvNetworkV2::Connect(const wchar_t* host, int port, int timeoutMs) {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_CONNECT_FAILED;
    std::wstring address;
    zvResolveAddress(host, address, timeoutMs);
    if (address.empty()) return ZV_NET_CONNECT_FAILED;
    plat::SockAddr4 to;
    zvMakeSockAddr(to, address.c_str(), port);
    return plat::SockConnect(fd, to, timeoutMs) == 0 ? 0 : ZV_NET_CONNECT_FAILED;
}

int zvNetworkV2::IsReadable() {
    const int fd = socket_.load();
    if (fd < 0) return 0;
    const int ready = plat::SockPoll(fd, plat::kSockReadable, 0);
    return ready > 0 && (ready & plat::kSockReadable) ? 1 : 0;
}

int zvNetworkV2::GetAvailable(int& count) {
    count = 0;
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    return plat::SockAvailable(fd, &count) == 0 ? 0 : plat::SockError();
}

// Readable with no bytes waiting means that the peer has closed, and a failed query counts as
// closed too. Unread data hides the close until it has been received. A socket closed on this side
// gives 0.
int zvNetworkV2::IsPeerClosed() {
    Hold hold(readLock_, 0);
    const int fd = socket_.load();
    if (fd < 0) return 0;
    if (!IsReadable()) return 0;
    int waiting = 0;
    if (plat::SockAvailable(fd, &waiting) != 0) return 1;
    return waiting == 0 ? 1 : 0;
}

int zvNetworkV2::SetNoDelay() {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    return plat::SockSetNoDelay(fd) == 0 ? 0 : plat::SockError();
}

int zvNetworkV2::SetBlocking(bool blocking) {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    return plat::SockSetBlocking(fd, blocking) == 0 ? 0 : plat::SockError();
}

// A size of 0 selects the system default that Create recorded.
int zvNetworkV2::SetBufferSizes(int receive, int send) {
    const int fd = socket_.load();
    if (fd < 0) return ZV_NET_NO_SOCKET;
    if (plat::SockSetReceiveBuffer(fd, receive ? receive : zvDefaultReceiveBuffer()) != 0)
        return plat::SockError();
    if (plat::SockSetSendBuffer(fd, send ? send : zvDefaultSendBuffer()) != 0) return plat::SockError();
    return 0;
}

void zvNetworkV2::Detach() {
    // Forgets the descriptor without closing it; whoever holds the number must close it from here
    // on.
    socket_ = -1;
}

// Moves the socket rather than sharing it: `other` is left with -1, so its destructor does not
// close the connection now held here.
void zvNetworkV2::CopyFrom(zvNetworkV2& other) {
    const std::wstring address = other.GetAddress();
    const int port = other.GetPort();
    SetAddress(address, port);
    // Set before socket_, because Receive loads the descriptor first and then the type; in this
    // order a reader that sees the new descriptor also sees its type.
    type_ = other.type_.load();
    socket_ = other.socket_.exchange(-1);
}

int zvNetworkV2::GetHostNumber() {
    unsigned n[4];
    return Numbers(GetAddress(), n) ? static_cast<int>(n[3]) : 0;
}

void zvNetworkV2::SetName(const wchar_t* name) {
    std::lock_guard<std::mutex> hold(infoMutex_);
    name_ = name ? name : L"";
    writeLockName_ = plat::Format(L"Write Lock of %s", name_);
    readLockName_ = plat::Format(L"Read Lock of %s", name_);
}

void zvNetworkV2::Drain() {
    Hold hold(readLock_, 0);
    const int fd = socket_.load();
    if (fd < 0) return;
    // Bounded: a peer that keeps sending cannot hold the caller here.
    uint8_t sink[4096];
    // At most 4096 rounds of 4096 bytes, so a stream gives up no more than 16 MiB per call; with
    // UDP each round removes one datagram.
    for (int i = 0; i < 4096 && plat::SockPoll(fd, plat::kSockReadable, 0) > 0; ++i) {
        const long n = type_.load() == ZV_NET_UDP ? plat::SockRecvFrom(fd, sink, sizeof sink, nullptr)
                                                  : plat::SockRecv(fd, sink, sizeof sink, 0);
        if (n <= 0) break;
        received_ += n;
    }
}

int zvNetworkV2::ConnectNonBlocking(const wchar_t* host, int port) {
    const int fd = socket_.load();
    if (fd < 0) return -1;
    std::wstring address;
    zvResolveAddress(host, address);
    plat::SockAddr4 to;
    zvMakeSockAddr(to, address.empty() ? nullptr : address.c_str(), port);
    // A null address was turned into the any-address just above; this puts "none" in its place so
    // that an unresolved name does not become a wildcard target.
    if (address.empty()) to.address = plat::kInAddrNone;
    return plat::SockConnectStart(fd, to);
}

int zvNetworkV2::IsWritable() {
    const int fd = socket_.load();
    if (fd < 0) return 0;
    const int ready = plat::SockPoll(fd, plat::kSockWritable, 0);
    if (ready <= 0 || !(ready & plat::kSockWritable)) return 0;
    // Asking has a side effect: a writable socket is put back into blocking mode, as the end of a
    // ConnectNonBlocking.
    plat::SockSetBlocking(fd, true);
    return 1;
}

int zvNetworkV2::ConnectAsync(const wchar_t* host, int port, plat::AppMsgWindow window) {
    // While an attempt is running a further call starts nothing and also returns 0. The thread
    // clears the flag when it finishes, and the outcome comes through the window message. The name
    // lookup below still runs on the caller's thread.
    if (connecting_.exchange(1)) return 0;
    std::wstring address;
    zvResolveAddress(host, address);
    thread_.Setup(nullptr, port, this, window, address);
    thread_.interval = 1000;
    thread_.Start();
    return 0;
}

int zvNetworkV2::ConnectAsyncViaDiscovery(zvARPClient* client, int port, plat::AppMsgWindow window) {
    if (connecting_.exchange(1)) return 0;
    // The host stays empty because it is not known yet; the thread asks the client for it on each
    // round.
    thread_.Setup(client, port, this, window, L"");
    thread_.interval = 1000;
    thread_.Start();
    return 0;
}

// Takes over `fd`, which a later Close or the destructor will close.
void zvNetworkV2::AttachSocket(int fd, int type) {
    if (IsOpen()) Close();
    type_ = type;
    socket_ = fd;
}

// ---- zvConnectionThread

void zvConnectionThread::Setup(zvARPClient* client, int port, zvNetworkV2* owner, plat::AppMsgWindow window,
                               const std::wstring& host) {
    std::lock_guard<std::mutex> hold(fieldsMutex_);
    client_ = client;
    port_ = port;
    owner_ = owner;
    window_ = window;
    host_ = host;
}

std::wstring zvConnectionThread::GetConnectedHost() {
    std::lock_guard<std::mutex> hold(fieldsMutex_);
    return connectedHost_;
}

namespace {

// The host text travels as a copy the window's handler owns.
void PostConnected(plat::AppMsgWindow window, int socket, const std::wstring& host) {
    auto* text = new std::wstring(host);
    // Without a window, or when the post is refused, no handler will take the copy, so it is
    // deleted here.
    if (!window || !plat::PostAppMessage(window, WM_SOCKET_CONNECTED,
                                         static_cast<uintptr_t>(static_cast<intptr_t>(socket)),
                                         reinterpret_cast<intptr_t>(text)))
        delete text;
}

}  // namespace

// A result of 1 asks for another round, 0 ends the work. With a discovery client it repeats until
// a viewer is found and connected; with a fixed host it tries once and posts the outcome either
// way.
int zvConnectionThread::Run() {
    zvARPClient* client;
    int port;
    zvNetworkV2* owner;
    plat::AppMsgWindow window;
    std::wstring host;
    {
        // The fields are copied so that the mutex is not held during a slow connect, when Setup,
        // OnStop or GetConnectedHost may need it.
        std::lock_guard<std::mutex> hold(fieldsMutex_);
        client = client_;
        port = port_;
        owner = owner_;
        window = window_;
        host = host_;
    }
    if (!owner) return 0;
    if (client) {
        std::wstring address;
        int announced = 0;
        if (!client->GetServerAddress(address, announced)) return 1;
        // Each round uses a fresh socket; after a failed connect the destructor closes it and the
        // owner is untouched.
        zvNetworkV2 attempt;
        attempt.Create(ZV_NET_TCP);
        // A nonzero port from Setup takes precedence over the announced one: with 0 and an
        // announced 5000 it connects to 5000.
        if (attempt.Connect(address.c_str(), port ? port : announced) != 0) return 1;
        owner->CopyFrom(attempt);
        {
            std::lock_guard<std::mutex> hold(fieldsMutex_);
            connectedHost_ = address;
        }
        // Cleared after the socket and host are in place but before the message goes out, so its
        // handler can already start another connect.
        owner->connecting_ = 0;
        PostConnected(window, owner->GetSocket(), address);
        return 0;
    }
    if (!host.empty()) {
        zvNetworkV2 attempt;
        attempt.Create(ZV_NET_TCP);
        const bool ok = attempt.Connect(host.c_str(), port) == 0;
        if (ok) owner->CopyFrom(attempt);
        {
            std::lock_guard<std::mutex> hold(fieldsMutex_);
            connectedHost_ = ok ? host : L"";
        }
        owner->connecting_ = 0;
        // An empty host text tells the handler that the connect failed.
        PostConnected(window, owner->GetSocket(), ok ? host : L"");
        return 0;
    }
    // With neither a client nor a host, as after a failed lookup in ConnectAsync, only the flag is
    // released and no message is posted.
    owner->connecting_ = 0;
    return 0;
}

// owner_ and connectedHost_ are kept, so GetConnectedHost still answers afterwards.
void zvConnectionThread::OnStop() {
    std::lock_guard<std::mutex> hold(fieldsMutex_);
    client_ = nullptr;
    port_ = 0;
    window_ = 0;
    host_.clear();
}

// ---- zvMCNetwork

int zvMCNetwork::OpenGroup(bool sender, const wchar_t* local, int port) {
    std::wstring address;
    if (local) {
        address = local;
    } else {
        zvGetLocalAddress(address);
    }
    const std::wstring group = zvGroupForLocalAddress(address);
    if (group.empty()) return plat::SockErrorNoAddress();
    {
        std::lock_guard<std::mutex> hold(infoMutex_);
        group_ = group;
        groupPort_ = port;
    }
    // The interface to join on or send from is the local address, which must be dotted.
    unsigned n[4];
    if (!Numbers(address, n)) zvGetLocalAddress(address);
    // The sender passes its port as senderPort, which must not be 0, since Create would then set
    // up a receiver. Its own bind uses port 0, which lets the system choose, while a receiver
    // binds the group port itself.
    if (sender) return Create(ZV_NET_UDP, address.c_str(), 0, group.c_str(), port);
    return Create(ZV_NET_UDP, address.c_str(), port, group.c_str(), 0);
}

int zvMCNetwork::SendToGroup(const void* payload, int length, uint32_t code) {
    const std::wstring group = GetGroupAddress();
    return Send(payload, length, code, group.c_str(), GetGroupPort());
}

int zvMCNetwork::ReceiveFromGroup(zvNetMessage* message) {
    return ReceiveMessage(message, nullptr);
}

// Also delivers the code of an empty frame, which ReceiveFromGroup does not put into its message.
int zvMCNetwork::ReceiveFromGroupRaw(std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code) {
    return Receive(payload, length, code, nullptr);
}

std::wstring zvMCNetwork::GetGroupAddress() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return group_;
}

int zvMCNetwork::GetGroupPort() {
    std::lock_guard<std::mutex> hold(infoMutex_);
    return groupPort_;
}
