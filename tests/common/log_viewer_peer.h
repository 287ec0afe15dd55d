// A stand-in log viewer for the LAN log channel, written from the wire format alone with plain
// POSIX calls (nothing of the player's own socket code): it announces "host:port" on a UDP
// multicast group, accepts TCP connections and takes the frames apart byte by byte. It can also
// misbehave: read nothing, send a frame header and stall, never accept, read slowly.
// Header only, so that the benchmarks use it too.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kptest {

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
// overflow a signed int. Bytes 2C 01 00 00 give 300.
inline uint32_t PeerLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// A frame as bytes: code and length little-endian, then the payload.
inline std::string PeerFrame(uint32_t code, int32_t length, const std::string& payload) {
    std::string out(8, '\0');
    // The length is given apart from the payload, so a header can promise bytes that never follow,
    // as HeaderStall does with 100.
    const auto len = static_cast<uint32_t>(length);
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((code >> (8 * i)) & 0xFF);
        out[4 + i] = static_cast<char>((len >> (8 * i)) & 0xFF);
    }
    return out + payload;
}

// A port no one uses right now (TCP or UDP, on the loopback address).
inline int PeerFreePort(int type) {
    const int fd = ::socket(AF_INET, type, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    // Binding to port 0 makes the system choose one, which getsockname reports. The socket is
    // closed again, so the number is not reserved; 0 means failure.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// Runs up to two threads between Start and Stop: one sends announcements, the other, started only
// with a serverPort, owns the accepted connections. mutex_ guards frames_ and options_.announce;
// the counters and flags are atomic; the other options stay fixed while the threads run. Stop must
// come between two Starts, because a running thread cannot be assigned over.
class LogViewerPeer {
  public:
    // SlowRead takes at most 256 bytes per read and sleeps 5 ms after it. ReadNothing accepts but
    // leaves the data in the socket, so the sender's side fills up. NeverAccept also fills the
    // listen queue beforehand.
    enum class Mode { Read, ReadNothing, HeaderStall, NeverAccept, SlowRead };

    struct Options {
        std::string group = "239.0.0.64";
        int discoveryPort = 0;
        int serverPort = 0;    // TCP port to listen on; 0: no listener
        std::string announce;  // payload of each announcement; empty: none (SetAnnounce changes it)
        int announceEveryMs = 100;
        Mode mode = Mode::Read;
        int receiveBuffer = 0;           // SO_RCVBUF of the listener (and so of accepted sockets)
        // Looked at after each read, not after each frame: with a limit of 2, a read that
        // completes three frames records all three before the close. -1 turns it off.
        int closeFirstAfterFrames = -1;  // hang up the first connection after this many frames
    };

    struct Frame {
        uint32_t code = 0;
        int32_t length = 0;
        std::string payload;
        int connection = 0;  // 1 for the first connection accepted, and so on
    };

    LogViewerPeer() = default;
    ~LogViewerPeer() { Stop(); }
    LogViewerPeer(const LogViewerPeer&) = delete;
    LogViewerPeer& operator=(const LogViewerPeer&) = delete;

    // On false, sockets opened so far stay in their members for Stop to close. Frames and counters
    // from an earlier run are kept.
    bool Start(const Options& options) {
        options_ = options;
        stop_ = false;
        sender_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        if (sender_ < 0) return false;
        in_addr loop{};
        loop.s_addr = htonl(INADDR_LOOPBACK);
        unsigned char on = 1;
        ::setsockopt(sender_, IPPROTO_IP, IP_MULTICAST_IF, &loop, sizeof loop);
        ::setsockopt(sender_, IPPROTO_IP, IP_MULTICAST_LOOP, &on, sizeof on);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(sender_, reinterpret_cast<sockaddr*>(&self), sizeof self) != 0) return false;

        if (options_.serverPort > 0) {
            listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
            int one = 1;
            ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            if (options_.receiveBuffer > 0)
                ::setsockopt(listener_, SOL_SOCKET, SO_RCVBUF, &options_.receiveBuffer, sizeof(int));
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a.sin_port = htons(static_cast<uint16_t>(options_.serverPort));
            if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
            if (::listen(listener_, options_.mode == Mode::NeverAccept ? 0 : 8) != 0) return false;
            if (options_.mode == Mode::NeverAccept) FillAcceptQueue(a);
            server_ = std::thread([this] { Serve(); });
        }
        announcer_ = std::thread([this] { Announce(); });
        return true;
    }

    void Stop() {
        // The threads use the sockets, so both are joined before any descriptor is closed. A
        // second call finds nothing to join or close.
        stop_ = true;
        if (announcer_.joinable()) announcer_.join();
        if (server_.joinable()) server_.join();
        for (int fd : fillers_) ::close(fd);
        fillers_.clear();
        if (listener_ >= 0) ::close(listener_);
        if (sender_ >= 0) ::close(sender_);
        listener_ = sender_ = -1;
    }

    // Sends raw bytes to the group, as any host on the segment may.
    void SendDatagram(const std::string& bytes) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(options_.discoveryPort));
        ::inet_pton(AF_INET, options_.group.c_str(), &to.sin_addr);
        ::sendto(sender_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }

    // Closes every open connection.
    void HangUp() { hangUp_ = true; }

    // Takes effect with the next round; an empty text stops the announcements.
    void SetAnnounce(const std::string& text) {
        std::lock_guard<std::mutex> hold(mutex_);
        options_.announce = text;
    }

    std::vector<Frame> Frames() {
        std::lock_guard<std::mutex> hold(mutex_);
        return frames_;
    }
    int Connections() const { return connections_.load(); }
    int64_t BytesRead() const { return bytesRead_.load(); }
    // Frames whose header broke the format (an impossible length): the stream is lost after one.
    int BadFrames() const { return badFrames_.load(); }

  private:
    void FillAcceptQueue(const sockaddr_in& a) {
        // A backlog of 0 still queues a connection or two; every later SYN is dropped.
        for (int i = 0; i < 4; ++i) {
            // Non-blocking, since a connect to a full queue would hang here. The descriptors are
            // kept until Stop so that they go on occupying the queue.
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            fillers_.push_back(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

    void Announce() {
        while (!stop_) {
            std::string text;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                text = options_.announce;
            }
            if (!text.empty()) SendDatagram(PeerFrame(0xFE8BC942u, static_cast<int32_t>(text.size()), text));
            // Sleeps in 10 ms slices to notice a stop early: 100 ms makes ten slices, 95 ms nine.
            for (int i = 0; i < options_.announceEveryMs / 10 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // pending holds received bytes that do not yet form a whole frame. An fd of -1 marks a
    // connection closed in this round and due for removal.
    struct Connection {
        int fd = -1;
        int number = 0;
        std::string pending;
        int frames = 0;
    };

    void Serve() {
        std::vector<Connection> open;
        while (!stop_) {
            // The connection list belongs to this thread alone, so HangUp only sets a flag.
            // exchange clears it, and later connections are accepted as usual.
            if (hangUp_.exchange(false)) {
                for (Connection& c : open) ::close(c.fd);
                open.clear();
            }
            // Rebuilt each round: the listener comes first unless the mode is NeverAccept, then
            // the connections in the order of open, so open[i] matches p[at + i].
            std::vector<pollfd> p;
            if (options_.mode != Mode::NeverAccept) p.push_back({listener_, POLLIN, 0});
            const bool reading = options_.mode != Mode::ReadNothing;
            for (const Connection& c : open) p.push_back({c.fd, static_cast<short>(reading ? POLLIN : 0), 0});
            ::poll(p.data(), p.size(), 20);
            std::size_t at = 0;
            if (options_.mode != Mode::NeverAccept) {
                if (p[0].revents & POLLIN) {
                    const int fd = ::accept(listener_, nullptr, nullptr);
                    if (fd >= 0) {
                        Connection c;
                        c.fd = fd;
                        c.number = ++connections_;
                        if (options_.mode == Mode::HeaderStall) {
                            const std::string header = PeerFrame(0x8A714F90u, 100, "");
                            ::send(fd, header.data(), header.size(), MSG_NOSIGNAL);
                        }
                        open.push_back(c);
                    }
                }
                at = 1;
            }
            // A connection accepted in this round has no entry in p yet. With a listener and two
            // older connections p has 3 entries, so i = 2 gives index 3 and the loop ends before
            // the new one.
            for (std::size_t i = 0; i < open.size() && at + i < p.size(); ++i) {
                Connection& c = open[i];
                // Hang-ups and errors go to recv as well, whose result of 0 or less closes the
                // connection.
                if (!reading || !(p[at + i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                const std::size_t want = options_.mode == Mode::SlowRead ? 256 : sizeof buf;
                const ssize_t n = ::recv(c.fd, buf, want, 0);
                if (n <= 0) {
                    ::close(c.fd);
                    // Only marked here: erasing it now would shift the later connections away from
                    // their entries in p.
                    c.fd = -1;
                    continue;
                }
                bytesRead_ += n;
                c.pending.append(buf, static_cast<std::size_t>(n));
                Parse(c);
                if (c.number == 1 && options_.closeFirstAfterFrames >= 0 &&
                    c.frames >= options_.closeFirstAfterFrames) {
                    ::close(c.fd);
                    c.fd = -1;
                }
                if (options_.mode == Mode::SlowRead)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::vector<Connection> still;
            for (const Connection& c : open)
                if (c.fd >= 0) still.push_back(c);
            open.swap(still);
        }
        for (const Connection& c : open) ::close(c.fd);
    }

    void Parse(Connection& c) {
        // One read may hold several frames or end inside one, so whole frames are taken in turn
        // and the rest waits in pending for the next read.
        for (;;) {
            if (c.pending.size() < 8) return;
            const auto* b = reinterpret_cast<const uint8_t*>(c.pending.data());
            Frame f;
            f.code = PeerLE32(b);
            f.length = static_cast<int32_t>(PeerLE32(b + 4));
            f.connection = c.number;
            // Lengths up to 1048576 pass. On a bad one the buffered bytes are dropped but the
            // connection stays open.
            if (f.length < 0 || f.length > (1 << 20)) {
                ++badFrames_;
                c.pending.clear();
                return;
            }
            // With a length of 100, nothing is taken until 108 bytes are there.
            if (c.pending.size() < 8 + static_cast<std::size_t>(f.length)) return;
            f.payload = c.pending.substr(8, static_cast<std::size_t>(f.length));
            c.pending.erase(0, 8 + static_cast<std::size_t>(f.length));
            ++c.frames;
            std::lock_guard<std::mutex> hold(mutex_);
            frames_.push_back(std::move(f));
        }
    }

    Options options_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUp_{false};
    int sender_ = -1;
    int listener_ = -1;
    std::vector<int> fillers_;
    std::thread announcer_;
    std::thread server_;
    std::mutex mutex_;
    std::vector<Frame> frames_;
    std::atomic<int> connections_{0};
    std::atomic<int64_t> bytesRead_{0};
    std::atomic<int> badFrames_{0};
};

// The log line a frame carries: UTF-16LE text with its NUL, as UTF-8 (ASCII and pairs only).
inline bool PeerLogLine(const LogViewerPeer::Frame& f, std::u16string* out) {
    // At least 2 bytes are needed for the closing NUL, and an odd size cannot be whole UTF-16
    // units. out is written only on success: 41 00 00 00 gives "A", and 00 00 alone gives an empty
    // line.
    if (f.code != 0x8A714F90u || f.payload.size() % 2 || f.payload.size() < 2) return false;
    std::u16string units;
    for (std::size_t i = 0; i + 1 < f.payload.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<uint8_t>(f.payload[i]) |
                                              static_cast<uint8_t>(f.payload[i + 1]) << 8));
    if (units.back() != 0) return false;
    units.pop_back();
    *out = units;
    return true;
}

// Works unit by unit, so a surrogate pair becomes two question marks.
inline std::string PeerAscii(const std::u16string& units) {
    std::string s;
    for (char16_t u : units) s.push_back(u < 0x80 ? static_cast<char>(u) : '?');
    return s;
}

}  // namespace kptest
