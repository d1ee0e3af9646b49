/*
 * Reads a material from a value-pair block and manages its decal shaders. Read replaces the block
 * and refreshes the plain fields, but leaves decals untouched until LoadDecals is called. Shader
 * handles belong to the core, so they must be given back through ReleaseDecals.
 */
#include "core/materials/ai_material.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"

namespace {

// Both key tables are indexed by EDecal, so their entries must stay in its order and in step with
// each other.
const char* const kDecalShaderKeys[CAIMaterial::DECAL_COUNT] = {"impact_bullet", "impact_melee"};
const char* const kDecalSizeKeys[CAIMaterial::DECAL_COUNT] = {"impact_bullet_size", "impact_melee_size"};

// The entry's text, or null when it is missing or empty.
const char* Text(CCIDValuePair& block, const char* key)
{
    const char* value = nullptr;
    return block.GetString(key, &value) ? value : nullptr;
}

// The entry's number into *field when the whole value converts; else the field stays.
void Float(CCIDValuePair& block, const char* key, float* field)
{
    float value = 0.0f;
    if (block.GetFloat(key, &value))
        *field = value;
}

void Int(CCIDValuePair& block, const char* key, int32_t* field)
{
    int32_t value = 0;
    if (block.GetInt(key, &value))
        *field = value;
}

} // namespace

int CAIMaterial::Read(CIStream* stream)
{
    auto block = std::make_unique<CCIDValuePair>();
    const int ok = block->ReadPairs(stream);
    // The texts point into the block: they go with the old one.
    m_block = ok ? std::move(block) : nullptr;
    // Also runs after a failed read, where it resets the text pointers that referred to the
    // discarded block.
    ExtractFields();
    return ok;
}

void CAIMaterial::ExtractFields()
{
    // Defaults come first because Float and Int leave a field alone when its key gives no number:
    // after a block with scale 0.5, one without the key gives 1.0 again.
    m_particle_fx = m_sound = m_footstep_snd = m_phys_snd_class_soft = m_phys_snd_class_hard = nullptr;
    m_footstep_volume_bias = 0.0f;
    m_footstep_volume_scale = 1.0f;
    m_phys_snd_softness = 0;
    m_flags = 0;
    if (!m_block)
        return;
    CCIDValuePair& block = *m_block;
    m_particle_fx = Text(block, "particle_fx");
    m_sound = Text(block, "sound");
    m_footstep_snd = Text(block, "footstep_snd");
    Float(block, "footstep_volume_scale", &m_footstep_volume_scale);
    Float(block, "footstep_volume_bias", &m_footstep_volume_bias);
    m_phys_snd_class_soft = Text(block, "phys_snd_class_soft");
    m_phys_snd_class_hard = Text(block, "phys_snd_class_hard");
    Int(block, "phys_snd_softness", &m_phys_snd_softness);
    // The flag rests on Has alone; the entry's value is not read here.
    if (block.Has("is_fragile"))
        m_flags |= FRAGILE;
    if (block.Has("reflect_bullets"))
        m_flags |= REFLECTS_BULLETS;
}

void CAIMaterial::ReleaseDecals(CEngineCore& core)
{
    for (uint32_t& handle : m_impact_decal) {
        if (handle)
            core.ReleaseShader(handle);
        // Zero marks the slot as empty, so releasing twice gives each handle back once.
        handle = 0;
    }
}

void CAIMaterial::LoadDecals(CEngineCore& core)
{
    // Must precede loading, which overwrites the handles; it also leaves 0 in a slot whose shader
    // is not named.
    ReleaseDecals(core);
    for (float& size : m_impact_decal_size)
        size = 0.0f;
    CCIDValuePair* decals = m_block ? m_block->FindChild("decals") : nullptr;
    if (!decals)
        return;
    for (int i = 0; i < DECAL_COUNT; ++i) {
        if (const char* shader = Text(*decals, kDecalShaderKeys[i]))
            m_impact_decal[i] = core.LoadShader(shader);
        // The size is read even when no shader is named, and stays 0 without a usable number.
        Float(*decals, kDecalSizeKeys[i], &m_impact_decal_size[i]);
    }
}

uint32_t CAIMaterial::GetImpactDecal(int32_t index, float* size) const
{
    // The index must lie between 0 and DECAL_COUNT - 1; size may be null when only the handle is
    // wanted.
    if (size)
        *size = m_impact_decal_size[index];
    return m_impact_decal[index];
}
