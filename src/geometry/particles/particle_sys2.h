// CParticleSys2: the concrete particle system, made by the scene factory
// "PSYS2". It carries up to four emitter records ("emitter0".."emitter3" of
// the data extension "CParticleSys2", see emitter_def.h) and builds one
// CParticleEmitter per record found, in slot order; emitter i steps and draws
// particle list i of the base class. It reports the CParticleSystem
// descriptor.
//
// Lifecycle: made for its scene; Init reads the record ("{", the geometry-node
// record, "}") and stops a system with start_inactive; OnLoaded and every
// change of its data extension build the emitters again (OnLoaded before the
// parent is resolved); Update runs once per frame from the scene's manager;
// Play starts again, Stop clears the particles and holds the system until the
// next Play. Main thread only.
#pragma once

#include "geometry/particles/particle_emitter.h"
#include "scene/particle_system.h"

#include <memory>
#include <vector>

class CIStream;
class COStream;
class CRenderDeviceIface;

class CParticleSys2 : public CParticleSystem {
public:
    static constexpr const char* kFactoryName = "PSYS2";

    explicit CParticleSys2(CScene* scene, float start_time = 0.0f);
    ~CParticleSys2() override;

    // ---- scene-object operations ----
    // A new system of the scene with this one's flags and data, its emitters built; null when the
    // copy is refused.
    CSceneObject* Clone(CScene* scene, int flag = 0) override;
    // "{", the geometry-node record, "}" → 1; 0 with "CParticleSys2::Init: syntax error". A
    // system read with start_inactive is stopped.
    int Init(CIStream* stream) override;
    // The same record; while a game runs, start_inactive is cleared first on a system not stopped.
    int WriteRecord(COStream* stream) override;
    // Builds the emitters, then the base step (which resolves the parent).
    int OnLoaded() override;
    // The base check plus one error per continuous emitter of zero duration → 1 only when all pass.
    int Validate(CBaseObject* log) override;
    // "CParticleSys2", then the geometry node's names.
    int GetDDEClassNames(const char** names, int* count, int capacity) override;
    const char* GetDDEClassName() override { return "CParticleSys2"; }
    // The records changed: the emitters are built again.
    void OnDDEChanged() override;
    // A first argument "Play", "Stop" or "Reset" runs Play (-1), Stop or Reset; every command then
    // goes to the scene object's handling → true when either took it.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // Editor picks (flag 0x1000000, none of 0x860000) against the sphere of radius 2 around the
    // world position → 1 with the entry point, the unit normal from the centre, the system and
    // sub-part 0; other queries never hit.
    int RayPick(t_trace_query& query) override;

    // ---- the particle system's operations ----
    // Restarts at time (not above 0: the game time while a game runs, else the seconds since the
    // program started): finished and stopped cleared, no emission yet; live particles stay → 1.
    int Play(float time) override;
    // Clears the finished flag and stores the start time → 1.
    int SetStartTime(float time) override;
    // Clears the four particle lists → 1.
    int Reset() override;
    // Reset, then the stopped flag → 1.
    int Stop();
    int GetEmitterCount() override { return int(m_emitters.size()); }
    // Draws emitter index's list through the emitter renderer → its result; 0 out of range.
    int RenderEmitter(int index, PSysRenderCtx* ctx) override;
    // The longest duration of the built emitters (0 with none).
    float GetDuration() override { return m_duration; }
    // Steps every emitter with a domain into its list, finishes the system when every emitter has
    // ended and hands the system box to SetBounds → 1.
    int Update(float now, float dt) override;
    // The emitter's render_order into *order (0 out of range) → its batch key (0 out of range).
    uint32_t GetEmitterSortKey(int index, int32_t* order) override;
    // Offers the parent to every emitter's domain, then the base behaviour.
    int AttachToParent(CSceneObject* parent, const char* bone_name) override;
    // White boxes and spheres of the box and sphere domains at their emitter origins.
    void DebugDraw(CRendDevice* device) override;

    // Built emitter index (records found, in slot order), or null.
    CParticleEmitter* GetEmitter(int index);

private:
    // Releases the textures and builds an emitter per record found, loading its texture.
    void BuildEmitters();
    void ReleaseEmitters();
    // The parent's world matrix when linked to a live parent, else the node's.
    Matrix44 EmitterTransform();
    CRenderDeviceIface* Device();

    std::vector<std::unique_ptr<CParticleEmitter>> m_emitters;
    float m_duration = 0.0f;
};
