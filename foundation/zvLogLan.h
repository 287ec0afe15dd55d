// The log facility's LAN channel (flag 2): a log viewer on the local network announces itself on
// a UDP multicast group; the discovery client hears it once a second; one sender thread then
// connects to the viewer over TCP and sends it every kept line as one frame. When the viewer goes,
// discovery starts again.
//
// The caller of a level function never waits for the network: the log sink only wakes the sender,
// which copies the lines after its own cursor under the log lock and sends them without it. Every
// connect and every frame has a limit; while the viewer is slow or gone the kept lines are the
// queue, and lines pushed out of it unsent are counted and reported once per gap.
//
// The viewer is outside input: an announcement counts only as ASCII "host:port" naming the host it
// came from, and the player connects to zvLogServerPort whatever port it announces.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/zvNetwork.h"
#include "foundation/zvThreadV2.h"

inline constexpr int zvDiscoveryPort = 9891;  // UDP
inline constexpr int zvLogServerPort = 9897;  // TCP
inline constexpr int zvDiscoveryIntervalMs = 1000;
inline constexpr uint32_t zvServerAnnounceCode = 0xFE8BC942u;
// The sender's limits: a connect, one frame's send.
inline constexpr int zvLogConnectTimeoutMs = 2000;
inline constexpr int zvLogSendTimeoutMs = 2000;
// Name lookups of an announced host end after this long.
inline constexpr int zvAnnounceResolveTimeoutMs = 2000;
// Datagrams one discovery step looks at; any beyond are discarded unread.
inline constexpr int zvDiscoveryDatagramsPerStep = 64;
// Longest announced host name.
inline constexpr int zvAnnounceHostMax = 63;

class zvARPClient;

class zvARPClientThread : public zvThreadV2 {
  public:
    int Run() override;
    std::atomic<zvARPClient*> owner{nullptr};
};

class zvARPClient : public zvMCNetwork {
  public:
    zvARPClient();
    ~zvARPClient() override;

    int Close() override;
    int Stop() override;
    // Opens the group as a receiver and accepts announcements; 1.
    virtual int Start(int port, const wchar_t* local);
    // The announced host and port; the result is the found flag.
    int GetServer(std::wstring& host, int& port);
    // The address the announcement came from (the host it names) and the announced port; false
    // while nothing is found.
    bool GetServerAddress(std::wstring& address, int& port);
    // Clears host, port and the found flag.
    void Forget();
    // One discovery step: reads what waits on the group and keeps the last acceptable
    // announcement; 1 (go on).
    int Step();

    zvARPClientThread& GetThread() { return thread_; }

  private:
    void SetServer(const std::wstring& host, const std::wstring& address, int port);

    zvARPClientThread thread_;
    std::mutex serverMutex_;  // guards the four fields below
    std::wstring host_;
    std::wstring address_;
    int port_ = -1;
    int found_ = 0;
};

// An announcement's payload read as "host:port" within its length: host 1 to 63 letters, digits,
// '.' and '-', port 1 to 65535, nothing else. False for anything else.
bool zvParseAnnouncement(const uint8_t* payload, int length, std::string& host, int& port);

// Sets the process-wide client's thread interval and owner and starts it.
void zvStartDiscoveryThread();
// Connects to a found viewer when not connected; discovery ends at a connect.
void zvLogConnectServer();
// The sender's step: connect, look at the viewer's frames and its close, send the pending lines.
void zvLogSendPending();
// Reads and drops the viewer's frames; a closed or failed connection restarts discovery.
void zvLogPollServer();
// Clears the discovery client's host, port and found flag.
void zvLogForgetServer();

// Registers the LAN channel as the log's flag-2 output; call before zvLogInit.
void zvLogUseLanChannel();
// Lines pushed out of the kept lines before they were sent, since the start.
int64_t zvLogLanDroppedLines();
bool zvLogLanIsConnected();
bool zvLogLanIsDiscovering();
// Test seams: the group port and the viewer's TCP port (0 keeps one), before zvLogInit; a held
// sender thread does nothing, so that a test drives the channel's steps itself.
void zvLogLanSetPorts(int discoveryPort, int serverPort);
void zvLogLanHoldSender(bool hold);

// The standard magic packet: 6 bytes 0xFF, then the MAC address 16 times (102 bytes).
std::string zvMakeWakeOnLanPacket(const uint8_t mac[6]);
// Broadcasts the magic packet to 255.255.255.255 on the UDP port; 0 or the error number.
int zvSendWakeOnLan(const uint8_t mac[6], int port);
