// CMTRandom: the MT19937 Mersenne twister (1998 generator, 2002
// initialisation), the source of all randomness. g_random is the one global
// generator, seeded from the system's entropy before main and never reseeded;
// code that needs fixed draws seeds a CMTRandom of its own.
#pragma once

#include <cstdint>

class CMTRandom {
public:
    static const int kStateSize = 624;

    // Seeded with the published default seed 5489, ready to draw.
    CMTRandom();

    // State from one word; callers follow it with Reload.
    void Seed(uint32_t seed);
    // State from an array of count >= 1 words, then Reload.
    void SeedByArray(const uint32_t* words, int count);
    // Generates the next 624 words.
    void Reload();
    // 32-bit seed from a calendar time and a processor clock; a process-wide
    // counter makes two calls with equal arguments differ.
    static uint32_t Hash(int64_t time, uint32_t clock);
    // Seeds from "/dev/urandom", else from the time and the clock.
    void AutoSeed();
    // The next tempered output.
    uint32_t RandInt();

private:
    uint32_t m_state[kStateSize];
    int m_next = 0;
    int m_left = 0;
};

extern CMTRandom g_random;

// The next output of g_random.
uint32_t Random();

// Unit draw: output * (1 / 4294967295) in double, rounded to float; 0 and 1 included.
inline float RandUnit(uint32_t output)
{
    return static_cast<float>(output * (1.0 / 4294967295.0));
}

// a + (b - a) * u for the unit draw u of the given output.
inline float RandLerp(float a, float b, uint32_t output) { return a + (b - a) * RandUnit(output); }

// a + (b - a) * u with u a unit draw of g_random.
float RandRange(float a, float b);
