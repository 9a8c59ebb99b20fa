// Web build only: the constant-time compare and cleanse calls, on the engine's own helpers.
#pragma once
#include <cstddef>

#include "platform/web/crypto/Sha256.h"

inline int CRYPTO_memcmp(const void* a, const void* b, size_t length) {
    return Engine::Crypto::ConstantTimeCompare(a, b, length);
}
inline void OPENSSL_cleanse(void* data, size_t length) { Engine::Crypto::Cleanse(data, length); }
