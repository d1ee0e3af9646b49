// CRenderFX: construction and the factory, the frame's bookkeeping, flash
// lights, explosion blurs and the camera shake.
#include "rbackend/renderfx/render_fx.h"

#include "core/server/core_factory.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/random/mt_random.h"
#include "foundation/rtti/link_lists.h"
#include "foundation/util/noise.h"
#include "game/camera/camera.h"
#include "render/rend_device.h"
#include "scene/graph/scene.h"
#include "scene/lighting/light.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

// Runs effects that last a moment and share one clock, m_time, which BeginFrame sets and the
// spawning calls copy as their start time. LifeShare and FadeValue turn that start and a duration
// into a fade, so no effect keeps a counter of its own. BeginFrame must come first in a frame,
// because fading, expiry and the coronas' traces use the time, camera and scene it stores.
// DrawFrameEffects then draws, and EndFrame deletes the flash lights that have run out. Blurs and
// the shake are only kept here; they take effect when GatherExplosionBlurs and ApplyCameraShake
// are called.
CRTTI CRenderFX::ms_rtti("CRenderFX", sizeof(CRenderFX), &CBaseObject::ms_rtti);

namespace {

// The noise offsets of the shake's second and roll components.
constexpr float kShakeOffsetUp = 274.63647293f;
constexpr float kShakeOffsetRoll = 653.23876231f;
// The blur request's constant fields.
constexpr float kBlurBias = 1.0f;
constexpr float kBlurWidthScale = 0.1f;

// A blur request: the kind word, then six floats in the record's remaining words.
t_blur_request MakeBlurRequest(const float (&values)[6])
{
    // The copy below writes 24 bytes straight after the kind word, so the record must be exactly
    // that word plus six floats, without padding.
    static_assert(sizeof(t_blur_request) == sizeof(int32_t) + sizeof values, "seven 32-bit words");
    t_blur_request request;
    request.kind = CRenderFX::kBlurRequestType;
    std::memcpy(reinterpret_cast<char*>(&request) + sizeof(int32_t), values, sizeof values);
    return request;
}

} // namespace

CRenderFX::CRenderFX(CEngineCore* core, CRendDevice* device) : m_core(core), m_device(device)
{
    CV_ASSERT(device != nullptr);
    m_enable_coronas.BindInt("enable_coronas", this, 1);
    m_corona_fade_out.BindFloat("corona_fade_out", this, 0.15f);
    m_corona_occl_test_period.BindFloat("corona_occl_test_period", this, 0.2f);
    m_corona_default_texture.BindString("corona_default_texture", this, "DATA\\TEXTURES\\FX\\corona.tga");
    m_texline_default_texture.BindString("texline_default_texture", this, "DATA\\TEXTURES\\FX\\tex_line.tga");
    m_max_flash_lights.BindInt("max_flash_lights", this, 64);
    m_max_expl_blurs.BindInt("max_expl_blurs", this, 2);
    m_expl_blur_duration.BindFloat("expl_blur_duration", this, 0.35f);
    // The globals are bound before the script runs, so that it finds them with their defaults in
    // place. A failed load is reported and construction goes on.
    if (!SetScript(kConfigScript))
        Error("Error loading \"%s\"", kConfigScript);
    m_view.SetIdentity();
    m_camera_to_world.SetIdentity();
    // The corona reserves equal the caps AddCoronaLight checks, so offering lights doesn't
    // reallocate these vectors.
    m_seen_lights.reserve(kMaxSeenLights);
    m_coronas.reserve(kMaxCoronas);
    m_active_lights.reserve(kMaxCoronas);
    m_lines.reserve(kMaxTexturedLines);
    m_draw_lines.reserve(kMaxTexturedLines);
}

CRenderFX::~CRenderFX()
{
    // Flash lights are owned through raw pointers, so they have to be deleted here; the vector's
    // own destructor would not free them.
    ResetEffects();
    ReleaseTextures();
}

float CRenderFX::LifeShare(float time, float start, float duration)
{
    // The small addend keeps a duration of 0 from dividing by zero. The share isn't limited, so a
    // value above 1 tells that the life is over.
    return (time - start) / (duration + 0.00001f);
}

float CRenderFX::FadeValue(float time, float start, float duration)
{
    return std::clamp(LifeShare(time, start, duration), 0.0f, 1.0f);
}

// ---- the renderer's calls ----

int CRenderFX::BeginFrame(CCamera* camera, float time)
{
    if (camera) {
        m_camera_position = camera->GetPosition();
        m_view = camera->GetViewMatrix();
        m_camera_to_world = camera->GetInvViewMatrix();
    }
    // On the first frame (m_time is -1) or when the clock went back, the old time is moved to the
    // new one, which makes dt 0 instead of a jump.
    if (m_time < 0.0f || m_time > time)
        m_time = time;
    m_dt = std::max(time - m_time, 0.0f);
    m_time = time;
    m_scene = m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
    m_seen_lights.clear();
    // The fade is slow at first and fast at the end: halfway through, a = 0.5 leaves 1 - 0.25 =
    // 0.75 of the base intensity. A light past its life gets intensity 0 here and stays in the
    // list until EndFrame.
    for (t_flash_light& flash : m_flash_lights) {
        const float a = FadeValue(time, flash.start, flash.duration);
        flash.light->SetIntensity((1.0f - a * a) * flash.base_intensity);
    }
    std::erase_if(m_blurs, [time](const t_explosion_blur& blur) { return blur.start + blur.duration < time; });
    if (m_shake.active && m_shake.start + m_shake.duration < time)
        m_shake.active = 0;
    return 1;
}

int CRenderFX::EndFrame()
{
    RemoveExpiredFlashLights();
    return 1;
}

int CRenderFX::LoadTextures()
{
    if (!m_device)
        return 0;
    // Handles from an earlier call are released first, so loading again doesn't leak them.
    ReleaseTextures();
    m_corona_texture = m_device->LoadTexture(m_corona_default_texture.AsString(), kTextureFlags);
    m_line_texture = m_device->LoadTexture(m_texline_default_texture.AsString(), kTextureFlags);
    return 1;
}

void CRenderFX::ReleaseTextures()
{
    if (!m_device)
        return;
    if (m_corona_texture)
        m_device->ReleaseTexture(m_corona_texture);
    if (m_line_texture)
        m_device->ReleaseTexture(m_line_texture);
    // Zeroed handles make a second call harmless, which the destructor relies on after an explicit
    // release.
    m_corona_texture = 0;
    m_line_texture = 0;
}

void CRenderFX::ResetEffects()
{
    m_coronas.clear();
    m_active_lights.clear();
    m_seen_lights.clear();
    for (t_flash_light& flash : m_flash_lights)
        DeleteFlashLight(flash);
    m_flash_lights.clear();
    m_lines.clear();
    m_draw_lines.clear();
    m_blurs.clear();
    m_shake = t_camera_shake();
}

void CRenderFX::DrawFrameEffects(const std::vector<CSceneObject*>& frame_lights)
{
    // Lights are offered before RenderCoronas, since UpdateCoronas takes a light that wasn't
    // offered this frame as hidden and starts fading it out.
    for (CSceneObject* object : frame_lights)
        if (auto* light = dynamic_cast<CLight*>(object); light && light->GetCoronaParams().enable)
            AddCoronaLight(light);
    RenderTexturedLines();
    RenderCoronas();
}

// ---- flash lights ----

int CRenderFX::SpawnFlashLight(const Vec3& position, float radius, float intensity, uint32_t colour, uint32_t,
                               float duration)
{
    // With the default of 64, the 63rd light is still made (62 + 1 < 64) and the next one is
    // refused (63 + 1 >= 64).
    if (int(m_flash_lights.size()) + 1 >= m_max_flash_lights.AsInt())
        return 0;
    // The scene is asked from the core again instead of using m_scene, which is only as fresh as
    // the last BeginFrame.
    CScene* scene = m_core ? dynamic_cast<CScene*>(m_core->GetScene()) : nullptr;
    CLightMgr* lights = scene ? scene->GetLightMgr() : nullptr;
    if (!lights)
        return 0;  // no scene to light
    auto* light = new CLight(scene);
    char name[16];
    std::snprintf(name, sizeof name, "fl%08X", Random());
    light->SetName(name);
    light->SetSysFlags(light->GetSysFlags() | SCENE_OBJECT_DONT_SAVE);
    light->SetPosition(position, 1);
    light->SetRadius(radius);
    light->SetColor(colour);
    light->SetColor2(colour);
    light->SetIntensity(intensity);
    light->SetTemporary(1);
    t_flash_light flash;
    flash.light = light;
    // The list node is kept because DeleteFlashLight needs it to take the light out again.
    flash.node = lights->AddFlashLight(light);
    flash.base_intensity = intensity;
    flash.start = m_time;
    flash.duration = duration;
    m_flash_lights.push_back(flash);
    return 1;
}

void CRenderFX::RemoveExpiredFlashLights()
{
    std::erase_if(m_flash_lights, [this](t_flash_light& flash) {
        // The unlimited LifeShare is needed here, as FadeValue stops at 1. With duration 0 the
        // share is 0 at the spawn time, so the light lasts until the clock moves on.
        if (LifeShare(m_time, flash.start, flash.duration) <= 1.0f)
            return false;
        DeleteFlashLight(flash);
        return true;
    });
}

void CRenderFX::DeleteFlashLight(t_flash_light& flash)
{
    CScene* scene = flash.light->GetScene();
    // The light leaves the manager's list before it is deleted, so the list never holds a dangling
    // pointer.
    if (CLightMgr* lights = scene ? scene->GetLightMgr() : nullptr)
        lights->RemoveFlashLight(flash.node);
    delete flash.light;
    flash.light = nullptr;
}

// ---- explosion blurs ----

int CRenderFX::AddExplosionBlur(CCamera* camera, const Vec3& position)
{
    Matrix44 projection;
    projection.SetIdentity();
    if (m_device)
        m_device->GetTransform(TRANSFORM_PROJECTION, &projection);
    const Matrix44 m = projection.Multiply(camera->GetViewMatrix());
    // Clip-space x, y and w of the point, with the translation in the fourth column; z isn't
    // needed for a screen position.
    const float x = m.m[0] * position.x + m.m[1] * position.y + m.m[2] * position.z + m.m[3];
    const float y = m.m[4] * position.x + m.m[5] * position.y + m.m[6] * position.z + m.m[7];
    const float w = m.m[12] * position.x + m.m[13] * position.y + m.m[14] * position.z + m.m[15];
    t_explosion_blur blur;
    // Maps -1..1 to 0..1 with v pointing down: x/w = 0.5 and y/w = 0.5 give u = 0.75 and v = 0.25.
    // Points off the screen are moved to its edge.
    blur.u = std::clamp((x / w + 1.0f) * 0.5f, 0.0f, 1.0f);
    blur.v = std::clamp((1.0f - y / w) * 0.5f, 0.0f, 1.0f);
    blur.start = m_time;
    blur.duration = m_expl_blur_duration.AsFloat();
    // Inserted at the front, so that the limit in GatherExplosionBlurs drops the oldest blurs
    // first.
    m_blurs.insert(m_blurs.begin(), blur);
    return 1;
}

int CRenderFX::GatherExplosionBlurs(std::vector<t_blur_request>* out)
{
    const int limit = m_max_expl_blurs.AsInt();
    int taken = 0;
    for (const t_explosion_blur& blur : m_blurs) {
        // The first blur is taken whatever the limit says; the limit only stops those after it.
        if (taken > 0 && taken >= limit)
            break;
        const float a = FadeValue(m_time, blur.start, blur.duration);
        // Over the blur's life the first value falls from 1 to 0 while the third rises from -0.1
        // to 0. At a = 0.5 they are 0.75 and -0.075.
        const float values[6] = {1.0f - a * a, kBlurBias, kBlurWidthScale * a * a - kBlurWidthScale, blur.u, blur.v,
                                 0.0f};
        out->push_back(MakeBlurRequest(values));
        ++taken;
    }
    return 1;
}

// ---- camera shake ----

int CRenderFX::StartCameraShake(float duration, float roll_amplitude, float amplitude, float frequency)
{
    // A new shake replaces a running one; the two don't add up.
    m_shake.active = 1;
    m_shake.start = m_time;
    m_shake.duration = duration;
    m_shake.roll_amplitude = roll_amplitude;
    m_shake.amplitude = amplitude;
    m_shake.frequency = frequency;
    return 1;
}

int CRenderFX::ApplyCameraShake(CCamera* camera)
{
    if (!m_shake.active || !camera)
        return 1;
    const float a = FadeValue(m_time, m_shake.start, m_shake.duration);
    // The strength fades like a flash light's: amplitude 2 at a = 0.5 gives 0.75 * 2 = 1.5.
    const float s = (1.0f - a * a) * m_shake.amplitude;
    const Vec3 eye = camera->GetPosition();
    const Vec3 target = camera->GetPointAheadRef();
    const float roll = camera->GetRoll();
    const Vec3 up = camera->GetUp();
    const Matrix44& view = camera->GetViewMatrix();
    const Vec3 right(view.m[0], view.m[1], view.m[2]);
    const float f = m_shake.frequency;
    // The three components read the same noise at distant points, so they don't move in step. e3
    // is left unscaled here and gets s in the SetLookAt call, so an amplitude of 0 stops the roll
    // too.
    const float e1 = Noise1D(f * m_time) * s;
    const float e2 = Noise1D((m_time + kShakeOffsetUp) * f) * s;
    const float e3 = Noise1D((m_time + kShakeOffsetRoll) * f);
    const Vec3 offset = Vec3Add(Vec3Scale(right, e1), Vec3Scale(up, e2));
    // Eye and target move by the same offset, so the camera shifts sideways and up without
    // turning; only the roll changes its orientation.
    camera->SetLookAt(Vec3Add(eye, offset), Vec3Add(target, offset), roll + m_shake.roll_amplitude * e3 * s, &up);
    return 1;
}

// ---- the factory ----

namespace {

int RegisterRenderFXLink(CEngineCore* core)
{
    return RegisterRenderFX(core);
}

// Initialising this global adds the link during static initialisation, so nothing has to call it
// by name.
[[maybe_unused]] const int g_render_fx_registered = AddCoreLink(RegisterRenderFXLink);

} // namespace

int RegisterRenderFX(CEngineCore* core)
{
    return RegisterCoreFactory(core, CRenderFX::kFactoryName, [core]() -> CFactoryObject* {
        // The device is looked up when an object is made, not at registration, so the factory can
        // be registered before the core has one.
        CRendDevice* device = GetCoreRendDevice(core);
        if (!device) {
            core->Error("\"%s\": the core has no render device", CRenderFX::kFactoryName);
            return nullptr;
        }
        return new (std::nothrow) CRenderFX(core, device);
    });
}
