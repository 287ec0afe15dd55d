// A local web server for the download tests: HTTPS with a certificate from a test authority made
// at run time (or plain HTTP), on a port of its own, answering each path as the test says
// (a body, an error, a redirect, a stall, a truncated or unannounced body) and counting requests.
// Also an Ed25519 key pair made at run time, for signing what it serves.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace kptest {

// A certificate authority and a server certificate for 127.0.0.1 and localhost signed by it.
class TestAuthority {
  public:
    explicit TestAuthority(const std::string& commonName = "KivoPlayer Test Authority");
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    bool ok() const { return ok_; }
    // The authority's certificate (PEM), for the client to trust.
    const std::string& caFile() const { return caFile_; }
    SSL_CTX* serverContext() const { return ctx_; }

  private:
    TempDir dir_;
    std::string caFile_;
    SSL_CTX* ctx_ = nullptr;
    bool ok_ = false;
};

struct HttpReply {
    int status = 200;
    std::string body;
    std::vector<std::string> headers;  // extra header lines, "Name: value"
    bool announceLength = true;        // false: no length, the body ends when the connection does
    int64_t lengthOverride = -1;       // >= 0: announce this length instead of the body's
    bool neverAnswer = false;          // accept, read the request and send nothing
    bool stallAfterBody = false;       // send the body, then hold the connection without closing it
    std::size_t chunkBytes = 0;        // > 0: send the body in pieces of this size ...
    int chunkDelayMs = 0;              // ... with this pause between them

    // Chained set-up: Reply("body").Code(404).Header("Location: /x").
    HttpReply Code(int status) const { return With([&](HttpReply& r) { r.status = status; }); }
    HttpReply Header(const std::string& line) const { return With([&](HttpReply& r) { r.headers.push_back(line); }); }
    HttpReply NoLength() const { return With([](HttpReply& r) { r.announceLength = false; }); }
    HttpReply Announce(int64_t length) const { return With([&](HttpReply& r) { r.lengthOverride = length; }); }
    HttpReply NeverAnswer() const { return With([](HttpReply& r) { r.neverAnswer = true; }); }
    HttpReply StallAfterBody() const { return With([](HttpReply& r) { r.stallAfterBody = true; }); }
    HttpReply Pieces(std::size_t bytes, int delayMs) const {
        return With([&](HttpReply& r) {
            r.chunkBytes = bytes;
            r.chunkDelayMs = delayMs;
        });
    }

  private:
    template <typename F>
    HttpReply With(F change) const {
        HttpReply r = *this;
        change(r);
        return r;
    }
};
inline HttpReply Reply(const std::string& body = {}) {
    HttpReply r;
    r.body = body;
    return r;
}

class HttpsServer {
  public:
    // With an authority: HTTPS with its certificate; without one: plain HTTP.
    explicit HttpsServer(const TestAuthority* authority);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // Listens on 127.0.0.1 at a port the system picks.
    bool Start();
    void Stop();
    int port() const { return port_; }
    // "https://127.0.0.1:<port>" (or http://).
    std::string Base() const;

    // The answer for a path ("/name"); other paths get 404.
    void Serve(const std::string& path, const HttpReply& reply);
    // Requests seen for a path, and in all.
    int Requests(const std::string& path) const;
    int AllRequests() const;
    // The header lines of the last request (lower-case names).
    std::vector<std::string> LastHeaders() const;
    // Connections that are still being answered (a stalled or slow one counts).
    int OpenConnections() const { return open_.load(); }

  private:
    void AcceptLoop();
    void Answer(int fd);
    bool Pause(int ms);  // false when the server stops meanwhile

    const TestAuthority* authority_;
    int listen_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> open_{0};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::map<std::string, HttpReply> replies_;
    std::map<std::string, int> requests_;
    std::vector<std::string> lastHeaders_;
    int all_ = 0;
};

// An Ed25519 key pair made at run time.
class Ed25519TestKey {
  public:
    Ed25519TestKey();
    ~Ed25519TestKey();
    Ed25519TestKey(const Ed25519TestKey&) = delete;
    Ed25519TestKey& operator=(const Ed25519TestKey&) = delete;
    bool ok() const { return key_ != nullptr; }
    std::string PublicPem() const;
    // The 64-byte signature of the bytes.
    std::string Sign(const std::string& bytes) const;

  private:
    void* key_ = nullptr;  // EVP_PKEY
};

// A public key of another type (an EC P-256 key), which the player must refuse.
std::string OtherTypePublicPem();

}  // namespace kptest
