// The engine's own SHA-256 and HMAC-SHA256 (the web build's protected preferences): the FIPS 180-4
// example messages, the RFC 4231 HMAC cases, and random inputs of every length around the block
// boundaries against the desktop's crypto library. The web build runs the same file under node
// (web_crypto_test, GR_WEB_TEST: there the digest calls are this implementation, so the comparison
// with the system library is the desktop's part).
#include <gtest/gtest.h>

#ifndef GR_WEB_TEST
#include <openssl/evp.h>
#include <openssl/hmac.h>
#endif

#include <random>
#include <string>
#include <vector>

#include "platform/web/crypto/Sha256.h"

namespace {

using Engine::Crypto::HmacSha256;
using Engine::Crypto::Sha256;

// Writes the high half of each byte first, so 0xe3 becomes "e3" and the output has 2n characters.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}
template <class D> std::string Hex(const D& digest) { return Hex(digest.data(), digest.size()); }

std::string Unhex(const std::string& h) {
    std::string out;
    // Comparing i + 1 with the size keeps an empty string from wrapping around and takes digits
    // only in whole pairs.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

TEST(Sha256, StandardExampleMessages) {
    // The lengths exercise the padding. The 56-byte message leaves no room in its block for the
    // marker and length, and a million bytes are exactly 15625 blocks of 64, so the padding gets a
    // block to itself.
    struct Case {
        std::string message;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hex(Sha256::Of(c.message.data(), c.message.size())), c.digest) << c.message.size() << " bytes";
        // The same message given in uneven pieces.
        Sha256 h;
        // Piece sizes run 1, 4, 13, 40, 24, 73 and so on. They stay within 1 to 97, so the loop
        // always advances, and pieces fall both below and above the 64-byte block. min cuts the
        // last one to what is left; an empty message goes to Final without any Update.
        for (size_t at = 0, step = 1; at < c.message.size(); at += step, step = step * 3 % 97 + 1)
            h.Update(c.message.data() + at, std::min(step, c.message.size() - at));
        EXPECT_EQ(Hex(h.Final()), c.digest) << c.message.size() << " bytes in pieces";
    }
}

TEST(Sha256, HmacRfc4231Cases) {
    struct Case {
        std::string key, data;
        const char* mac;
        // Number of leading MAC bytes to compare; only the truncation case lowers it, to 16.
        size_t truncate = 32;
    } cases[] = {
        {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {Unhex("0102030405060708090a0b0c0d0e0f10111213141516171819"), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b", 16},
        {std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {std::string(131, '\xaa'),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        auto mac = HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size());
        // The full MAC is computed each time, and the truncation applies only to the printed
        // bytes.
        EXPECT_EQ(Hex(mac.data(), c.truncate), c.mac) << c.data;
    }
}

#ifndef GR_WEB_TEST
TEST(Sha256, MatchesTheSystemLibraryOnRandomInputs) {
    std::mt19937 rng(20);
    // Padding adds at least 9 bytes, a marker and an 8-byte length. So 55 bytes still fit one
    // block (55 + 9 = 64) and 56 need a second; 119 and 120 are the same step one block later.
    for (size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4097}) {
        // Key lengths run from 0 to 149, on both sides of the 64-byte block above which HMAC
        // hashes the key first.
        std::string data(length, '\0'), key(rng() % 150, '\0');
        for (auto& c : data) c = static_cast<char>(rng());
        for (auto& c : key) c = static_cast<char>(rng());
        unsigned char md[EVP_MAX_MD_SIZE];
        // The library sets n to the digest length, 32 here. md is reused for the HMAC, so the
        // plain digest has to be compared before that call.
        unsigned int n = 0;
        EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
        EXPECT_EQ(Hex(Sha256::Of(data.data(), data.size())), Hex(md, n)) << length;
        HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), md, &n);
        EXPECT_EQ(Hex(HmacSha256(key.data(), key.size(), data.data(), data.size())), Hex(md, n))
            << length << " bytes, key " << key.size();
    }
}

#endif

TEST(Sha256, RandomBytesAndConstantTimeCompare) {
    std::vector<uint8_t> a(600), b(600);
    ASSERT_TRUE(Engine::Crypto::RandomBytes(a.data(), a.size())); // more than one getentropy call
    ASSERT_TRUE(Engine::Crypto::RandomBytes(b.data(), b.size()));
    // Two separate fills of 600 bytes are equal only with a negligible chance, so equality would
    // mean the buffers were not really filled.
    EXPECT_NE(a, b);
    EXPECT_NE(Engine::Crypto::ConstantTimeCompare(a.data(), b.data(), a.size()), 0);
    b = a;
    EXPECT_EQ(Engine::Crypto::ConstantTimeCompare(a.data(), b.data(), a.size()), 0);
    // Flips one bit in the last byte, so the comparison has to reach the end to notice it.
    b.back() ^= 1;
    EXPECT_NE(Engine::Crypto::ConstantTimeCompare(a.data(), b.data(), a.size()), 0);
}

} // namespace
