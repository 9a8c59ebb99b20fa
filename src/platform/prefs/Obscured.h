#pragma once
// In-memory values kept XOR-masked with a random key, so the plain number never sits in memory for
// a memory scanner to find and edit. Reading and writing is transparent:
//
//   ObscuredInt coins = 10;
//   coins += 5;            // 15
//   int shown = coins;     // 15
//
// Every assignment draws a fresh mask. Not a cryptographic guard: it keeps honest players honest.
// ObscuredString does the same for text (a string or JSON stat): every byte is masked with a key
// stream drawn from a fresh seed, so neither the text nor a part of it sits in memory as typed.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace Engine {

namespace ObscuredDetail {
// A fast per-thread mask source seeded from the system's random device.
uint64_t NextMask();
} // namespace ObscuredDetail

template <class T> class Obscured {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 8, "Obscured holds small plain values");
    using Bits = std::conditional_t<sizeof(T) <= 4, uint32_t, uint64_t>;

public:
    Obscured() { Set(T{}); }
    Obscured(T value) { Set(value); } // NOLINT: implicit on purpose, as the plain type
    Obscured(const Obscured& other) { Set(other.Get()); }
    Obscured& operator=(const Obscured& other) { Set(other.Get()); return *this; }
    Obscured& operator=(T value) { Set(value); return *this; }

    T Get() const {
        Bits bits = _masked ^ _mask;
        T value;
        std::memcpy(&value, &bits, sizeof(T));
        return value;
    }
    void Set(T value) {
        Bits bits = 0;
        std::memcpy(&bits, &value, sizeof(T));
        _mask = static_cast<Bits>(ObscuredDetail::NextMask());
        _masked = bits ^ _mask;
    }
    operator T() const { return Get(); } // NOLINT: reads as the plain type

    template <class U = T, std::enable_if_t<!std::is_same_v<U, bool>, int> = 0> Obscured& operator+=(T d) { Set(Get() + d); return *this; }
    template <class U = T, std::enable_if_t<!std::is_same_v<U, bool>, int> = 0> Obscured& operator-=(T d) { Set(Get() - d); return *this; }
    template <class U = T, std::enable_if_t<!std::is_same_v<U, bool>, int> = 0> Obscured& operator*=(T d) { Set(Get() * d); return *this; }
    template <class U = T, std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>, int> = 0>
    Obscured& operator++() { Set(Get() + 1); return *this; }
    template <class U = T, std::enable_if_t<std::is_integral_v<U> && !std::is_same_v<U, bool>, int> = 0>
    Obscured& operator--() { Set(Get() - 1); return *this; }

    // The stored (masked) bits: for tests that check the plain value is not in memory.
    Bits maskedBits() const { return _masked; }

private:
    Bits _mask = 0;
    Bits _masked = 0;
};

class ObscuredString {
public:
    ObscuredString() { Set({}); }
    ObscuredString(std::string_view value) { Set(value); } // NOLINT: implicit on purpose, as std::string
    ObscuredString(const std::string& value) { Set(value); } // NOLINT
    ObscuredString(const char* value) { Set(value ? std::string_view(value) : std::string_view()); } // NOLINT
    ObscuredString(const ObscuredString& other) { Set(other.Get()); }
    ObscuredString& operator=(const ObscuredString& other) { Set(other.Get()); return *this; }
    ObscuredString& operator=(std::string_view value) { Set(value); return *this; }
    ObscuredString& operator=(const std::string& value) { Set(value); return *this; }
    ObscuredString& operator=(const char* value) { Set(value ? std::string_view(value) : std::string_view()); return *this; }

    std::string Get() const {
        std::string out(_masked);
        Apply(out, _seed);
        return out;
    }
    void Set(std::string_view value) {
        _seed = ObscuredDetail::NextMask();
        _masked.assign(value.data(), value.size());
        Apply(_masked, _seed);
    }
    operator std::string() const { return Get(); } // NOLINT: reads as the plain type

    bool empty() const { return _masked.empty(); }
    size_t size() const { return _masked.size(); }
    friend bool operator==(const ObscuredString& a, const ObscuredString& b) { return a.Get() == b.Get(); }
    friend bool operator==(const ObscuredString& a, std::string_view b) { return a.Get() == b; }
    friend bool operator==(const ObscuredString& a, const std::string& b) { return a.Get() == b; }
    friend bool operator==(const ObscuredString& a, const char* b) { return a.Get() == std::string_view(b ? b : ""); }

    // The stored (masked) bytes: for tests that check the plain text is not in memory.
    const std::string& maskedBytes() const { return _masked; }

private:
    // XORs `bytes` with a key stream from `seed` (splitmix64): applying it twice restores them.
    static void Apply(std::string& bytes, uint64_t seed) {
        uint64_t state = seed, word = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 8 == 0) {
                uint64_t z = (state += 0x9E3779B97F4A7C15ull);
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                word = z ^ (z >> 31);
            }
            bytes[i] = static_cast<char>(static_cast<unsigned char>(bytes[i]) ^ static_cast<unsigned char>(word >> (8 * (i % 8))));
        }
    }
    uint64_t _seed = 0;
    std::string _masked;
};

using ObscuredInt = Obscured<int32_t>;
using ObscuredLong = Obscured<int64_t>;
using ObscuredFloat = Obscured<float>;
using ObscuredBool = Obscured<bool>;

} // namespace Engine
