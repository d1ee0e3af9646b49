// The core render object: configuration bindings, the owned device and what
// is forwarded to it, the camera, and the shared blend map.
#include "render/core/core_render.h"

#include "core/attribute/attr_set.h"
#include "core/server/engine_core.h"
#include "foundation/kernel/assert.h"
#include "foundation/math/matrix44.h"
#include "render/blend_map/blend_map.h"
#include "render/rend_device.h"
#include "render/render_imports.h"
#include "render/shader/shader_cache.h"
#include "render/texture/tex_server.h"

#include <cmath>
#include <type_traits>

namespace {

constexpr const char* kCoreRenderSource = "core_render";
// Degrees to radians, as the engine has always converted them.
constexpr float kDegreesToRadians = 0.017453293f;

CBaseObject* MakeCoreRender(CEngineCore* core, CBaseObject*) { return new CCoreRender(core); }

// The initialiser does the registration during static initialisation; the value itself is not
// read.
[[maybe_unused]] const int g_core_render_registered = AddCoreConstructor("core_render", MakeCoreRender);

} // namespace

CCoreRender::CCoreRender(CEngineCore* core) : m_core(core) {}

CCoreRender::~CCoreRender()
{
    // The map's surface lives on the device: it goes first.
    ReleaseBlendMapNow();
    // This pointer and m_device_object refer to the same object, so the plain pointer is cleared
    // before the owner deletes it.
    m_device = nullptr;
    m_device_object.reset();
}

void* CCoreRender::QueryInterface(uint32_t crc, uint32_t code)
{
    return AnswerCoreIface<CCoreRenderIface>(this, crc, code);
}

int CCoreRender::OnDeviceNotify(int* notification)
{
    if (m_device)
        m_device->OnDeviceNotify(notification);
    return 1;
}

int CCoreRender::GetMemorySize()
{
    return int(sizeof(*this)) + (m_blend_map ? m_blend_map->GetMemorySize() : 0);
}

// ---- configuration ----

int CCoreRender::Init(CEngineCore* core)
{
    // A null core keeps the one given to the constructor.
    if (core)
        m_core = core;
    CAttributeSet* attributes = m_core ? m_core->GetAttributes() : nullptr;
    if (!attributes) {
        Error("CCoreRender::Init(): no configuration");
        return m_ready = 0;
    }
    int bound = 1;
    // The cast takes its target type from the slot, so a field's declared type must match what the
    // configuration stores under that path. A missing variable does not end the binding: the rest
    // are still tried, so one run reports every missing name.
    const auto bind = [&](const char* path, auto& slot) {
        slot = static_cast<std::remove_reference_t<decltype(slot)>>(attributes->GetValueAddress(path));
        if (!slot) {
            Error("CCoreRender::Init(): no configuration variable \"%s\"", path);
            bound = 0;
        }
    };
    t_core_render_settings& s = m_settings;
    bind("Render core\\clip near", s.clip_near);
    bind("Render core\\clip far", s.clip_far);
    bind("Render core\\fovx", s.fov_x);
    bind("Render core\\fovy", s.fov_y);
    bind("Render core\\widescreen", s.widescreen);
    bind("Render core\\Debug\\Display subdivision", s.display_subdivision);
    bind("Render core\\Debug\\Display boxes", s.display_boxes);
    bind("Render core\\Debug\\Display CD-shapes", s.display_cd_shapes);
    bind("Render core\\Debug\\Display pivots", s.display_pivots);
    bind("Render core\\Debug\\Display irradiance links", s.display_irradiance_links);
    bind("Editor\\Colors\\identifiers", s.color_identifiers);
    bind("Editor\\Colors\\bounding boxes", s.color_bounding_boxes);
    bind("Editor\\Colors\\shadow boxes", s.color_shadow_boxes);
    bind("Editor\\Colors\\oriented boxes", s.color_oriented_boxes);
    bind("Editor\\Colors\\links", s.color_links);
    bind("Editor\\Colors\\references", s.color_references);
    bind("Editor\\Colors\\pivots", s.color_pivots);
    bind("Editor\\Colors\\volumes", s.color_volumes);
    bind("Editor\\Rendering\\links max dist", s.links_max_dist);
    bind("Editor\\Rendering\\ref-links max dist", s.ref_links_max_dist);
    bind("Editor\\Rendering\\navig nodes max dist", s.navig_nodes_max_dist);
    bind("Editor\\Rendering\\identifiers max dist", s.identifiers_max_dist);
    // Slots that were found stay bound even when the result is 0, and readers of single settings
    // test their own pointer instead of relying on m_ready.
    return m_ready = bound;
}

float CCoreRender::GetFovX()
{
    // The default serves before Init and when the variable is missing.
    return m_settings.fov_x ? *m_settings.fov_x : 90.0f;
}

float CCoreRender::GetFovY()
{
    return m_settings.fov_y ? *m_settings.fov_y : 73.0f;
}

// ---- the device ----

CRendDevice& CCoreRender::Device()
{
    // The forwarding methods reach the device through here; those that accept its absence test
    // m_device themselves.
    if (!m_device)
        AssertFailed(kCoreRenderSource, __LINE__);
    return *m_device;
}

CBaseObject* CCoreRender::GetRenderDevice()
{
    return m_device_object.get();
}

void CCoreRender::SetRenderDevice(CBaseObject* device)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the device and keep a
    // dangling pointer, so the same device is turned away here. Two nulls also end here.
    if (device == m_device_object.get())
        return;
    // The blend map's surface moves, with its texels, to the new device before the old one goes.
    CRendDevice* next = dynamic_cast<CRendDevice*>(device);
    // An object that is not a CRendDevice gives null here: it is still owned below, but the class
    // then behaves as if it had no device.
    if (m_blend_map)
        m_blend_map->MoveToDevice(next);
    // Deletes the previous device, so m_device must be replaced straight after.
    m_device_object.reset(device);
    m_device = next;
    // The clip distances have no fallback here, so without them no perspective is set; the fields
    // of view need no test because their getters supply defaults.
    if (!m_device || !m_settings.clip_near || !m_settings.clip_far)
        return;
    if (!m_device->SetPerspective(GetFovX(), GetFovY(), *m_settings.clip_near, *m_settings.clip_far))
        Error("CCoreRender::SetRenderDevice(): the device refused the perspective");
}

CVBServer* CCoreRender::GetVBServer()
{
    return Device().GetVBServer();
}

CIBServer* CCoreRender::GetIBServer()
{
    return Device().GetIBServer();
}

float CCoreRender::GetAspect()
{
    if (!m_device)
        return 1.0f;
    int width = 0, height = 0;
    m_device->GetScreenSize(&width, &height);
    // A height of zero would divide by zero, so it answers 1. A 1600 x 800 screen gives 2.0.
    return height > 0 ? float(width) / float(height) : 1.0f;
}

float CCoreRender::GetFocalScale()
{
    int width = 0, height = 0;
    Device().GetScreenSize(&width, &height);
    // The distance in pixels at which the screen's width fills the horizontal angle: 1920 pixels
    // at 90 degrees give 960 / tan(45°) = 960.
    return float(width) * 0.5f / std::tan(GetFovX() * kDegreesToRadians * 0.5f);
}

int CCoreRender::BeginScene()
{
    return Device().BeginScene();
}

int CCoreRender::EndScene()
{
    return Device().EndScene(1);
}

int CCoreRender::EvictManagedResources()
{
    return Device().EvictManagedResources();
}

int CCoreRender::SetCamera(IRenderCamera* camera, float z_near, float z_far)
{
    CRendDevice& device = Device();
    // Replaces the perspective that SetRenderDevice took from the configuration; it stays until
    // the next camera or device is set.
    device.SetPerspective(camera->GetFovX(), camera->GetFovY(), z_near, z_far);
    device.SetTransform(TRANSFORM_VIEW, camera->GetViewMatrix());
    return 1;
}

int CCoreRender::SetCameraDefaultClip(IRenderCamera* camera)
{
    // Both distances fall back separately, so a camera can be set even when Init has not bound
    // them.
    const float z_near = m_settings.clip_near ? *m_settings.clip_near : 5.0f;
    const float z_far = m_settings.clip_far ? *m_settings.clip_far : 10000.0f;
    return SetCamera(camera, z_near, z_far);
}

// ---- textures and shaders ----

void CCoreRender::UnloadAllTextures()
{
    // A device without a texture server is accepted and nothing happens, whereas a missing device
    // is still an internal error in Device().
    if (CTextureServer* server = Device().GetTextureServer())
        server->UnloadAll();
}

void CCoreRender::RebuildShaderStates()
{
    if (CShaderCache* cache = Device().GetShaderCache())
        cache->DeviceRestored();
}

void CCoreRender::FreeShaderStates()
{
    // The counterpart of RebuildShaderStates: the state blocks are given up here before a device
    // reset and made again after it.
    if (CShaderCache* cache = Device().GetShaderCache())
        cache->DeviceLost();
}

int CCoreRender::GetTextureInfo(TexHandle handle, int* width, int* height, int* bytes_per_texel, int* alpha)
{
    return Device().GetTextureInfo(handle, width, height, bytes_per_texel, alpha);
}

const char* CCoreRender::GetTextureName(TexHandle handle)
{
    return Device().GetTextureName(handle);
}

ShaderHandle CCoreRender::GetShader(const char* path)
{
    return Device().LoadShader(path);
}

void CCoreRender::ReleaseShader(ShaderHandle handle)
{
    Device().ReleaseShader(handle);
}

void CCoreRender::DumpTextures()
{
    Device().DumpTextures();
}

void CCoreRender::DumpShaders()
{
    Device().DumpShaders();
}

// ---- the shared blend map ----

CBlendMap* CCoreRender::AcquireBlendMap()
{
    // Uses m_device directly and not Device(), so a missing device is no internal error here and
    // the map may be made with a null one.
    if (!m_blend_map) {
        m_blend_map = std::make_unique<CBlendMap>(m_core, m_device);
        m_blend_map->Create(kBlendMapSize);
    } else if (!m_blend_map->GetSurface(0)) {
        // Kept without a device since the last one went: made on this one.
        m_blend_map->MoveToDevice(m_device);
        // The map object and its address stay the same, so pointers handed out earlier remain
        // valid; the size must match the first creation.
        m_blend_map->Create(kBlendMapSize);
    }
    // Each call counts, also the one that makes the map, and needs its own ReleaseBlendMap.
    ++m_blend_map_references;
    return m_blend_map.get();
}

void CCoreRender::ReleaseBlendMap()
{
    // Without a map the count is left alone, so a release that follows ReleaseBlendMapNow cannot
    // take it below zero. Two acquires need two releases: 2, 1, then 0 deletes the map.
    if (m_blend_map && --m_blend_map_references <= 0)
        ReleaseBlendMapNow();
}

void CCoreRender::ReleaseBlendMapNow()
{
    // Pointers from AcquireBlendMap and GetBlendMap dangle from here on, whatever references their
    // holders still count.
    m_blend_map.reset();
    m_blend_map_references = 0;
}
