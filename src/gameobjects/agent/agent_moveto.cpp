// The agent's motion step and its move-to: a path planned over the scene's
// waypoint set (toward a navigation-graph node, over that graph), handed to
// the physics agent and followed through a small state machine that reacts to
// the physics agent's status bits (arrived, blocked, free again); moves along
// a direction; the shape sweep.
#include "gameobjects/agent/agent.h"

#include "core/lists/obj_list.h"
#include "game/base/game_base.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object_events.h"
#include "navigation/graph/navig_graph.h"
#include "navigation/waypoint_data.h"
#include "physics/iface/phys_agent.h"
#include "physics/iface/phys_ctx.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The physics agent's status bits.
constexpr int kStatusArrived = 0x1;
constexpr int kStatusBlocked = 0x2;
constexpr int kStatusFree = 0x4;
// Below this remaining distance the agent is told once that it nears its target.
constexpr float kNearTargetDistance = 20.0f;
constexpr float kPathLookupRadius = 50.0f;
// A route's first node this near the start is not walked to (unless it is the goal).
constexpr float kRouteStartReach = 1.0f;
constexpr uint32_t kPathDebugColour = 0xFFFF0000u;
constexpr float kPathDebugTime = 5.0f;
// The thick ray of the shape sweep.
constexpr uint32_t kSweepRayFlags = 0x20;

// The path search's penalty: the request's filter asked about the candidate.
float MoveFilterPenalty(int32_t index, const CWaypointData::t_record_base* record, void* user)
{
    // user is the filter that FindPath stored in penalty_user, so the two must agree on its type.
    return static_cast<CAgent::IMovePathFilter*>(user)->Penalty(index, record->position);
}

}  // namespace

// ---- starting and ending a move-to ----

int CAgent::SetupMoveTo(const MoveRequest& request)
{
    // Plans the path at once but leaves the walking to StepMoveTo. A request made while a move
    // runs only replaces the path and raises the repath flag; otherwise the state machine starts
    // from state 1.
    t_motion_state& motion = m_motion;
    if (motion.mode == 3) {
        Error("Agent \"%s\": SetupMoveTo in manoeuvre mode", GetName());
        return 0;
    }
    CSceneObject* object = GetSceneObj();
    if (!object || !I_Agent || !IsFiniteVec(request.target)) {
        // A request that cannot be served also asks the move in progress to stop, so the agent
        // does not go on toward the old target.
        TerminateMoveTo();
        return 0;
    }
    // The target is kept in the motion state because StepMoveTo plans to it again after a
    // blockage.
    MatrixToPoint(request.target, &motion.move_target_tm);
    motion.near_target_signalled = 0;
    if (!FindPath(object->GetWorldTM(), motion.move_target_tm, motion.path, kPathCapacity, &motion.path_length,
                  request)) {
        TerminateMoveTo();
        return 0;
    }
    motion.move_has_dir = Vec3Length(request.final_dir) > 0.0001f ? 1 : 0;
    motion.request = request;
    motion.path_turn_start = kUnset;
    if (motion.mode == 1) {
        // Clearing the stop flag keeps an earlier cancel from ending the new move. The repath flag
        // also revives a move that is already in state 4 or 5.
        motion.move_stop_req = 0;
        motion.move_repath_req = 1;
        return 1;
    }
    motion.move_state = 1;
    motion.move_stop_req = 0;
    motion.move_repath_req = 0;
    motion.move_tag = -1;
    motion.move_start_time = GetCurrentTime();
    motion.mode = 1;
    motion.finished = 0;
    CGameBase* game = GetGameBase();
    if (game && game->GetVar(GV_DBG_TRACE_AGENTS_PATHS).AsInt() > 0)
        for (int32_t i = 1; i < motion.path_length; ++i)
            game->AddDebugLine(motion.path[i - 1], motion.path[i], kPathDebugColour, kPathDebugTime);
    return 1;
}

// A request with route_goal is planned over that node's graph and ignores to; other requests use
// the scene's waypoint set. count is written only on success.
int CAgent::FindPath(const Matrix44& from, const Matrix44& to, Vec3* points, int capacity, int32_t* count,
                     const MoveRequest& request)
{
    if (request.route_goal)
        return FindGraphRoute(from.GetTranslation(), request.route_goal, points, capacity, count);
    CScene* scene = GetSceneObj() ? GetSceneObj()->GetScene() : nullptr;
    // A waypoint set of another type gives null here and counts as no path.
    auto* waypoints = scene ? dynamic_cast<CWaypointData*>(scene->GetAIWaypoints()) : nullptr;
    if (!waypoints)
        return 0;
    const Vec3 start = from.GetTranslation();
    const Vec3 goal = to.GetTranslation();
    CWaypointData::t_path_query query;
    // The query holds pointers to these locals, so they must live until QueryPath returns.
    query.start.point = &start;
    query.end.point = &goal;
    query.flags = CWaypointData::PATH_USE_GROUPS;
    query.radius = kPathLookupRadius;
    if (request.filter) {
        query.penalty = MoveFilterPenalty;
        query.penalty_user = request.filter;
    }
    query.out_points = points;
    query.out_capacity = capacity;
    if (!waypoints->QueryPath(&query))
        return 0;
    *count = query.out_count;
    return 1;
}

// Enters the graph at the node nearest to start in a straight line, runs the search from there to
// goal, and writes start followed by the route's nodes.
int CAgent::FindGraphRoute(const Vec3& start, CNavigNode* goal, Vec3* points, int capacity, int32_t* count)
{
    CNavigGraph* graph = goal->m_graph;
    std::vector<CNavigNode*> nodes;
    graph->GetNodes(&nodes);
    CNavigNode* first = nullptr;
    float nearest = 0.0f;
    for (CNavigNode* node : nodes) {
        const float distance = Vec3Length(Vec3Sub(node->GetWorldTM().GetTranslation(), start));
        if (!first || distance < nearest) {
            first = node;
            nearest = distance;
        }
    }
    graph->AStar(first, goal, nullptr, nullptr, 0);
    CObjList* path = graph->GetPath();
    // A first node under 1 unit away is dropped so that the agent does not step back to it. A
    // route of one node keeps it, since that node is the goal.
    const bool skip_first = nearest < kRouteStartReach && path->GetCount() > 1;
    // The extra 1 is the start point. Three nodes with the first one skipped need 3 - 1 + 1 = 3
    // points. Checking this before writing keeps the loop below inside the caller's array.
    const int32_t used = path->GetCount() - (skip_first ? 1 : 0) + 1;
    if (path->GetCount() == 0 || used > capacity) {
        Log("Agent \"%s\": no route over navigation graph \"%s\" to \"%s\" (%d node(s))", GetName(),
            graph->GetGraphName(), goal->GetName(), int(path->GetCount()));
        return 0;
    }
    int32_t written = 0;
    points[written++] = start;
    int32_t index = 0;
    // The list keeps the iteration position itself, so nothing in this loop may walk the same
    // list.
    for (CBaseObject* item = path->First(); item; item = path->Next(), ++index) {
        if (index > 0 || !skip_first)
            points[written++] = static_cast<CNavigNode*>(item)->GetWorldTM().GetTranslation();
    }
    *count = written;
    Log("Agent \"%s\": route over navigation graph \"%s\" from \"%s\" to \"%s\": %d node(s)", GetName(),
        graph->GetGraphName(), first->GetName(), goal->GetName(), int(path->GetCount()));
    return 1;
}

// Only raises a flag: a running move ends over the next calls of StepMoveTo. Outside mode 1 the
// flag stays set until SetupMoveTo clears it. Modes 4 and 5 refuse.
int CAgent::TerminateMoveTo()
{
    if (m_motion.mode == 4 || m_motion.mode == 5)
        return 0;
    m_motion.move_stop_req = 1;
    return 1;
}

int CAgent::CancelMoveTo()
{
    if (m_motion.mode == 1)
        TerminateMoveTo();
    return 1;
}

// Disabling ends a move at once by writing the end state directly, without StepMoveTo and its
// OnMoveStopped. Enabling does not resume that move. In mode 3 nothing changes, although 1 is
// returned.
int CAgent::EnableSteerObj(int enable)
{
    if (m_motion.mode == 3)
        return 1;
    if (I_Agent)
        I_Agent->EnablePhysics(enable ? 1 : 0);
    if (!enable) {
        m_motion.move_state = 5;
        m_motion.move_tag = -1;
        m_motion.mode = 0;
        m_motion.finished = 1;
    }
    m_steer_disabled = enable ? 0 : 1;
    return 1;
}

void CAgent::PostMotionEvent(int32_t type)
{
    CGameObjectEvent event;
    event.time = GetCurrentTime();
    event.type = type;
    PostEvent(event);
}

// ---- the motion step ----

void CAgent::UpdateMotion(float /*time*/, float /*step*/)
{
    switch (m_motion.mode) {
    case 0:
        if (!m_steer_disabled && I_Agent) {
            if (CMetaAnimSequencer* sequencer = GetManimSequencer()) {
                // With no move running, the animation drives the agent: its root motion is rotated
                // by the physics agent's transform before being passed on as the move direction.
                const float* root = sequencer->GetRootMotion();
                const Vec3 moved = Mat34RotateVector(*I_Agent->GetTMRef(), Vec3(root[0], root[1], root[2]));
                I_Agent->SetMoveDirection(&moved);
            }
        }
        break;
    case 1:
        // 1 comes only from the end state, so the agent returns to mode 0 after the whole state
        // machine has run.
        if (StepMoveTo())
            m_motion.mode = 0;
        break;
    case 2:
    case 3:
        break;
    case 4:
    case 5:
        StepAction();
        break;
    default:
        Error("Agent \"%s\": unknown motion mode %d", GetName(), m_motion.mode);
        break;
    }
}

// Makes one transition per call: 1 hands over the path, 2 follows it, 3 waits while blocked, 4 has
// stopped and 5 ends. After an arrival, the first call goes to 4, the second to 5 and the third
// returns 1.
int CAgent::StepMoveTo()
{
    t_motion_state& motion = m_motion;
    const int status = I_Agent ? I_Agent->GetCounter() : 0;
    // The path to the physics agent, with the final direction when the request has one.
    auto hand_path = [this, &motion] {
        if (!I_Agent)
            return;
        // The status bits belong to the previous path. Left set, they would be taken for the new
        // path's arrival or blockage on the next call.
        I_Agent->ClearCounter();
        I_Agent->SetPath(motion.path, motion.path_length, motion.move_has_dir ? &motion.request.final_dir : nullptr);
    };
    switch (motion.move_state) {
    case 1:
        // A move stopped before its path was handed over ends without OnMoveStarted or
        // OnMoveStopped.
        if (motion.move_stop_req) {
            motion.move_state = 5;
            return 0;
        }
        OnMoveStarted();
        hand_path();
        motion.move_state = 2;
        break;
    case 2:
        if (motion.move_repath_req) {
            motion.move_repath_req = 0;
            hand_path();
        }
        // Tested before arrival, so when both bits are set the move counts as blocked.
        if (status & kStatusBlocked) {
            PostMotionEvent(OE_PATH_BLOCKED);
            motion.move_state = 3;
            OnMoveStopped();
            return 0;
        }
        if ((status & kStatusArrived) || motion.move_stop_req) {
            OnMoveStopped();
            if (I_Agent)
                I_Agent->Stop();
            motion.move_state = 4;
        }
        break;
    case 3:
        // The way is free again, so a new path is planned from where the agent now stands, and
        // state 1 hands it over on the next call. If planning fails, OE_REPLAN is posted and the
        // move ends.
        if (status & kStatusFree) {
            motion.move_state = 1;
            CSceneObject* object = GetSceneObj();
            if (!object || !FindPath(object->GetWorldTM(), motion.move_target_tm, motion.path, kPathCapacity,
                                     &motion.path_length, motion.request)) {
                PostMotionEvent(OE_REPLAN);
                motion.move_state = 5;
            }
            return 0;
        }
        // Still blocked with no new request: keep waiting, or end if a stop was asked for.
        // Otherwise state 2 takes over, and a repath flag stays set so that state 2 hands over the
        // new path.
        if ((status & kStatusBlocked) && !motion.move_repath_req) {
            if (motion.move_stop_req) {
                motion.move_state = 5;
                return 0;
            }
            break;
        }
        motion.move_state = 2;
        OnMoveStarted();
        return 0;
    case 4:
        // A request that arrives while the move is winding down restarts it here, so mode 1 is not
        // left in between.
        if (motion.move_repath_req) {
            motion.move_repath_req = 0;
            motion.move_state = 1;
            return 0;
        }
        motion.move_state = 5;
        break;
    case 5:
        if (motion.move_repath_req) {
            motion.move_repath_req = 0;
            motion.move_state = 1;
            return 0;
        }
        motion.move_tag = -1;
        motion.finished = 1;
        return 1;
    default:
        Error("Agent \"%s\": unknown move state %d", GetName(), motion.move_state);
        break;
    }
    // Only cases that break get here; those that return skip the check for this step. SetupMoveTo
    // clears the flag, so the signal comes once per request.
    if (!motion.near_target_signalled && I_Agent && I_Agent->GetRemainingDistance() < kNearTargetDistance) {
        motion.near_target_signalled = 1;
        OnNearMoveTarget();
    }
    return 0;
}

// ---- moves along a direction, progress ----

int CAgent::MoveInDirection(const Vec3& direction, float value)
{
    if (I_Agent) {
        // Clears old status bits so that GetMoveStatus speaks of this move. Mode 2 has no state
        // machine in UpdateMotion, so it lasts until another call changes the mode.
        I_Agent->ClearCounter();
        I_Agent->MoveInDirection(&direction, value);
    }
    m_motion.mode = 2;
    m_motion.finished = 0;
    return 1;
}

int CAgent::StopMoveInDirection()
{
    if (I_Agent)
        I_Agent->Stop();
    m_motion.mode = 0;
    return 1;
}

int CAgent::GetMoveStatus()
{
    const int status = I_Agent ? I_Agent->GetCounter() : 0;
    // 1 is blocked, 2 is arrived and 0 is neither; blocked wins when both bits are set.
    return (status & kStatusBlocked) ? 1 : (status & kStatusArrived) ? 2 : 0;
}

int CAgent::GetMoveProgress(float* remaining, float* second, int* turning)
{
    // On 0 the three outputs are not written.
    if (m_motion.mode != 1 || !I_Agent)
        return 0;
    *remaining = I_Agent->GetRemainingDistance();
    *second = I_Agent->GetPathDistance();
    *turning = m_motion.path_turn_start != kUnset ? 1 : 0;
    return 1;
}

// Casts a ray as thick as the agent's radius from half its height and returns how far it gets, or
// -1 when it cannot be cast. direction must have unit length for the result to be a distance. out
// is at the ray's height, not at the feet.
float CAgent::SweepAgentShape(const Vec3& direction, float length, Vec3* out)
{
    CPhysSimCtx* context = PhysCtx();
    if (!context || !I_Agent)
        return -1.0f;
    Vec3 start = I_Agent->GetTMRef()->GetTranslation();
    start.y += 0.5f * I_Agent->GetHeight();
    t_phys_ray_query query;
    query.start = start;
    query.end = Vec3Add(start, Vec3Scale(direction, length));
    query.flags = kSweepRayFlags;
    query.radius = I_Agent->GetRadius();
    float fraction = 1.0f;
    query.out_fraction = &fraction;
    // No hit means the full length is free. With a length of 4, a hit at fraction 0.25 returns 1.
    if (!context->TraceRay(query))
        fraction = 1.0f;
    *out = Vec3Add(start, Vec3Scale(direction, length * fraction));
    return length * fraction;
}
