// CAtmosphereScattering: the small coefficient set behind the frame's
// atmosphere block. It holds the Rayleigh and Mie scattering coefficients
// (total and angular, per colour channel), their two multipliers, the Mie
// directionality and the in-scattering term, and writes the first 21 floats
// of the shading effect's "AtmosphereParams" from them. A plain value; the
// renderer builds one per frame.
#pragma once

#include <cstdint>

class CAtmosphereScattering {
public:
    static constexpr int kShaderFloats = 21;
    // The indices SetParam takes.
    enum EParam : int32_t {
        PARAM_RAYLEIGH = 0,       // Rayleigh multiplier
        PARAM_MIE = 1,            // Mie multiplier
        PARAM_IN_SCATTERING = 2,  // in-scattering (not read by GetShaderParams)
        PARAM_RESERVED = 3,       // kept, never read
        PARAM_MIE_DIRECTION = 4,  // Mie directionality g
    };

    // Every scalar 1 but g (0.8), the default coefficients.
    CAtmosphereScattering();

    // Sets the scalar of the index (0-4); other indices do nothing.
    void SetParam(int index, float value);
    // The default coefficient triples.
    void SetDefaultCoefficients();
    // Floats 0-20 of the atmosphere block: the four scaled coefficient triples, the extinction
    // term -0.693 * b * (betaR * r + betaM * m), the sun term a * S / (betaR * r + betaM * m),
    // then (1 - g)^2, 1 + g^2 and 2g. S is the sun's RGB in 0-1.
    void GetShaderParams(float out[kShaderFloats], const float sun_rgb[3], float a, float b) const;

    float GetParam(int index) const { return index >= 0 && index < 5 ? m_params[index] : 0.0f; }

private:
    float m_params[5] = {};
    float m_rayleigh_total[3] = {};
    float m_rayleigh_angular[3] = {};
    float m_mie_total[3] = {};
    float m_mie_angular[3] = {};
};
