// The projected Gauss-Seidel solver: rows scaled once, warm-started from the joints' initial
// forces, swept with over-relaxation and periodic reordering (island groups side by side, one
// lane each), then turned into new velocities.
#include "foundation/kernel/assert.h"
#include "physics/core/ph_group_lists.h"
#include "physics/core/ph_manager.h"

#include <algorithm>
#include <cmath>

namespace PHYSICS {

namespace {

constexpr float kOverRelaxation = 1.3f;
constexpr float kWarmStart = 0.9f;
// A contact's row force is the force it starts from (its predecessor's, as the manager remembered
// it): all of it goes into the velocity change, so that the row's force and its effect agree.
constexpr float kContactWarmStart = 1.0f;
// A row whose J M^-1 J^T plus softness is no larger moves nothing (a contact without a normal
// writes a zero Jacobian): its scale is 0, so it keeps force 0 and never divides by zero.
constexpr float kNoEffectRow = 1e-20f;

// The over-relaxed scale of a row, 0 for a row with no effect.
float RowScale(float d, float softness)
{
    const float denominator = d + softness;
    return denominator > kNoEffectRow ? kOverRelaxation / denominator : 0.0f;
}

// Per body in the inverse-mass scratch: the inverse mass three times, then the inverse inertia.
struct t_body_im {
    float inv_mass[3];
    float inv_inertia[9];
};
static_assert(sizeof(t_body_im) == 48, "48 bytes per body");

// Words at..at+5 of the row dotted with six floats, summed left to right. Inlined: in a sweep
// the lanes' updates overlap only without calls between them.
[[gnu::always_inline]] inline float Dot6(const CPhJointRow& row, int at, const float* v)
{
    const float* w = row.w + at;
    return w[0] * v[0] + w[1] * v[1] + w[2] * v[2] + w[3] * v[3] + w[4] * v[4] + w[5] * v[5];
}

// v += c times the row's words at..at+5 (never the same floats), element by element.
[[gnu::always_inline]] inline void AddScaled6(float* __restrict v, float c, const CPhJointRow& row, int at)
{
    const float* __restrict w = row.w + at;
    for (int i = 0; i < 6; ++i)
        v[i] += c * w[i];
}

// Writes M^-1 J^T of one body into words at..at+5 and answers J M^-1 J^T.
float InverseMassRow(CPhJointRow& row, int jacobian, int at, const t_body_im& im)
{
    row.Set(at, Vec3Scale(row.Get(jacobian), im.inv_mass[0]));
    row.Set(at + 3, Mat33MulVec(im.inv_inertia, row.Get(jacobian + 3)));
    return Dot6(row, jacobian, row.w + at);
}

// Sweeps the row of order record p (of count): its force moved by its residual within its
// bounds (a friction row's bounds from its normal row's force), the change added to the bodies'
// velocity changes and kept in the record for the next ordering.
[[gnu::always_inline]] inline void PGSUpdateRow(CPhJointRow* rows, CPhManager::t_pgs_order* order, int32_t p,
                                                int32_t count, float* delta)
{
    CPhManager::t_pgs_order& record = order[p];
    CPhJointRow& row = rows[record.row];
    float* delta_a = delta + record.a;
    float* delta_b = record.b >= 0 ? delta + record.b : nullptr;
    if (p + 1 < count)
        __builtin_prefetch(&rows[order[p + 1].row]);
    const int32_t tied = row.GetInt(CPhJointRow::TIED);
    if (tied != -1) {
        float bound = std::fabs(rows[tied].w[CPhJointRow::FORCE] * row.w[CPhJointRow::FRICTION]);
        row.w[CPhJointRow::UPPER] = bound;
        row.w[CPhJointRow::LOWER] = -bound;
    }
    const float force = row.w[CPhJointRow::FORCE];
    float e = row.w[CPhJointRow::TARGET] - row.w[CPhJointRow::SCALE] * force - Dot6(row, CPhJointRow::LIN0, delta_a);
    if (delta_b)
        e -= Dot6(row, CPhJointRow::LIN1, delta_b);
    float value = force + e;
    if (value < row.w[CPhJointRow::LOWER])
        value = row.w[CPhJointRow::LOWER];
    else if (value > row.w[CPhJointRow::UPPER])
        value = row.w[CPhJointRow::UPPER];
    const float change = value - force;
    row.w[CPhJointRow::FORCE] = value;
    record.change = std::fabs(change);
    AddScaled6(delta_a, change, row, CPhJointRow::MINV_J0);
    if (delta_b)
        AddScaled6(delta_b, change, row, CPhJointRow::MINV_J1);
}

} // namespace

int CPhManager::JointInGroup(const CPhJointF* joint, int32_t group)
{
    auto member = [group](const CPhBody* body) { return body->m_local.mass != 0.0f && body->m_group == group; };
    return joint->m_body0 && member(joint->m_body0) && (!joint->m_body1 || member(joint->m_body1));
}

int CPhManager::PGSBegin(float dt, t_pgs_lane& lane)
{
    CPhTimerTable& timers = g_ph_timers;
    const int32_t bodies = lane.bodies, n = lane.n, joints = lane.joints, m = lane.m;
    lane.total = 0;
    const int32_t group = n ? reinterpret_cast<CPhBody*>(m_pool.Entry(m_pool.Entry(bodies).prev).value)->m_group : -1;

    // Row counts; a joint naming a body that is not a movable member of this group sits the step out.
    timers.Start(CPhTimerTable::LAP);
    int32_t* counts = static_cast<int32_t*>(GetScratch(lane.scratch[0], (m + 1) * int32_t(sizeof(int32_t))));
    if (!counts)
        return 0;
    int32_t total = 0, j = 0;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        int32_t rows = 0;
        if (joint && JointInGroup(joint, group)) {
            joint->PrepareRows();
            rows = joint->GetNumRows();
        } else {
            Message(1, "SolvePGS - joint of type %d left out: its bodies are not movable members of the group",
                    joint ? joint->GetType() : 0);
        }
        counts[j++] = rows;
        total += rows;
    });
    timers.Stop(CPhTimerTable::JOINT_PREPARE);

    if (total == 0) {
        timers.Start(CPhTimerTable::LAP);
        ApplyExternalForces(dt, bodies);
        timers.Stop(CPhTimerTable::RAW_OBJECTS);
        return 0;
    }

    timers.Start(CPhTimerTable::LAP);
    auto* rows = static_cast<CPhJointRow*>(GetScratch(lane.scratch[1], total * int32_t(sizeof(CPhJointRow))));
    auto* order = static_cast<t_pgs_order*>(GetScratch(lane.scratch[2], (total + 2) * int32_t(sizeof(t_pgs_order))));
    auto* im = static_cast<t_body_im*>(GetScratch(0, n * int32_t(sizeof(t_body_im))));
    auto* acc = static_cast<float*>(GetScratch(lane.scratch[3], n * 48));
    timers.Stop(CPhTimerTable::ALLOC);
    if (!rows || !order || !im || !acc)
        return 0;
    float* delta = acc + 6 * n;

    timers.Start(CPhTimerTable::LAP);
    const float rate = 1.0f / dt;
    int32_t k = 0;
    ForEachBody(m_pool, bodies, [&](CPhBody* body) {
        body->m_solver_index = 6 * k;
        t_body_im& record = im[k];
        record.inv_mass[0] = record.inv_mass[1] = record.inv_mass[2] = body->m_world.inv_mass;
        std::copy(body->m_world.inv_inertia, body->m_world.inv_inertia + 9, record.inv_inertia);
        Vec3 lin = Vec3Add(Vec3Scale(body->m_force, body->m_world.inv_mass), Vec3Scale(body->m_vel, rate));
        Vec3 ang = Vec3Add(Mat33MulVec(body->m_world.inv_inertia, body->m_torque), Vec3Scale(body->m_avel, rate));
        float* a = acc + 6 * k;
        a[0] = lin.x, a[1] = lin.y, a[2] = lin.z, a[3] = ang.x, a[4] = ang.y, a[5] = ang.z;
        ++k;
    });
    std::fill(delta, delta + 6 * n, 0.0f);
    timers.Stop(CPhTimerTable::IM);

    timers.Start(CPhTimerTable::LAP);
    int32_t first = 0;
    j = 0;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        const int32_t count = counts[j++];
        if (count == 0)
            return;
        joint->BuildRows(rows + first, rate);
        const float warm = joint->GetType() == PH_JOINT_CONTACT ? kContactWarmStart : kWarmStart;
        const int32_t a = joint->m_body0->m_solver_index;
        const int32_t b = joint->m_body1 ? joint->m_body1->m_solver_index : -1;
        for (int32_t i = 0; i < count; ++i) {
            CPhJointRow& row = rows[first + i];
            order[first + i] = t_pgs_order{a, b, 0.0f, first + i};
            const float softness = row.w[CPhJointRow::SOFTNESS] * rate;
            float d = InverseMassRow(row, CPhJointRow::LIN0, CPhJointRow::MINV_J0, im[a / 6]);
            float target = row.w[CPhJointRow::TARGET] * rate - Dot6(row, CPhJointRow::LIN0, acc + a);
            float s;
            if (b >= 0) {
                d += InverseMassRow(row, CPhJointRow::LIN1, CPhJointRow::MINV_J1, im[b / 6]);
                target -= Dot6(row, CPhJointRow::LIN1, acc + b);
                s = RowScale(d, softness);
                for (int w = 0; w < 12; ++w)
                    row.w[w] *= s;
            } else {
                s = RowScale(d, softness);
                for (int w = 0; w < 6; ++w)
                    row.w[w] *= s;
            }
            if (s == 0.0f)
                row.w[CPhJointRow::FORCE] = 0.0f;
            row.w[CPhJointRow::TARGET] = s * target;
            const float force = row.w[CPhJointRow::FORCE];
            AddScaled6(delta + a, warm * force, row, CPhJointRow::MINV_J0);
            if (b >= 0)
                AddScaled6(delta + b, warm * force, row, CPhJointRow::MINV_J1);
            // The scaled softness: the share of the row's own force in its residual.
            row.w[CPhJointRow::SCALE] = s * softness;
            const int32_t tied = row.GetInt(CPhJointRow::TIED);
            if (tied != -1)
                row.SetInt(CPhJointRow::TIED, tied + first);
        }
        first += count;
    });
    timers.Stop(CPhTimerTable::JOINT_FILL);
    lane.total = total;
    lane.counts = counts;
    lane.rows = rows;
    lane.order = order;
    lane.delta = delta;
    return 1;
}

void CPhManager::PGSEnd(float dt, t_pgs_lane& lane)
{
    CPhTimerTable& timers = g_ph_timers;
    const int32_t* counts = lane.counts;
    const CPhJointRow* rows = lane.rows;
    const float* delta = lane.delta;
    int32_t first = 0, j = 0;
    ForEachJoint(m_pool, lane.joints, [&](CPhJointF* joint) {
        const int32_t count = counts[j++];
        if (count == 0)
            return;
        joint->StoreForces(rows + first);
        if (joint->m_params.flags & PH_JF_BREAKFORCE) {
            float sum = 0.0f;
            for (int32_t i = 0; i < count; ++i)
                sum += rows[first + i].w[CPhJointRow::FORCE] * rows[first + i].w[CPhJointRow::FORCE];
            if (sum > joint->m_params.breakforce * joint->m_params.breakforce)
                joint->Break();
        }
        first += count;
    });

    timers.Start(CPhTimerTable::LAP);
    int32_t k = 0;
    ForEachBody(m_pool, lane.bodies, [&](CPhBody* body) {
        const float* d = delta + 6 * k++;
        Vec3 lin = Vec3Add(Vec3Scale(body->m_force, body->m_world.inv_mass), Vec3(d[0], d[1], d[2]));
        Vec3 ang = Vec3Add(Mat33MulVec(body->m_world.inv_inertia, body->m_torque), Vec3(d[3], d[4], d[5]));
        Vec3AddTo(body->m_vel, Vec3Scale(lin, dt));
        Vec3AddTo(body->m_avel, Vec3Scale(ang, dt));
    });
    timers.Stop(CPhTimerTable::JR_MULL);
    timers.Add(CPhTimerTable::N_JOINT_ROWS, lane.total);
    timers.Add(CPhTimerTable::N_OBJECTS, lane.n);
}

void CPhManager::ApplyExternalForces(float dt, int32_t bodies)
{
    ForEachBody(m_pool, bodies, [&](CPhBody* body) {
        Vec3AddTo(body->m_vel, Vec3Scale(body->m_force, dt * body->m_world.inv_mass));
        Vec3AddTo(body->m_avel, Vec3Scale(Mat33MulVec(body->m_world.inv_inertia, body->m_torque), dt));
    });
}

void CPhManager::PGSIterate(t_pgs_lane* lanes, int32_t count, int32_t sweeps)
{
    int32_t longest = 0;
    for (int32_t l = 0; l < count; ++l)
        longest = std::max(longest, lanes[l].total);
    for (int32_t sweep = 0; sweep < sweeps; ++sweep) {
        if (sweep > 2 && sweep % 8 == 0)
            for (int32_t l = 0; l < count; ++l)
                SortRowsByChange(lanes[l].order, 0, lanes[l].total - 1);
        for (int32_t p = 0; p < longest; ++p) {
            for (int32_t l = 0; l < count; ++l) {
                const t_pgs_lane& lane = lanes[l];
                if (p < lane.total)
                    PGSUpdateRow(lane.rows, lane.order, p, lane.total, lane.delta);
            }
        }
    }
}

void CPhManager::SortRowsByChange(t_pgs_order* order, int32_t first, int32_t last)
{
    if (last > first)
        std::sort(order + first, order + last + 1,
                  [](const t_pgs_order& x, const t_pgs_order& y) { return x.change > y.change; });
}

} // namespace PHYSICS
