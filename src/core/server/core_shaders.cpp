// The core's shader operations over the render device's shader cache, the
// debug shaders other subsystems read by index and the white texture.
#include "core/server/engine_core.h"

namespace {

// The position is the index that GetDebugShader and GetDebugShaderHandle take: 2 is lod0.shader,
// 12 is wireframe.shader. Reordering changes what other subsystems get. The list must have
// kDebugShaderCount entries, since a shorter one would leave null names at its end for
// LoadDebugShaders.
const char* const kDebugShaderNames[CEngineCore::kDebugShaderCount] = {
    "DATA\\SHADERS\\ai_dont_block_lof.shader",
    "DATA\\SHADERS\\ai_dont_block_los.shader",
    "DATA\\SHADERS\\lod0.shader",
    "DATA\\SHADERS\\lod1.shader",
    "DATA\\SHADERS\\lod2.shader",
    "DATA\\SHADERS\\lod3.shader",
    "DATA\\SHADERS\\physobj_world.shader",
    "DATA\\SHADERS\\physobj_animbody.shader",
    "DATA\\SHADERS\\physobj_rigidbody.shader",
    "DATA\\SHADERS\\physobj_sobstacle.shader",
    "DATA\\SHADERS\\physobj_ragdoll.shader",
    "DATA\\SHADERS\\physobj_car.shader",
    "DATA\\SHADERS\\wireframe.shader",
    "DATA\\SHADERS\\color_red.shader",
    "DATA\\SHADERS\\color_green.shader",
    "DATA\\SHADERS\\color_blue.shader",
    "DATA\\SHADERS\\color_cyan.shader",
    "DATA\\SHADERS\\color_magenta.shader",
    "DATA\\SHADERS\\color_yellow.shader",
    "DATA\\SHADERS\\color_white.shader",
    "DATA\\SHADERS\\color_black.shader",
    "DATA\\SHADERS\\DECALS\\decal_blood1.shader",
    "DATA\\SHADERS\\DECALS\\decal_blood2.shader",
};

constexpr const char* kWhiteTexture = "DATA\\TEXTURES\\white.tga";
constexpr uint32_t kWhiteTextureFlags = 8;

} // namespace

CBaseObject* CEngineCore::GetShaderFromHandle(uint32_t handle)
{
    // Handle 0 stands for "no shader" throughout these operations, so it is answered here without
    // asking the device.
    return m_render_device.iface && handle ? m_render_device.iface->GetShaderFromHandle(handle) : nullptr;
}

CBaseObject* CEngineCore::GetShaderCache()
{
    return m_render_device.iface ? m_render_device.iface->GetShaderCacheObject() : nullptr;
}

uint32_t CEngineCore::AddRefShader(uint32_t handle)
{
    return m_render_device.iface && handle ? m_render_device.iface->AddRefShader(handle) : 0;
}

uint32_t CEngineCore::LoadShader(const char* name)
{
    return m_render_device.iface ? m_render_device.iface->LoadShader(name) : 0;
}

void CEngineCore::ReleaseShader(uint32_t handle)
{
    // Skipping 0 lets ReleaseDebugShaders pass every slot, including those whose shader never
    // loaded.
    if (m_render_device.iface && handle)
        m_render_device.iface->ReleaseShader(handle);
}

uint32_t CEngineCore::CreateCustomShader(const char* name, const char* factory)
{
    return m_render_device.iface ? m_render_device.iface->CreateCustomShader(name, factory) : 0;
}

void CEngineCore::LoadDebugShaders()
{
    // Lets the method be called again: the handles of an earlier load are given back before the
    // slots are overwritten.
    ReleaseDebugShaders();
    for (int i = 0; i < kDebugShaderCount; ++i) {
        // The handle comes first because the object is looked up from it. A load that answers 0
        // leaves the pair 0 and null, and the loop goes on with the next name.
        m_debug_shader_handles[i] = LoadShader(kDebugShaderNames[i]);
        m_debug_shaders[i] = GetShaderFromHandle(m_debug_shader_handles[i]);
    }
}

void CEngineCore::ReleaseDebugShaders()
{
    for (int i = 0; i < kDebugShaderCount; ++i) {
        // Needs the device to give the reference back, so Done calls this before DeleteComponents
        // clears m_render_device. The slots are cleared even without a device.
        ReleaseShader(m_debug_shader_handles[i]);
        m_debug_shader_handles[i] = 0;
        m_debug_shaders[i] = nullptr;
    }
}

void CEngineCore::LoadWhiteTexture()
{
    ReleaseWhiteTexture();
    // Without a device the texture stays 0, as ReleaseWhiteTexture has just set it.
    if (m_render_device.iface)
        m_white_texture = m_render_device.iface->LoadTexture(kWhiteTexture, kWhiteTextureFlags);
}

void CEngineCore::ReleaseWhiteTexture()
{
    if (m_render_device.iface && m_white_texture)
        m_render_device.iface->ReleaseTexture(m_white_texture);
    // Outside the condition, so the handle is forgotten in every case and a second call releases
    // nothing.
    m_white_texture = 0;
}

CBaseObject* CEngineCore::GetDebugShader(int index) const
{
    // Null has two meanings here: an index out of range, or a shader that did not load.
    return index >= 0 && index < kDebugShaderCount ? m_debug_shaders[index] : nullptr;
}

uint32_t CEngineCore::GetDebugShaderHandle(int index) const
{
    return index >= 0 && index < kDebugShaderCount ? m_debug_shader_handles[index] : 0;
}

const CEngineCore::t_system_material* CEngineCore::GetSystemMaterial(int slot) const
{
    // A slot inside the range still answers null until a material is set. The pointer leads into
    // the core's own array, so a later SetSystemMaterial on that slot changes what it shows.
    return slot >= 0 && slot < SYSTEM_MATERIAL_COUNT && m_system_material_set[slot] ? &m_system_materials[slot]
                                                                                    : nullptr;
}

void CEngineCore::SetSystemMaterial(int slot, const t_system_material* material)
{
    if (slot < 0 || slot >= SYSTEM_MATERIAL_COUNT)
        return;
    // A null material empties the slot and resets its values to the defaults. Otherwise the struct
    // is copied, so the caller's own need not outlive the call.
    m_system_material_set[slot] = material != nullptr;
    m_system_materials[slot] = material ? *material : t_system_material{};
}
