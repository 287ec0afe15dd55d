#include "foundation/zvLogLan.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "foundation/zvLog.h"
#include "platform/socket.h"
#include "platform/text.h"

namespace {

// ---- process-wide state of the channel

struct LanState {
    // Held for a whole step of the sender (connect, poll, send); guards the client and the
    // connection. Never taken under the log lock, and the log lock may be taken under it.
    std::recursive_mutex mutex;
    std::unique_ptr<zvARPClient> client;
    // Clients whose discovery thread was told to end; deleted once it has.
    std::vector<std::unique_ptr<zvARPClient>> retired;
    std::unique_ptr<zvNetworkV2> connection;
    int64_t unreported = 0;  // lines dropped since the last report

    std::atomic<int> discoveryPort{zvDiscoveryPort};
    std::atomic<int> serverPort{zvLogServerPort};
    std::atomic<int64_t> dropped{0};
    std::atomic<bool> connected{false};
    std::atomic<bool> discovering{false};
    std::atomic<bool> senderHeld{false};
};

// Never destroyed: the sender and discovery threads may still run while the process exits.
LanState& Lan() {
    static LanState* state = new LanState;
    return *state;
}

using Guard = std::lock_guard<std::recursive_mutex>;

void StartThreadLocked(LanState& s) {
    if (!s.client) return;
    zvARPClientThread& t = s.client->GetThread();
    t.interval = zvDiscoveryIntervalMs;
    t.owner = s.client.get();
    t.Start();
}

void StartDiscoveryLocked(LanState& s) {
    s.client = std::make_unique<zvARPClient>();
    s.client->Start(s.discoveryPort.load(), nullptr);
    StartThreadLocked(s);
    s.discovering = true;
}

// The discovery client goes on the sender's side, never on the discovery thread and never under
// the log lock: stopping waits for the thread's current step and pause (up to a second), which
// may be logging. So the thread is only told to end here, and the client deleted by a later step
// of the sender once the thread has finished; at shutdown it is waited for.
void ReapRetiredLocked(LanState& s, bool wait) {
    for (auto it = s.retired.begin(); it != s.retired.end();) {
        if (wait) (*it)->Stop();
        it = (*it)->GetThread().IsFinished() ? s.retired.erase(it) : it + 1;
    }
}

void EndDiscoveryLocked(LanState& s, bool wait) {
    if (s.client) {
        s.client->GetThread().running = 0;
        s.retired.push_back(std::move(s.client));
    }
    s.discovering = false;
    ReapRetiredLocked(s, wait);
}

void DropConnectionLocked(LanState& s) {
    if (s.connection) {
        s.connection->Close();
        s.connection.reset();
    }
    s.connected = false;
    if (!s.client) StartDiscoveryLocked(s);
}

void ConnectServerLocked(LanState& s) {
    // A connection that a receive found gone: back to discovering.
    if (s.connection && !s.connection->IsOpen()) DropConnectionLocked(s);
    if (s.connection || !s.client) return;
    std::wstring address;
    int announced = 0;
    if (!s.client->GetServerAddress(address, announced)) return;
    auto connection = std::make_unique<zvNetworkV2>();
    connection->Create(ZV_NET_TCP);
    // Only the address the announcement came from, and only the log port.
    if (connection->Connect(address.c_str(), s.serverPort.load(), zvLogConnectTimeoutMs) == 0) {
        connection->SetSendTimeout(zvLogSendTimeoutMs);
        s.connection = std::move(connection);
        s.connected = true;
        EndDiscoveryLocked(s, false);
    } else {
        s.client->Forget();
        connection->Close();
    }
}

void PollServerLocked(LanState& s) {
    if (!s.connection) return;
    if (!s.connection->IsOpen()) {
        DropConnectionLocked(s);
        return;
    }
    // The viewer's frames are read and dropped; a few per step, so a chatty one cannot hold us.
    for (int i = 0; i < 64; ++i) {
        std::unique_ptr<uint8_t[]> payload;
        int length = 0;
        uint32_t code = 0;
        const int rc = s.connection->Receive(payload, length, code);
        if (rc == 0) continue;
        if (rc == ZV_NET_NOTHING || rc == ZV_NET_SHORT) return;
        DropConnectionLocked(s);  // closed, an unknown code, a stalled frame or an error
        return;
    }
}

// Counts the lines pushed out of the kept lines before they were sent and moves the cursor past
// them. Under the log lock.
int64_t SkipDroppedLines(LanState& s, zvLogLines& lines) {
    int64_t next = lines.GetSendCursor() + 1;
    if (next < lines.GetFirstIndex()) {
        const int64_t gap = lines.GetFirstIndex() - next;
        s.dropped += gap;
        s.unreported += gap;
        next = lines.GetFirstIndex();
        lines.SetSendCursor(next - 1);
    }
    return next;
}

void SendLinesLocked(LanState& s) {
    constexpr std::size_t kBatchLines = 256;
    constexpr std::size_t kBatchChars = 256 * 1024;
    for (;;) {
        std::vector<std::wstring> batch;
        int64_t from = 0;
        {
            zvLogLockHold hold;
            zvLogLines& lines = zvConsoleV2::GetLines();
            from = SkipDroppedLines(s, lines);
            if (!s.connection) return;
            std::size_t chars = 0;
            for (int64_t i = from; i < lines.GetCount() && batch.size() < kBatchLines && chars < kBatchChars;
                 ++i) {
                batch.push_back(*lines.Peek(i));
                chars += batch.back().size();
            }
        }
        if (batch.empty()) break;
        int64_t sent = from - 1;
        bool failed = false;
        for (const std::wstring& line : batch) {
            std::string data = plat::WideToUtf16LE(line);
            data.append(2, '\0');
            if (s.connection->Send(data.data(), static_cast<int>(data.size()), zvLogLineCode) != 0) {
                failed = true;
                break;
            }
            ++sent;
        }
        {
            zvLogLockHold hold;
            zvConsoleV2::GetLines().SetSendCursor(sent);
        }
        if (failed) {
            // The line that did not go out is sent again after the next connect.
            DropConnectionLocked(s);
            return;
        }
    }
    // Reported once the sender has caught up, so that the report itself never pushes out a line
    // that is still waiting.
    if (s.unreported > 0) {
        const int count = static_cast<int>(s.unreported);
        s.unreported = 0;
        zvLogWarning(L"LAN log: %d lines were dropped", count);
    }
}

// The one sender thread: woken by every kept line, and every quarter second to see the viewer's
// frames and its close.
class LanSender : public zvLogOutput {
  public:
    LanSender() : thread_([this] { Loop(); }) {}
    ~LanSender() override { Join(); }

    void OnLogLine(zvLogLines&, int64_t) override {
        {
            std::lock_guard<std::mutex> hold(wakeMutex_);
            if (wake_) return;  // already woken: the lines are taken together
            wake_ = true;
        }
        wakeUp_.notify_one();
    }

    void OnLogShutdown() override {
        Join();
        LanState& s = Lan();
        Guard guard(s.mutex);
        EndDiscoveryLocked(s, true);
        if (s.connection) {
            s.connection->Close();
            s.connection.reset();
        }
        s.connected = false;
    }

  private:
    void Join() {
        {
            std::lock_guard<std::mutex> hold(wakeMutex_);
            stop_ = true;
        }
        wakeUp_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void Loop() {
        for (;;) {
            {
                std::unique_lock<std::mutex> hold(wakeMutex_);
                wakeUp_.wait_for(hold, std::chrono::milliseconds(250), [this] { return wake_ || stop_; });
                if (stop_) return;
                // A moment for more lines: a busy logger then meets the sender at its lock a few
                // hundred times a second, not once a line.
                if (wake_) wakeUp_.wait_for(hold, std::chrono::milliseconds(2), [this] { return stop_; });
                if (stop_) return;
                wake_ = false;
            }
            if (!Lan().senderHeld.load()) zvLogSendPending();
        }
    }

    std::mutex wakeMutex_;
    std::condition_variable wakeUp_;
    bool wake_ = false;
    bool stop_ = false;
    std::thread thread_;
};

bool HostCharacter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

}  // namespace

// ---- announcements

bool zvParseAnnouncement(const uint8_t* payload, int length, std::string& host, int& port) {
    host.clear();
    port = 0;
    if (!payload || length <= 0) return false;
    int colon = -1;
    for (int i = 0; i < length; ++i) {
        if (payload[i] == ':') {
            colon = i;
            break;
        }
        if (!HostCharacter(payload[i])) return false;
    }
    if (colon < 1 || colon > zvAnnounceHostMax) return false;
    const int digits = length - colon - 1;
    if (digits < 1 || digits > 5) return false;
    long value = 0;
    for (int i = colon + 1; i < length; ++i) {
        if (payload[i] < '0' || payload[i] > '9') return false;
        value = value * 10 + (payload[i] - '0');
    }
    if (value < 1 || value > 65535) return false;
    host.assign(reinterpret_cast<const char*>(payload), static_cast<std::size_t>(colon));
    port = static_cast<int>(value);
    return true;
}

// ---- zvARPClient

int zvARPClientThread::Run() {
    zvARPClient* client = owner.load();
    return client ? client->Step() : 0;
}

zvARPClient::zvARPClient() {
    thread_.owner = this;
}

zvARPClient::~zvARPClient() {
    zvARPClient::Stop();
}

int zvARPClient::Close() {
    {
        std::lock_guard<std::mutex> hold(serverMutex_);
        port_ = -1;
        host_.clear();
        address_.clear();
    }
    return zvMCNetwork::Close();
}

int zvARPClient::Stop() {
    thread_.Stop();
    zvARPClient::Close();
    Forget();
    return 0;
}

int zvARPClient::Start(int port, const wchar_t* local) {
    OpenGroup(false, local, port);
    zvRegisterMessageCode(zvServerAnnounceCode);
    return 1;
}

int zvARPClient::GetServer(std::wstring& host, int& port) {
    std::lock_guard<std::mutex> hold(serverMutex_);
    host = host_;
    port = port_;
    return found_;
}

bool zvARPClient::GetServerAddress(std::wstring& address, int& port) {
    std::lock_guard<std::mutex> hold(serverMutex_);
    address = address_;
    port = port_;
    return found_ && !address_.empty();
}

void zvARPClient::Forget() {
    std::lock_guard<std::mutex> hold(serverMutex_);
    host_.clear();
    address_.clear();
    port_ = -1;
    found_ = 0;
}

void zvARPClient::SetServer(const std::wstring& host, const std::wstring& address, int port) {
    std::lock_guard<std::mutex> hold(serverMutex_);
    host_ = host;
    address_ = address;
    port_ = port;
    found_ = 1;
}

int zvARPClient::Step() {
    struct Heard {
        std::string host;
        int port = 0;
        std::string sender;
    };
    std::optional<Heard> byAddress;  // the last dotted announcement that came from that address
    std::optional<Heard> byName;     // the last one by name, when it came after byAddress
    int looked = 0;
    for (; looked < zvDiscoveryDatagramsPerStep; ++looked) {
        std::unique_ptr<uint8_t[]> payload;
        int length = 0;
        uint32_t code = 0;
        std::wstring sender;
        const int rc = Receive(payload, length, code, &sender);
        if (rc == ZV_NET_SHORT || rc == ZV_NET_UNKNOWN_CODE) continue;  // dropped; the socket stays
        if (rc != 0) break;                                             // nothing waits, or no socket
        if (code != zvServerAnnounceCode) continue;
        Heard heard;
        if (!zvParseAnnouncement(payload.get(), length, heard.host, heard.port)) continue;
        heard.sender = plat::WideToUtf8(sender);
        uint32_t named = 0;
        if (plat::ParseIPv4(heard.host, &named)) {
            // Another host's address is ignored: a peer may only announce itself.
            if (plat::FormatIPv4(named) != heard.sender) continue;
            byAddress = heard;
            byName.reset();
        } else {
            byName = heard;
        }
    }
    // Whatever a flood left waiting goes, so that the next step hears the newest announcements.
    if (looked == zvDiscoveryDatagramsPerStep) Drain();

    std::optional<Heard> kept;
    if (byName) {
        uint32_t resolved = 0;
        if (plat::ResolveIPv4(byName->host, &resolved, zvAnnounceResolveTimeoutMs) &&
            plat::FormatIPv4(resolved) == byName->sender)
            kept = byName;
    }
    if (!kept) kept = byAddress;
    if (kept) {
        const std::wstring host = plat::Utf8ToWide(kept->host);
        SetServer(host, plat::Utf8ToWide(kept->sender), kept->port);
        zvLogDebug(L"Server Address : %s and %d", host, kept->port);
    } else {
        zvLogDebug(L"There is no server address information");
    }
    return 1;
}

// ---- the channel's operations

void zvStartDiscoveryThread() {
    LanState& s = Lan();
    Guard guard(s.mutex);
    StartThreadLocked(s);
}

void zvLogConnectServer() {
    LanState& s = Lan();
    Guard guard(s.mutex);
    ConnectServerLocked(s);
}

void zvLogPollServer() {
    LanState& s = Lan();
    Guard guard(s.mutex);
    PollServerLocked(s);
}

void zvLogForgetServer() {
    LanState& s = Lan();
    Guard guard(s.mutex);
    if (s.client) s.client->Forget();
}

void zvLogSendPending() {
    if (!(zvConsoleV2::GetFlags() & ZV_LOG_LAN)) return;
    LanState& s = Lan();
    Guard guard(s.mutex);
    ReapRetiredLocked(s, false);
    ConnectServerLocked(s);
    PollServerLocked(s);
    SendLinesLocked(s);
}

void zvLogUseLanChannel() {
    zvLogSetOutputMaker(ZV_LOG_LAN, [](void*) {
        zvRegisterMessageCode(zvLogLineCode);
        LanState& s = Lan();
        {
            Guard guard(s.mutex);
            EndDiscoveryLocked(s, true);
            StartDiscoveryLocked(s);
        }
        zvLogConnectServer();
        zvLogAddOutput(std::make_unique<LanSender>());
    });
}

int64_t zvLogLanDroppedLines() {
    return Lan().dropped.load();
}

bool zvLogLanIsConnected() {
    return Lan().connected.load();
}

bool zvLogLanIsDiscovering() {
    return Lan().discovering.load();
}

void zvLogLanHoldSender(bool hold) {
    Lan().senderHeld = hold;
}

void zvLogLanSetPorts(int discoveryPort, int serverPort) {
    if (discoveryPort > 0) Lan().discoveryPort = discoveryPort;
    if (serverPort > 0) Lan().serverPort = serverPort;
}

// ---- wake-on-LAN

std::string zvMakeWakeOnLanPacket(const uint8_t mac[6]) {
    std::string packet(6, '\xFF');
    for (int i = 0; i < 16; ++i) packet.append(reinterpret_cast<const char*>(mac), 6);
    return packet;
}

int zvSendWakeOnLan(const uint8_t mac[6], int port) {
    const int fd = plat::SockOpen(plat::kSockDatagram);
    if (fd < 0) return plat::SockError();
    int error = 0;
    if (plat::SockSetBroadcast(fd) != 0) error = plat::SockError();
    if (!error) {
        const std::string packet = zvMakeWakeOnLanPacket(mac);
        plat::SockAddr4 to;
        to.address = plat::kInAddrNone;  // 255.255.255.255
        to.port = static_cast<uint16_t>(port);
        if (plat::SockSendTo(fd, packet.data(), packet.size(), to) < 0) error = plat::SockError();
    }
    std::this_thread::yield();
    plat::SockClose(fd);
    return error;
}
