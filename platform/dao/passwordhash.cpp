/*
 * Derives keys from passwords with PBKDF2 over HMAC-SHA256, and supplies the plain hash, random
 * bytes, hex conversion and comparison that go with it. Sha256 gathers input into 64-byte blocks
 * and compresses each full one into its state. Hmac keeps two such states already fed with the key
 * and copies them for each message, so the many rounds of a derivation do not process the password
 * again. Changing any step of the hashing changes the results, and values stored earlier would no
 * longer match.
 */
#include "platform/dao/passwordhash.h"

#include <array>
#include <cstring>
#include <fstream>
#include <random>

namespace pelta::dao {

namespace {

constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie within 1 to 31, since a shift by 32 is undefined for a 32-bit value.
inline std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

struct Sha256 {
    std::array<std::uint32_t, 8> h{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::uint8_t block[64]{};
    // Bytes waiting in block; below 64 whenever update returns, because a full block is compressed
    // at once.
    std::size_t used = 0;
    std::uint64_t total = 0;

    void compress(const std::uint8_t* p) {
        std::uint32_t w[64];
        // Words are assembled high byte first, as SHA-256 defines them, whatever the byte order of
        // the machine.
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t(p[4 * i]) << 24) | (std::uint32_t(p[4 * i + 1]) << 16) |
                   (std::uint32_t(p[4 * i + 2]) << 8) | std::uint32_t(p[4 * i + 3]);
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t S1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t ch = (e & f) ^ (~e & g);
            const std::uint32_t t1 = hh + S1 + ch + kK[i] + w[i];
            const std::uint32_t S0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            const std::uint32_t t2 = S0 + maj;
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        // The block's result is added to the previous state, not put in its place, which chains
        // the blocks together. Sums wrap modulo 2^32, as the algorithm requires.
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    void update(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        total += size;
        while (size > 0) {
            // With 60 bytes waiting and 10 arriving, 4 complete the block and the other 6 start
            // the next one.
            const std::size_t take = std::min(size, 64 - used);
            std::memcpy(block + used, p, take);
            used += take;
            p += take;
            size -= take;
            if (used == 64) {
                compress(block);
                used = 0;
            }
        }
    }
    // Pads and compresses the last data, so the object is used up afterwards: call it once, and
    // start a new Sha256 for another message.
    void finish(std::uint8_t out[32]) {
        // Taken before the padding, because update counts the padding bytes in total as well.
        const std::uint64_t bits = total * 8;
        const std::uint8_t pad = 0x80;
        update(&pad, 1);
        const std::uint8_t zero = 0;
        // When the 0x80 byte leaves no room for the length, the zeros run on into another block: a
        // 60-byte message gets 3 zeros to fill its block, then 56 more. The 8 length bytes then
        // end exactly on a block boundary and trigger the last compress.
        while (used != 56)
            update(&zero, 1);
        std::uint8_t len[8];
        for (int i = 0; i < 8; ++i)
            len[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
        update(len, 8);
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 4; ++j)
                out[4 * i + j] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * j));
    }
};

// HMAC-SHA256 with the key's inner and outer states computed once.
struct Hmac {
    Sha256 inner, outer;
    explicit Hmac(std::string_view key) {
        std::uint8_t k[64]{};
        // A key longer than a block is replaced by its 32-byte hash; in both cases the rest of k
        // stays zero.
        if (key.size() > 64) {
            Sha256 s;
            s.update(key.data(), key.size());
            s.finish(k);
        } else {
            std::memcpy(k, key.data(), key.size());
        }
        std::uint8_t ipad[64], opad[64];
        for (int i = 0; i < 64; ++i) {
            ipad[i] = k[i] ^ 0x36;
            opad[i] = k[i] ^ 0x5c;
        }
        // Each pad is exactly one block, so it is compressed here and both states are left with
        // nothing waiting.
        inner.update(ipad, 64);
        outer.update(opad, 64);
    }
    // Works on copies, so one Hmac serves any number of messages. For a 32-byte message this costs
    // two compressions; starting from the key would take four.
    void mac(const void* data, std::size_t size, std::uint8_t out[32]) const {
        Sha256 i = inner;
        i.update(data, size);
        std::uint8_t ih[32];
        i.finish(ih);
        Sha256 o = outer;
        o.update(ih, 32);
        o.finish(out);
    }
};

} // namespace

Bytes sha256(const void* data, std::size_t size) {
    Sha256 s;
    s.update(data, size);
    Bytes out(32);
    s.finish(out.data());
    return out;
}

// Each pass of the outer loop yields 32 bytes and the last is cut to fit: a keyLength of 48 takes
// two passes and uses 16 bytes of the second. A keyLength of 0 gives an empty result, and rounds
// below 1 act like 1.
Bytes pbkdf2Sha256(std::string_view password, const Bytes& salt, int rounds, std::size_t keyLength) {
    const Hmac hmac(password);
    Bytes out;
    for (std::uint32_t blockIndex = 1; out.size() < keyLength; ++blockIndex) {
        Bytes first = salt;
        // The block number follows the salt high byte first, so the first block appends 0, 0, 0,
        // 1. It makes the blocks differ from one another.
        for (int i = 3; i >= 0; --i)
            first.push_back(static_cast<std::uint8_t>(blockIndex >> (8 * i)));
        std::uint8_t u[32], t[32];
        hmac.mac(first.data(), first.size(), u);
        std::memcpy(t, u, 32);
        for (int r = 1; r < rounds; ++r) {
            // Input and output may be the same array: mac has read all its data before it writes
            // the result.
            hmac.mac(u, 32, u);
            for (int k = 0; k < 32; ++k)
                t[k] ^= u[k];
        }
        for (int k = 0; k < 32 && out.size() < keyLength; ++k)
            out.push_back(t[k]);
    }
    return out;
}

Bytes randomBytes(std::size_t count) {
    Bytes out(count);
    std::random_device rd;
    for (auto& b : out)
        b = static_cast<std::uint8_t>(rd());
    return out;
}

std::string toHex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

Bytes fromHex(std::string_view hex) {
    auto val = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return 0;
    };
    Bytes out;
    // Only whole pairs are converted: "abc" gives the single byte 0xab.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(val(hex[i]) * 16 + val(hex[i + 1])));
    return out;
}

bool constantTimeEqual(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size())
        return false;
    std::uint8_t diff = 0;
    // Differences are collected without leaving the loop, so the time taken does not tell where
    // the first one lies. Only unequal lengths return early.
    for (std::size_t i = 0; i < a.size(); ++i)
        diff |= a[i] ^ b[i];
    return diff == 0;
}

} // namespace pelta::dao
