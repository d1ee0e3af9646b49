// How a glass pane breaks: the crack pattern on the first blow, the pieces a shot, an explosion or
// a body pushed through the proxy takes out, the pieces left hanging that fall with them, and the
// shards' flight, rest, fade and end.
#include "quorv/actuators/glass/actuator2_glass.h"

#include "collide/fast_math.h"
#include "foundation/kernel/assert.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/particles/quorv_particle_system.h"
#include "quorv/sim/quorv_colcache.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// Takes a pane from its first blow to its last shard. Each breaking call cracks the pane if
// needed, locks the mesh, moves the struck pieces behind m_liveEnd, then those that lost their
// hold on the border, and makes a shard of each. The texture coordinates are redone before the
// unlock. At each post-step, moving bodies may first break more pieces, then the shards age.
// Positions are index positions, three per piece, and a removal may renumber them, so a list of
// live positions is good for one removal only.
constexpr const char* kGlassBreakSource = "plugins/core_physics/quorv/actuators/actuator2_glass_break";
constexpr uint16_t kGlassNoParticle = 0xFFFF;
// A piece outside the throw sphere still takes this share of the throw.
constexpr float kGlassMinThrowShare = 0.1f;
constexpr float kGlassShotThrowScale = 200.0f;
constexpr float kGlassExplosionThrowSpeed = 100.0f;

int16_t GlassStepCount(float seconds, float fps, int32_t lo, int32_t hi)
{
    const float steps = std::trunc(seconds * fps);
    // The negated test also sends NaN to the lower limit, and the upper limit is applied before
    // the conversion, which would be undefined for a value too large. At 60 steps a second, 5
    // seconds give 300 and 1000 seconds are held to 32767.
    if (!(steps >= float(lo)))
        return int16_t(lo);
    return int16_t(steps > float(hi) ? hi : int32_t(steps));
}

Vec3 GlassCentroid(const CActuatorMesh::t_vertex* v)
{
    return Vec3Scale(Vec3Add(Vec3Add(v[0].position, v[1].position), v[2].position), 1.0f / 3.0f);
}

}  // namespace

int16_t CActuator2_Glass::FlightSteps()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    // Without a context the rate is 0 and so is the count; a shard with no flight steps never
    // comes to rest, because its first update takes it below 0.
    return GlassStepCount(m_prop_glass_particletimeout, ctx ? *ctx->GetFps() : 0.0f, 0, 32767);
}

int16_t CActuator2_Glass::FadeSteps()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    return GlassStepCount(m_prop_glass_fadetimeout, ctx ? *ctx->GetFps() : 0.0f, 0, 32767);
}

int CActuator2_Glass::Shatter()
{
    if (m_prop_glass_broken)
        return 1;
    if (m_mesh.GetUsedVertexCount() <= 0 || !m_mesh.BuildCrackPattern(m_mesh.GetUsedVertexCount(), GetPieceCount()))
        return 0;
    // The state changes only after the pattern was built, so a pane that failed to crack stays
    // intact and can be tried again. At first all positions are live.
    m_liveEnd = m_mesh.GetUsedIndexCount();
    m_prop_glass_broken = 1;
    if (m_postStep)
        AssertFailed(kGlassBreakSource, __LINE__);
    else if (!(m_postStep = CreatePostStepCallback()))
        AssertFailed(kGlassBreakSource, __LINE__);
    return 1;
}

int CActuator2_Glass::BreakInSphere(const Vec3& point, const Vec3& direction, float radius, const t_sphere* sphere,
                                    int notify)
{
    // A pane whose crack pattern could not be built (or one stored as broken) has nothing to break.
    if (!Shatter() || m_liveEnd < 0 || m_mesh.m_neighbours.empty() || !m_mesh.Lock())
        return 0;
    // The triangles lie in the pane's space, so the sphere is brought there; its radius is taken
    // over unchanged, which supposes a matrix without scale. The velocity stays in world space,
    // where DetachShard uses it.
    Matrix44 world = PaneTM(), inverse;
    Mat44InverseAffine(world, inverse);
    t_sphere local;
    Vec3 velocity;
    if (sphere) {
        local = {inverse.TransformPoint(sphere->centre), sphere->radius};
        velocity = direction;
    } else {
        local = {inverse.TransformPoint(point), 2.0f * radius};
        velocity = Vec3Scale(direction, kGlassShotThrowScale);
    }
    int32_t hit[kMaxHitTriangles];
    const int32_t n = m_mesh.CollectTrianglesInSphere(local.centre, local.radius, hit, kMaxHitTriangles, 1);
    if (n > 0)
        RemoveTriangles(hit, n, &local, &velocity, 0);
    // Done even when nothing was hit, because Shatter may just have replaced the two triangles by
    // the pattern; it needs the mesh still locked.
    UpdateTexCoords();
    m_mesh.Unlock();
    if (n > 0 && notify)
        ReportBreak();
    SwitchProxyToBroken();
    return n > 0 ? 1 : 0;
}

int CActuator2_Glass::HitAtRadius(const Vec3& centre, float radius)
{
    if (!Shatter() || m_liveEnd < 0 || m_mesh.m_neighbours.empty() || !m_mesh.Lock())
        return 0;
    Matrix44 world = PaneTM(), inverse;
    Mat44InverseAffine(world, inverse);
    const t_sphere local = {inverse.TransformPoint(centre), radius};
    // Only the length of this vector counts: with the radial flag DetachShard takes the direction
    // from the centre to each vertex.
    const Vec3 throwVector(kGlassExplosionThrowSpeed, 0.0f, 0.0f);
    std::vector<int32_t> hit(size_t(m_mesh.GetUsedIndexCount() / 3));
    const int32_t n = m_mesh.CollectTrianglesInSphere(local.centre, local.radius, hit.data(), int32_t(hit.size()), 1);
    if (n > 0)
        RemoveTriangles(hit.data(), n, &local, &throwVector, 1);
    UpdateTexCoords();
    const int unlocked = m_mesh.Unlock();
    if (n <= 0)
        return unlocked;
    SwitchProxyToBroken();
    return ReportBreak();
}

int CActuator2_Glass::Activate()
{
    if (!Shatter() || m_liveEnd < 0 || m_mesh.m_neighbours.empty())
        return 0;
    const int32_t triangles = m_mesh.GetUsedIndexCount() / 3;
    if (triangles <= 0)
        return 0;
    int32_t position = (std::rand() % triangles) * 3;
    if (!m_mesh.Lock())
        return 0;
    // The piece leaves the pane like a hit one, so that it lies among the shards; one that left
    // before stays as it is.
    int result = 1;
    if (position < m_liveEnd && !m_mesh.IsTriangleFreed(position)) {
        // Without sphere and velocity the piece gets no throw and just drops.
        result = RemoveTriangles(&position, 1, nullptr, nullptr, 0);
        UpdateTexCoords();
    }
    return m_mesh.Unlock() && result ? 1 : 0;
}

int CActuator2_Glass::RemoveTriangles(const int32_t* positions, int32_t n, const t_sphere* sphere,
                                      const Vec3* velocity, int radial)
{
    int result = RemoveAndDetach(positions, n, sphere, velocity, radial);
    // Anchoring is looked at after the first removal, which has cut edges and renumbered the
    // pieces. One more removal is enough, since a piece left hanging has no live neighbour that is
    // anchored.
    MarkAnchored();
    m_anchorStack.clear();
    for (int32_t t = 0; t < m_liveEnd / 3; ++t) {
        if (!m_anchored[size_t(t)])
            m_anchorStack.push_back(3 * t);
    }
    if (!m_anchorStack.empty())
        result = RemoveAndDetach(m_anchorStack.data(), int32_t(m_anchorStack.size()), sphere, velocity, radial) &&
                 result;
    return result;
}

int CActuator2_Glass::RemoveAndDetach(const int32_t* positions, int32_t n, const t_sphere* sphere,
                                      const Vec3* velocity, int radial)
{
    const int32_t oldEnd = m_liveEnd;
    // The mesh moves the removed pieces to the end of the live range and answers the new end. With
    // 180 live positions and three pieces removed it is 171, and the loop detaches 177, 174 and
    // 171, so m_shards stays ordered from high to low positions.
    m_liveEnd = m_mesh.RemoveTriangles(positions, n, m_liveEnd);
    int result = 1;
    for (int32_t position = oldEnd - 3; position >= m_liveEnd; position -= 3) {
        // Cleared because DetachShard takes a freed piece for one already detached and would skip
        // it; it sets the bit again itself.
        m_mesh.SetTriangleFreed(position, 0);
        result = DetachShard(position, sphere, velocity, radial) && result;
    }
    return result;
}

void CActuator2_Glass::MarkAnchored()
{
    const int32_t live = m_liveEnd / 3;
    const uint16_t* table = m_mesh.m_neighbours.data();
    m_anchored.assign(size_t(live), 0);
    m_anchorStack.clear();
    m_anchorStack.reserve(size_t(live));
    for (int32_t t = 0; t < live; ++t) {
        // Pieces with an edge on the border start the search. If piece 0 has one, piece 1 touches
        // 0, and pieces 2 and 3 touch only each other, then 0 and 1 are marked and 2 and 3 will
        // fall.
        if (m_anchored[size_t(t)] || (table[3 * t] != CActuatorMesh::kBorderEdge &&
                                      table[3 * t + 1] != CActuatorMesh::kBorderEdge &&
                                      table[3 * t + 2] != CActuatorMesh::kBorderEdge))
            continue;
        m_anchored[size_t(t)] = 1;
        m_anchorStack.push_back(t);
        while (!m_anchorStack.empty()) {
            const int32_t u = m_anchorStack.back();
            m_anchorStack.pop_back();
            for (int32_t k = 0; k < 3; ++k) {
                const int32_t v = table[3 * u + k];
                // The comparison also has to keep out the entries that are no piece, so their
                // values must not lie below the live count. Marking before pushing puts each piece
                // on the stack once at most.
                if (v < live && !m_anchored[size_t(v)]) {
                    m_anchored[size_t(v)] = 1;
                    m_anchorStack.push_back(v);
                }
            }
        }
    }
}

int CActuator2_Glass::CreateShardSystem()
{
    CQuorvSimCtx* ctx = GetSimCtx();
    if (!ctx)
        return 0;
    if (m_shardSystem)
        ctx->RemoveParticleSystem(m_shardSystem);
    m_shardSystem = ctx->CreateParticleSystem();
    if (!m_shardSystem)
        return 0;
    if (!m_shardSystem->Init(8)) {
        ctx->RemoveParticleSystem(m_shardSystem);
        m_shardSystem = nullptr;
        return 0;
    }
    CQuorvParticleSystem::t_settings& settings = m_shardSystem->Settings();
    settings.iterations = 3;
    settings.particleRadius = 0.3f;
    settings.damping = 0.01f;
    settings.friction = 0.1f;
    settings.flags = (settings.flags | CQuorvParticleSystem::SF_WORLD | CQuorvParticleSystem::SF_WIDE_QUERY) &
                     ~uint32_t(CQuorvParticleSystem::SF_PAIRS);
    return 1;
}

void CActuator2_Glass::DropShardParticles(GlassShard& shard)
{
    // Particle 0 is the first one taken, so without it the shard holds nothing. This lets the fade
    // call the method in each step.
    if (!m_shardSystem || shard.particles[0] == kGlassNoParticle)
        return;
    for (int k = 0; k < 3; ++k) {
        if (shard.links[k] != kGlassNoParticle)
            m_shardSystem->RemoveLink(shard.links[k]);
        if (shard.particles[k] != kGlassNoParticle)
            m_shardSystem->RemoveParticle(shard.particles[k]);
        shard.links[k] = shard.particles[k] = kGlassNoParticle;
    }
}

int CActuator2_Glass::DetachShard(int32_t position, const t_sphere* sphere, const Vec3* velocity, int radial)
{
    if (m_mesh.IsTriangleFreed(position))
        return 1;
    // Set before anything can fail, so the piece counts as gone from the pane even when no shard
    // comes of it.
    m_mesh.SetTriangleFreed(position, 1);
    if (!m_shardSystem && !CreateShardSystem())
        return 0;
    const Matrix44 world = PaneTM();
    const CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices() + position;
    Vec3 points[3];
    for (int k = 0; k < 3; ++k)
        points[k] = world.TransformPoint(vertices[k].position);
    GlassShard shard;
    shard.firstVertex = uint16_t(position);
    shard.remaining = FlightSteps();
    for (int k = 0; k < 3; ++k)
        shard.particles[k] = shard.links[k] = kGlassNoParticle;
    for (int k = 0; k < 3; ++k) {
        const int32_t particle = m_shardSystem->AddParticle(points[k]);
        if (particle < 0) {
            // Whatever the shard took goes back; the piece stays freed where it lies.
            DropShardParticles(shard);
            return 0;
        }
        shard.particles[k] = uint16_t(particle);
    }
    if (sphere && velocity) {
        const Vec3 centre = world.TransformPoint(sphere->centre);
        const float k = 1.0f / (sphere->radius * sphere->radius);
        const float speed = Vec3Length(*velocity);
        for (int p = 0; p < 3; ++p) {
            const Vec3 d = Vec3Sub(points[p], centre);
            // The share falls with the square of the distance: with radius 20, a vertex 10 away
            // gets 1 - 100/400 = 0.75, so a throw of 200 becomes 150. Beyond the sphere, where
            // hanging pieces may lie, it is held at 0.1; the negated test also covers a radius of
            // 0. Vertices with different shares make the shard tumble.
            float share = 1.0f - Vec3LengthSq(d) * k;
            if (!(share >= kGlassMinThrowShare))
                share = kGlassMinThrowShare;
            Vec3 throwVelocity = Vec3Scale(*velocity, share);
            if (radial) {
                const float length = Vec3Length(d);
                throwVelocity = length > 0.0f ? Vec3Scale(d, share * speed / length) : Vec3();
            }
            m_shardSystem->SetParticleVelocity(shard.particles[p], throwVelocity);
        }
    }
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int l = 0; l < 3; ++l) {
        const int32_t link = m_shardSystem->AddLink(shard.particles[pairs[l][0]], shard.particles[pairs[l][1]]);
        if (link < 0) {
            DropShardParticles(shard);
            return 0;
        }
        shard.links[l] = uint16_t(link);
        CQuorvParticleSystem::t_link rigid;
        rigid.kind = CQuorvParticleSystem::LINK_RIGID;
        rigid.param = Vec3LengthSq(Vec3Sub(points[pairs[l][0]], points[pairs[l][1]]));
        m_shardSystem->SetLink(link, rigid);
    }
    m_shards.push_back(shard);
    return 1;
}

void CActuator2_Glass::OnPostStep(float)
{
    if (!m_prop_glass_broken || m_liveEnd < 0)
        return;
    CQuorvSimCtx* ctx = GetSimCtx();
    if (m_proxySwitched && m_proxy && ctx) {
        // The spheres first: breaking does not touch the cache, but the walk should not depend on it.
        struct t_push {
            t_sphere sphere;
            Vec3 velocity;
        };
        std::vector<t_push> pushes;
        const Matrix44 world = PaneTM();
        const Vec3 normal = world.GetAxisZ(), origin = world.GetTranslation();
        CQuorvColCache* cache = ctx->GetColCache();
        for (int32_t entry = cache->FirstPair(m_proxy); entry >= 0; entry = cache->NextPair(m_proxy, entry)) {
            CQuorvRBody* other = cache->GetPairOther(entry);
            if (!other || !other->IsMoving())
                continue;
            Vec3 lo, hi, angular;
            other->GetWorldAABB(&lo, &hi);
            t_push push;
            const Vec3 c = Vec3Scale(Vec3Add(lo, hi), 0.5f);
            const Vec3 half = Vec3Scale(Vec3Sub(hi, lo), 0.5f);
            // The centre is dropped onto the pane's plane, so the depth of the body does not
            // matter, and the radius is the smallest half extent: a box of 40 by 10 by 6 gives a
            // radius of 3.
            push.sphere.centre = Vec3Sub(c, Vec3Scale(normal, Vec3Dot(Vec3Sub(c, origin), normal)));
            push.sphere.radius = std::min(half.x, std::min(half.y, half.z));
            other->GetVelocity(&push.velocity, &angular);
            pushes.push_back(push);
        }
        int broke = 0;
        // The call comes before the || so that each body gets its turn; the breaks of one step are
        // reported together below.
        for (const t_push& push : pushes)
            broke = BreakInSphere(Vec3(), push.velocity, 0.0f, &push.sphere, 0) || broke;
        if (broke)
            ReportBreak();
    }
    UpdateShards();
}

void CActuator2_Glass::UpdateShards()
{
    if (!m_prop_glass_broken) {
        AssertFailed(kGlassBreakSource, __LINE__);
        return;
    }
    if (!m_shardSystem || m_shards.empty() || !m_mesh.Lock())
        return;
    // The sign is turned to match the count in remaining. With 300 flight and 30 fade steps a
    // shard flies from 299 to 1, rests at 0, fades from -1 to -30 and ends at -31.
    const int32_t fadeSteps = -int32_t(FadeSteps());
    // The box starts from the whole pane, so holes never shrink it.
    Vec3 lo(-m_prop_glass_sizex, -m_prop_glass_sizey, 0.0f), hi(m_prop_glass_sizex, m_prop_glass_sizey, 0.0f);
    Matrix44 world = PaneTM(), inverse;
    Mat44InverseAffine(world, inverse);
    CActuatorMesh::t_vertex* vertices = m_mesh.GetLockedVertices();
    size_t kept = 0;
    for (GlassShard& shard : m_shards) {
        --shard.remaining;
        CActuatorMesh::t_vertex* v = vertices + shard.firstVertex;
        if (shard.remaining < fadeSteps) {
            DropShardParticles(shard);
            // Older shards lie at higher positions and, with equal times, end first, so cutting
            // the range here loses none still in view. The minimum keeps an earlier, deeper cut.
            m_mesh.SetUsedCounts(std::min<int32_t>(m_mesh.GetUsedVertexCount(), shard.firstVertex),
                                 std::min<int32_t>(m_mesh.GetUsedIndexCount(), shard.firstVertex));
            continue;
        }
        if (shard.remaining < 0) {
            DropShardParticles(shard);
            const Vec3 c = GlassCentroid(v);
            // The scale falls to 0 at the last step and applies to positions already shrunk, so -1
            // and -2 of 30 give 0.967 and then 0.933 of that. fadeSteps cannot be 0 here, since
            // remaining is negative yet not below it.
            const float scale = 1.0f - float(shard.remaining) / float(fadeSteps);
            for (int k = 0; k < 3; ++k)
                v[k].position = Vec3Add(c, Vec3Scale(Vec3Sub(v[k].position, c), scale));
            Vec3MinInPlace(lo, c);
            Vec3MaxInPlace(hi, c);
        } else if (shard.remaining > 0 && shard.particles[0] != kGlassNoParticle) {
            for (int k = 0; k < 3; ++k)
                v[k].position = inverse.TransformPoint(*m_shardSystem->GetParticlePosition(shard.particles[k]));
            Vec3 normal = Vec3Cross(Vec3Sub(v[0].position, v[1].position), Vec3Sub(v[2].position, v[1].position));
            const float lengthSq = Vec3LengthSq(normal);
            if (lengthSq > 0.0f)
                normal = Vec3Scale(normal, FastInvSqrt2(lengthSq));
            for (int k = 0; k < 3; ++k)
                v[k].normal = normal;
            const Vec3 c = GlassCentroid(v);
            Vec3MinInPlace(lo, c);
            Vec3MaxInPlace(hi, c);
        } else {
            const Vec3 c = GlassCentroid(v);
            Vec3MinInPlace(lo, c);
            Vec3MaxInPlace(hi, c);
            DropShardParticles(shard);
            // At rest: the shard stays in the pane's fracture node as it lies.
            if (shard.remaining == 0) {
                if (!m_fracture.GetShader())
                    m_fracture.ShareShader(m_mesh.GetShader());
                m_fracture.AddTrianglePiece(v, world);
            }
        }
        // Survivors move forward in place and keep their order, on which the cutting of the range
        // depends.
        m_shards[kept++] = shard;
    }
    m_shards.resize(kept);
    for (int32_t i = 0; i < m_fracture.GetPieceCount(); ++i) {
        const CQuorvFracture::t_piece& piece = m_fracture.GetPiece(i);
        Vec3MinInPlace(lo, piece.boxMin);
        Vec3MaxInPlace(hi, piece.boxMax);
    }
    if (!m_mesh.Unlock())
        return;
    Vec3 oldMin, oldMax, newMin, newMax;
    // The subdivision is told both boxes, so the old one must be read before SetBounds replaces
    // it.
    GetCurrentBox(&oldMin, &oldMax);
    m_mesh.SetBounds(lo, hi);
    GetCurrentBox(&newMin, &newMax);
    UpdateSubdivision(oldMin, oldMax, newMin, newMax);
}
