// The island groups of a step and the step itself.
#include "foundation/kernel/assert.h"
#include "physics/core/ph_group_lists.h"
#include "physics/core/ph_manager.h"

#include <algorithm>
#include <functional>
#include <numeric>

namespace PHYSICS {

// Frees each group's member and joint lists, then the group list itself. The group nodes stay
// until the loop ends because the walk still reads their prev links. The -1 makes a second call
// return at once.
void CPhManager::ClearGroups()
{
    if (m_group_list < 0)
        return;
    for (int32_t g = m_groups.Entry(m_group_list).prev; g != m_group_list; g = m_groups.Entry(g).prev) {
        const t_group_value& group = m_groups.Entry(g).value;
        m_pool.Unlink(group.members);
        m_pool.Free(group.members);
        m_pool.Unlink(group.joints);
        m_pool.Free(group.joints);
    }
    m_groups.Unlink(m_group_list);
    m_groups.Free(m_group_list);
    m_group_list = -1;
}

// Needs m_group_list to be a valid head already. BuildGroups passes kind 1 for groups grown from
// joints and 0 for the one that gathers loose bodies.
int32_t CPhManager::NewGroup(int32_t kind)
{
    t_group_value group{m_pool.NewHead(), m_pool.NewHead(), kind};
    return m_groups.InsertAfter(m_group_list, group);
}

void CPhManager::AddBodyToGroup(int32_t group, CPhBody* body)
{
    body->m_group = group;
    int32_t members = m_groups.Entry(group).value.members;
    m_pool.InsertAfter(members, reinterpret_cast<uintptr_t>(body));
}

void CPhManager::MergeGroups(int32_t into, int32_t from)
{
    t_group_value source = m_groups.Entry(from).value;
    // Relabel before the splice: afterwards the bodies hang in the target's list, and a walk from
    // the source head would no longer find them.
    for (int32_t e = m_pool.Entry(source.members).prev; e != source.members; e = m_pool.Entry(e).prev)
        reinterpret_cast<CPhBody*>(m_pool.Entry(e).value)->m_group = into;
    const t_group_value target = m_groups.Entry(into).value;
    m_pool.Splice(target.members, source.members);
    m_pool.Splice(target.joints, source.joints);
    m_pool.Free(source.members);
    m_pool.Free(source.joints);
    m_groups.Free(from);
}

// Grows islands one joint at a time. With joints A-B, C-D and B-C, the first two open {A, B} and
// {C, D}; the third finds B and C in different groups and merges them into {A, B, C, D}. Immovable
// bodies join no group, so two stacks on one fixed floor stay separate.
void CPhManager::BuildGroups()
{
    ClearGroups();
    m_group_list = m_groups.NewHead();
    const int32_t step_head = m_step_joints.head;
    for (int32_t e = m_links.Entry(step_head).prev; e != step_head; e = m_links.Entry(e).prev) {
        CPhJointF* joint = reinterpret_cast<CPhJointF*>(m_links.Entry(e).value);
        CPhBody* b0 = MovableOrNull(joint->m_body0);
        CPhBody* b1 = MovableOrNull(joint->m_body1);
        // From here on b0 is movable and b1 is movable or null. A joint without a movable body has
        // nothing to solve and is dropped.
        if (!b0) {
            if (!b1)
                continue;
            b0 = b1;
            b1 = nullptr;
        }
        int32_t g = b0->m_group;
        if (g == -1) {
            g = NewGroup(1);
            AddBodyToGroup(g, b0);
        }
        if (b1) {
            if (b1->m_group == -1)
                AddBodyToGroup(g, b1);
            else if (b1->m_group != g)
                MergeGroups(g, b1->m_group);
        }
        m_pool.InsertAfter(m_groups.Entry(g).value.joints, reinterpret_cast<uintptr_t>(joint));
    }
    int32_t free_group = -1;
    // Bodies that no joint brought into a group share one, opened when the first is found. Those
    // with zero mass or asleep are left out, so Step neither prepares nor integrates them.
    for (int32_t e = m_pool.Entry(l_objects.head).prev; e != l_objects.head; e = m_pool.Entry(e).prev) {
        CPhBody* body = reinterpret_cast<CPhBody*>(m_pool.Entry(e).value);
        if (body->m_group != -1 || body->m_local.mass == 0.0f || (body->m_flags & PH_OBJ_SLEEPING))
            continue;
        if (free_group == -1)
            free_group = NewGroup(0);
        AddBodyToGroup(free_group, body);
    }
}

namespace {

// The quiet counter sits in the low bits of m_flags, so the mask alone yields the count. A body
// already flagged asleep passes whatever its count, which lets the flag Integrate sets in a trial
// step count here.
bool PhBodyMaySleep(const CPhBody* body)
{
    return (body->m_flags & PH_OBJ_QUIET_MASK) >= uint32_t(body->m_sleep_steps) || (body->m_flags & PH_OBJ_SLEEPING);
}

void PhPutBodyToSleep(CPhBody* body)
{
    body->m_flags = (body->m_flags & ~(PH_OBJ_WOKEN | PH_OBJ_QUIET_MASK)) | PH_OBJ_SLEEPING;
}

// A joint that makes its two bodies sleep and wake together: any joint but a contact, between two
// movable bodies (a broken joint has none).
bool PhJointTiesSleep(const CPhJointF* joint)
{
    return joint->GetType() != PH_JOINT_CONTACT && MovableOrNull(joint->m_body0) && MovableOrNull(joint->m_body1);
}

// Finds the entry that is its own parent, pointing entries at their grandparent on the way to
// shorten later searches. With parents {1, 2, 3, 3}, a call for 0 sets entry 0 to 2, moves on to
// 2, then to 3, and returns 3.
int32_t PhSleepSetRoot(std::vector<int32_t>& parents, int32_t i)
{
    while (parents[size_t(i)] != i) {
        parents[size_t(i)] = parents[size_t(parents[size_t(i)])];
        i = parents[size_t(i)];
    }
    return i;
}

} // namespace

// Expects bodies that Integrate has just updated. Bodies tied directly or through others form a
// set that sleeps only if all its members may. If A and B are tied and only A is quiet, both stay
// awake, while a C that merely touches them is judged alone.
void CPhManager::SleepTestGroup(const t_group_value& group)
{
    bool tied = false;
    ForEachJoint(m_pool, group.joints, [&](const CPhJointF* joint) { tied = tied || PhJointTiesSleep(joint); });
    if (!tied) {
        ForEachBody(m_pool, group.members, [](CPhBody* body) {
            if (PhBodyMaySleep(body))
                PhPutBodyToSleep(body);
        });
        return;
    }
    std::vector<CPhBody*>& bodies = m_sleep_bodies;
    bodies.clear();
    ForEachBody(m_pool, group.members, [&](CPhBody* body) { bodies.push_back(body); });
    // Sorting by address lets index_of use binary search. It has no not-found case: both bodies of
    // a tying joint must be members, which BuildGroups ensures.
    std::sort(bodies.begin(), bodies.end(), std::less<CPhBody*>());
    const auto index_of = [&](CPhBody* body) {
        return int32_t(std::lower_bound(bodies.begin(), bodies.end(), body, std::less<CPhBody*>()) - bodies.begin());
    };
    std::vector<int32_t>& parents = m_sleep_parents;
    parents.resize(bodies.size());
    std::iota(parents.begin(), parents.end(), 0);
    ForEachJoint(m_pool, group.joints, [&](const CPhJointF* joint) {
        if (PhJointTiesSleep(joint))
            parents[size_t(PhSleepSetRoot(parents, index_of(joint->m_body0)))] =
                PhSleepSetRoot(parents, index_of(joint->m_body1));
    });
    std::vector<uint8_t>& keep_awake = m_sleep_keep_awake;
    keep_awake.assign(bodies.size(), 0);
    // All marks must be set before the next loop reads them, since the last body of a set may be
    // the one keeping it awake.
    for (size_t i = 0; i < bodies.size(); ++i)
        if (!PhBodyMaySleep(bodies[i]))
            keep_awake[size_t(PhSleepSetRoot(parents, int32_t(i)))] = 1;
    for (size_t i = 0; i < bodies.size(); ++i) {
        if (keep_awake[size_t(PhSleepSetRoot(parents, int32_t(i)))])
            bodies[i]->m_flags &= ~uint32_t(PH_OBJ_SLEEPING);
        else
            PhPutBodyToSleep(bodies[i]);
    }
}

// Within a group PrepareStep must run before the solver and Integrate after it, since Integrate
// moves bodies by their velocities and clears force and torque. A computing method other than 0, 1
// or 2 solves no joints; the bodies are just integrated.
void CPhManager::Step(float dt)
{
    CPhTimerTable& timers = g_ph_timers;
    for (int slot = CPhTimerTable::STEP_START; slot <= CPhTimerTable::GROUPS_START; ++slot)
        timers.Start(slot);
    BuildGroups();
    timers.Start(CPhTimerTable::GROUPS_END);
    for (int slot = CPhTimerTable::INTEGRATE; slot <= CPhTimerTable::LCP; ++slot)
        timers.Zero(slot);
    timers.Zero(CPhTimerTable::N_JOINT_ROWS);
    timers.Zero(CPhTimerTable::N_OBJECTS);

    const Vec3 gravity = int(m_params.gravity_on) ? m_params.gravity : Vec3();
    const Vec3 zero;
    const int method = int(m_params.computing_method);
    auto integrate = [&](const t_group_value& group) {
        timers.Start(CPhTimerTable::LAP);
        for (int32_t e = m_pool.Entry(group.members).prev; e != group.members; e = m_pool.Entry(e).prev)
            reinterpret_cast<CPhBody*>(m_pool.Entry(e).value)->Integrate(dt);
        SleepTestGroup(group);
        timers.Stop(CPhTimerTable::INTEGRATE);
    };
    // The groups for the Gauss-Seidel solver are gathered and taken by falling joint count (in the
    // order they came among equals), so that a batch of lanes holds groups of like length. Each
    // waits in a lane until all are taken (or the last), then the batch is swept side by side and
    // finished in lane order; a group without rows is finished at once. The groups share no body,
    // so every group ends as it does alone, whichever batch it joins.
    t_group_value waiting[kPGSLanes];
    int32_t lanes = 0;
    auto finish_lanes = [&]() {
        if (lanes == 0)
            return;
        timers.Start(CPhTimerTable::LAP);
        PGSIterate(m_pgs_lanes, lanes, int32_t(m_params.computing_precision));
        timers.Stop(CPhTimerTable::LCP);
        for (int32_t l = 0; l < lanes; ++l) {
            PGSEnd(dt, m_pgs_lanes[l]);
            integrate(waiting[l]);
        }
        lanes = 0;
    };
    m_pgs_groups.clear();
    for (int32_t g = m_groups.Entry(m_group_list).prev; g != m_group_list; g = m_groups.Entry(g).prev) {
        const t_group_value group = m_groups.Entry(g).value;
        int32_t n = 0, m = 0;
        for (int32_t e = m_pool.Entry(group.members).prev; e != group.members; e = m_pool.Entry(e).prev, ++n)
            reinterpret_cast<CPhBody*>(m_pool.Entry(e).value)->PrepareStep(dt, gravity, zero, zero, zero);
        for (int32_t e = m_pool.Entry(group.joints).prev; e != group.joints; e = m_pool.Entry(e).prev)
            ++m;
        // Methods 0 and 1 solve only groups whose joints all have the matrix form.
        const int solver = (method == 0 || method == 1) && !GroupHasMatrixForm(group.joints) ? 2 : method;
        if (solver == 2) {
            // The last field is the group's arrival index, which breaks ties because std::sort is
            // not stable. Joint counts 3, 7, 3 come out as 7, the first 3, the second 3.
            m_pgs_groups.push_back({group, n, m, int32_t(m_pgs_groups.size())});
            continue;
        }
        if (solver == 0)
            SolveDense(dt, group.members, n, group.joints, m);
        else if (solver == 1)
            SolveIterative(dt, group.members, n, group.joints, m);
        integrate(group);
    }
    std::sort(m_pgs_groups.begin(), m_pgs_groups.end(), [](const t_pgs_group& a, const t_pgs_group& b) {
        return a.m != b.m ? a.m > b.m : a.came < b.came;
    });
    for (const t_pgs_group& pending : m_pgs_groups) {
        t_pgs_lane& lane = m_pgs_lanes[lanes];
        lane.bodies = pending.group.members, lane.n = pending.n, lane.joints = pending.group.joints, lane.m = pending.m;
        // lanes does not advance here, so the next group reuses this slot and waiting[l] keeps
        // matching m_pgs_lanes[l].
        if (!PGSBegin(dt, lane)) {
            integrate(pending.group);
            continue;
        }
        waiting[lanes++] = pending.group;
        if (lanes == kPGSLanes)
            finish_lanes();
    }
    // Sweeps the last, perhaps partly filled batch; with no lane waiting it does nothing.
    finish_lanes();
    timers.Start(CPhTimerTable::STEP_END);
}

} // namespace PHYSICS
