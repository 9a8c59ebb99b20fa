#pragma once
// In-memory values kept XOR-masked with a random key, so the plain number never sits in memory for
// a memory scanner to find and edit. Reading and writing is transparent:
//
//   ObscuredInt coins = 10;
//   coins += 5;            // 15
//   int shown = coins;     // 15
//
// Every assignment draws a fresh mask. Not a cryptographic guard: it keeps honest players honest.
#include <cstdint>
#include <cstring>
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

using ObscuredInt = Obscured<int32_t>;
using ObscuredLong = Obscured<int64_t>;
using ObscuredFloat = Obscured<float>;
using ObscuredBool = Obscured<bool>;

} // namespace Engine
