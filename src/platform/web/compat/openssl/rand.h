// Web build only: random bytes from the browser's crypto.getRandomValues (through getentropy).
#pragma once
#include "platform/web/crypto/Sha256.h"

inline int RAND_bytes(unsigned char* out, int count) {
    return count >= 0 && Engine::Crypto::RandomBytes(out, static_cast<size_t>(count)) ? 1 : 0;
}
