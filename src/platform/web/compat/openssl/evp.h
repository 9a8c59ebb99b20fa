// Web build only: the few digest calls the engine makes (EVP_Digest with SHA-256), answered by
// the engine's own SHA-256 (platform/web/crypto). There is no crypto library on the web.
#pragma once
#include <cstddef>
#include <cstring>

#include "platform/web/crypto/Sha256.h"

#define EVP_MAX_MD_SIZE 64

struct GrWebDigestKind {
    int bytes;
};
using EVP_MD = GrWebDigestKind;
using ENGINE = void;

inline const EVP_MD* EVP_sha256() {
    static const EVP_MD kind{32};
    return &kind;
}

// One-shot digest; SHA-256 is the only kind there is. Returns 1 on success like the desktop call.
inline int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type, ENGINE*) {
    if (type != EVP_sha256()) return 0;
    auto digest = Engine::Crypto::Sha256::Of(data, count);
    std::memcpy(md, digest.data(), digest.size());
    if (size) *size = static_cast<unsigned int>(digest.size());
    return 1;
}
