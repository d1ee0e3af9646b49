// CSkyGradient: the sky's six-colour vertical gradient, baked into a 32 x 1
// texture (red, green and blue along the height, alpha falling from the
// bottom to the top) and, on request, into a 16 x 16 cube map whose texels a
// colour source gives per direction. Both textures are the device's managed
// textures, made with the object (the gradient filled at once) and released
// with it. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "foundation/object/base_object.h"

#include <cstdint>

class CRendDevice;
class IDirect3DCubeTexture9;
class IDirect3DTexture9;

// What fills the cube map: the colour of a unit direction.
class ISkyColorSource {
public:
    virtual ~ISkyColorSource() = default;
    // Red, green, blue and alpha in 0..1 for the direction.
    virtual void GetSkyColor(const Vec3& direction, float out[4]) = 0;
};

// The direction of the cube-map texel (u, v in 0..1) of the face (0-5: +X, -X, +Y, -Y, +Z, -Z),
// not normalised; another face is an internal error. The light distance cube map shares it.
Vec3 CubeMapDirection(float u, float v, int face);

class CSkyGradient : public CBaseObject {
public:
    static constexpr int kColors = 6;
    static constexpr int32_t kCubeFaceSize = 16;
    static constexpr int32_t kGradientWidth = 32;

    // The default colours, then both textures on the device (its failure to make either is an
    // internal error) and the gradient filled.
    explicit CSkyGradient(CRendDevice* device);
    // Releases both textures.
    ~CSkyGradient() override;
    CSkyGradient(const CSkyGradient&) = delete;
    CSkyGradient& operator=(const CSkyGradient&) = delete;

    virtual IDirect3DCubeTexture9* GetCubeTexture() { return m_cube; }
    virtual IDirect3DTexture9* GetGradientTexture() { return m_gradient; }
    // Unpacks the ARGB word (each byte / 255) into SetColorRGBA; an index outside 0-5 → 0.
    virtual int SetColor(int index, uint32_t argb);
    virtual int SetColorRGBA(int index, float red, float green, float blue, float alpha);
    // The colour as an ARGB word (each component x 255 rounded); 0 outside 0-5.
    virtual uint32_t GetColor(int index);
    virtual int GetColorRGBA(int index, float* red, float* green, float* blue, float* alpha);
    // Refills the gradient texture → 1; 0 when it cannot be locked or unlocked (left as it was).
    virtual int Rebuild();
    // Fills the six faces from the source (each texel an A8R8G8B8 word, as the gradient's) → 1; 0
    // at the first face that cannot be locked.
    virtual int FillCubeMap(ISkyColorSource* source);

    // Red, green and blue at the height t (0 bottom, 1 top) between the two colours of its
    // segment; all 0 outside 0..1.
    void GradientColorAt(float t, float out[3]) const;

private:
    float m_colors[kColors][4] = {};
    IDirect3DCubeTexture9* m_cube = nullptr;
    IDirect3DTexture9* m_gradient = nullptr;
};
