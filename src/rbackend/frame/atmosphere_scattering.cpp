/*
 * Turns the scattering coefficients and their multipliers into the float block the shader reads.
 * The constructor loads defaults, SetParam overrides single scalars, and GetShaderParams then
 * combines both without changing the object. Parameters must therefore be set before the block is
 * written.
 */
#include "rbackend/frame/atmosphere_scattering.h"

CAtmosphereScattering::CAtmosphereScattering()
{
    m_params[PARAM_RAYLEIGH] = 1.0f;
    m_params[PARAM_MIE] = 1.0f;
    m_params[PARAM_IN_SCATTERING] = 1.0f;
    m_params[PARAM_RESERVED] = 1.0f;
    m_params[PARAM_MIE_DIRECTION] = 0.8f;
    SetDefaultCoefficients();
}

void CAtmosphereScattering::SetParam(int index, float value)
{
    if (index >= 0 && index < 5)
        m_params[index] = value;
}

void CAtmosphereScattering::SetDefaultCoefficients()
{
    const float rayleigh_total[3] = {0.000697143f, 0.001178897f, 0.002444561f};
    const float rayleigh_angular[3] = {0.0000416077f, 0.0000703602f, 0.0001458990f};
    const float mie_total[3] = {0.005740597f, 0.007399686f, 0.01051431f};
    const float mie_angular[3] = {0.001333787f, 0.001734457f, 0.002497619f};
    for (int c = 0; c < 3; ++c) {
        m_rayleigh_total[c] = rayleigh_total[c];
        m_rayleigh_angular[c] = rayleigh_angular[c];
        m_mie_total[c] = mie_total[c];
        m_mie_angular[c] = mie_angular[c];
    }
}

void CAtmosphereScattering::GetShaderParams(float out[kShaderFloats], const float sun_rgb[3], float a, float b) const
{
    const float r = m_params[PARAM_RAYLEIGH];
    const float m = m_params[PARAM_MIE];
    const float g = m_params[PARAM_MIE_DIRECTION];
    for (int c = 0; c < 3; ++c) {
        // Both later terms share this sum. With the defaults, red gives 0.000697143 + 0.005740597
        // = 0.00643774, so b = 1 makes out[12] about -0.00446.
        const float total = m_rayleigh_total[c] * r + m_mie_total[c] * m;
        out[c] = m_rayleigh_total[c] * r;
        out[3 + c] = m_rayleigh_angular[c] * r;
        out[6 + c] = m_mie_total[c] * m;
        out[9 + c] = m_mie_angular[c] * m;
        out[12 + c] = float(-0.693 * double(b) * double(total));
        out[15 + c] = a * sun_rgb[c] / total;
    }
    // The phase terms depend on g alone: the default 0.8 gives 0.04, 1.64 and 1.6.
    out[18] = (1.0f - g) * (1.0f - g);
    out[19] = 1.0f + g * g;
    out[20] = 2.0f * g;
}
