// Web build only: HMAC with SHA-256 on the engine's own implementation (see evp.h).
#pragma once
#include <openssl/evp.h>

inline unsigned char* HMAC(const EVP_MD* type, const void* key, int keyLength, const unsigned char* data, size_t count,
                           unsigned char* md, unsigned int* mdLength) {
    if (type != EVP_sha256() || keyLength < 0) return nullptr;
    auto mac = Engine::Crypto::HmacSha256(key, static_cast<size_t>(keyLength), data, count);
    std::memcpy(md, mac.data(), mac.size());
    if (mdLength) *mdLength = static_cast<unsigned int>(mac.size());
    return md;
}
