/*
 * Checks an Ed25519 signature over a whole file with OpenSSL. The key text is parsed first, then
 * the file is mapped into memory and handed to the verifier in one piece. Smart pointers and the
 * mapping's destructor release the key and the memory on every return path.
 */
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "platform/paths.h"
#include "platform/signature.h"

namespace plat {
namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// The BIO reads the string in place, while the parsed key is independent of it. Unparsable text
// and other key types both give null, which the callers report as kBadKey.
KeyPtr ReadEd25519Key(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    if (!bio) return nullptr;
    KeyPtr key(PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr));
    BIO_free(bio);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
    return key;
}

// The file's bytes mapped read-only (Ed25519 signs the whole message at once).
class MappedFile {
  public:
    explicit MappedFile(const std::wstring& path) {
        const int fd = ::open(ToFsPath(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        // Directories, pipes and devices are turned away here, as their reported size says nothing
        // about their contents.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            m_size = static_cast<std::size_t>(st.st_size);
            // mmap rejects a length of zero, so an empty file counts as readable without a
            // mapping.
            if (m_size == 0) {
                m_ok = true;
            } else {
                void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    m_data = p;
                    m_ok = true;
                }
            }
        }
        ::close(fd);
    }
    ~MappedFile() {
        if (m_data) ::munmap(m_data, m_size);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    bool Ok() const { return m_ok; }
    const unsigned char* Data() const {
        // Gives an empty file a non-null address to go with its size of 0.
        static const unsigned char kEmpty = 0;
        return m_data ? static_cast<const unsigned char*>(m_data) : &kEmpty;
    }
    std::size_t Size() const { return m_size; }

  private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_ok = false;
};

}  // namespace

SignatureCheck CheckPublicKey(const std::string& publicKeyPem) {
    if (IsBlank(publicKeyPem)) return SignatureCheck::kNoKey;
    return ReadEd25519Key(publicKeyPem) ? SignatureCheck::kValid : SignatureCheck::kBadKey;
}

SignatureCheck VerifyFileSignature(const std::wstring& path, const std::string& signature,
                                   const std::string& publicKeyPem) {
    if (IsBlank(publicKeyPem)) return SignatureCheck::kNoKey;
    KeyPtr key = ReadEd25519Key(publicKeyPem);
    if (!key) return SignatureCheck::kBadKey;
    MappedFile file(path);
    // The order of the checks decides the answer: an unreadable file with an empty signature
    // yields kUnreadable.
    if (!file.Ok()) return SignatureCheck::kUnreadable;
    if (signature.empty()) return SignatureCheck::kBadSignature;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (!ctx) return SignatureCheck::kBadSignature;
    // The digest argument is null because Ed25519 does its own hashing. Only 1 means success; 0
    // and negative results both end as kBadSignature, as does a signature of the wrong length.
    bool valid = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key.get()) == 1 &&
                 EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                  file.Data(), file.Size()) == 1;
    EVP_MD_CTX_free(ctx);
    return valid ? SignatureCheck::kValid : SignatureCheck::kBadSignature;
}

}  // namespace plat
