// The fight manager's life with its scene, its plug-in factory on the scene
// link list, waypoint reservations, and the opponent tests: the nearest
// opponents of an agent and what an opponent sees.
#include "gameplay/ai/custom_fight_manager.h"

#include "foundation/kernel/assert.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "navigation/waypoint_data.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_factory.h"

#include <algorithm>
#include <cmath>

// Gives a scene its fight manager, then ranks and tests the opponents of an agent. Static
// initialisation puts a registration function on the scene link list; that function adds a
// factory, and the factory makes the manager for the scene it is handed. OnSimulationBegin must
// bind the waypoint data before a reservation can succeed. The opponent ranking draws on the AI
// scene instead, and the sight test checks the view cone before the line of sight.
CRTTI CCustomFightManager::ms_rtti("CCustomFightManager", sizeof(CCustomFightManager), &CBaseObject::ms_rtti);

namespace {

constexpr int32_t kOpponentKind = 1;
// Floor of the distance factor and the facing factor alike, so neither can cancel the other: the
// lowest score is 0.1 × 0.1 = 0.01.
constexpr float kMinOpponentFactor = 0.1f;
constexpr int32_t kEyeBone = 1;
constexpr float kPi = 3.1415927f;

// Makes each scene's fight manager, owned by that scene.
class CFightManagerFactory final : public CSceneFactory {
public:
    CFightManagerFactory() { SetName(CCustomFightManager::kFactoryName); }
    CBaseObject* CreateForScene(CScene* scene) override
    {
        auto* made = new CCustomFightManager(scene);
        made->SetFactory(this);
        return made;
    }
};

int RegisterFightManagerFactory(CScene* scene) { return AddSceneFactory(scene, new CFightManagerFactory()); }

[[maybe_unused]] const int g_fight_manager_registered = AddSceneLink(RegisterFightManagerFactory);

// Drops the height before normalising, so the result has unit length in the ground plane: (3, 4,
// 4) becomes (3, 0, 4), then (0.6, 0, 0.8).
Vec3 Flattened(Vec3 v)
{
    v.y = 0.0f;
    Vec3Normalize(v);
    return v;
}

}  // namespace

CCustomFightManager::CCustomFightManager(CScene* scene, CCustomAIScene* ai_scene) : m_scene(scene), m_ai_scene(ai_scene)
{
    CV_ASSERT(scene);
}

CCustomFightManager::~CCustomFightManager() = default;

void CCustomFightManager::OnSimulationBegin()
{
    m_waypoints = m_scene ? dynamic_cast<CWaypointData*>(m_scene->GetLevelObject()) : nullptr;
}

CCustomAIScene* CCustomFightManager::GetAIScene()
{
    // An AI scene given at construction wins; otherwise the plug-in is looked up anew on each call
    // and not cached.
    if (m_ai_scene)
        return m_ai_scene;
    return m_scene ? dynamic_cast<CCustomAIScene*>(m_scene->GetAIScenePlugin()) : nullptr;
}

int32_t CCustomFightManager::ReserveWaypoint(int32_t index, int32_t flag)
{
    if (!m_waypoints || index < 0 || index >= m_waypoints->GetWaypointCount())
        return 0;
    return flag ? m_waypoints->ReserveWaypoint(index) : m_waypoints->ReleaseWaypoint(index);
}

void CCustomFightManager::GetNearestOpponents(CCustomAgent* agent, int32_t n, CGameObject** out, int32_t* count)
{
    CV_PERF_MONITOR("CCustomFightManager_GetNearestOpponents", "AI");
    *count = 0;
    CCustomAIScene* ai_scene = GetAIScene();
    if (!agent || n <= 0 || !ai_scene)
        return;
    const Matrix44& tm = agent->GetWorldMatrix();
    const Vec3 p = tm.GetTranslation();
    const Vec3 f = tm.GetAxisZ();
    CGameObject* around[kMaxNearAgents] = {};
    int32_t found = 0;
    ai_scene->GetAgentsInRadius(&p, kOpponentRadius, true, around, kMaxNearAgents, &found);
    float scores[kMaxNearAgents] = {};
    for (int32_t i = 0; i < std::min(found, kMaxNearAgents); ++i) {
        CGameObject* other = around[i];
        t_ai_relationship relation;
        // The relationship is asked with the other agent first, and relation is read only after
        // the lookup succeeded.
        if (!other || other == agent || !ai_scene->GetRelationship(other, agent, &relation) ||
            relation.kind != kOpponentKind)
            continue;
        const Vec3 d = Vec3Sub(other->GetWorldMatrix().GetTranslation(), p);
        const float length = Vec3Length(d);
        // An opponent at the agent's own position has no direction; 0 stands for "beside" and
        // avoids a division by zero.
        const float ahead = length > 0.0f ? Vec3Dot(f, d) / length : 0.0f;
        // Nearness times facing, so a far opponent ahead can beat a close one behind: 250 units
        // straight ahead gives 0.5 × 1 = 0.5, 100 units straight behind gives 0.8 × 0.1 = 0.08.
        const float score = std::clamp(1.0f - length / kOpponentRadius, kMinOpponentFactor, 1.0f) *
                            std::clamp((ahead + 1.0f) * 0.5f, kMinOpponentFactor, 1.0f);
        if (*count < n && *count < kMaxNearAgents) {
            scores[*count] = score;
            out[(*count)++] = other;
            continue;
        }
        // Once the answer is full, a better opponent overwrites the weakest in place, so out is
        // not sorted by score. A tie keeps the one already there.
        const int32_t lowest = int32_t(std::min_element(scores, scores + *count) - scores);
        if (score > scores[lowest]) {
            scores[lowest] = score;
            out[lowest] = other;
        }
    }
}

bool CCustomFightManager::TestIfPositionIsInOpponentFOV(const CCustomOpponent* opponent, const Vec3& point,
                                                        float narrowing)
{
    CV_PERF_MONITOR("CCustomFightManager_TestIfPositionIsInOpponentFOV", "AI");
    if (!opponent || !opponent->IsValid())
        return false;
    CGameObject* character = opponent->GetPlayer();
    if (!character)
        character = opponent->GetNPC();
    auto* agent = dynamic_cast<CAgent*>(character);
    CCustomObjectIface* part = character ? character->GetCustomObject() : nullptr;
    Matrix44 eye_tm;
    if (!agent || !part || !agent->GetBoneTM(kEyeBone, &eye_tm))
        return false;
    const Vec3 eye = eye_tm.GetTranslation();
    // Only the look direction is flattened, not the direction to the point: head pitch has no
    // effect, but a height difference still widens the angle.
    const Vec3 look = Flattened(eye_tm.GetAxisZ());
    Vec3 dir = Vec3Sub(point, eye);
    Vec3Normalize(dir);
    const float half = part->GetVisionFov() * 0.5f;
    // Rounding can push the dot product just past 1, where acos would give NaN; the clamp prevents
    // that.
    const float angle = std::fabs(std::acos(std::clamp(Vec3Dot(look, dir), -1.0f, 1.0f)));
    // narrowing is a percentage taken off the half angle: a view of 90 degrees with narrowing 20
    // leaves 45 - 9 = 36 degrees to each side. At 100 nothing passes.
    return angle < (half - narrowing * 0.01f * half) * kPi / 180.0f;
}

bool CCustomFightManager::TestIfOpponentSeesAgent(CCustomAgent* agent, const CCustomOpponent* opponent)
{
    CV_PERF_MONITOR("CCustomFightManager_TestIfOpponentSeesAgent", "AI");
    // The cone test also turns down a null or invalid opponent, so it must stay ahead of the
    // line-of-sight call that dereferences it.
    if (!agent || !TestIfPositionIsInOpponentFOV(opponent, agent->GetWorldMatrix().GetTranslation(), 0.0f))
        return false;
    return opponent->TestLineOfSight(0, opponent->GetSceneObject(), agent->GetSceneObject());
}
