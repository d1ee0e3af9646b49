// The assembly shared by the matrix-form solvers: rows counted, placed by class and built by the
// joints, the inverse masses, M^-1 J^T, the system's couplings, the right-hand side and, from the
// solution, the constraint forces and new velocities.
#include "foundation/kernel/assert.h"
#include "physics/core/ph_group_lists.h"
#include "physics/core/ph_matrix_system.h"

#include <algorithm>
#include <bit>

namespace PHYSICS {

namespace {

float Dot6(const float* a, const float* b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + a[4] * b[4] + a[5] * b[5];
}

// Row classes: unbounded rows only, both kinds, bounded rows only.
int RowClass(int unbounded, int bounded)
{
    // Counts (3, 0) give class 0, (1, 2) class 1 and (0, 1) class 2. A joint without rows also
    // falls into class 2, where it adds nothing to the total.
    if (unbounded >= 1)
        return bounded == 0 ? 0 : 1;
    return 2;
}

} // namespace

// The float rows come first and the table of row pointers follows them. Init lays the block out
// the same way, so both must be given the same counts.
int32_t CPhManager::t_matrix::Bytes(int32_t count, int32_t columns)
{
    return count * Stride(columns) * int32_t(sizeof(float)) + count * int32_t(sizeof(float*));
}

// Sets up the row pointers only; the floats keep whatever the scratch memory held, so the user of
// the matrix must write each element before reading it.
void CPhManager::t_matrix::Init(void* data, int32_t row_count, int32_t column_count)
{
    float* block = static_cast<float*>(data);
    const int32_t stride = Stride(column_count);
    rows = reinterpret_cast<float**>(block + row_count * stride);
    for (int32_t r = 0; r < row_count; ++r)
        rows[r] = block + r * stride;
    count = row_count;
    columns = column_count;
}

int CPhManager::HasMatrixForm(int type)
{
    return type == PH_JOINT_CONTACT || type == PH_JOINT_WHEEL || type == PH_JOINT_SLIDER || type == PH_JOINT_FIXED;
}

// The walk goes on after the first unsupported type so that each such type in the group gets its
// message. m_no_matrix_types remembers the types already named, which keeps the message from
// repeating every step.
int CPhManager::GroupHasMatrixForm(int32_t joints)
{
    int all = 1;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        if (!joint)
            return;
        const int32_t type = joint->GetType();
        if (HasMatrixForm(type))
            return;
        all = 0;
        if (std::find(m_no_matrix_types.begin(), m_no_matrix_types.end(), type) != m_no_matrix_types.end())
            return;
        m_no_matrix_types.push_back(type);
        Message(2, "joint type %d has no matrix form, group solved with method 2", type);
    });
    return all;
}

// Answers 1 when s is ready to solve. It answers 0 when scratch memory is refused, and also when
// the group has no rows; in that case the external forces have already been applied here, so the
// caller must not apply them again.
int CPhManager::AssembleMatrix(float dt, int32_t bodies, int32_t nb, int32_t joints, int32_t m, const char* source,
                               t_matrix_system& s)
{
    CPhTimerTable& timers = g_ph_timers;
    const int32_t group = nb ? reinterpret_cast<CPhBody*>(m_pool.Entry(m_pool.Entry(bodies).prev).value)->m_group : -1;

    // Counting and placement by class.
    timers.Start(CPhTimerTable::LAP);
    // Two counts per joint, unbounded then bounded, in list order. The later passes walk the same
    // list and advance j for each joint, even a skipped one, to stay aligned with these pairs.
    int32_t* counts = static_cast<int32_t*>(GetScratch(5, (2 * m + 2) * int32_t(sizeof(int32_t))));
    if (!counts)
        return 0;
    int32_t totals[3] = {};
    int32_t j = 0;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        // A joint that is left out keeps both counts at 0, and that is what makes the placement
        // and fill passes skip it.
        int u = 0, b = 0;
        if (!joint || !joint->m_body0)
            AssertFailed(source, __LINE__);
        else if (!JointInGroup(joint, group))
            Message(1, "%s - joint of type %d left out: its bodies are not movable members of the group", source,
                    joint->GetType());
        else
            joint->GetMatrixRowCounts(u, b);
        counts[2 * j] = u;
        counts[2 * j + 1] = b;
        totals[RowClass(u, b)] += u + b;
        ++j;
    });
    s.n = totals[0] + totals[1] + totals[2];
    // Counts class 0 only. The unbounded rows of a joint that also has bounded ones lie behind
    // this leading block and are not part of it.
    s.unbounded = totals[0];
    s.bodies = nb;
    s.body_list = bodies;
    // Start row of each class. Joints with counts (3, 0), (1, 2), (0, 1) and (2, 0) give totals 5,
    // 3 and 1, so the classes start at 0, 5 and 8 and the joints at rows 0, 5, 8 and 3. The rows
    // of one joint stay together.
    int32_t next[3] = {0, totals[0], totals[0] + totals[1]};
    j = 0;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        const int u = counts[2 * j], b = counts[2 * j + 1];
        ++j;
        if (u + b == 0)
            return;
        const int c = RowClass(u, b);
        joint->m_first_row = next[c];
        next[c] += u + b;
    });
    timers.Stop(CPhTimerTable::JOINT_PREPARE);

    if (s.n == 0) {
        timers.Start(CPhTimerTable::LAP);
        ApplyExternalForces(dt, bodies);
        timers.Stop(CPhTimerTable::RAW_OBJECTS);
        return 0;
    }

    const int32_t n = s.n;
    timers.Start(CPhTimerTable::LAP);
    void* im = GetScratch(0, t_matrix::Bytes(nb, 12));
    void* jacobian = GetScratch(1, t_matrix::Bytes(n, kMatrixRowWords));
    void* minv = GetScratch(3, t_matrix::Bytes(n, kMatrixRowWords));
    // Five vectors of six floats per body and eight of one word per row: 2 bodies and 5 rows take
    // 60 + 40 = 100 words. The eighth row vector is tied, which uses its words as integers.
    float* vectors = static_cast<float*>(GetScratch(4, (30 * nb + 8 * n) * int32_t(sizeof(float))));
    timers.Stop(CPhTimerTable::ALLOC);
    if (!im || !jacobian || !minv || !vectors)
        return 0;
    s.im.Init(im, nb, 12);
    s.jacobian.Init(jacobian, n, kMatrixRowWords);
    s.minv_jt.Init(minv, n, kMatrixRowWords);
    float* const per_body[5] = {vectors, vectors + 6 * nb, vectors + 12 * nb, vectors + 18 * nb, vectors + 24 * nb};
    s.force = per_body[0];
    s.external = per_body[1];
    s.velocity = per_body[2];
    s.acc = per_body[3];
    s.vout = per_body[4];
    float* rows = vectors + 30 * nb;
    s.target = rows;
    s.softness = rows + n;
    s.lower = rows + 2 * n;
    s.upper = rows + 3 * n;
    s.rhs = rows + 4 * n;
    s.x = rows + 5 * n;
    s.w = rows + 6 * n;
    s.tied = reinterpret_cast<int32_t*>(rows + 7 * n);

    // Bodies: island index, inverse masses, external forces and velocities.
    timers.Start(CPhTimerTable::LAP);
    int32_t k = 0;
    ForEachBody(m_pool, bodies, [&](CPhBody* body) {
        // A plain index here, whereas PGSBegin stores 6 * k in the same field. The value is good
        // only for the solver that set it, and the code below multiplies by 6 itself.
        body->m_solver_index = k;
        float* record = s.im.rows[k];
        record[0] = record[1] = record[2] = body->m_world.inv_mass;
        std::copy(body->m_world.inv_inertia, body->m_world.inv_inertia + 9, record + 3);
        const Vec3 parts[4] = {body->m_force, body->m_torque, body->m_vel, body->m_avel};
        for (int p = 0; p < 4; ++p) {
            // p < 2 picks the external forces, otherwise the velocities; the low bit of p picks
            // the linear or angular half. For body 2 the angular velocity (p = 3) lands at 12 + 3
            // = 15.
            float* to = (p < 2 ? s.external : s.velocity) + 6 * k + 3 * (p & 1);
            to[0] = parts[p].x, to[1] = parts[p].y, to[2] = parts[p].z;
        }
        ++k;
    });
    timers.Stop(CPhTimerTable::IM);

    // Presets and the joints' rows.
    timers.Start(CPhTimerTable::LAP);
    // Presets have to be written before the joints build their rows: a joint then needs to write
    // only what differs from an unbounded, untied row with target 0 and the default softness.
    for (int32_t i = 0; i < n; ++i) {
        std::fill(s.jacobian.rows[i], s.jacobian.rows[i] + kMatrixRowWords, 0.0f);
        s.lower[i] = -kPhUnbounded;
        s.upper[i] = kPhUnbounded;
        s.softness[i] = m_params.softmix;
        s.target[i] = 0;
        s.tied[i] = -1;
    }
    const float rate = 1.0f / dt;
    j = 0;
    ForEachJoint(m_pool, joints, [&](CPhJointF* joint) {
        const int32_t count = counts[2 * j] + counts[2 * j + 1];
        ++j;
        if (count == 0)
            return;
        const int32_t first = joint->m_first_row;
        const bool with1 = joint->m_body1 != nullptr;
        for (int32_t i = first; i < first + count; ++i) {
            // The index is stored as raw bits in a float word, with -1 for no second body. Those
            // bits are no meaningful float (-1 reads as a NaN), so the word may be copied but not
            // calculated with.
            s.jacobian.rows[i][kMatrixBody0] = std::bit_cast<float>(joint->m_body0->m_solver_index);
            s.jacobian.rows[i][kMatrixBody1] = std::bit_cast<float>(with1 ? joint->m_body1->m_solver_index : -1);
        }
        // 2 and 5 are the words where the linear and angular parts of the first body start, 10 and
        // 13 those of the second; -1 tells the joint that there is no second body.
        CPhMatrixRows system{s.jacobian.rows, first, 2, 5, with1 ? 10 : -1, with1 ? 13 : -1, s.target + first,
                             s.softness + first, s.lower + first, s.upper + first, s.tied + first,
                             m_params.err_red, rate};
        joint->BuildMatrixRows(system);
        // Tied rows are relative to the joint's first row.
        for (int32_t i = first; i < first + count; ++i)
            if (s.tied[i] != -1)
                s.tied[i] += first;
    });
    timers.Stop(CPhTimerTable::JOINT_FILL);

    // M^-1 J^T in the layout of J.
    timers.Start(CPhTimerTable::LAP);
    // Each body's part is multiplied by its inverse mass and world inverse inertia once per row,
    // so that Coupling needs only dot products for each pair of rows.
    for (int32_t i = 0; i < n; ++i) {
        const float* from = s.jacobian.rows[i];
        float* to = s.minv_jt.rows[i];
        std::fill(to, to + kMatrixRowWords, 0.0f);
        for (int at : {int(kMatrixBody0), int(kMatrixBody1)}) {
            const int32_t body = MatrixRowBody(from, at);
            to[at] = from[at];
            if (body < 0)
                continue;
            const float* record = s.im.rows[body];
            const Vec3 lin = Vec3Scale(Vec3(from[at + 2], from[at + 3], from[at + 4]), record[0]);
            const Vec3 ang = Mat33MulVec(record + 3, Vec3(from[at + 5], from[at + 6], from[at + 7]));
            to[at + 2] = lin.x, to[at + 3] = lin.y, to[at + 4] = lin.z;
            to[at + 5] = ang.x, to[at + 6] = ang.y, to[at + 7] = ang.z;
        }
    }
    timers.Stop(CPhTimerTable::JR_MULL);
    return 1;
}

// One element of J M^-1 J^T: ji and mi are the same row of J and of M^-1 J^T, jj the other row.
// Only bodies named by both rows contribute. With bodies 2 and 5 in one and 5 alone in the other,
// a single product is added.
float CPhManager::Coupling(const float* ji, const float* mi, const float* jj)
{
    float sum = 0.0f;
    for (int p : {int(kMatrixBody0), int(kMatrixBody1)}) {
        const int32_t body = MatrixRowBody(ji, p);
        // Without this skip, two rows that both lack a second body would match on -1 and seem
        // coupled.
        if (body < 0)
            continue;
        for (int q : {int(kMatrixBody0), int(kMatrixBody1)})
            if (MatrixRowBody(jj, q) == body)
                sum += Dot6(jj + q + kMatrixParts, mi + p + kMatrixParts);
    }
    return sum;
}

// The new velocity v + dt * M^-1 (f + J^T x) has to meet the target; divided by dt, the known
// terms give target / dt - J (M^-1 f + v / dt). With inverse mass 0.5, force 4, velocity 1, dt
// 0.1, J = 1 and target 0, the acceleration is 2 + 10 = 12 and the right-hand side -12.
void CPhManager::RightHandSide(float dt, t_matrix_system& s)
{
    const float rate = 1.0f / dt;
    for (int32_t k = 0; k < s.bodies; ++k) {
        const float* record = s.im.rows[k];
        const float* ext = s.external + 6 * k;
        const float* vel = s.velocity + 6 * k;
        const Vec3 ang = Mat33MulVec(record + 3, Vec3(ext[3], ext[4], ext[5]));
        float* a = s.acc + 6 * k;
        for (int c = 0; c < 3; ++c)
            a[c] = record[c] * ext[c] + vel[c] * rate;
        a[3] = ang.x + vel[3] * rate;
        a[4] = ang.y + vel[4] * rate;
        a[5] = ang.z + vel[5] * rate;
    }
    for (int32_t i = 0; i < s.n; ++i) {
        const float* row = s.jacobian.rows[i];
        float b = s.target[i] * rate;
        for (int at : {int(kMatrixBody0), int(kMatrixBody1)}) {
            const int32_t body = MatrixRowBody(row, at);
            if (body >= 0)
                b -= Dot6(row + at + kMatrixParts, s.acc + 6 * body);
        }
        s.rhs[i] = b;
    }
}

// Turns the solution into body forces J^T x, adds the external ones and steps the velocities. With
// the numbers of RightHandSide, x = -12 / 0.5 = -24 and the velocity becomes 1 + 0.1 * 0.5 * (-24
// + 4) = 0, the target.
void CPhManager::ApplyMatrixForces(float dt, t_matrix_system& s)
{
    CPhTimerTable& timers = g_ph_timers;
    timers.Start(CPhTimerTable::LAP);
    std::fill(s.force, s.force + 6 * s.bodies, 0.0f);
    for (int32_t i = 0; i < s.n; ++i) {
        const float* row = s.jacobian.rows[i];
        for (int at : {int(kMatrixBody0), int(kMatrixBody1)}) {
            const int32_t body = MatrixRowBody(row, at);
            if (body < 0)
                continue;
            float* f = s.force + 6 * body;
            // Rows of several joints may act on one body, so their shares are summed; this is why
            // the force vector is cleared first.
            for (int c = 0; c < 6; ++c)
                f[c] += s.x[i] * row[at + kMatrixParts + c];
        }
    }
    // k must count the bodies in the same list order as AssembleMatrix did, because the records
    // and vectors are indexed by it.
    int32_t k = 0;
    ForEachBody(m_pool, s.body_list, [&](CPhBody* body) {
        const float* record = s.im.rows[k];
        const float* f = s.force + 6 * k;
        const float* ext = s.external + 6 * k;
        const float* vel = s.velocity + 6 * k;
        float* out = s.vout + 6 * k;
        const Vec3 torque(f[3] + ext[3], f[4] + ext[4], f[5] + ext[5]);
        const Vec3 ang = Mat33MulVec(record + 3, torque);
        for (int c = 0; c < 3; ++c)
            out[c] = vel[c] + dt * (record[c] * (f[c] + ext[c]));
        out[3] = vel[3] + dt * ang.x;
        out[4] = vel[4] + dt * ang.y;
        out[5] = vel[5] + dt * ang.z;
        body->m_vel = Vec3(out[0], out[1], out[2]);
        body->m_avel = Vec3(out[3], out[4], out[5]);
        ++k;
    });
    timers.Stop(CPhTimerTable::JR_MULL);
}

} // namespace PHYSICS
