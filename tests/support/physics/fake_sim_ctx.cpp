/*
 * Simulates just enough physics for callers to move time, trace rays, query volumes and create
 * objects, with results a test can predict. Rays and queries look only at the bodies list, while
 * the creators fill separate owned lists that they do not search. A query stores body indices
 * under a result number, a cursor walks them body by body and primitive by primitive, and
 * ReleaseQuery drops them. Bodies must therefore not be removed or reordered while a result is
 * open. Calls on a rigid body mostly store their values or append a text line for the test to
 * compare.
 */
#include "support/physics/fake_sim_ctx.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <utility>

namespace {

struct t_bounds {
    Vec3 lo;
    Vec3 hi;
};

// The world bounds of a box in its own frame under the matrix.
t_bounds TransformedBox(const Matrix44& world, const Vec3& lo, const Vec3& hi)
{
    // Starts inverted, so the first corner replaces both limits.
    t_bounds out{Vec3(INFINITY, INFINITY, INFINITY), Vec3(-INFINITY, -INFINITY, -INFINITY)};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks high or low on one axis: corner 5 (binary 101) is
        // hi.x, lo.y, hi.z. All eight are needed because a rotation can make any of them extreme.
        const Vec3 p = world.TransformPoint(Vec3(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y,
                                                 corner & 4 ? hi.z : lo.z));
        out.lo = Vec3(std::min(out.lo.x, p.x), std::min(out.lo.y, p.y), std::min(out.lo.z, p.z));
        out.hi = Vec3(std::max(out.hi.x, p.x), std::max(out.hi.y, p.y), std::max(out.hi.z, p.z));
    }
    return out;
}

// The world bounds of a query primitive (sphere, axis-aligned or oriented box); false for others.
bool PrimitiveBounds(const t_cd_primitive& p, t_bounds* out)
{
    Vec3 centre, half;
    // Only the low byte selects the kind; higher bits are ignored.
    switch (p.kind & 0xff) {
    case PRIM_SPHERE:
        centre = Vec3(p.v[0], p.v[1], p.v[2]);
        half = Vec3(p.v[3], p.v[3], p.v[3]);
        break;
    case PRIM_AABB:
        centre = Vec3(p.v[0], p.v[1], p.v[2]);
        half = Vec3(p.v[3], p.v[4], p.v[5]);
        break;
    case PRIM_OBB: {
        // The values are three rows of four, with the translation ending each row, followed by the
        // three half extents.
        centre = Vec3(p.v[3], p.v[7], p.v[11]);
        float e[3];
        // The world half size per axis is the sum of the absolute row entries times the half
        // extents. A unit-half box turned 45 degrees about z gets about 0.707 + 0.707 = 1.414 on x
        // and y, and 1 on z.
        for (int row = 0; row < 3; ++row)
            e[row] = std::fabs(p.v[row * 4]) * p.v[12] + std::fabs(p.v[row * 4 + 1]) * p.v[13] +
                     std::fabs(p.v[row * 4 + 2]) * p.v[14];
        half = Vec3(e[0], e[1], e[2]);
        break;
    }
    default:
        return false;
    }
    out->lo = Vec3(centre.x - half.x, centre.y - half.y, centre.z - half.z);
    out->hi = Vec3(centre.x + half.x, centre.y + half.y, centre.z + half.z);
    return true;
}

// The call's name and its numbers as "%g", space-separated.
std::string CallText(const char* name, std::initializer_list<double> values)
{
    std::string text = name;
    for (double value : values) {
        char number[32];
        std::snprintf(number, sizeof(number), " %g", value);
        text += number;
    }
    return text;
}

// The comparisons are inclusive, so boxes that merely touch overlap.
bool Overlap(const t_bounds& a, const t_bounds& b)
{
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
           b.lo.z <= a.hi.z;
}

// Where the segment from a to b enters the box (a fraction in [0, 1]) and the box face's axis
// (sign in *sign); false when it misses or starts inside.
bool SegmentEntersBox(const Vec3& a, const Vec3& b, const Vec3& lo, const Vec3& hi, float* fraction, int* axis,
                      float* sign)
{
    const float start[3] = {a.x, a.y, a.z};
    const float delta[3] = {b.x - a.x, b.y - a.y, b.z - a.z};
    const float lows[3] = {lo.x, lo.y, lo.z};
    const float highs[3] = {hi.x, hi.y, hi.z};
    // The segment is clipped against each axis in turn; it is inside the box between the latest
    // entry and the earliest exit.
    float enter = -INFINITY, leave = INFINITY;
    for (int i = 0; i < 3; ++i) {
        // With no movement on this axis the division is impossible, so the segment either lies
        // between the two faces or misses altogether.
        if (delta[i] == 0.0f) {
            if (start[i] < lows[i] || start[i] > highs[i])
                return false;
            continue;
        }
        float t0 = (lows[i] - start[i]) / delta[i];
        float t1 = (highs[i] - start[i]) / delta[i];
        float face = -1.0f;
        // Moving down the axis meets the high face first, so the order swaps and the normal points
        // up the axis. From x = -10 to 10 against -5..5, t0 is 0.25, t1 is 0.75 and the sign stays
        // -1.
        if (t0 > t1) {
            std::swap(t0, t1);
            face = 1.0f;
        }
        if (t0 > enter) {
            enter = t0;
            *axis = i;
            *sign = face;
        }
        leave = std::min(leave, t1);
    }
    // A negative entry means the start is inside or past the box. A zero-length segment also ends
    // here, since enter is still minus infinity.
    if (enter < 0.0f || enter > 1.0f || enter > leave)
        return false;
    *fraction = enter;
    return true;
}

} // namespace

CFakeRigid::CFakeRigid(int32_t create_flags) : CPhysObjRigid(create_flags)
{
    world.SetIdentity();
    shape_local.SetIdentity();
}

void CFakeRigid::SetMass(float value)
{
    mass = value;
    calls.push_back(CallText("SetMass", {value}));
}

int CFakeRigid::SetShapeOrientedBox(const Vec3* half, const Matrix44* local)
{
    shape_half = *half;
    shape_local = *local;
    calls.push_back(CallText("SetShapeOrientedBox", {half->x, half->y, half->z}));
    return 1;
}

void CFakeRigid::SetContactSwitches(int first, int second)
{
    calls.push_back(CallText("SetContactSwitches", {double(first), double(second)}));
}

int CFakeRigid::SetBodyFlag(int kind, int on)
{
    // The call is recorded even when the kind is not one of those accepted below.
    calls.push_back(CallText("SetBodyFlag", {double(kind), double(on)}));
    return kind == PHB_SWITCH_1 || kind == PHB_SWITCH_2 || kind == PHB_WALKABLE || kind == PHB_COLLIDE ||
           kind == PHB_AVOID || kind == PHB_PUSH;
}

void CFakeRigid::SetDensity(float value) { calls.push_back(CallText("SetDensity", {value})); }
void CFakeRigid::SetInertiaScale(float value) { calls.push_back(CallText("SetInertiaScale", {value})); }
void CFakeRigid::SetShootEfficiency(float value) { calls.push_back(CallText("SetShootEfficiency", {value})); }

void CFakeRigid::SetFrictionElasticity(float friction, float elasticity)
{
    calls.push_back(CallText("SetFrictionElasticity", {friction, elasticity}));
}

void CFakeRigid::SetVelocityDamping(float linear, float angular)
{
    calls.push_back(CallText("SetVelocityDamping", {linear, angular}));
}

void CFakeRigid::SetMaxVelocity(float linear, float angular)
{
    calls.push_back(CallText("SetMaxVelocity", {linear, angular}));
}

CPhysObjBase* CFakeRigid::Clone(CPhysSimCtx* target, CSceneObject* owner)
{
    // Only the type, creation flags and owner carry over; the box, matrix, primitives and recorded
    // calls of the copy are the defaults of a new body.
    CPhysObjBase* copy = target ? target->CreatePhysObj(type, m_create_flags) : nullptr;
    if (copy)
        copy->m_owner = owner;
    return copy;
}

int CFakeRigid::SetCDShape(CPhysCDShape* value)
{
    shape = value;
    return 1;
}

void CFakeRigid::GetWorldBounds(Vec3* minimum, Vec3* maximum)
{
    const t_bounds b = TransformedBox(world, box_min, box_max);
    *minimum = b.lo;
    *maximum = b.hi;
}

int CFakeRigid::SetTM(const Matrix44* tm)
{
    world = *tm;
    ++set_tm_calls;
    return 1;
}

int CFakeRigid::FreezePhysics(int freeze)
{
    calls.push_back(CallText("FreezePhysics", {double(freeze)}));
    return 1;
}

int CFakeRigid::EnablePhysics(int on)
{
    enabled = on;
    return 1;
}

void CFakeRigid::GetMassProperties(float* out_mass, float* inertia)
{
    *out_mass = mass * 0.00001f;
    // The inertia output is optional; when given it must have room for nine floats.
    if (inertia)
        std::fill(inertia, inertia + 9, 0.0f);
}

void CFakeRigid::GetLocalAABB(Vec3* minimum, Vec3* maximum)
{
    *minimum = box_min;
    *maximum = box_max;
}

CFakeRigid& FakeSimCtx::AddBox(const Vec3& minimum, const Vec3& maximum)
{
    CFakeRigid body;
    body.box_min = minimum;
    body.box_max = maximum;
    // The primitive stores centre and half extents: a box from (0, 0, 0) to (10, 4, 2) gives
    // centre (5, 2, 1) and half (5, 2, 1). The body's matrix is identity, so local and world
    // coordinates agree.
    body.prims.push_back(FakeShape(PRIM_AABB, {(minimum.x + maximum.x) * 0.5f, (minimum.y + maximum.y) * 0.5f,
                                               (minimum.z + maximum.z) * 0.5f, (maximum.x - minimum.x) * 0.5f,
                                               (maximum.y - minimum.y) * 0.5f, (maximum.z - minimum.z) * 0.5f}));
    bodies.push_back(body);
    // The reference lasts only until bodies grows again, because the vector may move its elements.
    return bodies.back();
}

int FakeSimCtx::Step(float dt, int* stepped_out)
{
    ++steps;
    // stepped sums the raw steps and time the scaled ones: a step of 0.1 at scale 2 adds 0.1 and
    // 0.2.
    stepped += dt;
    time += dt * scale;
    if (stepped_out)
        *stepped_out = 1;
    return 1;
}

int FakeSimCtx::StepTo(float t, int* stepped_out)
{
    const int made = t > time ? 1 : 0;
    // Dividing by the scale cancels the multiplication in Step: from time 1 to 2 at scale 2 it
    // steps 0.5, which advances time by 1. The scale must not be zero. A target at or before the
    // current time makes no step but still succeeds.
    if (made)
        Step((t - time) / scale, nullptr);
    if (stepped_out)
        *stepped_out = made;
    return 1;
}

CPhysObjBase* FakeSimCtx::CreatePhysObj(int type, int flags)
{
    if (creation_fails)
        return nullptr;
    // Held by pointer, so addresses given out stay valid as the list grows.
    created.push_back(std::make_unique<CFakeRigid>(flags));
    created.back()->type = type;
    return created.back().get();
}

CFakeRigid* FakeSimCtx::MakeFor(int type, CSceneObject* object)
{
    // The downcast holds because CreatePhysObj makes nothing but CFakeRigid.
    auto* body = static_cast<CFakeRigid*>(CreatePhysObj(type, 0));
    if (body)
        body->made_for = object;
    return body;
}

CPhysObjBase* FakeSimCtx::CreateRagdoll(CSceneObject* object) { return MakeFor(PHT_RAGDOLL, object); }
CPhysObjBase* FakeSimCtx::CreateScriptedModel(CSceneObject* object) { return MakeFor(PHT_SCRIPTED, object); }
CPhysObjBase* FakeSimCtx::CreateCar(CSceneObject* object) { return MakeFor(PHT_CAR, object); }

CPhysSimJoint* FakeSimCtx::CreateJoint(int kind, CPhysObjBase* a, CPhysObjBase* b)
{
    joints.push_back(std::make_unique<CFakeJoint>());
    joints.back()->kind = kind;
    // The joint refers to its bodies without owning them.
    joints.back()->bodies[0] = a;
    joints.back()->bodies[1] = b;
    return joints.back().get();
}

int FakeSimCtx::DestroyPhysObj(CPhysObjBase* object)
{
    // Matched by address among the created bodies, so null or a member of bodies answers 0 and
    // destroys nothing.
    auto it = std::find_if(created.begin(), created.end(), [object](const auto& o) { return o.get() == object; });
    if (it == created.end())
        return 0;
    created.erase(it);
    return 1;
}

int FakeSimCtx::DestroyJoint(CPhysSimJoint* joint)
{
    auto it = std::find_if(joints.begin(), joints.end(), [joint](const auto& j) { return j.get() == joint; });
    if (it == joints.end())
        return 0;
    joints.erase(it);
    return 1;
}

int FakeSimCtx::TraceRay(const t_phys_ray_query& query)
{
    // Any value above 1 stands for no hit, as real fractions end at 1.
    float best = 2.0f;
    Vec3 normal;
    CPhysObjBase* hit_body = nullptr;
    const float dy = query.end.y - query.start.y;
    for (float height : ceilings) {
        if (dy == 0.0f)
            continue;
        // A ceiling is an endless horizontal plane. From y = 10 to y = 0 with a height of 4, f is
        // -6 / -10 = 0.6 and the normal points up, against the ray.
        const float f = (height - query.start.y) / dy;
        if (f >= 0.0f && f <= 1.0f && f < best) {
            best = f;
            normal = Vec3(0.0f, dy > 0.0f ? -1.0f : 1.0f, 0.0f);
            hit_body = nullptr;
        }
    }
    for (CFakeRigid& body : bodies) {
        // The ray is taken into the body's frame, where its box is axis-aligned; an affine
        // transform keeps the fraction along the segment, so hits on different bodies compare
        // directly. On a tie the earlier hit stays, and ceilings come first.
        Matrix44 inverse;
        Mat44InverseAffine(body.world, inverse);
        float f = 0.0f, sign = 0.0f;
        int axis = 0;
        if (!SegmentEntersBox(inverse.TransformPoint(query.start), inverse.TransformPoint(query.end), body.box_min,
                              body.box_max, &f, &axis, &sign) ||
            f >= best)
            continue;
        best = f;
        const Vec3 local(axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f);
        normal = Mat34RotateVector(body.world, local);
        hit_body = &body;
    }
    if (best > 1.0f)
        return 0;
    if (query.out_fraction)
        *query.out_fraction = best;
    // At most one hit is written, the nearest, however large the limit; its body is null for a
    // ceiling.
    if (query.hits && query.hit_limit > 0)
        query.hits[0] = t_phys_ray_hit{best, {normal.x, normal.y, normal.z}, nullptr, hit_body};
    return 1;
}

int FakeSimCtx::QueryPrimitive(const t_phys_prim_query& query)
{
    ++queries;
    last_query = query;
    t_bounds bounds;
    // With answer_every_body the bounds are never computed, so primitive kinds that
    // PrimitiveBounds rejects are accepted too. A failure leaves out_result untouched.
    if (query_fails || !query.primitive || (!answer_every_body && !PrimitiveBounds(*query.primitive, &bounds)))
        return 0;
    std::vector<int32_t> found;
    for (size_t i = 0; i < bodies.size(); ++i) {
        CFakeRigid& body = bodies[i];
        // A zero mask on either side matches everything. Query mask 4 skips a body with mask 2 but
        // keeps one with mask 6.
        if (query.mask && body.mask && !(body.mask & query.mask))
            continue;
        if (answer_every_body || Overlap(bounds, TransformedBox(body.world, body.box_min, body.box_max)))
            found.push_back(static_cast<int32_t>(i));
    }
    // The limit counts bodies, not primitives; zero or less means no limit.
    if (query.max_contacts > 0 && static_cast<int32_t>(found.size()) > query.max_contacts)
        found.resize(static_cast<size_t>(query.max_contacts));
    // Finding nothing is still a success, but -1 opens no result, so OpenQueries does not count
    // it.
    if (found.empty()) {
        *query.out_result = -1;
        return 1;
    }
    const int32_t result = m_next_result++;
    m_results[result] = std::move(found);
    *query.out_result = result;
    return 1;
}

void FakeSimCtx::ReleaseQuery(int32_t result)
{
    // Counts each call, including one for -1 or for a result already released.
    ++released;
    m_results.erase(result);
}

CPhysObjRigid* FakeSimCtx::FirstQueryResult(int32_t result, t_phys_query_cursor* cursor)
{
    cursor->result = result;
    // One before the start, since NextQueryResult increments before it reads.
    cursor->body = -1;
    return NextQueryResult(cursor);
}

CPhysObjRigid* FakeSimCtx::NextQueryResult(t_phys_query_cursor* cursor)
{
    auto it = m_results.find(cursor->result);
    if (it == m_results.end() || ++cursor->body >= static_cast<int32_t>(it->second.size()))
        return nullptr;
    // Rewinds the primitive walk for the new body.
    cursor->prim = -1;
    return &bodies[static_cast<size_t>(it->second[static_cast<size_t>(cursor->body)])];
}

const t_cd_primitive* FakeSimCtx::FirstResultPrim(t_phys_query_cursor* cursor)
{
    ++prim_walks;
    cursor->prim = -1;
    return NextResultPrim(cursor);
}

const t_cd_primitive* FakeSimCtx::NextResultPrim(t_phys_query_cursor* cursor)
{
    auto it = m_results.find(cursor->result);
    // The cursor must stand on a body of an open result; before the first or past the last there
    // is nothing to walk.
    if (it == m_results.end() || cursor->body < 0 || cursor->body >= static_cast<int32_t>(it->second.size()))
        return nullptr;
    auto& prims = bodies[static_cast<size_t>(it->second[static_cast<size_t>(cursor->body)])].prims;
    if (++cursor->prim >= static_cast<int32_t>(prims.size()))
        return nullptr;
    return &prims[static_cast<size_t>(cursor->prim)];
}

t_cd_primitive FakeBox(float hx, float hy, float hz)
{
    return FakeShape(CDS_BOX, {hx, hy, hz});
}

t_cd_primitive FakeShape(uint32_t kind, std::vector<float> values)
{
    t_cd_primitive p;
    p.kind = kind;
    // Values past the nineteenth are dropped; a shorter list leaves the remaining slots as the
    // record was constructed.
    for (size_t i = 0; i < values.size() && i < 19; ++i)
        p.v[i] = values[i];
    return p;
}

CFakeRigid FakeBody(const Vec3& at, const t_cd_primitive& prim)
{
    // The collision box keeps its default of 5 units each way around the position, whatever size
    // the primitive has.
    CFakeRigid body;
    body.world.SetTranslation(at);
    body.prims.push_back(prim);
    return body;
}
