// The socket classes of the LAN log channel: an IPv4 socket object (TCP or UDP) that sends and
// receives self-delimiting frames, and its multicast form for a UDP group.
//
// A frame is, little-endian: the 32-bit message code, the signed 32-bit payload length in bytes,
// then the payload. A receiver takes only codes registered with zvRegisterMessageCode. The peer is
// outside input: a length below 0 or above zvMaxFramePayload is refused before anything is
// allocated or read; a UDP datagram is read whole, exactly one per call, and a bad one is dropped
// with the socket kept open.
//
// Results: 0, one of the codes below, or 100000000 + the system's error number for a failed send,
// receive or count of waiting bytes. Create and the option setters return the plain error number.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/zvLock.h"
#include "foundation/zvThreadV2.h"
#include "platform/appmsg.h"
#include "platform/socket.h"

class zvARPClient;

inline constexpr int ZV_NET_TCP = 1;
inline constexpr int ZV_NET_UDP = 2;

inline constexpr int ZV_NET_ERROR_BASE = 100000000;
inline constexpr int ZV_NET_SOCKET_FAILED = 100000006;
inline constexpr int ZV_NET_NO_SOCKET = 100000008;
inline constexpr int ZV_NET_GONE = 100000013;
inline constexpr int ZV_NET_SHORT = 100000014;
inline constexpr int ZV_NET_LISTEN_FAILED = 100000015;
inline constexpr int ZV_NET_CONNECT_FAILED = 100000016;
inline constexpr int ZV_NET_ACCEPT_FAILED = 100000017;
inline constexpr int ZV_NET_UNKNOWN_CODE = 100000019;
inline constexpr int ZV_NET_NOTHING = 100000022;

// Largest payload a receiver takes: a log line needs at most 4,096 bytes, an announcement under 80.
inline constexpr int zvMaxFramePayload = 65536;
// Limit for the rest of a TCP frame once its header has arrived.
inline constexpr int zvFrameRestTimeoutMs = 2000;
// Most message codes the accepted-code table holds.
inline constexpr int zvMaxAcceptedCodes = 128;

// Posted by the connection thread to the window it was given: wParam is the connected socket
// (-1 after a failed attempt); lParam is a heap std::wstring with the host text, which the
// handler takes over and deletes.
inline constexpr uint32_t WM_SOCKET_CONNECTED = 0x2158;

// One received frame; the payload is null for an empty one.
struct zvNetMessage {
    std::unique_ptr<uint8_t[]> payload;
    int length = 0;
    uint32_t code = 0;
};

// Header of a frame: code and length, little-endian whatever the machine's order.
void zvWriteFrameHeader(uint8_t* out, uint32_t code, int32_t length);
void zvReadFrameHeader(const uint8_t* in, uint32_t* code, int32_t* length);

class zvNetworkV2;

// Optional asynchronous connect of a socket object; nothing in the player starts it.
class zvConnectionThread : public zvThreadV2 {
  public:
    int Run() override;
    void OnStop() override;

    // Set by the owner before the thread starts; cleared by OnStop.
    void Setup(zvARPClient* client, int port, zvNetworkV2* owner, plat::AppMsgWindow window,
               const std::wstring& host);
    std::wstring GetConnectedHost();

  private:
    std::mutex fieldsMutex_;
    zvARPClient* client_ = nullptr;
    int port_ = 0;
    zvNetworkV2* owner_ = nullptr;
    plat::AppMsgWindow window_ = 0;
    std::wstring host_;
    std::wstring connectedHost_;
};

class zvNetworkV2 {
  public:
    zvNetworkV2();
    virtual ~zvNetworkV2();
    zvNetworkV2(const zvNetworkV2&) = delete;
    zvNetworkV2& operator=(const zvNetworkV2&) = delete;

    virtual int Close();
    // type ZV_NET_TCP or ZV_NET_UDP; local address text (null: zvGetLocalAddress); port; a group
    // address for a multicast socket; the group port of a sender (0 for a receiver).
    virtual int Create(int type, const wchar_t* local = nullptr, int port = 0, const wchar_t* group = nullptr,
                       int senderPort = 0, int unused = 0);
    virtual int Stop();
    virtual int Send(const void* payload, int length, uint32_t code, const wchar_t* peer = nullptr,
                     int peerPort = 0);
    virtual int ReceiveMessage(zvNetMessage* message, std::wstring* sender = nullptr);
    // Never waits for a frame to begin; the rest of a begun TCP frame gets zvFrameRestTimeoutMs.
    virtual int Receive(std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code,
                        std::wstring* sender = nullptr, int unused = 0);
    virtual int Listen(int backlog);
    virtual int Accept(zvNetworkV2& other);

    // A dotted address or a host name; timeoutMs < 0 waits as long as the system does.
    int Connect(const wchar_t* host, int port, int timeoutMs = -1);
    int IsReadable();
    int GetAvailable(int& count);
    int IsPeerClosed();
    int SetNoDelay();
    int SetBlocking(bool blocking);
    // 0 for a size: the process default (the sizes of the first socket made).
    int SetBufferSizes(int receive, int send);
    bool IsOpen() const { return socket_.load() >= 0; }
    // Forgets the socket without closing it.
    void Detach();
    // Takes over the other object's address text, port, type and socket.
    void CopyFrom(zvNetworkV2& other);
    // The last number of the dotted address text; 0 when it is not dotted.
    int GetHostNumber();
    void SetName(const wchar_t* name);
    // Reads and drops everything waiting.
    void Drain();
    int ConnectNonBlocking(const wchar_t* host, int port);
    int IsWritable();
    int ConnectAsync(const wchar_t* host, int port, plat::AppMsgWindow window);
    int ConnectAsyncViaDiscovery(zvARPClient* client, int port, plat::AppMsgWindow window);

    // Each later Send waits at most this long for the peer to take the frame (negative: as long
    // as it takes). A frame that does not go out in time is an error.
    void SetSendTimeout(int timeoutMs) { sendTimeoutMs_ = timeoutMs; }
    // Adopts an open descriptor of the given type (tests and fuzzing drive socket pairs).
    void AttachSocket(int fd, int type);

    int GetSocket() const { return socket_.load(); }
    int GetType() const { return type_.load(); }
    std::wstring GetAddress();
    int GetPort();
    std::wstring GetName();
    std::wstring GetWriteLockName();
    std::wstring GetReadLockName();
    int64_t GetBytesReceived() const { return received_.load(); }
    int64_t GetBytesSent() const { return sent_.load(); }
    bool IsConnecting() const { return connecting_.load() != 0; }
    zvConnectionThread& GetConnectionThread() { return thread_; }

  protected:
    int ReceiveStream(int fd, std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code);
    int ReceiveDatagram(int fd, std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code,
                        std::wstring* sender);
    void SetAddress(const std::wstring& address, int port);

    friend class zvConnectionThread;

    std::atomic<int> type_{0};
    std::atomic<int> socket_{-1};
    std::mutex infoMutex_;  // guards the texts and the port
    std::wstring address_;
    int port_ = 0;
    zvLock writeLock_;
    zvLock readLock_;
    std::atomic<int64_t> received_{0};
    std::atomic<int64_t> sent_{0};
    zvConnectionThread thread_;
    std::atomic<int> connecting_{0};
    std::wstring name_;
    std::wstring writeLockName_;
    std::wstring readLockName_;
    std::atomic<int> sendTimeoutMs_{-1};
};

class zvMCNetwork : public zvNetworkV2 {
  public:
    // Opens the group of the local address (given, or zvGetLocalAddress) as a sender or a receiver.
    virtual int OpenGroup(bool sender, const wchar_t* local, int port);
    virtual int SendToGroup(const void* payload, int length, uint32_t code);
    virtual int ReceiveFromGroup(zvNetMessage* message);
    virtual int ReceiveFromGroupRaw(std::unique_ptr<uint8_t[]>& payload, int& length, uint32_t& code);

    std::wstring GetGroupAddress();
    int GetGroupPort();

  protected:
    std::wstring group_;
    int groupPort_ = 0;
};

// The accepted-code table (process-wide, guarded).
void zvRegisterMessageCode(uint32_t code);
bool zvIsAcceptedCode(uint32_t code);

// IP-Address under the company key when it is not "0.0.0.0", else the first IPv4 address of an
// interface that is up and not a loopback; empty when there is none.
void zvGetLocalAddress(std::wstring& output);
// A dotted address is copied; a name is looked up (within timeoutMs when not negative); empty
// when it cannot be found.
void zvResolveAddress(const wchar_t* host, std::wstring& output, int timeoutMs = -1);
// AF_INET socket address of a dotted text (null or empty: any address; not dotted: none).
void zvMakeSockAddr(plat::SockAddr4& output, const wchar_t* address, int port);
// In place: "239.<second>.<third>.64". False (text unchanged) when it is not a dotted address.
bool zvGetGroupAddress(std::wstring& text);
// The group a local address text leads to, by the rule of zvMCNetwork::OpenGroup; empty when
// neither the text nor the local address is dotted.
std::wstring zvGroupForLocalAddress(const std::wstring& local);

// A set of up to 64 sockets for zvSelectZero.
struct zvSocketSet {
    static constexpr int kMax = 64;
    int count = 0;
    int sockets[kMax] = {};
};
void zvSocketSetClear(zvSocketSet& set);
void zvSocketSetAdd(zvSocketSet& set, const zvNetworkV2& socket);
bool zvSocketSetHas(const zvSocketSet& set, const zvNetworkV2& socket);
// Looks at every socket of the sets without waiting and leaves in each set the ones that are
// ready for it; the number of ready entries, or -1. A null set is skipped.
int zvSelectZero(zvSocketSet* write, zvSocketSet* read, zvSocketSet* error);

// The process-wide default buffer sizes (read from the first socket made; 0 before).
int zvDefaultReceiveBuffer();
int zvDefaultSendBuffer();
