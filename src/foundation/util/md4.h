// MD4 message digest (RFC 1320) and Md4Hash32, a 32-bit hash of a byte
// buffer used to make resource names unique.
#pragma once

#include <cstddef>
#include <cstdint>

struct t_md4_context {
    uint32_t state[4];
    uint32_t count[2];  // message length in bits, low word first
    unsigned char buffer[64];
};

void MD4Init(t_md4_context& context);
void MD4Update(t_md4_context& context, const void* bytes, size_t length);
// Pads, writes the 16-byte digest and clears the context.
void MD4Final(unsigned char digest[16], t_md4_context& context);

// The digest's four little-endian words combined by XOR.
uint32_t Md4Hash32(const void* bytes, size_t length);
