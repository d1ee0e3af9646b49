// The program's name hashes: CRC-32 of a text (zlib's CRC) and of the text
// with its letters a-z upper-cased, and the 4-byte key that holds a name's CRC.
#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (IEEE, reflected) of the text's bytes; 0 for the empty text and for null.
uint32_t Crc32(const char* text);

// Crc32 of a text known when compiling (bit by bit, for constants such as interface names).
constexpr uint32_t Crc32Const(const char* text)
{
    uint32_t crc = ~0u;
    for (const char* p = text; p && *p; ++p) {
        crc ^= static_cast<unsigned char>(*p);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

// CRC-32 continued from the seed over the text with a-z upper-cased (other bytes unchanged).
uint32_t Crc32NoCase(uint32_t seed, const char* text);

// Case-insensitive name hash: Crc32NoCase with seed 0.
uint32_t NameCrc(const char* text);

// CRC-32 continued over the texts one after the other (equals Crc32 of their concatenation).
uint32_t Crc32Strings(const char* const* texts, int count);

// CRC-32 continued from the seed over raw bytes.
uint32_t Crc32Bytes(uint32_t seed, const void* data, size_t size);

// A name reduced to its case-sensitive CRC; two names are equal when their keys are.
class CNameKey {
public:
    explicit CNameKey(const char* text = nullptr) : m_crc(text ? Crc32(text) : 0) {}
    uint32_t GetCrc() const { return m_crc; }
    bool operator==(const CNameKey& other) const { return m_crc == other.m_crc; }
    bool operator!=(const CNameKey& other) const { return m_crc != other.m_crc; }

private:
    uint32_t m_crc;
};
static_assert(sizeof(CNameKey) == 4, "a name key is 4 bytes");
