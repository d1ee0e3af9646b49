// Whom the NPC fights and what it fears: the choice of a new opponent among
// the characters around it, the nearest enemy of its fight group, turning on
// an attacker, threats and their weights, the reaction to a grenade, a hazard
// next to the opponent and the call for help to friends.
#include "npc/agent/custom_agent.h"

#include "core/core_imports.h"
#include "foundation/math/vec3.h"
#include "foundation/perf/perf_monitor.h"
#include "npc/ai/ai_fsm.h"
#include "npc/ai/ai_task_data.h"
#include "scene/graph/scene.h"
#include "scene/object/group_obj.h"
#include "scene/object/scene_object.h"
#include "scene/subdivision/scene_queries.h"
#include "scene/subdivision/scene_subdivision.h"

#include <algorithm>
#include <numbers>
#include <vector>

namespace {

constexpr int32_t kRelationEnemyKind = 1;
constexpr int32_t kRelationFriendKind = 2;
constexpr float kNearBand = 50.0f;
constexpr float kFarBand = 100.0f;
constexpr float kThreatReach = 100.0f;
constexpr float kBlastMargin = 15.0f;
constexpr float kHazardRadius = 75.0f;
// Radians to each side, about 135 degrees, so only a threat well behind the agent is out of view.
constexpr float kThreatViewHalfAngle = 2.35f;
constexpr int32_t kMetaFight = 5;
constexpr int32_t kBehaviourAlert = 3;
constexpr int32_t kBehaviourFight = 4;
constexpr uint32_t kHazardFlag = 8;
// Either firing side is enough for a post to count as seeing the target.
constexpr uint32_t kCoverSeesTarget =
    CCustomFightManagerIface::kPostFireLeft | CCustomFightManagerIface::kPostFireRight;
constexpr uint32_t kFovAllOptions = 7;
constexpr int32_t kLauncherHoldKind = 6;

bool IsPlayerObject(CGameObject* object) { return object && IsKindOfClass(object->GetRTTI(), "CCustomPlayer"); }

// The class is checked before the interface is asked for; null and objects of other classes give
// null.
CCustomExplosiveIface* ExplosiveOf(CGameObject* object)
{
    return object && IsKindOfClass(object->GetRTTI(), "CCustomExplosive")
               ? QueryCoreIface<CCustomExplosiveIface>(object)
               : nullptr;
}

// The object must not be null. One without a custom part counts as not living.
bool IsLivingCharacter(CGameObject* object)
{
    CCustomObjectIface* part = object->GetCustomObject();
    return part && part->IsAlive();
}

CSceneObject* PlacedOf(CGameObject* object)
{
    return object ? dynamic_cast<CSceneObject*>(object->GetSceneObject()) : nullptr;
}

// Distance between the two world positions; neither object may be null.
float DistanceTo(CGameObject* from, CGameObject* to)
{
    return Vec3Length(Vec3Sub(from->GetWorldMatrix().GetTranslation(), to->GetWorldMatrix().GetTranslation()));
}

// The first scene object marked as a hazard within reach of the opponent that the agent sees
// from where it stands and from the opponent.
class CHazardVisitor : public CSubdivObjectVisitor {
public:
    CHazardVisitor(CCustomAgent* agent, CSceneObject* opponent) : m_agent(agent), m_opponent(opponent) {}
    // Lets every box through; the real tests are in VisitObject, where true goes on with the
    // search and false ends it.
    bool TestBox(const Vec3&, const Vec3&, void*) override { return true; }
    bool VisitObject(CSceneObject* object, void*, const Vec3*, const Vec3*) override
    {
        if (!object || !(object->GetSysFlags() & kHazardFlag))
            return true;
        const Vec3 at = object->GetWorldTM().GetTranslation();
        const Vec3 opponent_at = m_opponent->GetWorldTM().GetTranslation();
        // Measured between positions, so an object whose box merely reaches into the search sphere
        // is passed over.
        if (Vec3Length(Vec3Sub(at, opponent_at)) > kHazardRadius)
            return true;
        CCustomObjectIface* part = m_agent->GetCustomObject();
        const Vec3 own = m_agent->GetWorldMatrix().GetTranslation();
        // Both lines of sight must be free, the agent's and the opponent's. The first object that
        // passes ends the search, even if another lies nearer.
        if (part->TestLineOfSight_D(0, m_agent->GetSceneObj(), own, object, at) &&
            part->TestLineOfSight_D(0, m_opponent, opponent_at, object, at)) {
            found = object;
            return false;
        }
        return true;
    }
    CSceneObject* found = nullptr;

private:
    CCustomAgent* m_agent;
    CSceneObject* m_opponent;
};

}  // namespace

// The relationship may be read only when this returns true; a missing scene or a null object gives
// false.
bool CCustomAgent::GetRelationTo(CGameObject* object, t_ai_relationship* out)
{
    CCustomAISceneIface* scene = GetAIScene();
    return scene && object && scene->GetRelationship(this, object, out);
}

// NPCs and players store their target differently, so each is asked in its own way. Any other
// object, null included, has no fight target.
CGameObject* CCustomAgent::GetFightTargetOf(CGameObject* object)
{
    if (auto* npc = dynamic_cast<CCustomAgent*>(object))
        return npc->m_opponent.GetAgent();
    if (!IsPlayerObject(object))
        return nullptr;
    auto* player = QueryCoreIface<CCustomPlayerIface>(object);
    CBaseObject* target = player ? player->GetFightTarget() : nullptr;
    return target ? dynamic_cast<CGameObject*>(target->GetBoundGameObject()) : nullptr;
}

float CCustomAgent::OpponentScore(float weight, int32_t attackers, float distance)
{
    // Each other attacker shares out the weight, which spreads a group over its enemies: weight 2
    // with one attacker counts as 1, and within 50 units that gives a score of 1000.
    const float score = weight / float(attackers + 1);
    if (distance <= kNearBand)
        return score * 1000.0f;
    if (distance <= kFarBand)
        return score * 100.0f * (distance - kNearBand) / kNearBand;
    return score;
}

bool CCustomAgent::SelectNewOpponent(bool visible_only)
{
    CV_PERF_MONITOR("CCustomAgent_SelectNewOpponent", "AI");
    struct t_candidate {
        CGameObject* object = nullptr;
        float score = 0.0f;
        float distance = 0.0f;
        bool visible = false;
        bool in_view = false;
    } best;
    CCustomAISceneIface* scene = GetAIScene();
    CGameObject* around[kMaxOpponentCandidates] = {};
    int32_t count = 0;
    const Vec3 own = GetWorldMatrix().GetTranslation();
    if (scene)
        scene->GetAgentsInRadius(&own, m_custom_object->GetVisionRadius(), false, around, kMaxOpponentCandidates,
                                 &count);
    // The count comes from the scene, so it is kept within the array before it is used as a loop
    // limit.
    count = std::clamp(count, 0, kMaxOpponentCandidates);
    // Half the field of view, turned from degrees into radians: 90 degrees gives 45, about 0.785.
    const float half_angle = m_custom_object->GetVisionFov() * 0.5f * std::numbers::pi_v<float> / 180.0f;
    CGameObject* post = IsAtHeldLocation(2) ? GetHeldPost() : nullptr;
    for (int32_t i = 0; i < count; ++i) {
        CGameObject* candidate = around[i];
        if (!candidate || candidate == this)
            continue;
        // Only NPCs and players have to be alive here; other objects go on to the relationship
        // test.
        if ((dynamic_cast<CCustomAgent*>(candidate) || IsPlayerObject(candidate)) && !IsLivingCharacter(candidate))
            continue;
        t_ai_relationship relation;
        if (!GetRelationTo(candidate, &relation) || relation.kind != kRelationEnemyKind)
            continue;
        CSceneObject* placed = PlacedOf(candidate);
        const Vec3 at = candidate->GetWorldMatrix().GetTranslation();
        float seen = 0.0f;
        bool in_view = m_custom_object->TestIsInFovX(1, placed, nullptr, half_angle, &seen);
        const float distance = Vec3Length(Vec3Sub(at, own));
        if (best.object && best.visible && best.in_view && !(distance <= best.distance || relation.value > best.score))
            continue;
        bool visible = m_custom_object->TestLineOfSight_D(0, GetSceneObj(), own, placed, at);
        uint32_t post_flags = 0;
        // An enemy hidden from where the agent stands still counts as visible if the held post can
        // be fired from on either side. It also counts as in view once the post is usable, as the
        // agent's present facing says little about it.
        if (!visible && post && m_fight_manager &&
            m_fight_manager->TestIfPalpostIsUsable(this, post, &at, placed, &post_flags)) {
            visible = (post_flags & kCoverSeesTarget) != 0;
            in_view = true;
        }
        int32_t attackers = 0;
        for (int32_t j = 0; j < count; ++j) {
            // The agent itself is left out, so its own present target isn't marked down for being
            // attacked by it.
            if (around[j] && around[j] != this && GetFightTargetOf(around[j]) == candidate)
                ++attackers;
        }
        const float score = OpponentScore(relation.value, attackers, distance);
        bool accept = true;
        if (best.object) {
            // A visible candidate beats a hidden one whatever the scores. With equal visibility, a
            // best within 50 units gives way only to one that is nearer and scores no less: a best
            // at 30 keeps its place against one at 40, even if that one scores higher.
            if (best.visible != visible)
                accept = visible;
            else
                accept = !(best.distance <= kNearBand && distance >= best.distance) && score >= best.score;
        }
        if (accept)
            best = {candidate, score, distance, visible, in_view};
    }
    // A visible best is taken at once. Otherwise the fight group is asked, and only then may a
    // hidden best be used, unless the caller wants visible ones only. When nothing is chosen the
    // old opponent stays.
    CGameObject* chosen = best.object && best.visible ? best.object : FindNearestEnemyInGroup(nullptr);
    if (!chosen && !visible_only)
        chosen = best.object;
    if (!chosen)
        return false;
    m_opponent.SetObject(chosen);
    return true;
}

CGameObject* CCustomAgent::FindNearestEnemyInGroup(CGroupObj* group)
{
    // A null group stands for the agent's own fight group; without one there is no result.
    if (!group) {
        CGameObject* fight_group = m_fight_group.Get();
        group = fight_group ? dynamic_cast<CGroupObj*>(fight_group->GetSceneObject()) : nullptr;
    }
    if (!group)
        return nullptr;
    std::vector<CSceneObject*> members;
    group->CollectMembers(&members);
    const Vec3 own = GetWorldMatrix().GetTranslation();
    CGameObject* best = nullptr;
    float best_distance = 0.0f;
    bool found_visible = false;
    for (CSceneObject* member : members) {
        const Vec3 at = member->GetWorldTM().GetTranslation();
        const float distance = Vec3Length(Vec3Sub(at, own));
        // Once a visible enemy is found, members at the same distance or further can be skipped.
        // Until then each member has to be tested, since a far one may be the first that is
        // visible.
        if (best && distance >= best_distance && found_visible)
            continue;
        auto* object = dynamic_cast<CGameObject*>(member->GetBoundGameObject());
        if (!object || object == this)
            continue;
        CCustomObjectIface* part = object->GetCustomObject();
        // NPCs that aren't activated are passed over. Other objects need no activation, only a
        // custom part that is alive, which is tested below.
        if (dynamic_cast<CCustomAgent*>(object) && !(part && part->IsActivated()))
            continue;
        t_ai_relationship relation;
        if (!GetRelationTo(object, &relation) || relation.kind != kRelationEnemyKind || !part || !part->IsAlive())
            continue;
        // The first visible enemy replaces a hidden one at any distance; after that only nearer
        // ones get this far.
        if (m_custom_object->TestLineOfSight_D(0, GetSceneObj(), own, member, at)) {
            best = object;
            best_distance = distance;
            found_visible = true;
        } else if (!found_visible) {
            best = object;
            best_distance = distance;
        }
    }
    return best;
}

bool CCustomAgent::ReactToAttacker(CGameObject* attacker)
{
    if (!attacker) {
        // An attack from nobody known only raises the alert when the agent is neither fighting nor
        // has an opponent. Otherwise the present opponent is taken as the attacker.
        if (m_behaviour_mode != kBehaviourFight && !m_opponent.IsValid()) {
            ChangeBehaviourMode(kBehaviourAlert, nullptr, nullptr);
            return true;
        }
        attacker = m_opponent.GetAgent();
    }
    // An explosive is traced back to whoever threw it; with no thrower to be found there is nobody
    // to turn on, and the result is false.
    if (CCustomExplosiveIface* explosive = ExplosiveOf(attacker)) {
        CBaseObject* thrower = explosive->GetThrower();
        attacker = thrower ? dynamic_cast<CGameObject*>(thrower) : nullptr;
    }
    if (!attacker)
        return false;
    t_ai_relationship old_relation, new_relation;
    // A missing relationship counts as weight 0, so with no opponent any attacker of positive
    // weight is the heavier one.
    const float old_weight = GetRelationTo(m_opponent.GetAgent(), &old_relation) ? old_relation.value : 0.0f;
    const float new_weight = GetRelationTo(attacker, &new_relation) ? new_relation.value : 0.0f;
    // A heavier attacker is turned on at once. One of equal or lower weight is taken only if the
    // present opponent is alive but out of view. When the opponent stands in for an unknown
    // attacker the weights are equal, so this test decides.
    if (new_weight <= old_weight) {
        if (!m_opponent.IsValid() || !m_opponent.IsAlive())
            return false;
        float seen = 0.0f;
        auto* placed = dynamic_cast<CSceneObject*>(m_opponent.GetSceneObject());
        const float half_angle = m_custom_object->GetVisionFov() * 0.5f * std::numbers::pi_v<float> / 180.0f;
        if (m_custom_object->TestIsInFovX(kFovAllOptions, placed, nullptr, half_angle, &seen))
            return false;
    }
    ChangeBehaviourMode(kBehaviourFight, attacker, nullptr);
    return true;
}

bool CCustomAgent::RegisterThreat(CGameObject* object)
{
    if (!object)
        return false;
    if (CCustomExplosiveIface* explosive = ExplosiveOf(object)) {
        // The agent ignores its own explosives and those out of reach. With a blast radius of 60,
        // one at 75 units still counts and one at 76 doesn't.
        if (explosive->GetThrower() == static_cast<CBaseObject*>(this) ||
            DistanceTo(this, object) > explosive->GetBlastRadius() + kBlastMargin)
            return false;
    }
    const float now = GetCurrentTime();
    const float weight = GetThreatWeight(object, now);
    // A new threat must be strictly heavier than the stored one, while an empty slot takes any
    // weight. The stored weight is that of the moment of registration and isn't worked out again
    // as things move.
    if (m_registered_threat.threat_obj.Get() && weight <= m_registered_threat.threat_priority)
        return false;
    m_registered_threat.threat_changed = 1;
    m_registered_threat.threat_obj.Set(object);
    m_registered_threat.threat_time = now;
    m_registered_threat.threat_priority = weight;
    return true;
}

float CCustomAgent::GetThreatWeight(CGameObject* object, float /*now*/)
{
    // Nearness gives up to 0.5 and an explosive adds a fixed 0.5. At 50 units an ordinary object
    // weighs 0.25 and an explosive 0.75; from 100 units on an explosive still weighs 0.5, as much
    // as an ordinary object at no distance.
    const float a = std::clamp(DistanceTo(this, object) / kThreatReach, 0.0f, 1.0f);
    return 0.5f * (1.0f - a) + (ExplosiveOf(object) ? 0.5f : 0.0f);
}

int32_t CCustomAgent::ChooseThreatReaction(float* distance)
{
    *distance = -1.0f;
    // Reaction 0 and a distance of -1 remain when there is no threat or it isn't an explosive.
    int32_t reaction = 0;
    CGameObject* threat = m_registered_threat.threat_obj.Get();
    if (threat && ExplosiveOf(threat)) {
        const float d = DistanceTo(this, threat);
        *distance = d;
        // Called only in the two outer bands; up to 20 units the agent reacts whether or not it
        // can see the explosive.
        auto in_view = [&] {
            float seen = 0.0f;
            return m_custom_object->TestIsInFovX(1, PlacedOf(threat), nullptr, kThreatViewHalfAngle, &seen);
        };
        // The bands go outward and each limit matters: exactly 4 still gives 2, exactly 20 is
        // decided by the stance, exactly 40 falls in the last band and 80 gives none. Between 20
        // and 40, a threat in view gives 1 three times out of four and 3 otherwise.
        if (d <= 4.0f)
            reaction = 2;
        else if (d <= 20.0f)
            reaction = GetStance(true) == 1 ? 2 : 1;
        else if (d < 40.0f)
            reaction = in_view() ? (Uniform(0.0f, 1.0f) <= 0.75f ? 1 : 3) : 0;
        else if (d < 80.0f)
            reaction = in_view() ? 3 : 0;
    }
    Comment(GetCurrentTime(), reaction == 1 ? 38 : reaction == 2 ? 39 : 40, nullptr);
    return reaction;
}

CSceneObject* CCustomAgent::FindHazardNearOpponent()
{
    auto* opponent = dynamic_cast<CSceneObject*>(m_opponent.GetSceneObject());
    CSceneObject* own = GetSceneObj();
    CSceneSubdivision* subdivision = own && own->GetScene() ? own->GetScene()->GetSubdivision() : nullptr;
    // Tested before the search because the visitor uses the opponent's scene object without
    // checking it.
    if (!m_opponent.IsValid() || !m_opponent.IsAlive() || !opponent || !subdivision)
        return nullptr;
    CHazardVisitor visitor(this, opponent);
    // The search is centred on the opponent, not on the agent, with the same radius that the
    // visitor checks.
    subdivision->ProcessObjectsInSphere(&visitor, nullptr, opponent->GetWorldTM().GetTranslation(), kHazardRadius,
                                        nullptr);
    return visitor.found;
}

bool CCustomAgent::AskFriendsForHelp(float now, CCustomAgent** friend_agent)
{
    *friend_agent = nullptr;
    CCustomAISceneIface* scene = GetAIScene();
    if (!scene)
        return false;
    CGameObject* around[kMaxHelpers] = {};
    int32_t count = 0;
    const Vec3 own = GetWorldMatrix().GetTranslation();
    scene->GetAgentsInRadius(&own, kHelpRadius, false, around, kMaxHelpers, &count);
    // The first friend able to help is taken, in the order the scene returns them; they aren't
    // compared by distance.
    for (int32_t i = 0; i < std::clamp(count, 0, kMaxHelpers); ++i) {
        auto* other = dynamic_cast<CCustomAgent*>(around[i]);
        t_ai_relationship relation;
        if (!other || other == this || !GetRelationTo(other, &relation) || relation.kind != kRelationFriendKind)
            continue;
        CAI_Metatask* active = other->GetFSM() ? other->GetFSM()->GetActiveMetatask() : nullptr;
        // A friend can help only while its active metatask is a fight, and that fight must itself
        // agree to support this agent.
        auto* fight = active && active->GetCode() == kMetaFight ? dynamic_cast<CCA_AI_Metatask_Fight*>(active)
                                                                : nullptr;
        if (!fight || !fight->CanSupport(now, this, 0))
            continue;
        *friend_agent = other;
        // Both sides speak, the friend with comment 71 and this agent with 70, and only once help
        // has been agreed.
        other->RaiseCustomComment(now, 71, "");
        RaiseCustomComment(now, 70, "");
        return true;
    }
    return false;
}

// The name in the tuning and the reference change together. A null object, or one without a name,
// leaves an empty name.
void CCustomAgent::SetEnemyGroup(CSceneObject* object)
{
    m_tuning[T_GROUP_ID].SetString(object && object->GetName() ? object->GetName() : "");
    m_enemy_group.Set(object);
}

CSceneObject* CCustomAgent::GetEnemyGroup() const { return static_cast<CSceneObject*>(m_enemy_group.Get()); }

// Rules out cases one by one: fast movement, if the caller asks for that test, then a right hand
// holding kind 6, then friendship with the player. With no scene, no player or no known
// relationship the answer is true.
bool CCustomAgent::CanOpposePlayer(bool check_movement)
{
    if (check_movement && IsMovingFast())
        return false;
    t_cba_hand* hand = GetHand(E_CBA_HAND_RIGHT);
    if (hand && hand->m_hold_kind == kLauncherHoldKind)
        return false;
    CCustomAISceneIface* scene = GetAIScene();
    CGameObject* player = scene ? scene->GetPlayer() : nullptr;
    if (!player)
        return true;
    t_ai_relationship relation;
    return !(GetRelationTo(player, &relation) && relation.kind == kRelationFriendKind);
}
