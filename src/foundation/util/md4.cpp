/*
 * Computes the MD4 digest of a message that may arrive in pieces, and folds it to 32 bits. A
 * context is set up by MD4Init, fed by MD4Update and closed by MD4Final; between calls it carries
 * the chaining state, the length so far and the bytes that do not yet fill a 64-byte block.
 * Transform mixes one full block into the state. Words are assembled byte by byte, so the digest
 * does not depend on the machine's byte order.
 */
#include "foundation/util/md4.h"

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }

uint32_t LoadLE(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreLE(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    static const int kShift1[4] = {3, 7, 11, 19};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + F(b, c, d) + x[i], kShift1[i % 4]);
        // The variables swap roles after each step; 16 steps are a multiple of four, so each ends
        // the round in its own role.
        a = d, d = c, c = b, b = t;
    }
    static const int kShift2[4] = {3, 5, 9, 13};
    for (int i = 0; i < 16; ++i) {
        // Takes the words column by column: 0, 4, 8, 12, then 1, 5, 9, 13 and so on.
        int k = (i % 4) * 4 + i / 4;
        uint32_t t = Rotl(a + G(b, c, d) + x[k] + 0x5A827999u, kShift2[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    static const int kShift3[4] = {3, 9, 11, 15};
    static const int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        uint32_t t = Rotl(a + H(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kShift3[i % 4]);
        a = d, d = c, c = b, b = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD4Init(t_md4_context& context)
{
    std::memset(&context, 0, sizeof(context));
    context.state[0] = 0x67452301u;
    context.state[1] = 0xEFCDAB89u;
    context.state[2] = 0x98BADCFEu;
    context.state[3] = 0x10325476u;
}

void MD4Update(t_md4_context& context, const void* bytes, size_t length)
{
    const unsigned char* input = static_cast<const unsigned char*>(bytes);
    size_t index = (context.count[0] >> 3) & 0x3F;
    uint64_t bits = (uint64_t(context.count[1]) << 32 | context.count[0]) + (uint64_t(length) << 3);
    context.count[0] = static_cast<uint32_t>(bits);
    context.count[1] = static_cast<uint32_t>(bits >> 32);

    size_t part = 64 - index;
    size_t i = 0;
    // With 60 bytes buffered and 100 given, 4 complete the buffer, 64 are transformed straight
    // from the input and the last 32 are kept.
    if (length >= part) {
        std::memcpy(context.buffer + index, input, part);
        Transform(context.state, context.buffer);
        for (i = part; i + 63 < length; i += 64)
            Transform(context.state, input + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(context.buffer + index, input + i, length - i);
}

void MD4Final(unsigned char digest[16], t_md4_context& context)
{
    // The length is saved first, because the padding goes through MD4Update too and changes count.
    unsigned char bits[8];
    StoreLE(bits, context.count[0]);
    StoreLE(bits + 4, context.count[1]);
    size_t index = (context.count[0] >> 3) & 0x3F;
    // Pads up to byte 56 of a block so that the 8 length bytes finish it. At least one byte is
    // added: 1 for index 55, 64 for index 56.
    size_t pad_length = index < 56 ? 56 - index : 120 - index;
    static const unsigned char kPadding[64] = {0x80};
    MD4Update(context, kPadding, pad_length);
    MD4Update(context, bits, 8);
    for (int i = 0; i < 4; ++i)
        StoreLE(digest + 4 * i, context.state[i]);
    std::memset(&context, 0, sizeof(context));
}

uint32_t Md4Hash32(const void* bytes, size_t length)
{
    t_md4_context context;
    MD4Init(context);
    MD4Update(context, bytes, length);
    unsigned char digest[16];
    MD4Final(digest, context);
    return LoadLE(digest) ^ LoadLE(digest + 4) ^ LoadLE(digest + 8) ^ LoadLE(digest + 12);
}
