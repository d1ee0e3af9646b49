// What the game utilities' effect tests give the scene and the core in place of the real
// effects: a particle manager, a decal system and a sound system that keep what they are asked;
// and the seeded draws of the program-wide generator.
#pragma once

#include "core/core_imports.h"
#include "foundation/random/mt_random.h"
#include "geometry/decals/decal_system.h"
#include "scene/graph/particle_sys_mgr.h"

#include <string>
#include <vector>

namespace gameobjects_test {

constexpr uint32_t kEffectSeed = 4242;

// The program-wide generator restarted from the tests' seed.
inline void Reseed()
{
    g_random.Seed(kEffectSeed);
    g_random.Reload();
}

// The draws r the effects will take after seeding (past the skipped ones), in order; the
// generator is seeded again afterwards.
inline std::vector<float> Draws(int count, int skip = 0)
{
    Reseed();
    for (int i = 0; i < skip; ++i)
        Random();
    std::vector<float> r;
    for (int i = 0; i < count; ++i)
        r.push_back(float(Random()) * 2.3283064e-10f);
    Reseed();
    return r;
}

// Keeps every spawn and spawns nothing.
class CRecordingPSysMgr : public CParticleSysMgr {
public:
    struct t_spawn {
        std::string file;
        Matrix44 matrix;
        float time;
    };
    using CParticleSysMgr::CParticleSysMgr;
    CParticleSystem* SpawnPSys(const char* prefab, const Matrix44& matrix, float start_time, CSceneObject*,
                               const char*, int) override
    {
        spawns.push_back({prefab ? prefab : "", matrix, start_time});
        return nullptr;
    }
    std::vector<t_spawn> spawns;
};

// Keeps every projected decal; holds no decals of its own.
class CRecordingDecals : public CDecalSystem {
public:
    struct t_decal {
        Vec3 position, direction, up;
        float width, height, depth;
        ShaderHandle material;
        CSceneObject* target;
    };
    int Read(CIStream*) override { return 1; }
    int Write(COStream*) override { return 1; }
    int SetScene(CScene*) override { return 1; }
    int ProjectDecal(const Vec3& position, const Vec3& direction, const Vec3& up, float width, float height,
                     float depth, ShaderHandle material, CSceneObject* target) override
    {
        decals.push_back({position, direction, up, width, height, depth, material, target});
        return 1;
    }
    int GetRenderDecals(const t_decal_visible_part*, int, CRenderAtom*, int* count, int, int32_t) override
    {
        *count = 0;
        return 1;
    }
    int RemoveDecals(CSceneObject*, CMesh*) override { return 0; }
    void Clear() override {}
    int RemoveNodeDecals(CSceneObject*) override { return 1; }
    int Update(float, float) override { return 1; }
    std::vector<t_decal> decals;
};

// Keeps the sound shaders it is asked to play, with where their source puts them.
class CRecordingSounds : public CSoundSystemIface {
public:
    struct t_played {
        std::string name;
        Vec3 position;
        float gain;
    };
    int Init() override { return 1; }
    int SetVolume(float) override { return 1; }
    float GetVolume() override { return 1.0f; }
    void ResetOcclusionCache() override {}
    uint32_t CreateSoundEmitter(const char*, uint32_t) override { return 0; }
    void ReleaseSound(uint32_t) override {}
    void Dump() override {}
    void ShutdownMusic() override {}
    CSoundEmitter* PlaySoundShader(const char* name, CObjSndSpatialReqHandler* source, CBaseObject*, float gain_scale,
                                   float, int32_t, CSndListenerQuery*) override
    {
        Vec3 at(0, 0, 0);
        if (source)
            source->GetPosition(nullptr, 0, &at);
        played.push_back({name ? name : "", at, gain_scale});
        return nullptr;
    }
    std::vector<t_played> played;
};

}  // namespace gameobjects_test
