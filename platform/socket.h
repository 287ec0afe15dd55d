// IPv4 sockets for the LAN log channel: thin wrappers over the POSIX calls, so that the socket
// classes of the foundation never see a system header. Descriptors are plain ints (-1: none).
// Failed calls return -1 and leave the system's error number for SockError(). Sends never raise
// SIGPIPE; every wait is a poll() with a limit in milliseconds (negative: no limit).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

// Socket types, as the socket classes number them.
inline constexpr int kSockStream = 1;
inline constexpr int kSockDatagram = 2;

// An IPv4 endpoint: address in network byte order, port in host order.
struct SockAddr4 {
    uint32_t address = 0;
    uint16_t port = 0;
};

inline constexpr uint32_t kInAddrAny = 0;
inline constexpr uint32_t kInAddrNone = 0xFFFFFFFFu;

// The error number of the calling thread's last failed call.
int SockError();
// Error numbers the callers need by name.
int SockErrorTimedOut();
int SockErrorInvalid();
int SockErrorNoAddress();

int SockOpen(int type);
int SockClose(int fd);
// Both directions; errors ignored.
void SockShutdown(int fd);

int SockBind(int fd, const SockAddr4& local);
// The endpoint the socket is bound to.
int SockLocalName(int fd, SockAddr4* local);
int SockListen(int fd, int backlog);
int SockAccept(int fd, SockAddr4* peer);
// Connects; with a limit the attempt ends after timeoutMs (error "timed out") and the socket is
// left in blocking mode either way.
int SockConnect(int fd, const SockAddr4& peer, int timeoutMs);
// Switches to non-blocking mode and starts a connect: connect()'s own result (0 or -1).
int SockConnectStart(int fd, const SockAddr4& peer);
// The pending error of a socket (SO_ERROR); 0 when none.
int SockPendingError(int fd);

// Sends once (all or part of the data): bytes sent or -1. With a limit, waits at most timeoutMs
// for room; a full buffer after the limit is the error "timed out".
long SockSend(int fd, const void* data, std::size_t size, int timeoutMs);
long SockSendTo(int fd, const void* data, std::size_t size, const SockAddr4& peer);
// Receives once: bytes read (0: the peer closed a stream) or -1. With a limit, waits at most
// timeoutMs for data ("timed out" after it); without one, blocks as the socket does.
long SockRecv(int fd, void* data, std::size_t size, int timeoutMs);
// Looks at waiting bytes without taking them; never waits.
long SockPeek(int fd, void* data, std::size_t size);
// Takes one datagram (at most `size` bytes of it; the rest is discarded); never waits.
long SockRecvFrom(int fd, void* data, std::size_t size, SockAddr4* from);
// The full size of the next waiting datagram without taking it; -1 when none waits.
long SockDatagramSize(int fd);
// Bytes waiting to be read (FIONREAD).
int SockAvailable(int fd, int* count);

// Readiness bits of SockPoll.
inline constexpr int kSockReadable = 1;
inline constexpr int kSockWritable = 2;
inline constexpr int kSockFailed = 4;  // an error or a hang-up waits
// Waits at most timeoutMs for any of `events` (readable / writable); the bits that are ready
// (kSockFailed added when an error or hang-up waits), 0 on time-out, -1 on failure.
int SockPoll(int fd, int events, int timeoutMs);
// The same for several sockets: ready[i] receives the bits of fds[i]; the number of ready ones.
int SockPollMany(const int* fds, const int* events, int* ready, int count, int timeoutMs);

int SockSetBlocking(int fd, bool blocking);
int SockSetNoDelay(int fd);
int SockSetReuseAddress(int fd);
int SockSetBroadcast(int fd);
int SockSetReceiveBuffer(int fd, int bytes);
int SockSetSendBuffer(int fd, int bytes);
int SockGetBufferSizes(int fd, int* receive, int* send);
// Joins the group on the interface with the given address.
int SockJoinGroup(int fd, uint32_t group, uint32_t interfaceAddress);
// Group datagrams leave through the interface with the given address.
int SockSetMulticastSender(int fd, uint32_t interfaceAddress, int loop, int ttl);

// Strict dotted IPv4 text ("a.b.c.d", each 0 to 255, nothing else): true and the address.
bool ParseIPv4(std::string_view text, uint32_t* address);
std::string FormatIPv4(uint32_t address);
// Looks a host name up (IPv4 only); false when it is not found within timeoutMs (negative: no
// limit). A lookup that outlives its limit finishes on its own thread and is forgotten.
bool ResolveIPv4(const std::string& name, uint32_t* address, int timeoutMs);
// The first IPv4 address of an interface that is up and not a loopback; empty when none.
std::string FirstInterfaceIPv4();

}  // namespace plat
