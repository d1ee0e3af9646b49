/*
 * Keeps six float colours and bakes them into a 32-texel strip, and separately fills a cube map by
 * asking a colour source about each texel's direction. The setters change the stored colours and
 * nothing else: the strip shows a new colour after the next Rebuild, so several can be set and
 * then baked once. FillCubeMap does not read the six colours; what it writes comes from its
 * source. Both paths pack their texels through ToByte, which is where values outside 0..1 are
 * clamped.
 */
#include "scene/sky/sky_gradient.h"

#include "foundation/kernel/assert.h"
#include "render/rend_device.h"
#include "platform/d3d9/d3d9.h"
#include "render/targets/dx_surfaces.h"

#include <algorithm>
#include <cmath>

namespace {

// The default colours as bytes (red, green, blue); alpha 0.
constexpr uint8_t kDefaultColors[CSkyGradient::kColors][3] = {
    {224, 250, 255}, {152, 199, 250}, {123, 188, 240}, {125, 198, 251}, {125, 198, 251}, {103, 187, 250}};

// A component in 0..1 as a byte, rounded to nearest (clamped to the byte).
uint32_t ToByte(float value) { return uint32_t(std::clamp(std::lround(value * 255.0f), 0L, 255L)); }

}  // namespace

Vec3 CubeMapDirection(float u, float v, int face)
{
    const float d = u - 0.5f;
    // v grows downwards in the image, so it is flipped to make the top row of a side face point
    // up.
    const float e = 0.5f - v;
    switch (face) {
    case 0:
        return Vec3(0.5f, e, -d);
    case 1:
        return Vec3(-0.5f, e, d);
    case 2:
        return Vec3(d, 0.5f, -e);
    case 3:
        return Vec3(d, -0.5f, e);
    case 4:
        return Vec3(d, e, 0.5f);
    case 5:
        return Vec3(-d, e, -0.5f);
    default:
        CV_ASSERT(!"cube-map face out of range");
        return Vec3();
    }
}

CSkyGradient::CSkyGradient(CRendDevice* device)
{
    for (int i = 0; i < kColors; ++i) {
        for (int c = 0; c < 3; ++c)
            m_colors[i][c] = float(kDefaultColors[i][c]) / 255.0f;
    }
    IDirect3DDevice9* d3d = device ? device->GetD3DDevice() : nullptr;
    m_cube = DxCreateCubeTexture(kCubeFaceSize, PIXELFORMAT_A8R8G8B8, d3d);
    CV_ASSERT(m_cube);
    m_gradient = DxCreateManagedTexture(kGradientWidth, 1, PIXELFORMAT_A8R8G8B8, d3d, 1);
    CV_ASSERT(m_gradient);
    // Comes last because it needs both the colours and the gradient texture.
    Rebuild();
}

CSkyGradient::~CSkyGradient()
{
    if (m_cube)
        DxRelease(m_cube);
    if (m_gradient)
        DxRelease(m_gradient);
}

int CSkyGradient::SetColor(int index, uint32_t argb)
{
    return SetColorRGBA(index, float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                        float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
}

int CSkyGradient::SetColorRGBA(int index, float red, float green, float blue, float alpha)
{
    if (index < 0 || index >= kColors)
        return 0;
    // Stored unclamped: GetColorRGBA returns exactly what was set, while GetColor limits it to
    // bytes.
    m_colors[index][0] = red;
    m_colors[index][1] = green;
    m_colors[index][2] = blue;
    m_colors[index][3] = alpha;
    return 1;
}

uint32_t CSkyGradient::GetColor(int index)
{
    if (index < 0 || index >= kColors)
        return 0;
    const float* c = m_colors[index];
    return ToByte(c[3]) << 24 | ToByte(c[0]) << 16 | ToByte(c[1]) << 8 | ToByte(c[2]);
}

int CSkyGradient::GetColorRGBA(int index, float* red, float* green, float* blue, float* alpha)
{
    if (index < 0 || index >= kColors)
        return 0;
    *red = m_colors[index][0];
    *green = m_colors[index][1];
    *blue = m_colors[index][2];
    *alpha = m_colors[index][3];
    return 1;
}

void CSkyGradient::GradientColorAt(float t, float out[3]) const
{
    out[0] = out[1] = out[2] = 0.0f;
    float low = 0.0f;  // the segment's lower bound, accumulated in single precision
    for (int k = 0; k < kColors - 1; ++k) {
        const float high = low + 0.2f;
        // A t on a shared bound is taken by the lower segment with f about 1, the same colour the
        // upper one would give with f = 0.
        if (t >= low && t <= high) {
            // For t = 0.5 the loop stops at k = 2 (0.4 to 0.6) with f about 0.5, halfway between
            // colours 2 and 3.
            const float f = (t - low) / 0.2f;
            for (int c = 0; c < 3; ++c)
                out[c] = m_colors[k][c] + (m_colors[k + 1][c] - m_colors[k][c]) * f;
            return;
        }
        low = high;
    }
}

int CSkyGradient::Rebuild()
{
    void* bits = nullptr;
    int pitch = 0;
    if (!m_gradient || !DxLockTextureLevel(m_gradient, 0, &bits, &pitch, 0, 0))
        return 0;
    // The texture is one row high, so the pitch is not needed.
    auto* texels = static_cast<uint32_t*>(bits);
    for (int i = 0; i < kGradientWidth; ++i) {
        // Dividing by 31, not 32, puts the first texel at exactly 0 and the last at exactly 1.
        const float t = float(i) / float(kGradientWidth - 1);
        float rgb[3];
        GradientColorAt(t, rgb);
        // Does not use the alpha stored with the colours: the result is 255 at the first texel, 68
        // at texel 15 and 0 at the last.
        const float alpha = (1.0f - t) * (1.0f - t);
        texels[i] = ToByte(alpha) << 24 | ToByte(rgb[0]) << 16 | ToByte(rgb[1]) << 8 | ToByte(rgb[2]);
    }
    return DxUnlockTextureLevel(m_gradient, 0);
}

int CSkyGradient::FillCubeMap(ISkyColorSource* source)
{
    if (!m_cube || !source)
        return 0;
    for (int face = 0; face < 6; ++face) {
        void* bits = nullptr;
        int pitch = 0;
        // Faces are locked one at a time, so a failure here leaves the earlier faces with their
        // new contents.
        if (!DxLockCubeFace(m_cube, face, &bits, &pitch, 0, 0))
            return 0;
        for (int j = 0; j < kCubeFaceSize; ++j) {
            // The pitch counts bytes and may exceed the 64 that a row's texels take, so rows are
            // stepped on a byte pointer.
            auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(bits) + j * pitch);
            for (int k = 0; k < kCubeFaceSize; ++k) {
                // Samples at texel centres: 0.03125 for the first column, 0.96875 for the last.
                const float u = (float(k) + 0.5f) / float(kCubeFaceSize);
                const float v = (float(j) + 0.5f) / float(kCubeFaceSize);
                float colour[4] = {};
                source->GetSkyColor(Vec3GetNormalized(CubeMapDirection(u, v, face)), colour);
                // The source's red, green, blue and alpha as the texel of the A8R8G8B8 face, the word
                // every sampler of the back end reads red from bits 16-23, as the gradient's.
                row[k] = ToByte(colour[3]) << 24 | ToByte(colour[0]) << 16 | ToByte(colour[1]) << 8 | ToByte(colour[2]);
            }
        }
        DxUnlockCubeFace(m_cube, face);
    }
    return 1;
}
