#pragma once
// SHA-256 and HMAC-SHA256 of our own, for builds without a crypto library (the web build's
// protected preferences and device id). Checked against the published test vectors and, on the
// desktop, against the system's crypto library.
//
//   Engine::Crypto::Sha256 h; h.Update(data, n); auto digest = h.Final();
//   auto mac = Engine::Crypto::HmacSha256(key, keyLength, message, messageLength);
#include <array>
#include <cstddef>
#include <cstdint>

namespace Engine::Crypto {

using Sha256Digest = std::array<uint8_t, 32>;

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t length);
    // The digest of everything given; the object starts over afterwards.
    Sha256Digest Final();

    static Sha256Digest Of(const void* data, size_t length);

private:
    void Block(const uint8_t* block);
    std::array<uint32_t, 8> _state;
    std::array<uint8_t, 64> _buffer{};
    size_t _buffered = 0;
    uint64_t _totalBytes = 0;
};

Sha256Digest HmacSha256(const void* key, size_t keyLength, const void* message, size_t messageLength);

// Fills `out` with `length` bytes from the platform's cryptographic random source; false when
// there is none.
bool RandomBytes(void* out, size_t length);

// Overwrites `length` bytes in a way the optimiser keeps.
void Cleanse(void* data, size_t length);

// Compares in time independent of where the bytes differ: 0 when equal.
int ConstantTimeCompare(const void* a, const void* b, size_t length);

} // namespace Engine::Crypto
