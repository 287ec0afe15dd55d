// Detached signatures of downloaded files: Ed25519 over the file's whole contents, checked against
// the maker's public key (PEM). No other key type is accepted.
#pragma once

#include <string>

namespace plat {

enum class SignatureCheck {
    kValid,
    kNoKey,         // no key text at all
    kBadKey,        // not a public key, or not an Ed25519 one
    kBadSignature,  // the signature does not belong to this file and key (also a missing one)
    kUnreadable,    // the file cannot be read
};

// Whether the text is a usable public key (kValid, kNoKey or kBadKey).
SignatureCheck CheckPublicKey(const std::string& publicKeyPem);
// The file's bytes against the signature (64 raw bytes) and key.
SignatureCheck VerifyFileSignature(const std::wstring& path, const std::string& signature,
                                   const std::string& publicKeyPem);

}  // namespace plat
