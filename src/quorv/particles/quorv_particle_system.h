// CQuorvParticleSystem: the plug-in's point-mass simulator (glass shards, cloth, ejected shells).
// Particles move by position Verlet, distance links between them are relaxed a number of times per
// step, the world pushes them out through up to four contact planes per particle (the context's
// GatherContactPlanes), close particles are kept apart by pair links found through a small hash
// grid, and particles that stop moving freeze; when all are frozen a step costs nothing until one
// is woken (SetParticleVelocity, WakeAll, or a rigid link that moves a dynamic particle).
//
// Lifecycle: made by its simulation context (CreateParticleSystem), which hands it the step
// profile and steps it once per sub-step after the physics-core solve; Init before particles are
// added; deleted by the context (RemoveParticleSystem). Particle indexes are 16-bit: at most
// 32768 slots. Plane and pair scratch (four each per particle) are arrays the system keeps and
// grows with its particles, so a step allocates nothing once they have grown. Main thread only.
#pragma once

#include "foundation/object/base_object.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cstdint>
#include <vector>

class CRendDevice;

class CQuorvParticleSystem : public CBaseObject {
public:
    // Particle flag bits (the low four bits count the particle's contact planes of the step).
    enum : uint32_t {
        PF_PLANE_COUNT = 0xf,
        PF_SIMULATED = 0x10,
        PF_DYNAMIC = 0x20,      // may be moved; without it the particle is pinned
        PF_FROZEN = 0x40,       // does not move this step (asleep)
        PF_CORRECTED = 0x80,    // moved by a minimum-distance link by more than the threshold this step
        PF_GRAVITY = 0x100,
        PF_CREATED = 0x730,     // the flags of a new particle (0x200 and 0x400 are not read here)
        PF_USER_BITS = 0xfff0,  // bits 4-15, read and written as one 12-bit value
        PF_NEVER_TOUCHED = CQuorvSimCtx::kParticleNeverTouched,
        PF_TOUCHED = CQuorvSimCtx::kParticleTouched,
    };
    // System flag bits.
    enum : uint32_t {
        SF_WORLD = 0x1,         // contact planes from the world
        SF_WIDE_QUERY = 0x2,    // the world query's wider category mask
        SF_PAIRS = 0x4,         // particles kept apart
        SF_UNUSED = 0x8,
        SF_KEEP_PLANES = 0x10,  // the step's planes kept for the debug view
        SF_KEEP_PAIRS = 0x20,   // the step's pair links kept; links drawn
    };
    // Link kinds.
    enum : uint8_t {
        LINK_RIGID = 1,     // keeps the distance
        LINK_MIN = 2,       // acts only when closer than the rest length
        LINK_SOFT_MIN = 4,  // as LINK_MIN, scaled by the soft stiffness / iterations
    };
    static constexpr int32_t kMaxParticles = 32768;
    static constexpr int kMaxPlanes = CQuorvSimCtx::kMaxContactPlanes;
    static constexpr int kMaxPairs = 4;
    static constexpr int32_t kLive = -2;  // nextFree of a live particle or link
    // The profile entries of the step: the particle count, then world contacts, pairs,
    // integration and relaxation.
    enum : int { kTimeCount = 12, kTimeContacts = 13, kTimePairs = 14, kTimeIntegrate = 15, kTimeRelax = 16 };

    struct t_particle {
        uint32_t flags = 0;
        Vec3 position;
        Vec3 previous;
        Vec3 acceleration;      // world units per second squared
        int16_t nextFree = kLive;
        int16_t hashNext = -1;  // the pair search's chain
    };
    struct t_link {
        int16_t a = 0;
        int16_t b = 0;
        uint8_t kind = 0;
        int32_t nextFree = kLive;
        float param = 0.0f;  // the squared rest length
    };
    struct t_settings {
        float timeStep = 1.0f / 60.0f;
        int32_t iterations = 10;
        Vec3 gravity{0.0f, -98.0f, 0.0f};
        float damping = 0.01f;          // fraction of the velocity lost per step
        float friction = 0.1f;          // fraction of the tangential velocity removed per contact and iteration
        float particleRadius = 1.0f;    // against the world
        float pairRadius = 1.0f;        // pairs closer than twice this are pushed apart
        float softStiffness = 0.5f;
        float sleepSpeed = 1.0f / 60.0f;  // displacement per step below which a particle freezes
        uint32_t flags = SF_WORLD | SF_WIDE_QUERY | SF_PAIRS | SF_UNUSED;
        int32_t linksDisabled = 0;
        float planeVelocityFactor = 0.0f;  // how far a moving body's velocity shifts its planes
    };

    // ctx must be given (asserted).
    explicit CQuorvParticleSystem(CQuorvSimCtx* ctx);
    ~CQuorvParticleSystem() override;
    CQuorvParticleSystem(const CQuorvParticleSystem&) = delete;
    CQuorvParticleSystem& operator=(const CQuorvParticleSystem&) = delete;

    // The context's timing block (CQuorvSimCtx::kTimingEntries entries).
    void SetTiming(CQuorvSimCtx::t_timing_entry* timing) { m_timing = timing; }
    CQuorvSimCtx::t_timing_entry* GetTiming() const { return m_timing; }
    CQuorvSimCtx* GetCtx() const { return m_ctx; }
    t_settings& Settings() { return m_settings; }

    // Frees everything, then room for max(capacity, 8) particles (at most kMaxParticles) and 32
    // links → 1.
    int Init(int32_t capacity);
    // Particles, links, scratch and kept copies go.
    void Free();
    // A particle at the position (a free slot first, else appended, the array doubling), flags
    // PF_CREATED, at rest → its index; -1 before Init or when kMaxParticles slots are live.
    int32_t AddParticle(const Vec3& position);
    // The last slot shrinks the count (with every free slot then at the end); another is freed with
    // its bits 4-15 cleared. Nothing for an index that is not live.
    void RemoveParticle(int32_t index);
    // The position of a particle below the count (asserted; a scratch vector otherwise).
    Vec3* GetParticlePosition(int32_t index);
    // previous = position - time step x v; the particle and the system awake.
    void SetParticleVelocity(int32_t index, const Vec3& velocity);
    // Bits 4-15 of the particle's flags as a 12-bit value.
    void SetParticleFlagBits(int32_t index, uint32_t value);
    uint32_t GetParticleFlagBits(int32_t index) const;
    void FreezeAll();
    void WakeAll();
    // A link of kind 0 (the caller sets kind and parameter with SetLink) → its index; -1 when a or
    // b is not below the particle count.
    int32_t AddLink(int32_t a, int32_t b);
    // Kind and parameter copied from source (index below the link count, asserted).
    void SetLink(int32_t index, const t_link& source);
    void RemoveLink(int32_t index);
    // The touched bit of a particle (set by the world's planes unless PF_NEVER_TOUCHED), cleared
    // → its old value; 0 for an index that is not live.
    int TestAndClearTouched(int32_t index);

    // One step of the system's own time step (dt is the context's and not read) → 1: integration,
    // world planes, pairs, relaxation, sleep. Nothing while every particle is asleep.
    virtual int Step(float dt);
    // Particles as grey (frozen: red) decagons facing the camera, in batches of 100; with
    // SF_KEEP_PAIRS the links (white) and the kept pair links (yellow); with SF_KEEP_PLANES each
    // kept plane as a yellow cross at the particle's contact point and a green normal.
    virtual void DebugDraw(CRendDevice* device);

    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return int32_t(m_particles.size()); }
    int32_t GetLinkCount() const { return m_linkCount; }
    int32_t GetFreeHead() const { return m_freeHead; }
    int32_t GetLinkFreeHead() const { return m_linkFreeHead; }
    int IsAllAsleep() const { return m_allAsleep; }
    const t_particle& GetParticle(int32_t index) const { return m_particles[size_t(index)]; }
    t_particle& Particle(int32_t index) { return m_particles[size_t(index)]; }
    const t_link& GetLink(int32_t index) const { return m_links[size_t(index)]; }
    int IsLive(int32_t index) const { return index >= 0 && index < m_count && m_particles[size_t(index)].nextFree == kLive; }
    // The kept copies: four plane slots per particle (its count in its flags), and the pair links.
    const std::vector<CQuorvSimCtx::t_contact_plane>& GetKeptPlanes() const { return m_keptPlanes; }
    const std::vector<t_link>& GetKeptPairs() const { return m_keptPairs; }
    // The pair links of the last step.
    int32_t GetPairCount() const { return int32_t(m_pairs.size()); }

private:
    void Integrate();
    void GatherPlanes();
    void FindPairs();
    // Keeps the pair (a later than b) at squared distance d in a's slots: four at most, a closer one
    // replacing the first farther one.
    void KeepPair(int32_t a, int32_t b, float distanceSq);
    void Relax();
    void RelaxLink(const t_link& link, float stiffness, float threshold);
    void Sleep();
    void KeepCopies();
    // The scratch arrays sized for the particles.
    void GrowScratch();
    void StartTiming(int entry);
    void StopTiming(int entry);

    CQuorvSimCtx* m_ctx;
    CQuorvSimCtx::t_timing_entry* m_timing = nullptr;
    t_settings m_settings;
    std::vector<t_particle> m_particles;  // capacity slots
    int32_t m_count = 0;
    int32_t m_freeHead = -1;
    std::vector<t_link> m_links;
    int32_t m_linkCount = 0;
    int32_t m_linkFreeHead = -1;
    int m_allAsleep = 0;
    // Scratch of one step.
    std::vector<CQuorvSimCtx::t_contact_plane> m_planes;  // four per particle
    std::vector<int32_t> m_listed;                       // particles with planes
    std::vector<t_link> m_pairSlots;                     // four per particle (its later member's)
    std::vector<float> m_pairDistances;
    std::vector<uint8_t> m_pairCounts;
    std::vector<t_link> m_pairs;                         // the step's pair links
    // Kept for the debug view.
    std::vector<CQuorvSimCtx::t_contact_plane> m_keptPlanes;
    std::vector<t_link> m_keptPairs;
    Vec3 m_nowhere;  // answered for a bad index
};
