// The contact planes of a physics particle: the contacts of a sphere around the particle's last
// move with the nearby bodies, turned into at most four planes, and the particle's touched bit.
#include "quorv/sim/quorv_sim_ctx.h"

#include "quorv/body/quorv_rbody.h"

namespace {

constexpr uint32_t kPlaneQueryFlags = CQuorvSimCtx::QUERY_GROUP1 | CQuorvSimCtx::QUERY_GROUP2 |
                                      CQuorvSimCtx::QUERY_USE_MASK | CQuorvSimCtx::QUERY_CONTACTS;
constexpr uint32_t kPlaneMask = 0x1;
constexpr uint32_t kPlaneWiderMask = 0x31;

}  // namespace

void CQuorvSimCtx::KeepContactPlane(t_contact_plane* planes, float* depths, int32_t* count,
                                    const t_contact_plane& plane, float depth)
{
    if (*count < kMaxContactPlanes) {
        planes[*count] = plane;
        depths[(*count)++] = depth;
        return;
    }
    for (int32_t i = 0; i < kMaxContactPlanes; ++i) {
        if (depths[i] < depth) {
            planes[i] = plane;
            depths[i] = depth;
            return;
        }
    }
}

int CQuorvSimCtx::GatherContactPlanes(const Vec3& previous, const Vec3& current, float radius, float velocityFactor,
                                      int widerMask, uint32_t* flags, t_contact_plane* planes, int32_t* count)
{
    *count = 0;
    // Centred where the particle came from, which is outside what it touches: a centre inside a box
    // gets no face normal, and the particle would sink through.
    const float sphere[4] = {previous.x, previous.y, previous.z, Vec3Length(Vec3Sub(current, previous)) + radius};
    int32_t handle = -1;
    if (!QueryPrimitive(PRIM_SPHERE, sphere, kPlaneQueryFlags, widerMask ? kPlaneWiderMask : kPlaneMask, &handle) ||
        handle < 0)
        return 0;
    CQuorvColCache* cache = m_colCache.get();
    float depths[kMaxContactPlanes] = {};
    for (int32_t pair = cache->FirstPairOfList(handle); pair >= 0; pair = cache->NextPairOfList(handle, pair)) {
        const CQuorvRBody* body = cache->GetPairOther(pair);
        for (int32_t point = cache->FirstContactPoint(pair); point >= 0; point = cache->NextContactPoint(pair, point)) {
            const CollisionContact& contact = cache->ContactPoint(point).contact;
            Vec3 velocity;
            if (body)
                body->GetPointVelocity(contact.position, &velocity);
            t_contact_plane plane;
            plane.normal = contact.normal;
            plane.offset = -Vec3Dot(contact.normal, contact.position) - radius -
                           velocityFactor * Vec3Dot(contact.normal, velocity);
            KeepContactPlane(planes, depths, count, plane, contact.depth);
        }
    }
    ReleaseQuery(handle);
    if (*count == 0)
        return 0;
    if (!(*flags & kParticleNeverTouched))
        *flags |= kParticleTouched;
    return 1;
}

int CQuorvSimCtx::TestAndClearTouched(uint32_t* flags)
{
    const int touched = (*flags & kParticleTouched) ? 1 : 0;
    *flags &= ~kParticleTouched;
    return touched;
}
