// CSkyDome: the scene's sky, a dome model always drawn around the camera, the
// six-colour gradient (CSkyGradient), the sky and sun-glare textures, the
// bloom and sun-glare parameters and the distance fog. The render back end
// reads them every frame through the queries below and asks for the dome's
// render atoms; configuration paths reach the reflected members through the
// scene proxy's step "sky".
//
// Lifecycle: each scene makes exactly one in its set-up (not by factory, not
// stored in the scene file, never cloned): the dome model through the scene's
// model loader (scene_imports.h; none without a loader), the gradient when
// the render device has a Direct3D device, both textures through the device
// with the flag word 520. The scene deletes it in its tear-down, which
// releases the textures, the gradient and the model. Main thread only.
#pragma once

#include "foundation/strings/shared_str.h"
#include "render/render_types.h"
#include "scene/object/helper_object.h"

#include <cstdint>
#include <memory>

class CNTuple;
class CSkyGradient;
class IDirect3DCubeTexture9;
class IDirect3DTexture9;
class ISceneModel;
struct CRenderAtomRequest;

class CSkyDome : public CHelperObject {
    CV_DECLARE_RTTI()

public:
    static constexpr uint32_t kTextureFlags = 520;
    static constexpr const char* kDefaultTexture = "DATA\\TEXTURES\\SKIES\\sky_dome_default.tga";
    static constexpr const char* kSunGlareTexture = "DATA\\TEXTURES\\SKIES\\sun_glare.tga";
    static constexpr const char* kModel = "SYSTEM\\sky_dome.mdl_bin";

    explicit CSkyDome(CScene* scene);
    ~CSkyDome() override;

    // A sky is never copied, read or written: each reports an internal error and answers 0.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    int CopyFrom(CSceneObject* other) override;
    int Init(CIStream* stream) override;
    int WriteRecord(COStream* stream) override;

    virtual TexHandle GetSkyTexture() { return m_sky_texture; }
    virtual TexHandle GetSunGlareTexture() { return m_sun_glare_texture; }
    // The gradient's textures; null without gradient.
    virtual IDirect3DCubeTexture9* GetGradientCubeTexture();
    virtual IDirect3DTexture9* GetGradientTexture();
    // Without a model: count 0, → 1. Else the dome scaled by "Sky\sky dome radius", its origin
    // half a radius below the request's camera, turned by "Sky\sky rotation" degrees about the
    // vertical through the camera; the atoms carry no owner → 1, or 0 (count 0) when the model fails.
    virtual int GetRenderAtoms(CRenderAtomRequest* request);
    // The gradient, or null.
    virtual CSkyGradient* GetGradient() { return m_gradient.get(); }
    virtual float GetSkyBloom() { return sky_bloom; }
    virtual float GetSunGlareBloomScale() { return sun_glare_bloom_scale; }
    virtual float GetSunGlareSize() { return sun_glare_size; }
    virtual float GetSunGlareIntensity() { return sun_glare_intensity; }
    virtual float GetSkyDomeBloomScale() { return sky_dome_bloom_scale; }
    virtual float GetSkyDomeBloomBias() { return sky_dome_bloom_bias; }
    virtual float GetFogStart() { return fog_start; }
    virtual float GetFogEnd() { return fog_end; }
    // The packed ARGB word.
    virtual uint32_t GetFogColor() { return fog_color; }
    // Its three colour bytes / 255.
    virtual void GetFogColorRGB(float* red, float* green, float* blue);

    // Stores the name; without a render device → 0; else the present sky texture is released and,
    // for a name that is not empty, the named one loaded → 1.
    int SetSkyTexture(const char* name);
    const char* GetSkyTextureName() const { return m_texture_name.GetTextOrEmpty(); }
    ISceneModel* GetModel() { return m_model.get(); }

    // Reflected members (read and write by name; none serialised).
    float sky_bloom = 0.03f;
    float sun_glare_size = 0.5f;
    float sun_glare_bloom_scale = 0.4f;
    float sun_glare_intensity = 0.4f;
    float sky_dome_bloom_bias = 0.0f;
    float sky_dome_bloom_scale = 1.0f;
    float fog_start = 350.0f;
    float fog_end = 15000.0f;
    uint32_t fog_color = 0xFFFFFFFF;

private:
    // The accessor of "sky_gradient_color0" to "sky_gradient_color5" (selectors 0-5) and
    // "sky_dome_texture" (6).
    static int Accessor(void* object, int32_t selector, CNTuple* value, int direction);

    TexHandle m_sky_texture = 0;
    TexHandle m_sun_glare_texture = 0;
    std::unique_ptr<ISceneModel> m_model;
    std::unique_ptr<CSkyGradient> m_gradient;
    CSharedStr m_texture_name;
};
