/*
 * Simulates point masses whose velocity is implied by the gap between their present and previous
 * positions. A step moves the awake particles, collects world planes and close pairs for them,
 * then repeatedly corrects positions against links, pairs and planes, and finally decides who
 * sleeps. The stages share the particle flags and scratch arrays indexed by particle, so their
 * order is fixed. Particles and links live in slot arrays with free lists threaded through
 * nextFree, and indexes stay valid while the arrays grow. Init has to run before anything can be
 * added.
 */
#include "quorv/particles/quorv_particle_system.h"

#include "foundation/kernel/assert.h"
#include "render/debugdraw.h"
#include "render/rend_device.h"
#include "render/vertex/fvf_vertex.h"

#include <algorithm>
#include <cmath>
#include <x86intrin.h>

namespace {

constexpr int32_t kInitialLinks = 32;
constexpr int32_t kMinParticles = 8;
// Must stay a power of two, since PairBucketOf reduces the hash with a mask.
constexpr int kPairTableSize = 1024;
// Becomes -1 when stored in the 16-bit hashNext and 0xffff again when read back. Particle indexes
// end at 32767, so none can be mistaken for it.
constexpr uint16_t kPairTableEmpty = 0xffff;
constexpr int kDecagonCorners = 10;
// A full batch has 1000 vertices, well inside the range of the 16-bit indices.
constexpr int32_t kDecagonBatch = 100;

// A debug-view vertex: position and colour.
struct t_debug_vertex {
    Vec3 position;
    uint32_t colour;
};

// The pair search's cell coordinate of a scaled coordinate, truncated towards zero (kept within
// the int range; NaN gives 0).
int32_t PairCellOf(float scaled)
{
    // The negated test catches NaN as well as very low values. The limits leave room for the
    // search to add or subtract one cell without overflow.
    if (!(scaled > -1e9f))
        return scaled < 0.0f ? -1000000000 : 0;
    if (scaled > 1e9f)
        return 1000000000;
    // Rounding down keeps the cells equally wide across zero: -0.5 goes to cell -1 and 0.5 to cell
    // 0. The search of direct neighbours relies on that width.
    return int32_t(std::floor(scaled));
}

// The table entry of a cell: (65 Y - 189 X - 225 Z) mod 1024 in 32-bit wrap-around arithmetic.
int PairBucketOf(int32_t x, int32_t y, int32_t z)
{
    // Unsigned arithmetic makes the wrap well defined for negative cells. Cell (1, 0, 0) gives
    // -189, which the mask turns into entry 835.
    const uint32_t h = 65u * uint32_t(y) - 189u * uint32_t(x) - 225u * uint32_t(z);
    return int(h & uint32_t(kPairTableSize - 1));
}

}  // namespace

CQuorvParticleSystem::CQuorvParticleSystem(CQuorvSimCtx* ctx) : m_ctx(ctx) { CV_ASSERT(ctx); }

CQuorvParticleSystem::~CQuorvParticleSystem() = default;

// The capacity is clamped, so 3 gives 8 slots and 100000 gives 32768. Settings and the timing
// block survive, as Free does not touch them.
int CQuorvParticleSystem::Init(int32_t capacity)
{
    Free();
    m_particles.resize(size_t(std::clamp(capacity, kMinParticles, kMaxParticles)));
    m_links.resize(size_t(kInitialLinks));
    GrowScratch();
    return 1;
}

void CQuorvParticleSystem::Free()
{
    m_particles.clear();
    m_links.clear();
    m_planes.clear();
    m_listed.clear();
    m_pairSlots.clear();
    m_pairDistances.clear();
    m_pairCounts.clear();
    m_pairs.clear();
    m_keptPlanes.clear();
    m_keptPairs.clear();
    m_count = m_linkCount = 0;
    m_freeHead = m_linkFreeHead = -1;
    m_allAsleep = 0;
}

// Has to follow every change of the particle array's size, because planes and pair slots are
// addressed as index times slots per particle. The reserved lists can then be filled during a step
// without allocating.
void CQuorvParticleSystem::GrowScratch()
{
    const size_t n = m_particles.size();
    m_planes.resize(n * kMaxPlanes);
    m_listed.reserve(n);
    m_pairSlots.resize(n * kMaxPairs);
    m_pairDistances.resize(n * kMaxPairs);
    m_pairCounts.resize(n);
    m_pairs.reserve(n * kMaxPairs);
}

int32_t CQuorvParticleSystem::AddParticle(const Vec3& position)
{
    if (m_particles.empty())
        return -1;
    int32_t index = m_freeHead;
    if (index >= 0) {
        // The next free slot is read before the record is reset below, which would overwrite it
        // with kLive.
        m_freeHead = m_particles[size_t(index)].nextFree;
    } else {
        if (m_count == int32_t(m_particles.size())) {
            if (m_count >= kMaxParticles)
                return -1;
            // Doubling stops at the limit: 20000 slots grow to 32768, not 40000. The resize can
            // move the array, so pointers from GetParticlePosition do not outlive an AddParticle.
            m_particles.resize(size_t(std::min(2 * m_count, kMaxParticles)));
            GrowScratch();
        }
        index = m_count++;
    }
    t_particle& p = m_particles[size_t(index)];
    p = t_particle{};
    p.flags = PF_CREATED;
    p.position = p.previous = position;
    m_allAsleep = 0;  // the new particle is awake
    return index;
}

// Keeps the rule that the slot just below m_count is live, so the free list describes holes
// further down. Links naming the particle stay in m_links, and RelaxLink passes over them while an
// end is not live.
void CQuorvParticleSystem::RemoveParticle(int32_t index)
{
    if (!IsLive(index))
        return;
    t_particle& p = m_particles[size_t(index)];
    if (index != m_count - 1) {
        p.flags &= ~uint32_t(PF_USER_BITS);
        p.nextFree = int16_t(m_freeHead);
        m_freeHead = index;
        return;
    }
    // The slot's nextFree stays kLive; being at or above the count is what makes IsLive refuse it.
    --m_count;
    // Free slots now at the end leave the free list and the count.
    while (m_count > 0 && m_particles[size_t(m_count - 1)].nextFree != kLive) {
        // With slots 0 to 4 and the free list 3, 1, removing 4 also drops slot 3, makes 1 the head
        // and stops at live slot 2 with a count of 3.
        const int32_t last = m_count - 1;
        if (m_freeHead == last) {
            m_freeHead = m_particles[size_t(last)].nextFree;
        } else {
            // The list is singly linked, so its predecessor has to be searched for before the slot
            // can be unhooked.
            for (int32_t at = m_freeHead; at >= 0; at = m_particles[size_t(at)].nextFree) {
                if (m_particles[size_t(at)].nextFree == last) {
                    m_particles[size_t(at)].nextFree = m_particles[size_t(last)].nextFree;
                    break;
                }
            }
        }
        --m_count;
    }
}

// Writing through the pointer changes the position alone: the gap to the previous position then
// counts as velocity, and a frozen particle is not woken. A bad index yields a shared vector, so a
// write there reaches no particle.
Vec3* CQuorvParticleSystem::GetParticlePosition(int32_t index)
{
    CV_ASSERT(index >= 0 && index < m_count);
    if (index < 0 || index >= m_count)
        return &m_nowhere;
    return &m_particles[size_t(index)].position;
}

void CQuorvParticleSystem::SetParticleVelocity(int32_t index, const Vec3& velocity)
{
    if (!IsLive(index))
        return;
    t_particle& p = m_particles[size_t(index)];
    // No velocity is stored. At a time step of 1/60, 60 units per second puts the previous
    // position one unit behind, so a later change of the time step changes the speed this stands
    // for.
    p.previous = Vec3Sub(p.position, Vec3Scale(velocity, m_settings.timeStep));
    p.flags &= ~uint32_t(PF_FROZEN);
    m_allAsleep = 0;
}

// The value covers the simulated, dynamic and frozen bits too: 0x73 gives exactly PF_CREATED. The
// plane count below and the bits above are kept. m_allAsleep is not updated, so clearing the
// frozen bit here does not restart a sleeping system.
void CQuorvParticleSystem::SetParticleFlagBits(int32_t index, uint32_t value)
{
    if (!IsLive(index))
        return;
    uint32_t& flags = m_particles[size_t(index)].flags;
    flags = (flags & ~uint32_t(PF_USER_BITS)) | ((value & 0xfffu) << 4);
}

uint32_t CQuorvParticleSystem::GetParticleFlagBits(int32_t index) const
{
    return IsLive(index) ? (m_particles[size_t(index)].flags & PF_USER_BITS) >> 4 : 0;
}

// Previous positions are left alone, so a particle frozen in motion resumes its velocity after
// WakeAll. Free slots are marked too, which does no harm because AddParticle resets the record.
void CQuorvParticleSystem::FreezeAll()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_particles[size_t(i)].flags |= PF_FROZEN;
    m_allAsleep = 1;
}

void CQuorvParticleSystem::WakeAll()
{
    for (int32_t i = 0; i < m_count; ++i)
        m_particles[size_t(i)].flags &= ~uint32_t(PF_FROZEN);
    m_allAsleep = 0;
}

// The ends need to be below the count but are not tested for being live. The new link has kind 0,
// which RelaxLink leaves without effect until SetLink gives it one.
int32_t CQuorvParticleSystem::AddLink(int32_t a, int32_t b)
{
    if (m_links.empty() || a < 0 || a >= m_count || b < 0 || b >= m_count)
        return -1;
    int32_t index = m_linkFreeHead;
    if (index >= 0) {
        m_linkFreeHead = m_links[size_t(index)].nextFree;
    } else {
        if (m_linkCount == int32_t(m_links.size()))
            m_links.resize(2 * m_links.size());
        index = m_linkCount++;
    }
    t_link& link = m_links[size_t(index)];
    link = t_link{};
    link.a = int16_t(a);
    link.b = int16_t(b);
    return index;
}

void CQuorvParticleSystem::SetLink(int32_t index, const t_link& source)
{
    CV_ASSERT(index >= 0 && index < m_linkCount);
    if (index < 0 || index >= m_linkCount)
        return;
    // Kind and parameter are copied singly because the source's nextFree would damage the free
    // list and its ends would redirect the link.
    m_links[size_t(index)].kind = source.kind;
    m_links[size_t(index)].param = source.param;
}

void CQuorvParticleSystem::RemoveLink(int32_t index)
{
    // The nextFree test stops a second removal, which would tie the free list into a loop.
    // m_linkCount does not shrink; loops over links skip the holes.
    if (index < 0 || index >= m_linkCount || m_links[size_t(index)].nextFree != kLive)
        return;
    m_links[size_t(index)].nextFree = m_linkFreeHead;
    m_linkFreeHead = index;
}

int CQuorvParticleSystem::TestAndClearTouched(int32_t index)
{
    return IsLive(index) ? CQuorvSimCtx::TestAndClearTouched(&m_particles[size_t(index)].flags) : 0;
}

void CQuorvParticleSystem::StartTiming(int entry)
{
    if (m_timing)
        m_timing[entry].start = __rdtsc();
}

// Adds the cycles since the matching StartTiming, so totals build up over steps until the owner of
// the block resets them.
void CQuorvParticleSystem::StopTiming(int entry)
{
    if (m_timing)
        m_timing[entry].total += __rdtsc() - m_timing[entry].start;
}

// Planes are gathered along the move Integrate has just made and pairs at its end point;
// relaxation needs both. Sleep comes after it so that the corrected displacement is judged.
int CQuorvParticleSystem::Step(float /*dt*/)
{
    if (m_count == 0 || m_allAsleep)
        return 1;
    if (m_timing)
        m_timing[kTimeCount].total += uint64_t(m_count);
    StartTiming(kTimeIntegrate);
    Integrate();
    StopTiming(kTimeIntegrate);
    StartTiming(kTimeContacts);
    GatherPlanes();
    StopTiming(kTimeContacts);
    StartTiming(kTimePairs);
    FindPairs();
    StopTiming(kTimePairs);
    StartTiming(kTimeRelax);
    Relax();
    StopTiming(kTimeRelax);
    Sleep();
    KeepCopies();
    return 1;
}

void CQuorvParticleSystem::Integrate()
{
    const float dt2 = m_settings.timeStep * m_settings.timeStep;
    const float keep = 1.0f - m_settings.damping;
    for (int32_t i = 0; i < m_count; ++i) {
        t_particle& p = m_particles[size_t(i)];
        if (p.nextFree != kLive)
            continue;
        // A pinned particle is marked frozen so that a rigid link leaves it in place and gives the
        // whole correction to the other end.
        if (!(p.flags & PF_DYNAMIC))
            p.flags |= PF_FROZEN;
        // Cleared before the skip below, so that a sleeping particle does not carry last step's
        // plane count into this one.
        p.flags &= ~uint32_t(PF_CORRECTED | PF_PLANE_COUNT);
        if ((p.flags & (PF_SIMULATED | PF_DYNAMIC | PF_FROZEN)) != (PF_SIMULATED | PF_DYNAMIC))
            continue;
        Vec3 a = p.acceleration;
        if (p.flags & PF_GRAVITY)
            a = Vec3Add(a, m_settings.gravity);
        // Position Verlet: the last displacement, less damping, plus acceleration times the
        // squared step. With the default settings a particle at rest falls 98 / 3600, about 0.027
        // units, in its first step.
        const Vec3 next = Vec3Add(Vec3Add(p.position, Vec3Scale(Vec3Sub(p.position, p.previous), keep)), Vec3Scale(a, dt2));
        p.previous = p.position;
        p.position = next;
    }
}

void CQuorvParticleSystem::GatherPlanes()
{
    m_listed.clear();
    if (!(m_settings.flags & SF_WORLD))
        return;
    const int wider = (m_settings.flags & SF_WIDE_QUERY) ? 1 : 0;
    for (int32_t i = 0; i < m_count; ++i) {
        t_particle& p = m_particles[size_t(i)];
        if (p.nextFree != kLive || (p.flags & (PF_SIMULATED | PF_DYNAMIC | PF_FROZEN)) != (PF_SIMULATED | PF_DYNAMIC))
            continue;
        int32_t count = 0;
        // Receives the flags by pointer and may change them, so the count is merged into the flags
        // as they stand after the call. It has to fit the four bits of PF_PLANE_COUNT.
        m_ctx->GatherContactPlanes(p.previous, p.position, m_settings.particleRadius, m_settings.planeVelocityFactor,
                                   wider, &p.flags, &m_planes[size_t(i) * kMaxPlanes], &count);
        p.flags = (p.flags & ~uint32_t(PF_PLANE_COUNT)) | uint32_t(count);
        if (count > 0)
            m_listed.push_back(i);
    }
}

void CQuorvParticleSystem::KeepPair(int32_t a, int32_t b, float distanceSq)
{
    const size_t base = size_t(a) * kMaxPairs;
    uint8_t& count = m_pairCounts[size_t(a)];
    size_t slot = base + count;
    if (count >= kMaxPairs) {
        slot = base + kMaxPairs;
        // Takes the first farther slot, not the farthest. With squared distances 1, 3, 2, 5 kept,
        // a new 2.5 replaces the 3 and the 5 stays.
        for (size_t k = base; k < base + kMaxPairs; ++k) {
            if (m_pairDistances[k] > distanceSq) {
                slot = k;
                break;
            }
        }
        if (slot == base + kMaxPairs)
            return;
    } else {
        ++count;
    }
    const float rest = 2.0f * m_settings.pairRadius;
    t_link& link = m_pairSlots[slot];
    link = t_link{};
    link.a = int16_t(a);
    link.b = int16_t(b);
    link.kind = LINK_SOFT_MIN;
    // The parameter is a squared length: a pair radius of 1 gives a rest length of 2 and a
    // parameter of 4.
    link.param = rest * rest;
    m_pairDistances[slot] = distanceSq;
}

void CQuorvParticleSystem::FindPairs()
{
    m_pairs.clear();
    if (!(m_settings.flags & SF_PAIRS) || !(m_settings.pairRadius > 0.0f))
        return;
    uint16_t heads[kPairTableSize];
    std::fill(heads, heads + kPairTableSize, kPairTableEmpty);
    const float inverse = 1.0f / (3.0f * m_settings.pairRadius);
    const float reach = 4.0f * m_settings.pairRadius * m_settings.pairRadius;
    std::fill(m_pairCounts.begin(), m_pairCounts.begin() + m_count, uint8_t(0));
    for (int32_t i = 0; i < m_count; ++i) {
        t_particle& p = m_particles[size_t(i)];
        // Frozen particles take part, unlike in Integrate, so that an awake one is still pushed
        // off a sleeping one.
        if (p.nextFree != kLive || (p.flags & (PF_SIMULATED | PF_DYNAMIC)) != (PF_SIMULATED | PF_DYNAMIC))
            continue;
        const Vec3 scaled = Vec3Scale(p.position, inverse);
        // Cells are three radii wide and pairs reach two: every partner added before stands in
        // the particle's own cell or one of its 26 neighbours.
        const int32_t bx = PairCellOf(scaled.x), by = PairCellOf(scaled.y), bz = PairCellOf(scaled.z);
        int probed[27];
        int probes = 0;
        for (int c = 0; c < 27; ++c) {
            // The digits of c in base three give the offsets -1, 0 and 1 on each axis; c = 13 is
            // the particle's own cell.
            const int bucket = PairBucketOf(bx + c % 3 - 1, by + (c / 3) % 3 - 1, bz + c / 9 - 1);
            // Walking an entry twice would store the same pair in two of the four slots.
            if (std::find(probed, probed + probes, bucket) != probed + probes)
                continue;  // two cells of the probe in one entry: walked once
            probed[probes++] = bucket;
            for (uint16_t j = heads[bucket]; j != kPairTableEmpty; j = uint16_t(m_particles[j].hashNext)) {
                const float d = Vec3LengthSq(Vec3Sub(m_particles[j].position, p.position));
                if (d < reach)
                    KeepPair(i, j, d);
            }
        }
        // Entering the particle after its own search means it meets lower indexes alone, so a pair
        // is found once and not with itself.
        const int own = PairBucketOf(bx, by, bz);
        p.hashNext = int16_t(heads[own]);
        heads[own] = uint16_t(i);
    }
    for (int32_t i = 0; i < m_count; ++i) {
        for (int k = 0; k < m_pairCounts[size_t(i)]; ++k)
            m_pairs.push_back(m_pairSlots[size_t(i) * kMaxPairs + size_t(k)]);
    }
}

void CQuorvParticleSystem::RelaxLink(const t_link& link, float stiffness, float threshold)
{
    if (!IsLive(link.a) || !IsLive(link.b))
        return;
    t_particle& a = m_particles[size_t(link.a)];
    t_particle& b = m_particles[size_t(link.b)];
    if ((a.flags & PF_FROZEN) && (b.flags & PF_FROZEN))
        return;
    const Vec3 d = Vec3Sub(b.position, a.position);
    const float l = Vec3LengthSq(d);
    const float m = link.param;
    // Guards the division when both the rest length and the distance are zero, and also drops NaN.
    if (!(m + l > 0.0f))
        return;
    // Approximates the correction without a square root. With rest length 2 and distance 1, 4 / 5
    // - 0.5 gives 0.3: both ends move 0.3 and the distance becomes 1.6. The share is zero at rest
    // length and negative beyond it, which pulls the ends together.
    const float share = m / (m + l) - 0.5f;
    if (link.kind == LINK_RIGID) {
        const Vec3 delta = Vec3Scale(d, share);
        if (a.flags & PF_FROZEN) {
            b.position = Vec3Add(b.position, Vec3Scale(delta, 2.0f));
        } else if (b.flags & PF_FROZEN) {
            a.position = Vec3Sub(a.position, Vec3Scale(delta, 2.0f));
        } else {
            a.position = Vec3Sub(a.position, delta);
            b.position = Vec3Add(b.position, delta);
        }
        // Wakes the dynamic ends, so from the next pass on they share the correction. A pinned end
        // keeps its frozen bit and stays put.
        for (t_particle* q : {&a, &b}) {
            if (q->flags & PF_DYNAMIC)
                q->flags &= ~uint32_t(PF_FROZEN);
        }
        return;
    }
    if ((link.kind != LINK_MIN && link.kind != LINK_SOFT_MIN) || !(m > l))
        return;
    const Vec3 delta = Vec3Scale(d, link.kind == LINK_SOFT_MIN ? share * stiffness : share);
    // Minimum links look at the dynamic bit, so a sleeping particle can be pushed. Its frozen bit
    // stays until Sleep measures how far it has moved.
    const bool aMoves = (a.flags & PF_DYNAMIC) != 0, bMoves = (b.flags & PF_DYNAMIC) != 0;
    if (aMoves && bMoves) {
        a.position = Vec3Sub(a.position, delta);
        b.position = Vec3Add(b.position, delta);
    } else if (aMoves) {
        a.position = Vec3Sub(a.position, Vec3Scale(delta, 2.0f));
    } else if (bMoves) {
        b.position = Vec3Add(b.position, Vec3Scale(delta, 2.0f));
    }
    if (Vec3LengthSq(delta) > threshold) {
        a.flags |= PF_CORRECTED;
        b.flags |= PF_CORRECTED;
    }
}

void CQuorvParticleSystem::Relax()
{
    const int32_t iterations = m_settings.iterations;
    // Also protects the divisions below from a zero count; planes are then not applied either.
    if (iterations < 1)
        return;
    // Spread over the passes: 0.5 over 10 iterations scales each soft correction by 0.05.
    const float stiffness = m_settings.softStiffness / float(iterations);
    const float threshold = m_settings.sleepSpeed * m_settings.sleepSpeed / float(iterations);
    for (int32_t it = 0; it < iterations; ++it) {
        if (!m_settings.linksDisabled) {
            for (int32_t k = 0; k < m_linkCount; ++k) {
                if (m_links[size_t(k)].nextFree == kLive)
                    RelaxLink(m_links[size_t(k)], stiffness, threshold);
            }
            for (const t_link& pair : m_pairs)
                RelaxLink(pair, stiffness, threshold);
        }
        // Planes come after links in every pass, so a link's push into the world is met before the
        // pass ends.
        for (int32_t i : m_listed) {
            t_particle& p = m_particles[size_t(i)];
            const uint32_t count = p.flags & PF_PLANE_COUNT;
            for (uint32_t k = 0; k < count; ++k) {
                const CQuorvSimCtx::t_contact_plane& plane = m_planes[size_t(i) * kMaxPlanes + k];
                const float s = Vec3Dot(plane.normal, p.position) + plane.offset;
                if (!(s < 0.0f))
                    continue;
                const Vec3 v = Vec3Sub(p.position, p.previous);
                const Vec3 tangential = Vec3Sub(v, Vec3Scale(plane.normal, Vec3Dot(plane.normal, v)));
                // s is negative, so subtracting it moves the particle out along the normal until
                // it lies on the plane; this takes the normal to be of unit length.
                p.position = Vec3Sub(p.position, Vec3Scale(plane.normal, s));
                // Friction moves the previous position, not the present one: a tangential
                // displacement of 1 with friction 0.1 leaves 0.9.
                p.previous = Vec3Add(p.previous, Vec3Scale(tangential, m_settings.friction));
            }
        }
    }
}

// Rechecks sleeping particles as well, which is how one pushed by a pair wakes. Pinned particles
// and free slots have no say, so a system without dynamic particles falls asleep.
void CQuorvParticleSystem::Sleep()
{
    const float limit = m_settings.sleepSpeed * m_settings.sleepSpeed;
    m_allAsleep = 1;
    for (int32_t i = 0; i < m_count; ++i) {
        t_particle& p = m_particles[size_t(i)];
        if (p.nextFree != kLive || !(p.flags & PF_DYNAMIC))
            continue;
        // Strictly below, so a sleep speed of 0 freezes nothing. The default limit is about 0.0167
        // units a step, under the 0.027 of a first step in free fall.
        if (Vec3LengthSq(Vec3Sub(p.position, p.previous)) < limit) {
            p.flags |= PF_FROZEN;
        } else {
            p.flags &= ~uint32_t(PF_FROZEN);
            m_allAsleep = 0;
        }
    }
}

void CQuorvParticleSystem::KeepCopies()
{
    // Copies all plane slots below the count, used or not, so the index arithmetic of the scratch
    // array holds for the copy too.
    if (m_settings.flags & SF_KEEP_PLANES)
        m_keptPlanes.assign(m_planes.begin(), m_planes.begin() + ptrdiff_t(size_t(m_count) * kMaxPlanes));
    if (m_settings.flags & SF_KEEP_PAIRS)
        m_keptPairs.assign(m_pairs.begin(), m_pairs.end());
}

void CQuorvParticleSystem::DebugDraw(CRendDevice* device)
{
    CRendDevice* target = device ? device : g_GuiDebugDevice;
    if (!target)
        return;
    // Decagons in the view plane: the camera's right and up axes are the view matrix's first rows.
    Matrix44 view;
    view.SetIdentity();
    target->GetTransform(TRANSFORM_VIEW, &view);
    const float radius = m_settings.particleRadius;
    Vec3 corner[kDecagonCorners];
    int32_t shade[kDecagonCorners];
    for (int k = 0; k < kDecagonCorners; ++k) {
        const float angle = float(k) * 2.0f * 3.14159265f / float(kDecagonCorners);
        const Vec3 right(view.m[0], view.m[1], view.m[2]), up(view.m[4], view.m[5], view.m[6]);
        corner[k] = Vec3Add(Vec3Scale(right, radius * std::cos(angle)), Vec3Scale(up, radius * std::sin(angle)));
        // Lightens corners towards the upper right and darkens those opposite, by up to 31 per
        // channel, to give the flat shape some relief.
        shade[k] = int32_t(32.0f * std::cos(angle - 3.14159265f / 4.0f));
    }
    t_debug_vertex vertices[kDecagonBatch * kDecagonCorners];
    uint16_t indices[kDecagonBatch * (kDecagonCorners - 2) * 3];
    int32_t batch = 0;
    // Draws what has gathered and empties the batch. It is called when the arrays are full and
    // once after the loop for the remainder.
    const auto flush = [&] {
        if (batch == 0)
            return;
        t_debug_mesh mesh;
        mesh.vertex_count = batch * kDecagonCorners;
        mesh.index_count = batch * (kDecagonCorners - 2) * 3;
        mesh.flags = FVF_XYZ | FVF_DIFFUSE;
        mesh.vertices = vertices;
        mesh.indices = indices;
        Matrix44 identity;
        identity.SetIdentity();
        GuiDrawMesh(target, mesh, identity);
        batch = 0;
    };
    for (int32_t i = 0; i < m_count; ++i) {
        const t_particle& p = m_particles[size_t(i)];
        if (p.nextFree != kLive)
            continue;
        const uint32_t base = (p.flags & PF_FROZEN) ? 0xA02020u : 0x707070u;
        for (int k = 0; k < kDecagonCorners; ++k) {
            t_debug_vertex& v = vertices[batch * kDecagonCorners + k];
            v.position = Vec3Add(p.position, corner[k]);
            uint32_t colour = 0xff000000u;
            for (int channel = 0; channel < 3; ++channel) {
                // Clamping per channel keeps a shade from spilling into the neighbouring channel.
                const int32_t value = std::clamp(int32_t((base >> (8 * channel)) & 0xffu) + shade[k], 0, 255);
                colour |= uint32_t(value) << (8 * channel);
            }
            v.colour = colour;
        }
        uint16_t* fan = indices + batch * (kDecagonCorners - 2) * 3;
        const uint16_t first = uint16_t(batch * kDecagonCorners);
        for (int k = 1; k < kDecagonCorners - 1; ++k) {
            *fan++ = first;
            *fan++ = uint16_t(first + k);
            *fan++ = uint16_t(first + k + 1);
        }
        if (++batch == kDecagonBatch)
            flush();
    }
    flush();
    if (m_settings.flags & SF_KEEP_PAIRS) {
        for (int32_t k = 0; k < m_linkCount; ++k) {
            const t_link& link = m_links[size_t(k)];
            if (link.nextFree == kLive && IsLive(link.a) && IsLive(link.b))
                GuiDrawLine(target, m_particles[size_t(link.a)].position, m_particles[size_t(link.b)].position, 0xffffff);
        }
        for (const t_link& pair : m_keptPairs) {
            // Kept pairs date from the last step that copied them, and a particle may have been
            // removed since.
            if (IsLive(pair.a) && IsLive(pair.b))
                GuiDrawLine(target, m_particles[size_t(pair.a)].position, m_particles[size_t(pair.b)].position, 0xffff00);
        }
    }
    if (m_settings.flags & SF_KEEP_PLANES) {
        // The size test leaves out particles added since the copy was made, which have no planes
        // in it.
        for (int32_t i = 0; i < m_count && size_t(i) * kMaxPlanes < m_keptPlanes.size(); ++i) {
            const t_particle& p = m_particles[size_t(i)];
            if (p.nextFree != kLive)
                continue;
            for (uint32_t k = 0; k < (p.flags & PF_PLANE_COUNT); ++k) {
                const Vec3 n = m_keptPlanes[size_t(i) * kMaxPlanes + k].normal;
                const Vec3 q = Vec3Sub(p.position, Vec3Scale(n, radius));
                GuiDrawCross(target, 0xffff00, q, 0.2f);
                GuiDrawLine(target, q, Vec3Add(q, n), 0x00ff00);
            }
        }
    }
}
