// The LAN log channel's readers of outside input: any bytes as a TCP stream (through a local
// socket pair) and as UDP datagrams (over loopback), read with the socket object's frame reader,
// and every datagram's payload as a viewer's announcement. The frames read must be exactly the
// well-formed ones of the input, in order; nothing may allocate beyond the payload limit or wait.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/zvLog.h"
#include "foundation/zvLogLan.h"
#include "foundation/zvNetwork.h"
#include "platform/socket.h"

namespace {

struct Frame {
    uint32_t code;
    std::string payload;
};

bool Accepted(uint32_t code) {
    return code == zvLogLineCode || code == zvServerAnnounceCode;
}

uint32_t LE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// What a stream of these bytes holds: its well-formed frames up to the first that breaks the
// rules (which ends the stream) or is cut off.
std::vector<Frame> StreamFrames(const uint8_t* data, size_t size) {
    std::vector<Frame> out;
    size_t at = 0;
    while (size - at >= 8) {
        const uint32_t code = LE32(data + at);
        const auto length = static_cast<int32_t>(LE32(data + at + 4));
        if (!Accepted(code) || length < 0 || length > zvMaxFramePayload) break;
        if (size - at - 8 < static_cast<size_t>(length)) break;
        out.push_back(
            {code, std::string(reinterpret_cast<const char*>(data + at + 8), static_cast<size_t>(length))});
        at += 8 + static_cast<size_t>(length);
    }
    return out;
}

void CheckAnnouncement(const uint8_t* data, size_t size) {
    std::string host;
    int port = 0;
    if (!zvParseAnnouncement(data, static_cast<int>(size), host, port)) return;
    if (host.empty() || host.size() > static_cast<size_t>(zvAnnounceHostMax) || port < 1 || port > 65535)
        std::abort();
    for (char c : host)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') std::abort();
    if (host.size() + 1 >= size || std::memcmp(host.data(), data, host.size()) != 0 ||
        data[host.size()] != ':')
        std::abort();
}

void FuzzStream(const uint8_t* data, size_t size) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
    const int big = 1 << 20;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fds[0], data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    // The writer is done: a cut-off frame ends at once instead of waiting for its rest.
    ::close(fds[0]);
    zvNetworkV2 reader;
    reader.AttachSocket(fds[1], ZV_NET_TCP);
    const std::vector<Frame> expect = StreamFrames(data, sent);
    std::vector<Frame> got;
    for (int i = 0; i < 100000; ++i) {
        std::unique_ptr<uint8_t[]> payload;
        int length = -1;
        uint32_t code = 0;
        const int rc = reader.Receive(payload, length, code);
        if (rc != 0) {
            if (rc != ZV_NET_GONE && rc != ZV_NET_SHORT && rc != ZV_NET_UNKNOWN_CODE &&
                rc != ZV_NET_NOTHING && rc < ZV_NET_ERROR_BASE)
                std::abort();
            break;
        }
        if (length < 0 || length > zvMaxFramePayload || (length > 0) != (payload != nullptr)) std::abort();
        got.push_back(
            {code, std::string(reinterpret_cast<const char*>(payload.get()), static_cast<size_t>(length))});
    }
    if (got.size() != expect.size()) std::abort();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].code != expect[i].code || got[i].payload != expect[i].payload) std::abort();
}

// Datagram sizes come from the input itself: each chunk is led by one length byte.
void FuzzDatagrams(const uint8_t* data, size_t size) {
    static int receiver = -1, sender = -1;
    static plat::SockAddr4 to;
    if (receiver < 0) {
        receiver = plat::SockOpen(plat::kSockDatagram);
        sender = plat::SockOpen(plat::kSockDatagram);
        plat::SockAddr4 local;
        plat::ParseIPv4("127.0.0.1", &local.address);
        if (plat::SockBind(receiver, local) != 0 || plat::SockBind(sender, local) != 0) std::abort();
        plat::SockLocalName(receiver, &to);
    }
    zvNetworkV2 reader;
    reader.AttachSocket(receiver, ZV_NET_UDP);
    size_t at = 0;
    for (int sent = 0; at < size && sent < 64; ++sent) {
        const size_t length = std::min<size_t>(data[at], size - at - 1);
        const uint8_t* datagram = data + at + 1;
        at += 1 + length;
        if (plat::SockSendTo(sender, datagram, length, to) < 0) continue;
        if (plat::SockPoll(receiver, plat::kSockReadable, 1000) <= 0) std::abort();
        std::unique_ptr<uint8_t[]> payload;
        int got = -1;
        uint32_t code = 0;
        std::wstring from;
        const int rc = reader.Receive(payload, got, code, &from);
        // One datagram per call, whatever it holds; the socket always stays.
        if (!reader.IsOpen()) std::abort();
        const std::vector<Frame> expect = StreamFrames(datagram, length);
        if (rc == 0) {
            if (expect.empty() || got != static_cast<int>(expect[0].payload.size()) || code != expect[0].code)
                std::abort();
            if (got > 0 &&
                std::memcmp(payload.get(), expect[0].payload.data(), static_cast<size_t>(got)) != 0)
                std::abort();
            if (from != L"127.0.0.1") std::abort();
            CheckAnnouncement(payload.get(), static_cast<size_t>(got));
        } else if (rc != ZV_NET_SHORT && rc != ZV_NET_UNKNOWN_CODE) {
            std::abort();
        } else if (!expect.empty()) {
            std::abort();
        }
        if (plat::SockPoll(receiver, plat::kSockReadable, 0) > 0) std::abort();  // nothing left behind
    }
    reader.Detach();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        zvRegisterMessageCode(zvLogLineCode);
        zvRegisterMessageCode(zvServerAnnounceCode);
        return true;
    }();
    (void)registered;
    if (size > 200000) return 0;
    CheckAnnouncement(data, size);
    FuzzStream(data, size);
    FuzzDatagrams(data, size);
    return 0;
}
