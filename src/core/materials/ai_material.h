// CAIMaterial: the game-play side of a surface, named by shader scripts: what
// a bullet or melee hit leaves on it (decal shaders and sizes), the particle
// effect and sound of an impact, footstep sounds, the sounds of colliding
// physical objects, and whether it breaks or reflects bullets. It is read as
// one value-pair block; the texts point into that block and live as long as it.
#pragma once

#include "foundation/object/base_object.h"
#include "foundation/strings/shared_str.h"
#include "foundation/values/value_pair.h"

#include <cstdint>
#include <memory>

class CEngineCore;
class CIStream;

class CAIMaterial : public CBaseObject {
public:
    enum EDecal : int32_t { DECAL_BULLET, DECAL_MELEE, DECAL_COUNT };
    enum EFlags : uint32_t { FRAGILE = 1u << 0, REFLECTS_BULLETS = 1u << 1 };

    // Reads a new block from the stream (its current lexer) in place of the old one and takes the
    // fields from it → 1; 0 with no block left when the block does not read. The decal shaders are
    // not loaded here (LoadDecals).
    int Read(CIStream* stream);
    // Releases the decal shaders held (core's ReleaseShader), clears both sizes, then loads
    // "impact_bullet" and "impact_melee" of the block's child "decals" (core's LoadShader) with
    // their sizes.
    void LoadDecals(CEngineCore& core);
    // Releases the decal shaders held and clears them.
    void ReleaseDecals(CEngineCore& core);
    // The decal shader handle of DECAL_BULLET or DECAL_MELEE (0: none), its size into *size.
    uint32_t GetImpactDecal(int32_t index, float* size = nullptr) const;
    bool IsFragile() const { return (m_flags & FRAGILE) != 0; }
    bool ReflectsBullets() const { return (m_flags & REFLECTS_BULLETS) != 0; }

    CSharedStr m_name;
    std::unique_ptr<CCIDValuePair> m_block;
    uint32_t m_impact_decal[DECAL_COUNT] = {};
    float m_impact_decal_size[DECAL_COUNT] = {};
    const char* m_particle_fx = nullptr;
    const char* m_sound = nullptr;
    const char* m_footstep_snd = nullptr;
    float m_footstep_volume_bias = 0.0f;
    float m_footstep_volume_scale = 1.0f;
    const char* m_phys_snd_class_soft = nullptr;  // sound shader names
    const char* m_phys_snd_class_hard = nullptr;
    int32_t m_phys_snd_softness = 0;
    uint32_t m_flags = 0;

private:
    // The fields of the table from the block; missing keys give the defaults.
    void ExtractFields();
};
