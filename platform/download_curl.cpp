/*
 * Fetches a body over HTTPS with libcurl, on the caller's thread. DownloadToMemory and
 * DownloadToFile each fill a Transfer with the limits, the callbacks and a sink for the bytes,
 * then hand it to Run, which sets up the handles and turns the loop until the transfer ends or is
 * cancelled. Meanwhile OnBody passes chunks to the sink and notes in the Transfer why it refused
 * one; StatusOf later weighs those notes against libcurl's own code. The authority file is shared
 * by all transfers and guarded by a mutex.
 */
#include <curl/curl.h>
#include <errno.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/download.h"

namespace plat {
namespace {

std::mutex g_authorityMutex;
std::string g_authorityFile;

// libcurl's global setup has to come before the first handle; call_once also makes other threads
// wait until it is complete.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// OpenSSL's default locations, which its own environment variables may move: the system's store.
std::string SystemCaFile() {
    const char* env = std::getenv(X509_get_default_cert_file_env());
    // A variable that is set but empty counts as unset.
    return env && *env ? env : X509_get_default_cert_file();
}
std::string SystemCaDir() {
    const char* env = std::getenv(X509_get_default_cert_dir_env());
    return env && *env ? env : X509_get_default_cert_dir();
}

// The state of one Run. The pointers refer to the caller's objects, which stay alive because Run
// returns only when the transfer is over. limits and sink must be set; progress and cancel may be
// null.
struct Transfer {
    const DownloadLimits* limits = nullptr;
    std::function<bool(const char*, std::size_t)> sink;  // false: stop (the reason is set)
    const DownloadProgress* progress = nullptr;
    const DownloadCancel* cancel = nullptr;
    CURL* easy = nullptr;
    // Counts only what the sink accepted; a refused chunk is left out.
    int64_t received = 0;
    // The count last passed to progress. It starts at -1 so that a first count of 0 differs from
    // it and is reported too.
    int64_t reported = -1;
    bool tooLarge = false;
    bool writeFailed = false;
};

// libcurl's write callback. Returning anything but the full chunk size makes libcurl stop with
// CURLE_WRITE_ERROR, so the flag set before each return of 0 is what tells the reasons apart.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    // Checked before the sink sees the chunk, so the limit is never passed: with maxBytes 1000 and
    // 900 received, a chunk of 200 is refused whole and received stays 900. This also covers a
    // server that announces no length.
    if (t->limits->maxBytes > 0 && t->received + static_cast<int64_t>(n) > t->limits->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (!t->sink(data, n)) {
        t->writeFailed = true;
        return 0;
    }
    t->received += static_cast<int64_t>(n);
    if (t->progress && *t->progress && t->received != t->reported) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        t->reported = t->received;
        (*t->progress)(t->received, length >= 0 ? static_cast<int64_t>(length) : -1);
    }
    return n;
}

// The order matters. The two flags come first because libcurl reports both cases as a write error.
// Cancelling comes before the code, so a cancel that arrives just as the transfer completes still
// gives kCancelled.
DownloadStatus StatusOf(CURLcode code, const Transfer& t) {
    if (t.tooLarge) return DownloadStatus::kTooLarge;
    if (t.writeFailed) return DownloadStatus::kWriteFailed;
    if (t.cancel && t.cancel->IsCancelled()) return DownloadStatus::kCancelled;
    switch (code) {
        case CURLE_OK:
            return DownloadStatus::kOk;
        // Also the result when a redirect leads away from https, as Run allows no other protocol.
        case CURLE_UNSUPPORTED_PROTOCOL:
            return DownloadStatus::kNotHttps;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CONNECT_ERROR:
            return DownloadStatus::kUntrusted;
        case CURLE_HTTP_RETURNED_ERROR:
            return DownloadStatus::kHttpError;
        case CURLE_OPERATION_TIMEDOUT:
            return DownloadStatus::kTimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return DownloadStatus::kTooLarge;
        case CURLE_PARTIAL_FILE:
            return DownloadStatus::kTruncated;
        case CURLE_WRITE_ERROR:
            return DownloadStatus::kWriteFailed;
        default:
            return DownloadStatus::kFailed;
    }
}

// Needs t.limits and t.sink set. It uses the multi interface for a single transfer because that
// returns control between steps, which gives the loop a place to look at the cancel flag even
// while no bytes arrive.
DownloadResult Run(const std::string& url, Transfer& t) {
    DownloadResult result;
    if (!IsHttpsUrl(url)) {
        result.status = DownloadStatus::kNotHttps;
        result.message = "not an https address";
        return result;
    }
    GlobalInit();
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (!easy || !multi) {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        result.message = "the transfer could not be set up";
        return result;
    }
    // OnBody asks this handle for the announced length, so it must be set before the loop starts.
    t.easy = easy;
    const DownloadLimits& limits = *t.limits;
    // libcurl writes here for as long as the handle lives, so the buffer has to outlast
    // curl_easy_cleanup.
    char error[CURL_ERROR_SIZE] = {};
    // Nothing is fetched from a cache on the way: the version must be the published one.
    curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
    headers = curl_slist_append(headers, "Pragma: no-cache");

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, limits.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 demands that the certificate matches the host name.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Makes a status of 400 or above fail the transfer, so the error page does not reach the sink.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    if (limits.totalTimeoutMs > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    if (limits.lowSpeedBytesPerSecond > 0 && limits.lowSpeedSeconds > 0) {
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytesPerSecond);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    }
    // Stops early when the announced length is already over the limit; OnBody counts the bytes
    // that really arrive.
    if (limits.maxBytes > 0) curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    {
        std::lock_guard lock(g_authorityMutex);
        if (!g_authorityFile.empty()) {
            // libcurl copies its string options, so the lock can be released after this block and
            // the temporaries below may go at once.
            curl_easy_setopt(easy, CURLOPT_CAINFO, g_authorityFile.c_str());
            // Clears the built-in directory, which would otherwise still be trusted beside the
            // given file.
            curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
        } else {
            curl_easy_setopt(easy, CURLOPT_CAINFO, SystemCaFile().c_str());
            curl_easy_setopt(easy, CURLOPT_CAPATH, SystemCaDir().c_str());
        }
    }

    curl_multi_add_handle(multi, easy);
    CURLcode code = CURLE_OK;
    bool finished = false;
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // The transfer's own result comes only through this queue; curl_multi_perform reports just
        // the state of the multi handle.
        while (CURLMsg* m = curl_multi_info_read(multi, &queued)) {
            if (m->msg == CURLMSG_DONE) {
                code = m->data.result;
                finished = true;
            }
        }
        if (finished || running == 0) {
            finished = true;
            break;
        }
        if (t.cancel && t.cancel->IsCancelled()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        // Waits for network activity, but at most 100 ms, which bounds how long a cancel can go
        // unnoticed here.
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    }
    // Must be read before the handle is cleaned up. The handle then leaves the multi handle before
    // either is destroyed, and the header list goes last because the handle refers to it.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.httpCode);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    curl_slist_free_all(headers);

    result.status = StatusOf(code, t);
    result.bytes = t.received;
    // Answers below 400 get past CURLOPT_FAILONERROR: a 304 ends with CURLE_OK, but 304 / 100 is
    // 3, so it becomes an HTTP error.
    if (result.status == DownloadStatus::kOk && result.httpCode / 100 != 2) result.status = DownloadStatus::kHttpError;
    if (!result.Ok()) result.message = error[0] ? error : curl_easy_strerror(code);
    return result;
}

}  // namespace

bool IsHttpsUrl(const std::string& url) {
    static constexpr char kScheme[] = "https://";
    constexpr std::size_t n = sizeof kScheme - 1;
    if (url.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
    return url[n] != '/';
}

// Looks only at the end of base: "a/" and "a" with "b" both give "a/b", and an empty base gives
// "/b".
std::string JoinUrl(const std::string& base, const std::string& name) {
    if (!base.empty() && base.back() == '/') return base + name;
    return base + "/" + name;
}

DownloadResult DownloadToMemory(const std::string& url, const DownloadLimits& limits, std::string& body,
                                const DownloadProgress& progress, const DownloadCancel* cancel) {
    body.clear();
    Transfer t;
    t.limits = &limits;
    t.progress = &progress;
    t.cancel = cancel;
    t.sink = [&body](const char* data, std::size_t n) {
        body.append(data, n);
        return true;
    };
    DownloadResult result = Run(url, t);
    // Chunks taken before a failure are dropped, so body is either complete or empty.
    if (!result.Ok()) body.clear();
    return result;
}

// Bytes written before a failure stay in the file, and fd stays open; both are left to the caller.
DownloadResult DownloadToFile(const std::string& url, int fd, const DownloadLimits& limits,
                              const DownloadProgress& progress, const DownloadCancel* cancel) {
    Transfer t;
    t.limits = &limits;
    t.progress = &progress;
    t.cancel = cancel;
    t.sink = [fd](const char* data, std::size_t n) {
        // write may take only part of the chunk, so the rest is offered again. An interrupted call
        // is repeated; a result of 0 counts as failure, as it would otherwise loop forever.
        while (n > 0) {
            const ssize_t w = ::write(fd, data, n);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    return Run(url, t);
}

// Takes effect for transfers that set up their handle after this call; one already running keeps
// its certificates.
void SetDownloadAuthorityFile(const std::string& path) {
    std::lock_guard lock(g_authorityMutex);
    g_authorityFile = path;
}

}  // namespace plat
