/*
 * Computes the reflected CRC-32 one byte at a time from a 256-entry table built at compile time.
 * The public functions differ in where the register starts, whether letters are upper-cased and
 * how the input ends. The register is inverted on entry and again on exit, so a returned value can
 * be passed back as the seed to continue over further bytes.
 */
#include "foundation/strings/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

inline uint32_t Step(uint32_t crc, unsigned char b)
{
    return (crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF];
}

unsigned char UpperAscii(unsigned char b)
{
    // Changes ASCII letters only, whatever the locale, so name hashes do not depend on machine
    // settings.
    return (b >= 'a' && b <= 'z') ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

}  // namespace

uint32_t Crc32Bytes(uint32_t seed, const void* data, size_t size)
{
    uint32_t crc = ~seed;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        crc = Step(crc, bytes[i]);
    return ~crc;
}

uint32_t Crc32(const char* text)
{
    if (!text)
        return 0;
    uint32_t crc = ~0u;
    for (const char* p = text; *p; ++p)
        crc = Step(crc, static_cast<unsigned char>(*p));
    return ~crc;
}

uint32_t Crc32NoCase(uint32_t seed, const char* text)
{
    if (!text)
        return seed;
    uint32_t crc = ~seed;
    for (const char* p = text; *p; ++p)
        crc = Step(crc, UpperAscii(static_cast<unsigned char>(*p)));
    return ~crc;
}

uint32_t NameCrc(const char* text)
{
    return Crc32NoCase(0, text);
}

uint32_t Crc32Strings(const char* const* texts, int count)
{
    uint32_t crc = ~0u;
    for (int i = 0; i < count; ++i) {
        // A null element counts as an empty text.
        for (const char* p = texts[i]; p && *p; ++p)
            crc = Step(crc, static_cast<unsigned char>(*p));
    }
    return ~crc;
}
