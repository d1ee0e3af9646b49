// CParticleEmitter: one built emitter of a particle system. It keeps its
// definition, its texture handle and batch key, its emission domain and its
// timing (last step, last emission, whether it has emitted), and it runs the
// simulation of the particle list its system gives it: the death test, the
// integration, the texture-cell animation, emission in bursts and the box of
// its particles. The system owns its emitters and their lists (one per slot)
// and calls Advance once per update; BuildParticleEmitter makes an emitter
// from its record. Main thread only.
#pragma once

#include "geometry/particles/emission_domain.h"
#include "geometry/particles/emitter_def.h"
#include "geometry/particles/particle_finite.h"
#include "scene/particle_pool.h"
#include "foundation/math/matrix44.h"
#include "render/render_types.h"

#include <cstdint>
#include <memory>

class CBaseObject;

// An axis-aligned box of particles; empty while max.x is not above min.x.
struct t_particle_box {
    Vec3 min{1e9f, 1e9f, 1e9f};
    Vec3 max{-1e9f, -1e9f, -1e9f};

    bool IsEmpty() const { return !(max.x > min.x); }
    // Grows the box to hold the point ± half on every axis (non-finite values are ignored). Inline:
    // the step extends the box once a particle.
    void Extend(const Vec3& point, float half)
    {
        if (!IsFiniteParticleVec(point) || !(half - half == 0.0f))
            return;
        ExtendAxis(min.x, max.x, point.x, half);
        ExtendAxis(min.y, max.y, point.y, half);
        ExtendAxis(min.z, max.z, point.z, half);
    }
    // Grows the box to hold the other (an empty other changes nothing).
    void Join(const t_particle_box& other);

private:
    // A finite coordinate ± a finite half is never not a number, and neither is a bound, so plain
    // comparisons suffice (written as the processor's minimum and maximum; on a tie the bound stays).
    static void ExtendAxis(float& low, float& high, float c, float half)
    {
        const float below = c - half, above = c + half;
        low = below < low ? below : low;
        high = above > high ? above : high;
    }
};

// A continuous emitter shorter than this has no emission time (reported by the builder and Validate).
constexpr float kMinContinuousDuration = 0.0005f;

class CParticleEmitter {
public:
    // A domain of null makes an emitter that never steps nor finishes (unsupported domain type).
    CParticleEmitter(const EmitterDef& def, std::unique_ptr<EmissionDomain> domain);

    const EmitterDef& GetDef() const { return m_def; }
    EmissionDomain* GetDomain() const { return m_domain.get(); }
    // The texture handle as the render device gave it (0 until set) and the batch key
    // WangHash32(src_blend) ^ WangHash32(dst_blend) ^ WangHash32(texture handle).
    TexHandle GetTexture() const { return m_texture; }
    void SetTexture(TexHandle texture);
    uint32_t GetBatchKey() const { return m_batch_key; }

    // One update of the system for this emitter: with a domain, steps the list when due (the first
    // call steps at once; later steps get the time since the last one, at most 0.2 s) and joins the
    // box of its particles into the system box. Nothing without a domain.
    void Advance(float now, float start_time, const Matrix44& transform, ParticleList& list,
                 t_particle_box* system_box);
    // The step itself → 1, or 0 when skipped (not first and dt below one step of update_rate; an
    // update_rate of 0 or below steps every time): ages, moves and animates the particles (dead
    // and non-finite ones are removed), then emits a burst when due. Its box is GetStepBox.
    int Step(float now, float dt, int first, float start_time, const Matrix44& transform, ParticleList& list);
    // Prepares the domain and adds up to emit_count particles (the list may reach max_particles + 1),
    // then marks the emitter as having emitted; nothing when the domain is not ready.
    void Burst(float now, const Matrix44& transform, ParticleList& list);
    // A new particle born at the sampled point p with direction d under the emitter transform.
    Particle CreateParticle(const Vec3& p, const Vec3& d, float now, const Matrix44& transform) const;

    // Continuous (mode 0): its duration since the start time has passed; one burst (mode 1): it has
    // emitted and its particles are gone; other modes, and an emitter without domain, never.
    int IsFinished(float now, float start_time, const ParticleList& list) const;
    // A continuous emitter whose duration is below kMinContinuousDuration.
    int HasZeroDuration() const;
    // Playing again: no emission yet (last emission time 0, not emitted); the step timing stays.
    void Restart();

    float GetLastStepTime() const { return m_last_step; }
    float GetLastEmitTime() const { return m_last_emit; }
    int HasEmitted() const { return m_emitted; }
    // The box of the last step that ran, and the box the emitter keeps for the system.
    const t_particle_box& GetStepBox() const { return m_step_box; }
    const t_particle_box& GetKeptBox() const { return m_kept_box; }

private:
    EmitterDef m_def;
    std::unique_ptr<EmissionDomain> m_domain;
    TexHandle m_texture = 0;
    uint32_t m_batch_key = 0;
    float m_last_step = -1.0f;  // below 0 until the first step
    float m_last_emit = 0.0f;
    int m_emitted = 0;
    t_particle_box m_step_box;
    t_particle_box m_kept_box;
};

// The emitter of slot `index` from its record (a record-store buffer of `size` bytes, or null):
// null for no record; null with an Error on the reporter for a record shorter than kEmitterDefSize.
// Reports a continuous emitter of zero duration and an unsupported domain type (the emitter is
// built without domain) as Errors naming the system (name, second name). The texture is not loaded.
std::unique_ptr<CParticleEmitter> BuildParticleEmitter(CBaseObject& reporter, int index, const uint8_t* record,
                                                       int32_t size, const char* name, const char* second_name);

class CDDE_Interface;

// The record of emitter slot `index` (0-3) of the carrier ("CParticleSys2", "emitter<index>") and
// its size in bytes by the record's template; null (size 0) when the carrier holds none.
const uint8_t* FindEmitterRecord(CDDE_Interface& carrier, int index, int32_t* size);
