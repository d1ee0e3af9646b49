// Third-order spherical harmonics of the light that reaches an object: four
// channels (red, green, blue, alpha) of nine coefficients each, channel-major,
// coefficient of band l and order m at l(l+1) + m. CSphericalHarmonics fills
// them from a constant colour (projected by the process-wide sampler) or a
// two-colour hemisphere, and keeps the "polynomial" form that the shaders
// evaluate (three 4-float vectors A, B and a float C per channel), rebuilt
// lazily after every change.
//
// CSHSampler projects functions of direction onto the basis by stratified
// Monte-Carlo integration over directions drawn from g_random. It keeps the
// sample directions and their basis values between projections.
//
// Channel masks: bit 0 red, 1 green, 2 blue, 3 alpha (7: colour, 15: all).
#pragma once

#include "foundation/object/base_object.h"

#include <cstdint>
#include <vector>

class CSphericalHarmonicsBase : public CBaseObject {
    CV_DECLARE_RTTI()
};

class CSphericalHarmonics : public CSphericalHarmonicsBase {
    CV_DECLARE_RTTI()

public:
    static constexpr int kChannels = 4;
    static constexpr int kCoefficients = 9;

    // All four channels cleared.
    CSphericalHarmonics();

    // Zeroes coefficients and polynomial of the masked channels; invalidates.
    void Clear(uint32_t mask);
    // Multiplies the masked channels' coefficients by x; invalidates.
    void ScaleChannels(float x, uint32_t mask);
    // A blend of `top` over the hemisphere around -(x, y, z) and `bottom` over the opposite one
    // (ARGB colours): the masked channels are cleared, then red, green and blue are written.
    void SetFromHemisphereLight(float x, float y, float z, uint32_t top, uint32_t bottom, uint32_t mask);
    // The constant colour (each byte / 255) projected with the process-wide sampler: red, green and
    // blue when mask is 7, else all four channels; invalidates.
    void SetFromConstantLight(uint32_t argb, uint32_t mask);
    // Recomputes the polynomial of every channel when it is out of date.
    void UpdatePolynomial();
    // Copies nine coefficients into the channel; invalidates.
    void SetChannel(int channel, const float* coefficients);
    // Copies all 4 x 9 coefficients; invalidates.
    void CopyFrom(const CSphericalHarmonics& other);

    const float* GetChannel(int channel) const { return m_sh[channel]; }
    // The polynomial of a channel: A (4 floats), B (4 floats), C.
    const float* GetPolynomial(int channel) const { return m_polynomial[channel]; }
    bool IsPolynomialCached() const { return m_is_poly_cached != 0; }

private:
    float m_sh[kChannels][kCoefficients] = {};
    float m_polynomial[kChannels][kCoefficients] = {};
    int32_t m_is_poly_cached = 0;
};

class CSHSampler : public CBaseObject {
public:
    // One sample: a unit direction and its basis values (bands² of them).
    struct t_sample {
        float direction[3] = {};
        std::vector<double> basis;
    };
    // A function of direction: four values per sample (given the sample, the caller's parameter
    // and the sample count).
    using t_function = void (*)(const t_sample& sample, void* parameter, int sample_count, float out[4]);

    // n x n samples over 3 bands; n different from m is an internal error. `half` keeps phi in
    // [0, pi).
    virtual void Init(int n, int m, int half);
    // Projects the function into the first `channels` channels → 1; 0 (target unchanged) when
    // n x m is not the sample count.
    virtual int ProjectFunction(CSphericalHarmonics* sh, t_function function, void* parameter, int n, int m,
                                int channels);
    // Projects the constant values into the first `channels` channels → 1.
    virtual int ProjectConstant(CSphericalHarmonics* sh, float r, float g, float b, float a, int channels);

    int GetSampleCount() const { return int(m_samples.size()); }
    const t_sample& GetSample(int index) const { return m_samples[size_t(index)]; }

    // The real basis value y(l, m) (Condon-Shortley phase) at the angles.
    static double Basis(int l, int m, double theta, double phi);

private:
    void SetupSamples(int n, int bands, int half);

    std::vector<t_sample> m_samples;
    int m_n = 0;
    int m_m = 0;
};

// The process-wide sampler (16 x 16 over the full sphere), made on first use.
CSHSampler& GetGlobalSHSampler();
