/*
 * Wraps POSIX sockets for IPv4: opening, connecting, transfers with time limits, polling, options,
 * and address parsing and lookup. Addresses travel in network byte order and ports in host order,
 * converted where a sockaddr is built or read. Timed transfers go through WithinLimit, which waits
 * with PollOne against one Deadline, so signals and lost races do not lengthen the limit. A
 * negative time-out means no limit. Failing socket calls leave their reason in errno, which
 * SockError must read before another call changes it.
 */
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace plat {

namespace {

sockaddr_in ToSockaddr(const SockAddr4& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    // Only the port is swapped; the address is already in network order. Port 8080 (0x1F90) is
    // stored as the bytes 1F 90.
    s.sin_port = htons(a.port);
    s.sin_addr.s_addr = a.address;
    return s;
}

void FromSockaddr(const sockaddr_storage& st, socklen_t len, SockAddr4* out) {
    if (!out) return;
    *out = SockAddr4{};
    // For another address family or a short length, the output stays at its cleared default
    // instead of keeping stale values.
    if (st.ss_family != AF_INET || len < static_cast<socklen_t>(sizeof(sockaddr_in))) return;
    const auto* s = reinterpret_cast<const sockaddr_in*>(&st);
    out->address = s->sin_addr.s_addr;
    out->port = ntohs(s->sin_port);
}

// Milliseconds left until the deadline (never negative), or -1 without a limit.
class Deadline {
  public:
    // The end is fixed once, on the steady clock, so changes of the system time do not move it.
    // Zero gives a deadline that has already passed, which makes poll look once without waiting.
    explicit Deadline(int timeoutMs)
        : limited_(timeoutMs >= 0),
          end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs)) {}
    int Left() const {
        if (!limited_) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now())
                .count();
        return left > 0 ? static_cast<int>(left) : 0;
    }

  private:
    bool limited_;
    std::chrono::steady_clock::time_point end_;
};

// poll() for one socket, retried after a signal within the same limit.
int PollOne(int fd, short events, const Deadline& deadline, short* revents) {
    for (;;) {
        pollfd p{fd, events, 0};
        // The remaining time is computed anew on each turn: with a limit of 500 ms and a signal
        // after 200 ms, the next poll waits about 300 ms. The result is poll's own: positive when
        // ready, 0 on time-out, negative on error.
        const int rc = ::poll(&p, 1, deadline.Left());
        if (rc < 0 && errno == EINTR) continue;
        if (revents) *revents = p.revents;
        return rc;
    }
}

int SetInt(int fd, int level, int name, int value) {
    return ::setsockopt(fd, level, name, &value, sizeof value);
}

// One send or receive: with a limit, waits for readiness (`events`) and then transfers without
// blocking, as often as readiness was announced but taken meanwhile; without one, as the socket
// does.
template <typename Transfer>
long WithinLimit(int fd, short events, int timeoutMs, Transfer transfer) {
    const Deadline deadline(timeoutMs);
    for (;;) {
        if (timeoutMs >= 0) {
            short revents = 0;
            const int ready = PollOne(fd, events, deadline, &revents);
            if (ready < 0) return -1;
            if (ready == 0) {
                errno = ETIMEDOUT;
                return -1;
            }
        }
        // MSG_DONTWAIT affects this one call, so the socket's own blocking mode stays as it was.
        const ssize_t n = transfer(timeoutMs >= 0 ? MSG_DONTWAIT : 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        const bool wouldBlock = errno == EAGAIN || errno == EWOULDBLOCK;
        // Another thread may have taken the data or buffer space between poll and the transfer; go
        // back and wait for the rest of the limit.
        if (timeoutMs >= 0 && wouldBlock && deadline.Left() > 0) continue;
        // Reports an expired limit as ETIMEDOUT here too, so callers see the same error whichever
        // step ran out of time.
        if (timeoutMs >= 0 && wouldBlock) errno = ETIMEDOUT;
        return -1;
    }
}

}  // namespace

int SockError() {
    return errno;
}
int SockErrorTimedOut() {
    return ETIMEDOUT;
}
int SockErrorInvalid() {
    return EINVAL;
}
int SockErrorNoAddress() {
    return EADDRNOTAVAIL;
}

int SockOpen(int type) {
    // Any type other than kSockStream yields a UDP socket. Close-on-exec is set atomically, so a
    // child process started by another thread does not inherit the descriptor.
    if (type == kSockStream) return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
}

int SockClose(int fd) {
    // Not retried after EINTR: Linux has already released the descriptor by then, and a second
    // close could hit one that another thread just opened.
    return ::close(fd);
}

void SockShutdown(int fd) {
    ::shutdown(fd, SHUT_RDWR);
}

int SockBind(int fd, const SockAddr4& local) {
    const sockaddr_in s = ToSockaddr(local);
    return ::bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s);
}

int SockLocalName(int fd, SockAddr4* local) {
    sockaddr_storage st{};
    socklen_t len = sizeof st;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&st), &len) != 0) return -1;
    FromSockaddr(st, len, local);
    return 0;
}

int SockListen(int fd, int backlog) {
    return ::listen(fd, backlog);
}

int SockAccept(int fd, SockAddr4* peer) {
    for (;;) {
        sockaddr_storage st{};
        socklen_t len = sizeof st;
        const int s = ::accept4(fd, reinterpret_cast<sockaddr*>(&st), &len, SOCK_CLOEXEC);
        if (s < 0 && errno == EINTR) continue;
        // The peer is written only for an accepted connection; on failure the caller's value stays
        // untouched.
        if (s >= 0) FromSockaddr(st, len, peer);
        return s;
    }
}

int SockConnectStart(int fd, const SockAddr4& peer) {
    // The socket stays non-blocking afterwards. A result of -1 with EINPROGRESS is the normal
    // start; the caller then waits until it is writable and asks SockPendingError for the outcome.
    SockSetBlocking(fd, false);
    const sockaddr_in s = ToSockaddr(peer);
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s);
}

int SockPendingError(int fd) {
    int error = 0;
    socklen_t len = sizeof error;
    // Reading SO_ERROR also clears it, so the outcome of a connect can be fetched once. Zero means
    // no error.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
    return error;
}

// Without a limit it connects in blocking mode; with one it connects non-blocking and waits for
// writability. Both leave the socket blocking, whatever its mode was before.
int SockConnect(int fd, const SockAddr4& peer, int timeoutMs) {
    const sockaddr_in s = ToSockaddr(peer);
    if (timeoutMs < 0) {
        SockSetBlocking(fd, true);
        int rc;
        do {
            rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s);
        } while (rc < 0 && errno == EINTR);
        // A connect interrupted by a signal goes on in the background.
        if (rc < 0 && errno == EALREADY) {
            short revents = 0;
            if (PollOne(fd, POLLOUT, Deadline(-1), &revents) > 0) {
                const int error = SockPendingError(fd);
                if (error == 0) return 0;
                errno = error;
            }
        }
        return rc;
    }
    const Deadline deadline(timeoutMs);
    SockSetBlocking(fd, false);
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&s), sizeof s);
    if (rc < 0 && (errno == EINPROGRESS || errno == EINTR)) {
        short revents = 0;
        const int ready = PollOne(fd, POLLOUT, deadline, &revents);
        if (ready > 0) {
            // Writable means finished, not connected: a refused connection also wakes the poll,
            // and SO_ERROR then holds ECONNREFUSED, which becomes the errno of the -1 result.
            const int error = SockPendingError(fd);
            rc = error == 0 ? 0 : -1;
            if (error) errno = error;
        } else {
            rc = -1;
            if (ready == 0) errno = ETIMEDOUT;
        }
    }
    // Restoring the blocking mode may overwrite errno, so the connect's own error is saved around
    // it.
    const int saved = errno;
    SockSetBlocking(fd, true);
    errno = saved;
    return rc;
}

long SockSend(int fd, const void* data, std::size_t size, int timeoutMs) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process. The result may be smaller than size, leaving the rest to the caller.
    return WithinLimit(fd, POLLOUT, timeoutMs,
                       [&](int flags) { return ::send(fd, data, size, flags | MSG_NOSIGNAL); });
}

long SockSendTo(int fd, const void* data, std::size_t size, const SockAddr4& peer) {
    const sockaddr_in s = ToSockaddr(peer);
    for (;;) {
        const ssize_t n =
            ::sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&s), sizeof s);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long SockRecv(int fd, void* data, std::size_t size, int timeoutMs) {
    // On a stream, 0 means the peer has finished sending.
    return WithinLimit(fd, POLLIN, timeoutMs, [&](int flags) { return ::recv(fd, data, size, flags); });
}

long SockPeek(int fd, void* data, std::size_t size) {
    for (;;) {
        // The data stays queued for the next receive. With nothing waiting, the result is -1 with
        // EAGAIN; 0 on a stream means the peer closed it.
        const ssize_t n = ::recv(fd, data, size, MSG_PEEK | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

long SockRecvFrom(int fd, void* data, std::size_t size, SockAddr4* from) {
    for (;;) {
        sockaddr_storage st{};
        socklen_t len = sizeof st;
        // Does not wait. A datagram larger than the buffer is cut and its remainder lost;
        // SockDatagramSize tells the needed size beforehand.
        const ssize_t n = ::recvfrom(fd, data, size, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&st), &len);
        if (n < 0 && errno == EINTR) continue;
        if (n >= 0) FromSockaddr(st, len, from);
        return static_cast<long>(n);
    }
}

long SockDatagramSize(int fd) {
    char probe;
    for (;;) {
        // MSG_TRUNC returns the datagram's real length although nothing is copied, and MSG_PEEK
        // leaves it queued: a waiting datagram of 1200 bytes gives 1200. An empty datagram gives
        // 0, and an empty queue -1.
        const ssize_t n = ::recv(fd, &probe, 0, MSG_PEEK | MSG_TRUNC | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

int SockAvailable(int fd, int* count) {
    int n = 0;
    if (::ioctl(fd, FIONREAD, &n) != 0) return -1;
    if (count) *count = n;
    return 0;
}

int SockPoll(int fd, int events, int timeoutMs) {
    int ready = 0;
    const int rc = SockPollMany(&fd, &events, &ready, 1, timeoutMs);
    // Returns the kSock bits themselves, 0 on time-out and -1 on error.
    return rc < 0 ? -1 : ready;
}

int SockPollMany(const int* fds, const int* events, int* ready, int count, int timeoutMs) {
    std::vector<pollfd> p(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        short e = 0;
        if (events[i] & kSockReadable) e |= POLLIN;
        if (events[i] & kSockWritable) e |= POLLOUT;
        p[i] = pollfd{fds[i], e, 0};
        // Cleared up front, so the array holds zeros after a time-out or an error as well.
        ready[i] = 0;
    }
    const Deadline deadline(timeoutMs);
    int rc;
    for (;;) {
        rc = ::poll(p.data(), p.size(), deadline.Left());
        if (rc < 0 && errno == EINTR) continue;
        break;
    }
    if (rc <= 0) return rc;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        int bits = 0;
        // A hang-up or an error also makes a socket readable: the read tells which.
        if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) && (events[i] & kSockReadable))
            bits |= kSockReadable;
        // A hang-up alone does not count as writable.
        if ((p[i].revents & (POLLOUT | POLLERR)) && (events[i] & kSockWritable)) bits |= kSockWritable;
        // Reported without being asked for. A socket watched only for reading that hangs up gets
        // kSockReadable and kSockFailed.
        if (p[i].revents & (POLLERR | POLLHUP | POLLNVAL)) bits |= kSockFailed;
        ready[i] = bits;
        // Counts sockets, not bits: one that is both readable and writable adds 1.
        n += bits != 0;
    }
    return n;
}

int SockSetBlocking(int fd, bool blocking) {
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return -1;
    // The other status flags are kept, and the second system call is skipped when the mode is
    // already right.
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags ? 0 : ::fcntl(fd, F_SETFL, wanted);
}

int SockSetNoDelay(int fd) {
    return SetInt(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}
int SockSetReuseAddress(int fd) {
    return SetInt(fd, SOL_SOCKET, SO_REUSEADDR, 1);
}
int SockSetBroadcast(int fd) {
    return SetInt(fd, SOL_SOCKET, SO_BROADCAST, 1);
}
int SockSetReceiveBuffer(int fd, int bytes) {
    return SetInt(fd, SOL_SOCKET, SO_RCVBUF, bytes);
}
int SockSetSendBuffer(int fd, int bytes) {
    return SetInt(fd, SOL_SOCKET, SO_SNDBUF, bytes);
}

int SockGetBufferSizes(int fd, int* receive, int* send) {
    int r = 0, s = 0;
    socklen_t len = sizeof r;
    // Linux reports twice the size that was set, to cover its bookkeeping: after setting 65536,
    // this reads 131072 if the system's limit allows it. The outputs are written only when both
    // queries succeed.
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &r, &len) != 0) return -1;
    len = sizeof s;
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &s, &len) != 0) return -1;
    if (receive) *receive = r;
    if (send) *send = s;
    return 0;
}

int SockJoinGroup(int fd, uint32_t group, uint32_t interfaceAddress) {
    ip_mreq m{};
    // Both addresses are in network order; an interface of 0 lets the system choose one.
    m.imr_multiaddr.s_addr = group;
    m.imr_interface.s_addr = interfaceAddress;
    return ::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
}

int SockSetMulticastSender(int fd, uint32_t interfaceAddress, int loop, int ttl) {
    in_addr a{};
    a.s_addr = interfaceAddress;
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof a) != 0) return -1;
    const unsigned char l = static_cast<unsigned char>(loop ? 1 : 0);
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &l, sizeof l) != 0) return -1;
    // The option takes one byte, so ttl has to lie within 0 to 255. A failure on the way leaves
    // the options set before it in force.
    const unsigned char t = static_cast<unsigned char>(ttl);
    return ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &t, sizeof t);
}

// Accepts exactly four decimal parts of one to three digits, with nothing before or after. Leading
// zeros stay decimal, so "010" is 10, where inet_aton would read octal. On failure the output is
// untouched.
bool ParseIPv4(std::string_view text, uint32_t* address) {
    uint32_t host = 0;
    int parts = 0;
    std::size_t i = 0;
    while (parts < 4) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
        unsigned value = 0;
        std::size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            value = value * 10 + static_cast<unsigned>(text[i] - '0');
            // Checked at each digit, so value cannot overflow on a long run of digits.
            if (++digits > 3 || value > 255) return false;
            ++i;
        }
        host = (host << 8) | value;
        if (++parts < 4) {
            if (i >= text.size() || text[i] != '.') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    if (address) *address = htonl(host);
    return true;
}

std::string FormatIPv4(uint32_t address) {
    const uint32_t h = ntohl(address);
    return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 0xFF) + "." +
           std::to_string((h >> 8) & 0xFF) + "." + std::to_string(h & 0xFF);
}

bool ResolveIPv4(const std::string& name, uint32_t* address, int timeoutMs) {
    // c_str() would end at an embedded zero character and look up a shorter name than the one
    // given.
    if (name.empty() || name.find('\0') != std::string::npos) return false;
    struct Lookup {
        std::mutex m;
        std::condition_variable done;
        bool finished = false;
        bool found = false;
        uint32_t address = 0;
    };
    // getaddrinfo cannot be given a time limit, so a limited lookup runs on a detached thread.
    // Shared ownership keeps this state alive when the caller gives up first; the thread then
    // finishes unobserved.
    auto lookup = std::make_shared<Lookup>();
    auto run = [lookup, name] {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* result = nullptr;
        bool found = false;
        uint32_t a = 0;
        if (::getaddrinfo(name.c_str(), nullptr, &hints, &result) == 0) {
            for (addrinfo* r = result; r; r = r->ai_next) {
                if (r->ai_family == AF_INET && r->ai_addrlen >= static_cast<socklen_t>(sizeof(sockaddr_in))) {
                    a = reinterpret_cast<const sockaddr_in*>(r->ai_addr)->sin_addr.s_addr;
                    found = true;
                    break;
                }
            }
            ::freeaddrinfo(result);
        }
        // The result is stored under the lock together with finished, so the waiter sees both or
        // neither, even if the lookup ends before the wait begins.
        std::lock_guard<std::mutex> hold(lookup->m);
        lookup->found = found;
        lookup->address = a;
        lookup->finished = true;
        lookup->done.notify_all();
    };
    if (timeoutMs < 0) {
        // Without a limit the lookup runs on the calling thread, and the wait below is skipped.
        run();
    } else {
        try {
            std::thread(run).detach();
        } catch (const std::system_error&) {
            return false;
        }
    }
    std::unique_lock<std::mutex> hold(lookup->m);
    if (timeoutMs >= 0 &&
        !lookup->done.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return lookup->finished; }))
        return false;
    if (!lookup->found) return false;
    if (address) *address = lookup->address;
    return true;
}

std::string FirstInterfaceIPv4() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Interfaces without an address have a null pointer here. The first IPv4 address on an
        // interface that is up and not loopback wins, in the order the system lists them; without
        // one the result is empty.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
        found = FormatIPv4(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        break;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace plat
