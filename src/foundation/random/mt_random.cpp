/*
 * Produces pseudo-random 32-bit words from a block of 624 state words. Seeding fills the block,
 * Reload twists it as a whole and rewinds the cursor, and RandInt tempers one word per call,
 * calling Reload again once the block is used up. Seed alone leaves the cursor and the remaining
 * count untouched, so Reload has to follow it; SeedByArray and AutoSeed take care of that
 * themselves. Random and RandRange both draw from g_random, so a draw through either one shifts
 * what the other returns next.
 */
#include "foundation/random/mt_random.h"

#include "foundation/kernel/debug_output.h"

#include <cstdio>
#include <cstring>
#include <ctime>

namespace {
const int kMiddle = 397;
const uint32_t kMatrixA = 0x9908B0DFu;
const uint32_t kUpperMask = 0x80000000u;
const uint32_t kLowerMask = 0x7FFFFFFFu;

uint32_t g_seed_counter = 0;

uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t middle)
{
    uint32_t y = (upper & kUpperMask) | (lower & kLowerMask);
    return middle ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}
}  // namespace

CMTRandom::CMTRandom()
{
    Seed(5489u);
    Reload();
}

void CMTRandom::Seed(uint32_t seed)
{
    m_state[0] = seed;
    for (int i = 1; i < kStateSize; ++i)
        m_state[i] = 1812433253u * (m_state[i - 1] ^ (m_state[i - 1] >> 30)) + static_cast<uint32_t>(i);
}

void CMTRandom::SeedByArray(const uint32_t* words, int count)
{
    if (!words || count < 1) {
        DebugPrintf("CMTRandom::SeedByArray: no seed words given, using the default seed\n");
        Seed(5489u);
        Reload();
        return;
    }
    Seed(19650218u);
    int i = 1, j = 0;
    // Runs for the larger of 624 and count, so each state word is mixed and each seed word is
    // used; a short seed is repeated, three words giving j = 0, 1, 2, 0 and so on.
    for (int k = kStateSize > count ? kStateSize : count; k > 0; --k) {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1664525u)) + words[j] +
                     static_cast<uint32_t>(j);
        ++i;
        ++j;
        if (i >= kStateSize) {
            m_state[0] = m_state[kStateSize - 1];
            i = 1;
        }
        if (j >= count)
            j = 0;
    }
    for (int k = kStateSize - 1; k > 0; --k) {
        m_state[i] = (m_state[i] ^ ((m_state[i - 1] ^ (m_state[i - 1] >> 30)) * 1566083941u)) -
                     static_cast<uint32_t>(i);
        ++i;
        if (i >= kStateSize) {
            m_state[0] = m_state[kStateSize - 1];
            i = 1;
        }
    }
    // Guarantees a state that is not all zero, since Twist would turn zeros into zeros for ever.
    m_state[0] = 0x80000000u;
    Reload();
}

void CMTRandom::Reload()
{
    int i = 0;
    for (; i < kStateSize - kMiddle; ++i)
        m_state[i] = Twist(m_state[i], m_state[i + 1], m_state[i + kMiddle]);
    // The index wraps here onto words already renewed by the first loop: i = 227 reads word 227 +
    // 397 - 624 = 0.
    for (; i < kStateSize - 1; ++i)
        m_state[i] = Twist(m_state[i], m_state[i + 1], m_state[i + kMiddle - kStateSize]);
    m_state[kStateSize - 1] = Twist(m_state[kStateSize - 1], m_state[0], m_state[kMiddle - 1]);
    m_next = 0;
    m_left = kStateSize;
}

uint32_t CMTRandom::Hash(int64_t time, uint32_t clock)
{
    unsigned char bytes[8];
    uint32_t h1 = 0;
    std::memcpy(bytes, &time, sizeof(time));
    for (unsigned char b : bytes)
        h1 = h1 * 257u + b;
    uint32_t h2 = 0;
    std::memcpy(bytes, &clock, sizeof(clock));
    for (int i = 0; i < 4; ++i)
        h2 = h2 * 257u + bytes[i];
    return (h1 + g_seed_counter++) ^ h2;
}

void CMTRandom::AutoSeed()
{
    uint32_t words[kStateSize];
    int count = 0;
    if (FILE* file = std::fopen("/dev/urandom", "rb")) {
        while (count < kStateSize && std::fread(&words[count], 4, 1, file) == 1)
            ++count;
        std::fclose(file);
    }
    // A partly filled array is discarded, and the time and clock serve instead.
    if (count == kStateSize) {
        SeedByArray(words, kStateSize);
        return;
    }
    Seed(Hash(static_cast<int64_t>(std::time(nullptr)), static_cast<uint32_t>(std::clock())));
    Reload();
}

uint32_t CMTRandom::RandInt()
{
    if (m_left == 0)
        Reload();
    --m_left;
    uint32_t y = m_state[m_next++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    return y ^ (y >> 18);
}

// Defined before the seeding below so that static initialisation orders them.
CMTRandom g_random;

namespace {
// The comma expression runs AutoSeed during static initialisation, just after g_random is
// constructed above.
const bool g_random_seeded = (g_random.AutoSeed(), true);
}

uint32_t Random()
{
    return g_random.RandInt();
}

float RandRange(float a, float b)
{
    return RandLerp(a, b, Random());
}
