// CCustomGame: the line queries of the game-play objects through the current
// scene (sight lines, shots, the player's look line, the use pick) and the
// game-play cameras the player asks for.
#include "gameplay/custom_game.h"

#include "core/server/engine_core.h"
#include "foundation/perf/perf_monitor.h"
#include "game/camera/cam_1st_person.h"
#include "game/camera/cam_3rd_person.h"
#include "game/camera/cam_follow.h"
#include "game/camera/camera.h"
#include "gameplay/passive/custom_passive_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"

#include <cstdio>

namespace {

// The trace filters: the query word (its 0x4 bit asks for any hit) and the excluded saved flags.
struct t_trace_filter {
    // Of the filters below, just the two sight filters have the 0x4 bit: they need a yes or no,
    // while the others report what was hit.
    uint32_t flags;
    uint32_t excluded;
};
// The sight line: mode 0 passes the player's objects (0x800000), mode 1 does not.
constexpr t_trace_filter kSightFilters[2] = {{0x830025, 0x800044}, {0x850025, 0x44}};
// Equal to the mode 1 sight filter with the 0x4 bit taken out, so a change to one may be wanted in
// the other.
constexpr t_trace_filter kShotFilter = {0x850021, 0x44};
constexpr t_trace_filter kLookFilters[2] = {{0x848020, 0x44}, {0xA48022, 0x44}};
constexpr t_trace_filter kUseFilter = {0x808020, 0x44};

// Gives null for a missing core, a missing scene or a scene of another type; each query tests for
// this before it traces.
CScene* QueryScene(CEngineCore* core) { return core ? dynamic_cast<CScene*>(core->GetScene()) : nullptr; }

// Traces start → end with the filter and the two ignored objects into *hit → whether it hit.
int TraceWithFilter(CScene* scene, const t_trace_filter& filter, const Vec3& start, const Vec3& end,
                    CBaseObject* ignored1, CBaseObject* ignored2, t_trace_hit* hit)
{
    t_trace_query query;
    // The query keeps the addresses of both points, so they must live until TraceLine returns.
    query.start = &start;
    query.end = &end;
    query.flags = filter.flags;
    query.excluded_flags = filter.excluded;
    query.ignored[0] = ignored1;
    query.ignored[1] = ignored2;
    query.hits = hit;
    // Room for one hit, which matches the single t_trace_hit that the callers pass.
    query.capacity = 1;
    return scene->TraceLine(query);
}

}  // namespace

// Returns 1 for a clear line, the reverse of the trace result. A bad mode or a missing scene gives
// 0, the same answer as a blocked line.
int CCustomGame::TestVisibilityLine(int32_t mode, CBaseObject* ignored1, const Vec3& start, CBaseObject* ignored2,
                                    const Vec3& end, t_trace_hit* hit)
{
    CV_PERF_MONITOR("CCustomGame_TestVisibilityLine", "AI");
    CScene* scene = QueryScene(GetCore());
    // The mode is checked here because it indexes the two sight filters below.
    if (mode < 0 || mode > 1 || !scene)
        return 0;
    // Takes the hit when the caller passes null for it, since the trace is given a place to write
    // in either case.
    t_trace_hit own;
    return TraceWithFilter(scene, kSightFilters[mode], start, end, ignored1, ignored2, hit ? hit : &own) ? 0 : 1;
}

// The object is set to null before anything can fail, but the point is written only on a hit.
// Neither pointer may be null.
int CCustomGame::RayQueryHit(const Vec3& start, const Vec3& direction, float length, CBaseObject* ignored,
                             CBaseObject** object, Vec3* point)
{
    *object = nullptr;
    CScene* scene = QueryScene(GetCore());
    if (!scene)
        return 0;
    // The direction is not normalised here, so the line is as long as length only for a unit
    // vector.
    const Vec3 end(start.x + direction.x * length, start.y + direction.y * length, start.z + direction.z * length);
    t_trace_hit hit;
    if (!TraceWithFilter(scene, kShotFilter, start, end, ignored, nullptr, &hit))
        return 0;
    *object = hit.object;
    *point = hit.mesh_hit.point;
    return 1;
}

int CCustomGame::TestLineFromObject(int32_t mode, CBaseObject* object, float height, float length, t_trace_hit* hit,
                                    Vec3* direction, Vec3* start)
{
    auto* part = QueryCoreIface<CGameSceneObjectIface>(object);
    CScene* scene = QueryScene(GetCore());
    if (!part || !scene)
        return 0;
    const Matrix44 world = part->GetWorldMatrix();
    // The start is the object's position raised by height, and the direction is read from the
    // world matrix. From (1, 0, 2) with height 1.5, direction (0, 0, 1) and length 10, the line
    // runs from (1, 1.5, 2) to (1, 1.5, 12). Both outputs are filled even if the trace then
    // misses.
    const Vec3 position = world.GetTranslation();
    *start = Vec3(position.x, position.y + height, position.z);
    *direction = Vec3(world.m[2], world.m[6], world.m[10]);
    const Vec3 end(start->x + direction->x * length, start->y + direction->y * length,
                   start->z + direction->z * length);
    t_trace_hit own;
    // Every mode other than 0 takes the second filter. The trace result is returned as it is, so
    // nonzero means a hit, unlike in TestVisibilityLine.
    return TraceWithFilter(scene, kLookFilters[mode == 0 ? 0 : 1], *start, end, nullptr, nullptr, hit ? hit : &own);
}

CGameObject* CCustomGame::PickUsableObject(float distance, CBaseObject* ignored)
{
    CScene* scene = QueryScene(GetCore());
    CCamera* camera = GetCamera();
    if (!scene || !camera)
        return nullptr;
    const Vec3 start = camera->GetPosition();
    const Vec3 end = Vec3Add(start, Vec3Scale(camera->GetDirectionNormRef(), distance));
    t_trace_hit hit;
    // A hit may come without an object, so that is tested before the object is used.
    if (!TraceWithFilter(scene, kUseFilter, start, end, ignored, nullptr, &hit) || !hit.object)
        return nullptr;
    // Just the one reported hit is considered: if it is not a usable passive object the answer is
    // null, and nothing further along the line is tried. An object with no bound game object also
    // ends as null here.
    auto* passive = dynamic_cast<CCustomPassiveObject*>(hit.object->GetBoundGameObject());
    return passive && passive->IsUsable() ? passive : nullptr;
}

// ---- the game-play cameras ----

void CCustomGame::CreateCustomCameras()
{
    // Must run before SetCustomCamera, which uses the three controllers made here. The instance id
    // keeps the names of different games apart.
    char name[64];
    std::snprintf(name, sizeof(name), "CCustomGame_3rd_person_camctrl_#%d", GetInstanceId());
    m_3rd_person_camera = std::make_unique<C3RDPersonCamCtrl>(name, this);
    std::snprintf(name, sizeof(name), "CCustomGame_1st_person_camctrl_#%d", GetInstanceId());
    m_1st_person_camera = std::make_unique<C1STPersonCamCtrl>(name, this);
    std::snprintf(name, sizeof(name), "CCustomGame_follow_camera_#%d", GetInstanceId());
    m_follow_camera = std::make_unique<CFollowCamCtrl>(name, this);
}

int CCustomGame::SetCustomCamera(int32_t kind, uint32_t id)
{
    // Refused before the pop, so a bad kind or a zero id leaves the current camera in place.
    if (kind < 0 || kind > 2 || id == 0)
        return 0;
    // Takes off the controller of an earlier request first, as m_pushed_camera remembers just one.
    PopCustomCamera();
    CScene* scene = QueryScene(GetCore());
    CSceneObject* target = scene ? scene->FindObjectById(id) : nullptr;
    auto* part = QueryCoreIface<CGameSceneObjectIface>(target);
    CGameSimObjectIface* agent = part ? part->GetGameObject() : nullptr;
    // The order must match kind: 0 third person, 1 first person, 2 follow.
    CCameraController* const controllers[3] = {m_3rd_person_camera.get(), m_1st_person_camera.get(),
                                               m_follow_camera.get()};
    m_pushed_camera = controllers[kind];
    PushCameraController(m_pushed_camera);
    // Targets are set after the push, which resets a controller.
    if (kind == 0 && agent)
        m_3rd_person_camera->SetTarget(agent);
    else if (kind == 1 && agent)
        m_1st_person_camera->SetTarget(agent->GetSceneObject());
    else if (kind == 2 && target)
        m_follow_camera->SetTarget(target->GetName(), nullptr);
    return 1;
}

int CCustomGame::PopCustomCamera()
{
    if (!m_pushed_camera)
        return 0;
    // Pops only if the remembered controller is the current one, so that a controller pushed over
    // it by other code is not removed instead.
    if (GetCameraController() == m_pushed_camera)
        PopCameraController();
    m_pushed_camera = nullptr;
    return 1;
}
