// The danger metatask's threat check and its cycle of search, move and guard.
#include "npc/metatasks/danger_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/metatasks/metatask_tasks.h"
#include "scene/object/scene_object.h"

// Walks the agent through a wary cycle as a state machine: each update runs at most one state,
// which starts a task, polls one, or picks the next place. Search and ChoosePlace store the hidden
// place and the guard position, and StartMove and StartGuard turn them into task data, so a state
// relies on what the one before it left behind. Failures fall forward: without a place or a move
// the agent guards where it stands, and without a guard it searches again. Before any state runs,
// a changed threat may pass control to another metatask.
CRTTI CCA_AI_Metatask_DangerImpl::ms_rtti("CCA_AI_Metatask_DangerImpl", sizeof(CCA_AI_Metatask_DangerImpl),
                                          &CAI_Metatask::ms_rtti);

namespace {

constexpr int32_t kDgTaskMove = 1;
constexpr int32_t kDgTaskGuard = 2;
constexpr int32_t kDgMetaThreat = 7;
constexpr int32_t kDgSelectRandom = 2;
constexpr int32_t kDgSelectBest = 1;
constexpr int32_t kDgWaypoints = 0;
constexpr int32_t kDgHiddenMode = 4;
constexpr int32_t kDgSeesMode = 3;
constexpr float kDgHiddenBandMin = 20.0f;
constexpr float kDgHiddenBandMax = 200.0f;
constexpr float kDgHiddenRange = 100.0f;
constexpr float kDgWatchBandMin = 20.0f;
constexpr float kDgWatchBandMax = 500.0f;
constexpr float kDgWatchRange = 150.0f;
constexpr float kDgWatchHeight = 10.0f;
constexpr float kDgGuardMin = 3.0f;
constexpr float kDgGuardMax = 5.0f;
constexpr float kDgCheckMin = 0.75f;
constexpr float kDgCheckMax = 1.25f;
constexpr int32_t kDgCrouched = 2;
constexpr float kDgStanceBlend = 0.35f;
constexpr int32_t kDgStanceComment = 43;
constexpr int32_t kDgFoundComment = 52;
constexpr int32_t kDgMovingComment = 53;
constexpr int32_t kDgGuardingComment = 54;

}  // namespace

CCA_AI_Metatask_DangerImpl::CCA_AI_Metatask_DangerImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code,
                                                       const char* name)
    : CCA_AI_RecordMetatask(agent, fsm, code, name)
{
    static bool members_attached = false;
    // Only the scheduled record is listed. The state, the places and the timers are set anew by
    // TryActivate and the first states when a loaded metatask restarts.
    static CRTTI::t_member_dscr members[] = {
        {"m_next_data", 0, CV_MEMBER_OFFSET(m_next_data), int32_t(sizeof(m_next_data)), MT_XO,
         MF_READ | MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 1, "ca_danger");
}

// The target position is a snapshot taken here and nowhere else, so a danger that moves later is
// not followed: Search keeps looking around this point until the next activation.
bool CCA_AI_Metatask_DangerImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    if (!TakeOverWithRecord(now, current, drop))
        return false;
    // A name that finds no object is no failure: the object reference is tried next, then the
    // agent's own position. An empty name skips the lookup.
    const char* name = m_data.target_id.GetTextOrEmpty();
    CSceneObject* named = *name && m_agent ? m_agent->FindSceneObject(name) : nullptr;
    CGameObject* target = m_data.target.Get();
    if (named)
        m_target_position = named->GetWorldMatrix().GetTranslation();
    else if (target)
        m_target_position = target->GetWorldMatrix().GetTranslation();
    else if (m_agent)
        m_target_position = m_agent->GetWorldMatrix().GetTranslation();
    m_state = DS_START;
    return true;
}

void CCA_AI_Metatask_DangerImpl::Deactivate(float now, CAI_Metatask* next, int32_t* result)
{
    // Both stops run before their results are combined. Joined in one || expression, a move that
    // still runs would keep the guard task from being interrupted.
    const bool moving = StopMetataskTask(GetTask(kDgTaskMove), now, next);
    const bool guarding = StopMetataskTask(GetTask(kDgTaskGuard), now, next);
    if (m_agent) {
        m_agent->ReleaseLookAt();
        m_agent->ReleaseFacing();
    }
    *result = moving || guarding ? E_DEACT_LATER : E_DEACT_STOPPED;
}

void CCA_AI_Metatask_DangerImpl::Update(float now, float dt)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_DangerImpl_Update", "AI");
    // The state methods use m_agent without a check, so this test must stay ahead of them. When a
    // threat is handed over, no state runs in this update.
    if (!m_agent || HandOverThreat(now, dt))
        return;
    switch (m_state) {
    case DS_START:
        m_start_time = now;
        m_state = DS_FIRST_PLACE;
        break;
    case DS_FIRST_PLACE:
        // The comparison is strict: with a start at 10.0, an update at exactly 10.25 still waits
        // and the next one sets the place.
        if (now > m_start_time + kFirstPlaceDelay) {
            m_hidden_place = m_target_position;
            m_hidden_known = true;
            m_state = DS_PLACE;
        }
        break;
    case DS_SEARCH:
        Search();
        break;
    case DS_PLACE:
        ChoosePlace();
        break;
    case DS_MOVE:
        StartMove(now);
        break;
    case DS_MOVING:
        // A missing task counts as done but not as successful, so it leads to a search, just as a
        // failed move does.
        if (CAI_Task* move = GetTask(kDgTaskMove); IsMetataskTaskDone(move))
            m_state = move && move->m_task_successful ? DS_GUARD : DS_SEARCH;
        break;
    case DS_GUARD:
        StartGuard(now);
        break;
    case DS_GUARDING:
        CheckGuard(now);
        break;
    default:
        break;
    }
}

bool CCA_AI_Metatask_DangerImpl::HandOverThreat(float now, float dt)
{
    if (!m_agent->m_registered_threat.threat_changed)
        return false;
    // Stays -1 if ChooseThreatReaction does not write it, and is passed on as safe_dist either
    // way.
    float distance = -1.0f;
    const int32_t reaction = m_agent->ChooseThreatReaction(&distance);
    // Cleared before the reaction is looked at, so a change that calls for no reaction is judged
    // once and not again on each update.
    m_agent->m_registered_threat.threat_changed = 0;
    if (reaction == 0)
        return false;
    CCA_AI_Metatask_ThreatReaction::t_metatask_data data;
    data.reaction_type = reaction;
    data.safe_dist = distance;
    m_fsm->ScheduleMetatask(now, dt, kDgMetaThreat, &data);
    return true;
}

// Turns a result with index -1 into null, so Search needs to test only the pointer. Without a
// fight manager it also gives null, and the callers take their path for an empty search.
t_fm_location_dscr* CCA_AI_Metatask_DangerImpl::SearchWaypoint(t_position_query* query)
{
    CCustomFightManagerIface* manager = m_agent->GetFightManager();
    if (!manager)
        return nullptr;
    // CollectOwnWaypoints is given no size, so this buffer must keep the agent's full limit of
    // kMaxOwnWaypoints entries.
    int32_t own[CCustomAgent::kMaxOwnWaypoints];
    int32_t count = 0;
    m_agent->CollectOwnWaypoints(own, &count);
    t_fm_location_dscr* found = manager->GetBestLocation(query, own, count);
    return found && found->w_idx != -1 ? found : nullptr;
}

void CCA_AI_Metatask_DangerImpl::Search()
{
    t_position_query query(m_agent->GetFightManager(), m_agent);
    query.selection = kDgSelectRandom;
    query.location_kind = kDgWaypoints;
    query.visibility_mode = kDgHiddenMode;
    query.area_check = m_agent->HasSectorRestriction() ? 1 : 0;
    // The danger's position serves as both centre and target point, so this search is laid around
    // the danger, while the one in ChoosePlace is laid around the agent.
    query.centre = &m_target_position;
    query.min_distance = 0.0f;
    query.max_distance = m_agent->Tuning(CCustomAgent::T_COVER_SEARCH_RADIUS).AsFloat();
    query.target_point = &m_target_position;
    query.target_min_distance = kDgHiddenBandMin;
    query.target_max_distance = kDgHiddenBandMax;
    query.target_range = kDgHiddenRange;
    if (const t_fm_location_dscr* found = SearchWaypoint(&query)) {
        m_hidden_place = found->w_pos;
        m_hidden_known = true;
        m_agent->Comment(m_agent->GetCurrentTime(), kDgFoundComment, nullptr);
        m_state = DS_PLACE;
        return;
    }
    // StartGuard reads this flag and then guards without a point to watch. The old m_hidden_place
    // stays in place, and StartMove still takes its facing from it.
    m_hidden_known = false;
    const t_fm_location_dscr* place = m_agent->FindFollowPosition();
    if (place && place->w_idx != -1) {
        // The place must be held first, because the position is read back from m_holded_location
        // and not from the search result.
        m_agent->HoldLocation(place);
        m_guard_position = m_agent->m_holded_location.w_pos;
        m_state = DS_MOVE;
        return;
    }
    // Neither a waypoint nor a follow position was found, so the agent guards on the spot.
    m_state = DS_GUARD;
}

void CCA_AI_Metatask_DangerImpl::ChoosePlace()
{
    const t_fm_location_dscr* place = nullptr;
    // A follower takes its place by the leader alone: the sight test and the waypoint search below
    // are for agents that follow no one.
    if (m_agent->IsFollowing()) {
        place = m_agent->FindFollowPosition();
    } else {
        // The sight test aims above the place and not at it: a hidden place at height 2 is tested
        // at height 12.
        const Vec3 watched = Vec3Add(m_hidden_place, Vec3(0.0f, kDgWatchHeight, 0.0f));
        // An agent that already sees the hidden place guards from where it stands. The flag is
        // tested first, so no sight test is spent on an unknown place.
        if (m_hidden_known &&
            m_agent->GetCustomObject()->TestLineOfSightFromTarget(0, m_agent->GetSceneObj(), nullptr, watched)) {
            m_state = DS_GUARD;
            return;
        }
        // The query holds a pointer to this local, so it must live until SearchWaypoint has
        // returned.
        const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
        t_position_query query(m_agent->GetFightManager(), m_agent);
        query.selection = kDgSelectBest;
        query.location_kind = kDgWaypoints;
        query.visibility_mode = kDgSeesMode;
        query.area_check = m_agent->HasSectorRestriction() ? 1 : 0;
        query.centre = &own;
        query.max_distance = m_agent->Tuning(CCustomAgent::T_MAX_SEARCH_WAYPOINT_RADIUS).AsFloat();
        query.target_point = &m_hidden_place;
        query.target_min_distance = kDgWatchBandMin;
        query.target_max_distance = kDgWatchBandMax;
        query.target_range = kDgWatchRange;
        place = SearchWaypoint(&query);
    }
    // Guarding here is the preset outcome: it stands when there is no place or the place is too
    // near, and only the last branch replaces it with a move.
    m_state = DS_GUARD;
    if (!place || place->w_idx == -1)
        return;
    m_agent->HoldLocation(place);
    const Vec3 at = m_agent->m_holded_location.w_pos;
    // A place 9.9 away leaves the agent where it is, one 10.0 away starts a move. The near place
    // stays held all the same, since HoldLocation has already run.
    if (m_agent->GetCustomObject()->GetDistanceToPoint(at) >= kNearestGuardPlace) {
        m_guard_position = at;
        m_state = DS_MOVE;
    }
}

void CCA_AI_Metatask_DangerImpl::StartMove(float now)
{
    CCA_AI_Task_Move::t_task_data move;
    move.target_pos_0 = m_guard_position.x;
    move.target_pos_1 = m_guard_position.y;
    move.target_pos_2 = m_guard_position.z;
    // The hidden place at the guard position gives no direction: the zero one is handed on.
    Vec3 facing = Vec3Sub(m_hidden_place, m_guard_position);
    Vec3Normalize(facing);
    move.flag_target_dir = 1;
    move.target_dir_0 = facing.x;
    move.target_dir_1 = facing.y;
    move.target_dir_2 = facing.z;
    m_agent->Comment(now, kDgStanceComment, "DANGER");
    m_agent->ScheduleStance(now, kDgCrouched, kDgStanceBlend, false);
    CAI_Task* task = GetTask(kDgTaskMove);
    // A missing task or a refused Prepare means guarding here instead. The crouch asked for above
    // is not taken back.
    if (!task || !task->Prepare(now, m_code, 0, &move, 0)) {
        m_state = DS_GUARD;
        return;
    }
    // Released only once the move is accepted, so a refused move leaves the look-at and the facing
    // as they were.
    m_agent->ReleaseLookAt();
    m_agent->ReleaseFacing();
    m_agent->Comment(now, kDgMovingComment, nullptr);
    m_state = DS_MOVING;
}

void CCA_AI_Metatask_DangerImpl::StartGuard(float now)
{
    CCA_AI_Task_Guard::t_task_data guard;
    guard.timeout = m_agent->Uniform(kDgGuardMin, kDgGuardMax);
    // The mode and the target fields go together: the position is filled in only for the watching
    // mode, and otherwise keeps the record's defaults.
    guard.internal_flags = m_hidden_known ? kGuardWatching : kGuardLooking;
    if (m_hidden_known) {
        guard.target_pos_0 = m_hidden_place.x;
        guard.target_pos_1 = m_hidden_place.y;
        guard.target_pos_2 = m_hidden_place.z;
    }
    CAI_Task* task = GetTask(kDgTaskGuard);
    if (!task || !task->Prepare(now, m_code, 0, &guard, 0)) {
        m_state = DS_SEARCH;
        return;
    }
    m_agent->Comment(now, kDgGuardingComment, nullptr);
    // Sets the first leader check of this guard: begun at 20.0, it comes between 20.75 and 21.25.
    m_next_check = now + m_agent->Uniform(kDgCheckMin, kDgCheckMax);
    m_state = DS_GUARDING;
}

void CCA_AI_Metatask_DangerImpl::CheckGuard(float now)
{
    // The end of the guard comes before the leader checks, so it is noticed on each update and
    // does not wait for m_next_check.
    if (IsMetataskTaskDone(GetTask(kDgTaskGuard))) {
        m_state = DS_SEARCH;
        return;
    }
    CGameObject* leader = m_agent->IsFollowing() ? m_agent->m_leader.Get() : nullptr;
    if (!leader || now < m_next_check)
        return;
    m_next_check = now + m_agent->Uniform(kDgCheckMin, kDgCheckMax);
    const float d = m_agent->GetCustomObject()->GetDistanceToPoint(leader->GetWorldMatrix().GetTranslation());
    // Both ends of the band count as inside: with a band of 50 to 300, a leader at 50 lets the
    // guard go on and one at 49 ends it. A sector change ends it at any distance.
    if (m_agent->m_ai_sector_changed || d < m_agent->Tuning(CCustomAgent::T_FOLLOWER_MIN_DIST).AsFloat() ||
        d > m_agent->Tuning(CCustomAgent::T_FOLLOWER_MAX_DIST).AsFloat())
        m_state = DS_SEARCH;
}
