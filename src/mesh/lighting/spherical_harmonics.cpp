/*
 * Stores light as nine basis coefficients per colour channel and turns them into the form that
 * shaders evaluate. The setters and the sampler's projections write m_sh and clear
 * m_is_poly_cached; UpdatePolynomial then has to run before GetPolynomial is read, or the caller
 * sees old values. A sampler must pass through Init before it projects, because the projections
 * sum over the directions and basis values stored then. Both classes rely on the slot order and
 * signs of CSHSampler::Basis, and so do the constants in UpdatePolynomial.
 */
#include "mesh/lighting/spherical_harmonics.h"

#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/random/mt_random.h"

#include <cmath>
#include <cstring>

CRTTI CSphericalHarmonicsBase::ms_rtti("CSphericalHarmonicsBase", sizeof(CSphericalHarmonicsBase),
                                       &CBaseObject::ms_rtti);
CRTTI CSphericalHarmonics::ms_rtti("CSphericalHarmonics", sizeof(CSphericalHarmonics),
                                   &CSphericalHarmonicsBase::ms_rtti);

namespace {

constexpr double kFourPi = 12.566371;  // as the basis constants take it
constexpr double kPi = 3.14159265358979323846;

// The four floats of an ARGB colour in channel order red, green, blue, alpha (each byte / 255).
void ColourChannels(uint32_t argb, float out[4])
{
    // 0xFF804020 gives red 0.502, green 0.251, blue 0.125 and alpha 1.
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float((argb >> 24) & 0xFF) / 255.0f;
}

double Factorial(int n)
{
    double result = 1.0;
    for (int i = 2; i <= n; ++i)
        result *= i;
    return result;
}

double K(int l, int m)
{
    // With the sqrt(2) that Basis adds for m other than 0, this makes the square of y(l, m)
    // integrate to 1 over the sphere. K(0, 0) is about 0.2821 and K(1, 0) about 0.4886. m must lie
    // in 0 to l, so Basis passes -m for negative orders.
    return std::sqrt((2.0 * l + 1.0) * Factorial(l - m) / (kFourPi * Factorial(l + m)));
}

// Associated Legendre function by the usual recurrences.
double Legendre(int l, int m, double x)
{
    // The start value P(m, m) changes sign with each order: -s for m = 1, 3s² for m = 2. The steps
    // below then raise the degree to l; for l = 2, m = 0 they give (3x² - 1) / 2.
    double pmm = 1.0;
    if (m > 0) {
        const double s = std::sqrt((1.0 - x) * (1.0 + x));
        double fact = 1.0;
        for (int i = 1; i <= m; ++i) {
            pmm *= -fact * s;
            fact += 2.0;
        }
    }
    if (l == m)
        return pmm;
    double pmmp1 = x * (2.0 * m + 1.0) * pmm;
    if (l == m + 1)
        return pmmp1;
    double pll = 0.0;
    for (int ll = m + 2; ll <= l; ++ll) {
        pll = ((2.0 * ll - 1.0) * x * pmmp1 - (ll + m - 1.0) * pmm) / (ll - m);
        pmm = pmmp1;
        pmmp1 = pll;
    }
    return pll;
}

} // namespace

CSphericalHarmonics::CSphericalHarmonics()
{
    static bool attached = false;
    static CRTTI::t_member_dscr members[] = {
        {"m_sh", 0, CV_MEMBER_OFFSET(m_sh), int32_t(sizeof(m_sh)), MT_DB, MF_SERIALISE, nullptr},
        {"m_polynomial", 0, CV_MEMBER_OFFSET(m_polynomial), int32_t(sizeof(m_polynomial)), MT_DB, MF_SERIALISE,
         nullptr},
        {"m_is_poly_cached", 0, CV_MEMBER_OFFSET(m_is_poly_cached), 4, MT_B4, MF_SERIALISE, nullptr},
    };
    // The 3 is the number of rows in the table, so a new serialised member needs both a row and a
    // higher count.
    AttachMemberTableOnce(attached, this, ms_rtti, members, 3, "kernel/core3d/sh/spherical_harmonics");
    Clear(15);
}

void CSphericalHarmonics::Clear(uint32_t mask)
{
    for (int c = 0; c < kChannels; ++c) {
        if (mask & (1u << c)) {
            std::memset(m_sh[c], 0, sizeof(m_sh[c]));
            std::memset(m_polynomial[c], 0, sizeof(m_polynomial[c]));
        }
    }
    // One flag stands for all four channels, so changing a single channel makes the next
    // UpdatePolynomial recompute every one.
    m_is_poly_cached = 0;
}

void CSphericalHarmonics::ScaleChannels(float x, uint32_t mask)
{
    for (int c = 0; c < kChannels; ++c)
        if (mask & (1u << c))
            for (float& coefficient : m_sh[c])
                coefficient *= x;
    m_is_poly_cached = 0;
}

void CSphericalHarmonics::SetFromHemisphereLight(float x, float y, float z, uint32_t top, uint32_t bottom,
                                                 uint32_t mask)
{
    double axis[3] = {-x, -y, -z};
    const double length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    // A zero vector skips the division; acos and atan2 still give finite angles for it, so the
    // blend gets some axis in the xy plane.
    if (length > 0.0)
        for (double& a : axis)
            a /= length;
    float top_c[4], bottom_c[4];
    ColourChannels(top, top_c);
    ColourChannels(bottom, bottom_c);
    Clear(mask);
    // The blend bottom + (top - bottom)(1 + cos t)/2 is a constant plus a multiple of cos t: the
    // constant projects onto band 0 only, cos t around the axis onto band 1 as (4pi/3) y(1, m)
    // at the axis, and nothing reaches band 2.
    const double theta = std::acos(std::fmax(-1.0, std::fmin(1.0, axis[2])));
    const double phi = std::atan2(axis[1], axis[0]);
    for (int c = 0; c < 3; ++c) {
        const double mean = (double(top_c[c]) + bottom_c[c]) / 2.0;
        const double half_difference = (double(top_c[c]) - bottom_c[c]) / 2.0;
        // White over black gives mean and half_difference 0.5, so slot 0 becomes about 1.772. With
        // the axis along +z, slot 2 becomes about 1.023 and slots 1 and 3 stay at 0.
        m_sh[c][0] = float(kFourPi * mean * CSHSampler::Basis(0, 0, theta, phi));
        for (int m = -1; m <= 1; ++m)
            m_sh[c][2 + m] = float(kFourPi / 3.0 * half_difference * CSHSampler::Basis(1, m, theta, phi));
    }
    m_is_poly_cached = 0;
}

void CSphericalHarmonics::SetFromConstantLight(uint32_t argb, uint32_t mask)
{
    CV_PERF_MONITOR("CSphericalHarmonics_SetFromConstantLight", "Lighting");
    float colour[4];
    ColourChannels(argb, colour);
    GetGlobalSHSampler().ProjectConstant(this, colour[0], colour[1], colour[2], colour[3], mask == 7 ? 3 : 4);
    m_is_poly_cached = 0;
}

// The constants are the basis factors times 1, 2/3 and 1/4 for bands 0, 1 and 2, the weights of a
// cosine lobe divided by pi, so the result is diffuse light for a surface normal. For normal (x,
// y, z), p[0] to p[3] multiply x, y, z and 1, p[4] to p[7] multiply xy, yz, z² and xz, and p[8]
// multiplies x² - y².
void CSphericalHarmonics::UpdatePolynomial()
{
    if (m_is_poly_cached)
        return;
    for (int ch = 0; ch < kChannels; ++ch) {
        const float* c = m_sh[ch];
        float* p = m_polynomial[ch];
        // The basis values of orders 1 and -1 carry a minus sign from Legendre, which the negative
        // factors here and below cancel.
        p[0] = -0.32573497f * c[3];
        p[1] = -0.32573497f * c[1];
        p[2] = 0.32573497f * c[2];
        // y(2, 0) contains 3z² - 1: its z² part goes to p[6] and its constant part is folded in
        // here. A constant light of 1 has c[0] near 3.545, so p[3] comes out near 1.
        p[3] = 0.28209478f * c[0] - 0.078847893f * c[6];
        p[4] = 0.27313709f * c[4];
        p[5] = -0.27313709f * c[5];
        p[6] = 0.23654368f * c[6];
        p[7] = -0.27313709f * c[7];
        p[8] = 0.13656855f * c[8];
    }
    m_is_poly_cached = 1;
}

// The channel is not range-checked and must be 0 to 3; the source must hold nine floats.
void CSphericalHarmonics::SetChannel(int channel, const float* coefficients)
{
    std::memcpy(m_sh[channel], coefficients, sizeof(m_sh[channel]));
    m_is_poly_cached = 0;
}

void CSphericalHarmonics::CopyFrom(const CSphericalHarmonics& other)
{
    // The polynomial is not copied even when the source's is current; this object rebuilds its
    // own.
    std::memcpy(m_sh, other.m_sh, sizeof(m_sh));
    m_is_poly_cached = 0;
}

// ---- sampler ----

double CSHSampler::Basis(int l, int m, double theta, double phi)
{
    // theta is measured from +z and phi from +x towards +y, the same angles that SetupSamples and
    // the hemisphere setter use.
    const double x = std::cos(theta);
    if (m == 0)
        return K(l, 0) * Legendre(l, 0, x);
    if (m > 0)
        return std::sqrt(2.0) * K(l, m) * std::cos(m * phi) * Legendre(l, m, x);
    return std::sqrt(2.0) * K(l, -m) * std::sin(-m * phi) * Legendre(l, -m, x);
}

void CSHSampler::Init(int n, int m, int half)
{
    // SetupSamples makes n x n directions while ProjectConstant divides by n x m, so the two must
    // agree for the scale to be right.
    CV_ASSERT(n == m);
    m_samples.clear();
    SetupSamples(n, 3, half);
    m_n = n;
    m_m = m;
}

void CSHSampler::SetupSamples(int n, int bands, int half)
{
    m_samples.resize(size_t(n) * size_t(n));
    size_t index = 0;
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < n; ++k) {
            // Two draws place the sample at random inside its own grid cell. The 16 x 16 global
            // sampler therefore advances the shared generator by 512 draws on first use.
            const double r1 = g_random.RandInt() * (1.0 / 4294967296.0);
            const double r2 = g_random.RandInt() * (1.0 / 4294967296.0);
            const double x = (i + r1) / n;
            const double y = (k + r2) / n;
            // This makes cos(theta) equal 1 - 2x, so even steps in x cover equal areas of the
            // sphere. x = 0.25 gives theta = 60 degrees.
            const double theta = 2.0 * std::acos(std::sqrt(1.0 - x));
            const double phi = y * (half ? kPi : 2.0 * kPi);
            t_sample& sample = m_samples[index++];
            sample.direction[0] = float(std::sin(theta) * std::cos(phi));
            sample.direction[1] = float(std::sin(theta) * std::sin(phi));
            sample.direction[2] = float(std::cos(theta));
            sample.basis.assign(size_t(bands * bands), 0.0);
            for (int l = 0; l < bands; ++l)
                for (int mm = -l; mm <= l; ++mm)
                    sample.basis[size_t(l * (l + 1) + mm)] = Basis(l, mm, theta, phi);
        }
    }
}

// The sums are scaled by 4 pi but not divided by the sample count; the function receives the count
// and has to include that division in its values. At most four channels fit the buffers.
int CSHSampler::ProjectFunction(CSphericalHarmonics* sh, t_function function, void* parameter, int n, int m,
                                int channels)
{
    const int count = GetSampleCount();
    if (n * m != count)
        return 0;
    double sums[4][CSphericalHarmonics::kCoefficients] = {};
    for (const t_sample& sample : m_samples) {
        float values[4] = {};
        function(sample, parameter, count, values);
        for (int k = 0; k < channels; ++k)
            for (size_t j = 0; j < sample.basis.size() && j < CSphericalHarmonics::kCoefficients; ++j)
                sums[k][j] += double(values[k]) * sample.basis[j];
    }
    for (int k = 0; k < channels; ++k) {
        float coefficients[CSphericalHarmonics::kCoefficients];
        for (int j = 0; j < CSphericalHarmonics::kCoefficients; ++j)
            coefficients[j] = float(kFourPi * sums[k][j]);
        sh->SetChannel(k, coefficients);
    }
    return 1;
}

// The values do not depend on direction, so one set of basis sums serves every channel. Band 0 is
// exact up to rounding, while the random directions leave small remainders in the higher bands.
// Without samples the scale is 0 and zeros are written.
int CSHSampler::ProjectConstant(CSphericalHarmonics* sh, float r, float g, float b, float a, int channels)
{
    double basis_sums[CSphericalHarmonics::kCoefficients] = {};
    for (const t_sample& sample : m_samples)
        for (size_t j = 0; j < sample.basis.size() && j < CSphericalHarmonics::kCoefficients; ++j)
            basis_sums[j] += sample.basis[j];
    const float values[4] = {r, g, b, a};
    const double scale = m_n * m_m > 0 ? 1.0 / (double(m_n) * m_m) : 0.0;
    for (int k = 0; k < channels; ++k) {
        float coefficients[CSphericalHarmonics::kCoefficients];
        for (int j = 0; j < CSphericalHarmonics::kCoefficients; ++j)
            coefficients[j] = float(kFourPi * (values[k] * scale) * basis_sums[j]);
        sh->SetChannel(k, coefficients);
    }
    return 1;
}

CSHSampler& GetGlobalSHSampler()
{
    static CSHSampler sampler;
    // The static initialiser runs Init a single time, before the first caller gets the sampler.
    static const bool ready = (sampler.Init(16, 16, 0), true);
    (void)ready;
    return sampler;
}
