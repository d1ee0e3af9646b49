/*
 * Draws a scene's sky as one model scaled and placed around the eye, and holds the sky texture,
 * gradient and fog values that the member table exposes by name. The constructor loads the model
 * and textures; GetRenderAtoms then builds a new world matrix from the scene's settings on each
 * request. Model, device and gradient may each be absent, and the methods check for that. The dome
 * owns its texture handles and releases them when replaced or destroyed.
 */
#include "scene/sky/sky_dome.h"

#include "core/attribute/attr_set.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/look_at.h"
#include "foundation/ntuple/ntuple.h"
#include "game/camera/camera.h"
#include "mesh/render_atom.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/scene_imports.h"
#include "scene/sky/sky_gradient.h"

#include <string>

CRTTI CSkyDome::ms_rtti("CSkyDome", sizeof(CSkyDome), &CHelperObject::ms_rtti);

namespace {

constexpr const char* kSkyDomeSource = "scene/sky/sky_dome";
constexpr float kPi = 3.14159265358979323846f;

// The texture handle when it names one.
bool IsTexture(TexHandle handle) { return handle != 0 && handle != kNoTexture; }

// The eye of the request: its camera's position, else the inverse view's translation.
Vec3 EyeOf(const CRenderAtomRequest& request)
{
    if (request.camera)
        return request.camera->GetPosition();
    // A view matrix takes world space to eye space, so the translation of its inverse is the eye's
    // world position.
    Matrix44 view = request.view;
    Matrix44 inverse;
    Mat44InverseAffine(view, inverse);
    return inverse.GetTranslation();
}

}  // namespace

CSkyDome::CSkyDome(CScene* scene) : CHelperObject(scene)
{
    static bool attached = false;
    // The colour and texture rows go through Accessor, with the third value as selector, because
    // writing them must rebuild or reload something. The rows without an accessor address a plain
    // field by its offset.
    static CRTTI::t_member_dscr members[] = {
        {"sky_gradient_color0", 0, 0, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_gradient_color1", 0, 1, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_gradient_color2", 0, 2, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_gradient_color3", 0, 3, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_gradient_color4", 0, 4, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_gradient_color5", 0, 5, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_dome_texture", 0, 6, 4, MT_XA, MF_READ | MF_WRITE, &CSkyDome::Accessor},
        {"sky_bloom", 0, CV_MEMBER_OFFSET(sky_bloom), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sun_glare_size", 0, CV_MEMBER_OFFSET(sun_glare_size), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sun_glare_bloom_scale", 0, CV_MEMBER_OFFSET(sun_glare_bloom_scale), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sun_glare_intensity", 0, CV_MEMBER_OFFSET(sun_glare_intensity), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sky_dome_bloom_bias", 0, CV_MEMBER_OFFSET(sky_dome_bloom_bias), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"sky_dome_bloom_scale", 0, CV_MEMBER_OFFSET(sky_dome_bloom_scale), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fog_start", 0, CV_MEMBER_OFFSET(fog_start), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fog_end", 0, CV_MEMBER_OFFSET(fog_end), 4, MT_F4, MF_READ | MF_WRITE, nullptr},
        {"fog_color", 0, CV_MEMBER_OFFSET(fog_color), 4, MT_U, MF_READ | MF_WRITE, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])), kSkyDomeSource);
    CEngineCore* core = scene ? scene->GetCore() : nullptr;
    m_model.reset(LoadSceneModel(kModel, core));
    CRendDevice* device = GetCoreRendDevice(core);
    // The gradient's textures live on the Direct3D device; a device without one (tests, tools)
    // leaves the sky without gradient.
    if (device && device->GetD3DDevice())
        m_gradient = std::make_unique<CSkyGradient>(device);
    if (device) {
        m_sky_texture = device->LoadTexture(kDefaultTexture, kTextureFlags);
        m_sun_glare_texture = device->LoadTexture(kSunGlareTexture, kTextureFlags);
    }
    // Set even without a device, so that reading sky_dome_texture still answers the default name.
    m_texture_name = kDefaultTexture;
}

CSkyDome::~CSkyDome()
{
    if (CRendDevice* device = GetCoreRendDevice(GetCore())) {
        if (IsTexture(m_sky_texture))
            device->ReleaseTexture(m_sky_texture);
        if (IsTexture(m_sun_glare_texture))
            device->ReleaseTexture(m_sun_glare_texture);
    }
    m_gradient.reset();
    m_model.reset();
}

CSceneObject* CSkyDome::Clone(CScene*, int)
{
    // A negated string literal is false, so the assertion fails on every call and its text gives
    // the reason; the return value matters only where execution goes on.
    CV_ASSERT(!"a sky dome is never cloned");
    return nullptr;
}

int CSkyDome::CopyFrom(CSceneObject*)
{
    CV_ASSERT(!"a sky dome is never copied");
    return 0;
}

int CSkyDome::Init(CIStream*)
{
    CV_ASSERT(!"a sky dome is not read from a scene file");
    return 0;
}

int CSkyDome::WriteRecord(COStream*)
{
    CV_ASSERT(!"a sky dome is not written to a scene file");
    return 0;
}

IDirect3DCubeTexture9* CSkyDome::GetGradientCubeTexture() { return m_gradient ? m_gradient->GetCubeTexture() : nullptr; }

IDirect3DTexture9* CSkyDome::GetGradientTexture() { return m_gradient ? m_gradient->GetGradientTexture() : nullptr; }

int CSkyDome::GetRenderAtoms(CRenderAtomRequest* request)
{
    // No model counts as success with zero atoms; 0 is kept for a model that could not deliver its
    // atoms.
    if (!m_model) {
        request->count = 0;
        return 1;
    }
    CAttributeSet* settings = GetScene() ? GetScene()->GetSettings() : nullptr;
    const float radius = settings ? settings->GetFloat("Sky\\sky dome radius") : 2000.0f;
    const float degrees = settings ? settings->GetFloat("Sky\\sky rotation") : 0.0f;
    const Vec3 eye = EyeOf(*request);
    Matrix44 scale;
    scale.SetScale(Vec3(radius, radius, radius));
    Matrix44 lower;
    // The dome's origin sits half a radius below the eye: with radius 2000 and the eye at height
    // 50, it lies at -950.
    lower.SetTranslationMatrix(Vec3(eye.x, eye.y - 0.5f * radius, eye.z));
    // The turn about the vertical through the eye: the eye stays where it is.
    Matrix44 turn;
    AxisAngleMatrix(Vec3(0.0f, 1.0f, 0.0f), degrees * kPi / 180.0f, 0.0f, turn);
    // Adding the eye minus its turned position makes the eye the fixed point. For an eye at x = 10
    // turned by 180 degrees, the turn gives -10, the translation is 20, and the sum is 10 again.
    turn.SetTranslation(Vec3Sub(eye, turn.TransformPoint(eye)));
    // Applied right to left: scale, lower, turn. Scaling last would multiply the eye's offset by
    // the radius too.
    const Matrix44 world = turn.Multiply(lower).Multiply(scale);
    CRenderAtom* first = request->out;
    if (!m_model->GetRenderAtoms(request, world)) {
        // A partial result is discarded, so the caller gets the whole sky or none of it.
        request->count = 0;
        return 0;
    }
    // The sky has no scene object to report.
    for (int32_t i = 0; first && i < request->count; ++i)
        first[i].node = nullptr;
    return 1;
}

// Unpacks red, green and blue from bits 16, 8 and 0 into 0 to 1; the top byte is ignored. 0xFF8000
// gives 1.0, about 0.502 and 0.
void CSkyDome::GetFogColorRGB(float* red, float* green, float* blue)
{
    *red = float((fog_color >> 16) & 0xFF) / 255.0f;
    *green = float((fog_color >> 8) & 0xFF) / 255.0f;
    *blue = float(fog_color & 0xFF) / 255.0f;
}

int CSkyDome::SetSkyTexture(const char* name)
{
    // The name is stored before the device check, so it reads back even when the call answers 0.
    m_texture_name = name;
    CRendDevice* device = GetCoreRendDevice(GetCore());
    if (!device)
        return 0;
    if (IsTexture(m_sky_texture))
        device->ReleaseTexture(m_sky_texture);
    // Cleared at once so that the released handle can't be released again; a null or empty name
    // leaves the sky without a texture.
    m_sky_texture = 0;
    if (name && *name)
        m_sky_texture = device->LoadTexture(name, kTextureFlags);
    return 1;
}

int CSkyDome::Accessor(void* object, int32_t selector, CNTuple* value, int direction)
{
    // The void pointer must hold a CBaseObject address, since the static cast can't check it; the
    // dynamic cast then rejects objects of other classes.
    auto* self = dynamic_cast<CSkyDome*>(static_cast<CBaseObject*>(object));
    if (!self || selector < 0 || selector > 6)
        return 0;
    if (selector == 6) {
        if (direction == 0)
            return value->SetString(0, self->m_texture_name.GetTextOrEmpty());
        std::string name;
        return value->GetString(0, &name) ? self->SetSkyTexture(name.c_str()) : 0;
    }
    CSkyGradient* gradient = self->m_gradient.get();
    if (!gradient)
        return 0;
    // Colours travel as signed integers with their bits unchanged: 0xFF000000 reads as -16777216
    // and converts back on writing.
    if (direction == 0)
        return value->SetInt(0, int32_t(gradient->GetColor(selector)));
    int32_t argb = 0;
    if (!value->GetInt(0, &argb))
        return 0;
    gradient->SetColor(selector, uint32_t(argb));
    // Each colour write rebuilds the gradient, so setting all six rebuilds it six times.
    return gradient->Rebuild();
}
