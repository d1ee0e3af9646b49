// The sniper: its target search over the sniper sectors, its fire at an
// object or a point, and its states.
#include "npc/tasks/sniper_mode_task.h"

#include "foundation/perf/perf_monitor.h"
#include "navigation/sectors/ai_agent.h"
#include "navigation/sectors/ai_sector.h"
#include "navigation/waypoint_data.h"
#include "npc/agent/custom_agent.h"
#include "npc/npc_imports.h"
#include "scene/graph/scene.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"
#include "scene/scene_imports.h"

#include <algorithm>

namespace {

// Runs a stationary shooter as a state machine that leaves the shooting itself to the fire task.
// Prepare sets state 1, and FSM_Update then moves between states that set up a shot and states
// that poll on m_timer for something better. FindSnipeTarget does the searching for the target
// states and the point states alike, and TakeTarget turns an enemy it found into the agent's
// opponent and goes back to the first-shot delay. PrepareSnipeFire reads m_target and
// m_target_point, so these have to be set before it is called.
constexpr int32_t kSniperTaskFire = 5;
constexpr int32_t kSniperSightMode = 0;

// An index in [0, n) from a draw in [0, n]: a draw of exactly n is the last one.
int32_t DrawIndex(CCustomAgent* agent, int32_t n)
{
    // n has to be at least 1, because std::clamp is undefined when its upper bound n - 1 lies
    // below 0; the callers turn empty lists away first. The cast cuts off the fraction: with n = 3
    // a draw of 2.7 gives 2, and a draw of 3.0 gives 3, which is clamped to 2.
    return std::clamp(int32_t(agent->Uniform(0.0f, float(n))), 0, n - 1);
}

// The scene's sector of each member of the group, in member order (null for a member that names none).
std::vector<CAISector*> SectorsOfGroup(CCustomAgent* agent, CGroupObj* group)
{
    std::vector<CSceneObject*> members;
    group->CollectMembers(&members);
    CSceneObject* placed = agent->GetSceneObj();
    // Without a placed scene object or a scene there is no subdivision to search, and the result
    // is a list of nulls as long as the member list. Callers have to check the entries, not just
    // the size.
    IAISectorSubdiv* subdiv = placed && placed->GetScene() ? placed->GetScene()->GetAISectors() : nullptr;
    std::vector<CAISector*> sectors;
    for (CSceneObject* member : members)
        sectors.push_back(subdiv ? subdiv->FindSector(member->GetName()) : nullptr);
    return sectors;
}

}  // namespace

bool CCA_AI_Task_SniperModeImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task, CBaseObject* data,
                                         int32_t flag)
{
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    // State 1 reads the agent's opponent afresh and overwrites m_target and m_target_score, so
    // neither is reset here.
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_SniperModeImpl::Interrupt(float now, bool success, CAI_Metatask* next, bool dying)
{
    CAI_Task::Interrupt(now, success, next, dying);
    // The fire task it started would go on shooting at the last target or point.
    CAI_Task* fire = m_fsm->GetTask(kSniperTaskFire);
    // PrepareSnipeFire passes m_code as the parent task, and the comparison with it limits this to
    // a fire task started from here. One that belongs to another task, or that is already
    // interrupted, is left alone.
    if (fire && fire->m_task_enabled && !fire->m_task_interrupted && fire->m_parent_task_code == m_code)
        fire->Interrupt(now, success, next, dying);
    Finish(now, success);
}

void CCA_AI_Task_SniperModeImpl::CollectSectors(std::vector<CAISector*>* sectors)
{
    sectors->clear();
    // The group takes precedence without falling back: when none of its members names a sector the
    // list stays empty, even if the agent has a sniper sector of its own.
    if (CGroupObj* group = m_agent->GetSniperGroup()) {
        for (CAISector* sector : SectorsOfGroup(m_agent, group))
            if (sector)
                sectors->push_back(sector);
    } else if (CAISector* sector = m_agent->GetSniperSector()) {
        sectors->push_back(sector);
    }
}

CAISector* CCA_AI_Task_SniperModeImpl::PickSector()
{
    CGroupObj* group = m_agent->GetSniperGroup();
    if (!group)
        return m_agent->GetSniperSector();
    // An empty group has no sector to pick.
    const std::vector<CAISector*> sectors = SectorsOfGroup(m_agent, group);
    // The draw runs over all members, so one that names no sector can come up and give null;
    // PickSectorTarget then reports no point.
    return sectors.empty() ? nullptr : sectors[size_t(DrawIndex(m_agent, int32_t(sectors.size())))];
}

// Carries best and best_score in and out, so calling it for one sector after another gives the
// best enemy over all of them.
void CCA_AI_Task_SniperModeImpl::ScanSectorForTarget(CAISector* sector, CGameObject** best, float* best_score)
{
    CObjList* agents = sector->GetAgents();
    CCustomAISceneIface* scene = m_agent->GetAIScene();
    CCustomObjectIface* senses = m_agent->GetCustomObject();
    if (!agents || !scene || !senses)
        return;
    for (CBaseObject* entry = agents->First(); entry; entry = agents->Next()) {
        auto* listed = dynamic_cast<CAIAgent*>(entry);
        auto* object = listed ? dynamic_cast<CGameObject*>(listed->GetOwnerObject()) : nullptr;
        t_ai_relationship relation;
        // A score of -1 means there is nothing to beat yet. Otherwise an enemy needs a strictly
        // higher value: of visible enemies with 3, 5 and 5 the second is kept and the third
        // skipped.
        if (!object || object == m_agent || !scene->GetRelationship(m_agent, object, &relation) ||
            relation.kind != kRelationEnemy || (*best_score != -1.0f && relation.value <= *best_score))
            continue;
        int32_t seen = -1;
        // Sight is tested last, for enemies that would win, which saves line tests. An unseen
        // enemy leaves best_score alone, so it cannot shut out a visible one of lower value.
        if (senses->TestLineOfSightFrom(kSniperSightMode, m_agent->GetSceneObj(), object->GetSceneObj(), true, &seen)) {
            *best = object;
            *best_score = relation.value;
        }
    }
}

bool CCA_AI_Task_SniperModeImpl::PickSectorTarget(CAISector* sector, Vec3* point)
{
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    CWaypointData* waypoints = manager ? manager->GetWaypointData() : nullptr;
    // A sector without waypoints has no point to give.
    if (!sector || !waypoints || sector->GetWaypointCount() == 0)
        return false;
    Vec3 waypoint;
    // One waypoint is drawn and tried once. If it gives no position, or no fire position is found
    // near it, there is no second draw; FindSnipeTarget goes on to the dummies.
    if (!waypoints->GetWaypointPos(sector->GetWaypoint(DrawIndex(m_agent, sector->GetWaypointCount())), &waypoint))
        return false;
    const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
    return manager->FindNearestFirePosition(waypoint, kNearFirePositionRange, own, nullptr, sector, point);
}

bool CCA_AI_Task_SniperModeImpl::FindSnipeTarget(CGameObject* current, float current_score, bool allow_points,
                                                 Vec3* point, CGameObject** object, float* score)
{
    CV_PERF_MONITOR("CCA_AI_Task_SniperMode_FindSnipeTarget", "AI");
    *score = -1.0f;
    *object = nullptr;
    // Starting from the current target makes the others beat its score: at 3, an enemy of 3
    // changes nothing and one of 4 takes over.
    CGameObject* best = current;
    float best_score = current_score;
    std::vector<CAISector*> sectors;
    CollectSectors(&sectors);
    for (CAISector* sector : sectors)
        ScanSectorForTarget(sector, &best, &best_score);
    if (best) {
        // Keeping the current target is reported as false with a null object, so a caller that
        // passes a current target never gets a random point.
        if (best == current)
            return false;
        *object = best;
        *score = best_score;
        return true;
    }
    if (!allow_points)
        return false;
    if (PickSectorTarget(PickSector(), point))
        return true;
    CGroupObj* dummies = m_agent->GetSniperDummies();
    std::vector<CSceneObject*> members;
    if (dummies)
        dummies->CollectMembers(&members);
    if (members.empty())
        return false;
    *point = members[size_t(DrawIndex(m_agent, int32_t(members.size())))]->GetWorldMatrix().GetTranslation();
    return true;
}

bool CCA_AI_Task_SniperModeImpl::PrepareSnipeFire(float now, bool near_fire)
{
    CCA_AI_Task_Fire::t_task_data fire;
    // The object wins over the point whatever near_fire says. To fire at the point, m_target must
    // be cleared or no longer resolve.
    if (m_target.Get()) {
        fire.internal_flags |= kFireAtObject;
        m_agent->AimToFightTarget(now);
    } else {
        m_agent->StopAim();
        fire.proxy_target_0 = m_target_point.x, fire.proxy_target_1 = m_target_point.y,
        fire.proxy_target_2 = m_target_point.z;
        fire.internal_flags |= kFireAtPoint;
        // The flags add up: 0xC with near fire's 0x10 gives 0x1C, with aimed fire's 0x2 it gives
        // 0xE.
        if (near_fire) {
            fire.internal_flags |= kNearFire;
            fire.use_shot_timeout = 1;
            fire.shot_timeout_min = m_agent->Tuning(CCustomAgent::T_SNIPER_TARGET_NEAR_FIRE_TIMEOUT_MIN).AsFloat();
            fire.shot_timeout_max = m_agent->Tuning(CCustomAgent::T_SNIPER_TARGET_NEAR_FIRE_TIMEOUT_MAX).AsFloat();
        } else {
            fire.internal_flags |= kAimedFire;
        }
        m_agent->AimToPosition(now, m_target_point, false);
    }
    CAI_Task* task = m_fsm->GetTask(kSniperTaskFire);
    return task && task->Prepare(now, m_parent_metatask_code, m_code, &fire, 0);
}

bool CCA_AI_Task_SniperModeImpl::TakeTarget(CGameObject* object, float score)
{
    // The opponent is set first because it can be refused; the target, its score and the state
    // then stay as they were.
    if (!m_agent->m_opponent.SetObject(object)) {
        CAI_Metatask* parent = GetParentMetatask();
        m_agent->Error("Error '%s': Task \"%s\" - Bad param number %d type", m_agent->GetName(),
                       parent ? parent->GetName() : "", 1);
        return false;
    }
    m_target.Set(object);
    m_target_score = score;
    // State 2 draws a new first-shot delay, so each change of target costs a pause before the
    // shot.
    m_state = 2;
    return true;
}

void CCA_AI_Task_SniperModeImpl::ShootAtTarget(float now)
{
    // Set before the search, so that a way out that stays in state 4 waits before the next try,
    // including a target that TakeTarget refuses.
    m_timer = now + m_agent->Uniform(0.75f, 1.2f);
    CGameObject* target = m_target.Get();
    int32_t bone = -1;
    if (!target || m_agent->IsFireToAimedObjPossible(now, &bone)) {
        Vec3 point;
        CGameObject* found = nullptr;
        float score = -1.0f;
        if (FindSnipeTarget(target, m_target_score, false, &point, &found, &score)) {
            TakeTarget(found, score);
            return;
        }
        // A target that is gone and no other one: random points.
        if (!target)
            m_state = 5;
        return;
    }
    // The target exists but can no longer be hit. It has to be cleared, or PrepareSnipeFire in
    // state 8 would fire at the object instead of the point stored here.
    m_target.Clear();
    m_state = m_agent->GetFirePoint(&m_target_point) ? 8 : 5;
}

void CCA_AI_Task_SniperModeImpl::ShootAtRandomPoints(float now)
{
    Vec3 point;
    CGameObject* found = nullptr;
    float score = -1.0f;
    if (!FindSnipeTarget(nullptr, -1.0f, true, &point, &found, &score)) {
        m_agent->Comment(now, kCommentNoTarget, nullptr);
        m_timer = now + m_agent->Uniform(0.5f, 1.0f);
        m_state = 7;
        return;
    }
    if (found) {
        TakeTarget(found, score);
        return;
    }
    // At most one point per aim time.
    if (!m_point_aiming || now > m_aim_end) {
        // State 5 clears m_point_aiming, so the first point is used at once. If 3 seconds of aim
        // time are drawn at 10.0, polls up to 13.0 drop the points they find and merely look for
        // enemies.
        m_target_point = point;
        m_point_aiming = 0;
        PrepareSnipeFire(now, false);
    }
    m_timer = now + m_agent->Uniform(0.75f, 1.1f);
    // Zero means that a point was just taken and its aim time starts now; otherwise the running
    // end time is kept.
    if (!m_point_aiming) {
        m_aim_end = now + m_agent->Uniform(m_agent->Tuning(CCustomAgent::T_SNIPER_AIM_TIMEOUT_MIN).AsFloat(),
                                           m_agent->Tuning(CCustomAgent::T_SNIPER_AIM_TIMEOUT_MAX).AsFloat());
        m_point_aiming = 1;
    }
}

void CCA_AI_Task_SniperModeImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_SniperModeImpl_FSM_Update", "AI");
    switch (m_state) {
    case 1: {
        CGameObject* opponent = m_agent->m_opponent.IsValid() ? m_agent->m_opponent.GetAgent() : nullptr;
        m_target.Set(opponent);
        m_target_score = -1.0f;
        m_state = opponent ? 2 : 5;
        break;
    }
    case 2:
        m_first_shot = now + m_agent->Uniform(m_agent->Tuning(CCustomAgent::T_SNIPER_FIRST_SHOT_TIMEOUT_MIN).AsFloat(),
                                              m_agent->Tuning(CCustomAgent::T_SNIPER_FIRST_SHOT_TIMEOUT_MAX).AsFloat());
        m_state = 3;
        break;
    case 3:
        if (now < m_first_shot)
            break;
        PrepareSnipeFire(now, false);
        m_timer = now + m_agent->Uniform(0.75f, 1.1f);
        m_state = 4;
        break;
    case 4:
        if (now >= m_timer)
            ShootAtTarget(now);
        break;
    case 5:
        m_point_aiming = 0;
        // A time in the past makes state 6 due on its first update, whatever timer another state
        // left behind.
        m_timer = now - 1.0f;
        m_state = 6;
        break;
    case 6:
        if (now >= m_timer)
            ShootAtRandomPoints(now);
        break;
    case 7:
        if (now >= m_timer)
            m_state = 5;
        break;
    case 8:
        PrepareSnipeFire(now, true);
        m_timer = now - 1.0f;
        m_state = 9;
        break;
    case 9:
        if (now >= m_timer) {
            Vec3 point;
            CGameObject* found = nullptr;
            float score = -1.0f;
            // A random point comes back as true with found null and counts as nothing here, as
            // does a refused target: the near fire goes on and the search repeats after 0.75 to
            // 1.1 seconds.
            if (!FindSnipeTarget(nullptr, -1.0f, true, &point, &found, &score) || !found || !TakeTarget(found, score))
                m_timer = now + m_agent->Uniform(0.75f, 1.1f);
        }
        break;
    default: break;
    }
}
