/*
 * Makes throwaway keys and certificates with OpenSSL and answers HTTP requests from canned
 * replies, one thread per connection. HttpsServer borrows the SSL_CTX of TestAuthority through a
 * plain pointer, so the authority must outlive the server. Start launches AcceptLoop, which hands
 * each accepted socket to a worker running Answer; that reads one request, counts it, copies the
 * matching reply and sends it. mutex_ guards the replies, counters, last headers and worker list.
 * Stop sets stopping_, wakes the waits in Pause and joins the threads.
 */
#include "https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>

namespace kptest {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using CertPtr = std::unique_ptr<X509, CertFree>;

// X509_add_ext stores a copy, so the extension is freed on both outcomes. "hash" needs the
// subject's public key to be set already, and "keyid" reads the key identifier of the issuer.
bool AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A null issuer makes the certificate self-signed: it names itself as issuer and is signed with
// its own key. Returns null when an extension or the signature fails.
CertPtr MakeCertificate(EVP_PKEY* key, const std::string& cn, X509* issuer, EVP_PKEY* issuerKey, long serial,
                        bool authority) {
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 2 * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn.c_str()), -1,
                               -1, 0);
    // The subject name is filled in first because a self-signed certificate copies it as its
    // issuer name here.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    bool ok = AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
    if (authority) {
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid");
        ok = ok && AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
        ok = ok && AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
        ok = ok && AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
        ok = ok && AddExtension(cert.get(), signer, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    if (!ok || X509_sign(cert.get(), issuerKey ? issuerKey : key, EVP_sha256()) == 0) return nullptr;
    return cert;
}

std::string CertPem(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return pem;
}

std::string KeyPublicPem(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key);
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<std::size_t>(n));
    BIO_free(bio);
    return pem;
}

// One connection, plain or TLS.
class Connection {
  public:
    // Takes over the descriptor, which the destructor closes on every return path of Answer. A
    // null context leaves ssl_ null, which selects the plain socket calls in the other methods.
    Connection(int fd, SSL_CTX* ctx) : fd_(fd) {
        if (ctx) {
            ssl_ = SSL_new(ctx);
            SSL_set_fd(ssl_, fd);
        }
    }
    ~Connection() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    bool Handshake() { return !ssl_ || SSL_accept(ssl_) == 1; }
    long Read(char* buffer, std::size_t n) {
        if (ssl_) return SSL_read(ssl_, buffer, static_cast<int>(n));
        return ::recv(fd_, buffer, n, 0);
    }
    bool Write(const char* data, std::size_t n) {
        // Either call may take only part of the data, so the loop goes on from where it stopped.
        // An empty body sends nothing and counts as success.
        while (n > 0) {
            const long w = ssl_ ? SSL_write(ssl_, data, static_cast<int>(n)) : ::send(fd_, data, n, MSG_NOSIGNAL);
            if (w <= 0) return false;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    }
    bool Write(const std::string& s) { return Write(s.data(), s.size()); }

  private:
    int fd_;
    SSL* ssl_ = nullptr;
};

const char* ReasonOf(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

}  // namespace

// ---- authority ----

TestAuthority::TestAuthority(const std::string& commonName) {
    KeyPtr caKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    KeyPtr serverKey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!caKey || !serverKey) return;
    CertPtr ca = MakeCertificate(caKey.get(), commonName, nullptr, nullptr, 1, true);
    if (!ca) return;
    CertPtr server = MakeCertificate(serverKey.get(), "127.0.0.1", ca.get(), caKey.get(), 2, false);
    if (!server) return;
    caFile_ = dir_.Write("authority.pem", CertPem(ca.get()));
    ctx_ = SSL_CTX_new(TLS_server_method());
    if (!ctx_) return;
    // The context takes its own references to the certificate and the key, so the local smart
    // pointers may release theirs on return.
    ok_ = SSL_CTX_use_certificate(ctx_, server.get()) == 1 && SSL_CTX_use_PrivateKey(ctx_, serverKey.get()) == 1;
}

TestAuthority::~TestAuthority() {
    if (ctx_) SSL_CTX_free(ctx_);
}

// ---- server ----

HttpsServer::HttpsServer(const TestAuthority* authority) : authority_(authority) {}

HttpsServer::~HttpsServer() {
    Stop();
}

bool HttpsServer::Start() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_ < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose; getsockname then overwrites addr with the real port, in
    // network byte order.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listen_, 16) != 0 ||
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(listen_);
        listen_ = -1;
        return false;
    }
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { AcceptLoop(); });
    return true;
}

void HttpsServer::Stop() {
    // Only the first call does the work, so the destructor can follow an explicit Stop. stopping_
    // is never reset: a stopped server object cannot serve again.
    if (stopping_.exchange(true)) return;
    stopped_.notify_all();
    // With the acceptor gone no worker can be added. The list is then swapped out under the lock
    // and joined outside it, because workers need mutex_ to finish.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        workers.swap(workers_);
    }
    for (std::thread& w : workers) w.join();
    if (listen_ >= 0) ::close(listen_);
    listen_ = -1;
}

std::string HttpsServer::Base() const {
    return std::string(authority_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

void HttpsServer::Serve(const std::string& path, const HttpReply& reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = reply;
}

int HttpsServer::Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = requests_.find(path);
    return it == requests_.end() ? 0 : it->second;
}

int HttpsServer::AllRequests() const {
    std::lock_guard lock(mutex_);
    return all_;
}

std::vector<std::string> HttpsServer::LastHeaders() const {
    std::lock_guard lock(mutex_);
    return lastHeaders_;
}

bool HttpsServer::Pause(int ms) {
    std::unique_lock lock(mutex_);
    // wait_for returns the predicate's value, so a full wait gives true, while a stop, even one
    // before the call, gives false at once.
    return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void HttpsServer::AcceptLoop() {
    while (!stopping_) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        open_++;
        std::lock_guard lock(mutex_);
        workers_.emplace_back([this, fd] {
            Answer(fd);
            open_--;
        });
    }
}

void HttpsServer::Answer(int fd) {
    // A client that stops talking must not hold the server's stop.
    timeval timeout{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Connection c(fd, authority_ ? authority_->serverContext() : nullptr);
    if (!c.Handshake()) return;
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers. The size is checked before each read, so a
    // request can reach 65535 + 4096 bytes.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const long n = c.Read(buffer, sizeof buffer);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t sp1 = request.find(' ');
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the path is the 2 characters from 4. A
    // query string stays part of the path.
    const std::size_t sp2 = request.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return;
    const std::string path = request.substr(sp1 + 1, sp2 - sp1 - 1);
    std::vector<std::string> headers;
    // Skips the request line, then takes one header per line up to the empty line. Only the name
    // is lowered: "Range: Bytes" becomes "range: Bytes".
    for (std::size_t at = request.find("\r\n") + 2; at < request.size();) {
        const std::size_t end = request.find("\r\n", at);
        if (end == std::string::npos || end == at) break;
        std::string line = request.substr(at, end - at);
        const std::size_t colon = line.find(':');
        std::transform(line.begin(), line.begin() + static_cast<long>(colon == std::string::npos ? 0 : colon),
                       line.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
        headers.push_back(line);
        at = end + 2;
    }
    HttpReply reply;
    bool known = false;
    {
        // Counting and copying the reply share one lock and come before anything is sent, so a
        // client that has its answer finds its request already counted.
        std::lock_guard lock(mutex_);
        requests_[path]++;
        all_++;
        lastHeaders_ = headers;
        const auto it = replies_.find(path);
        if (it != replies_.end()) {
            reply = it->second;
            known = true;
        }
    }
    if (!known) {
        reply.status = 404;
        reply.body = "not here";
    }
    if (reply.neverAnswer) {
        while (Pause(100)) {
        }
        return;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) + "\r\n";
    if (reply.announceLength) {
        // An override of 0 or more is announced as given: 100 for a 40-byte body looks truncated
        // to the client, since the connection closes after 40 bytes.
        const int64_t length =
            reply.lengthOverride >= 0 ? reply.lengthOverride : static_cast<int64_t>(reply.body.size());
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    for (const std::string& h : reply.headers) head += h + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!c.Write(head)) return;
    if (reply.chunkBytes == 0) {
        if (!c.Write(reply.body)) return;
    } else {
        // A 10-byte body with chunkBytes 4 goes out as 4, 4 and 2. The pause follows each piece,
        // the last one too.
        for (std::size_t at = 0; at < reply.body.size(); at += reply.chunkBytes) {
            if (!c.Write(reply.body.data() + at, std::min(reply.chunkBytes, reply.body.size() - at))) return;
            if (reply.chunkDelayMs > 0 && !Pause(reply.chunkDelayMs)) return;
        }
    }
    if (reply.stallAfterBody) {
        while (Pause(100)) {
        }
    }
}

// ---- keys ----

Ed25519TestKey::Ed25519TestKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

Ed25519TestKey::~Ed25519TestKey() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string Ed25519TestKey::PublicPem() const {
    return KeyPublicPem(static_cast<EVP_PKEY*>(key_));
}

std::string Ed25519TestKey::Sign(const std::string& bytes) const {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    // Ed25519 hashes the message itself, so no digest is named and the whole message goes in with
    // one call. length goes in as the buffer size and comes back as the size written.
    const bool ok = EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) == 1 &&
                    EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) == 1;
    EVP_MD_CTX_free(ctx);
    if (!ok) return {};
    signature.resize(length);
    return signature;
}

std::string OtherTypePublicPem() {
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    return key ? KeyPublicPem(key.get()) : std::string();
}

}  // namespace kptest
