// MsvcRand: the C run-time rand of the platform the game's data was first
// made on (state x 214013 + 2531011, output bits 16-30). Tables that stored
// files depend on (the vegetation jitter) are drawn from it; the C library
// here draws another sequence. Everything else draws from CMTRandom.
#pragma once

#include <cstdint>

class MsvcRand {
public:
    static constexpr int32_t kMax = 32767;

    explicit MsvcRand(uint32_t seed = 1) : m_state(seed) {}
    // The next output, 0..kMax.
    int32_t Next()
    {
        m_state = m_state * 214013u + 2531011u;
        return int32_t((m_state >> 16) & 0x7FFFu);
    }

private:
    uint32_t m_state;
};
