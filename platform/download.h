// Downloads over HTTPS only: the peer's certificate and host name are checked against the
// system's store, redirects stay on HTTPS, every transfer has time and size limits, and a transfer
// can be cancelled from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace plat {

struct DownloadLimits {
    long connectTimeoutMs = 5000;
    long totalTimeoutMs = 0;  // 0: no limit on the whole transfer
    // Slower than this many bytes per second for lowSpeedSeconds aborts (0: no such limit).
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedSeconds = 0;
    int64_t maxBytes = 0;  // 0: no limit on the body
    long maxRedirects = 3;
};

enum class DownloadStatus {
    kOk,
    kNotHttps,    // the address, or a redirect, is not https
    kUntrusted,   // the peer's certificate or host name did not verify
    kHttpError,   // the server answered with an error status
    kTimedOut,    // connect or transfer time limit, or too slow for too long
    kTooLarge,    // the body is longer than allowed
    kTruncated,   // the connection ended before the announced length
    kCancelled,
    kWriteFailed,
    kFailed,      // anything else (no server, a broken connection, too many redirects)
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::kFailed;
    long httpCode = 0;
    int64_t bytes = 0;     // body bytes received
    std::string message;   // the transfer library's words, for the log
    bool Ok() const { return status == DownloadStatus::kOk; }
};

// Called from the transfer's thread whenever bytes arrive: bytes so far and the announced total
// (-1 when the server gives no length).
using DownloadProgress = std::function<void(int64_t done, int64_t total)>;

// Set from any thread; a running transfer notices within a tenth of a second.
class DownloadCancel {
  public:
    void Cancel() { m_cancelled.store(true); }
    bool IsCancelled() const { return m_cancelled.load(); }

  private:
    std::atomic<bool> m_cancelled{false};
};

// "https://" followed by a host, in any letter case.
bool IsHttpsUrl(const std::string& url);
// The base address and a file name below it, with one '/' between.
std::string JoinUrl(const std::string& base, const std::string& name);

// The body into memory (a body longer than maxBytes is kTooLarge and is not kept).
DownloadResult DownloadToMemory(const std::string& url, const DownloadLimits& limits, std::string& body,
                                const DownloadProgress& progress = {}, const DownloadCancel* cancel = nullptr);
// The body written to an open file descriptor from its current offset.
DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadLimits& limits,
                              const DownloadProgress& progress = {}, const DownloadCancel* cancel = nullptr);

// Tests: trust only the authority certificates (PEM) of this file instead of the system's store;
// empty puts the system's store back.
void SetDownloadAuthorityFile(const std::string& path);

}  // namespace plat
