// The die metatask: the death itself, the ragdoll's pushes and the corpse's
// removal out of view.
#include "npc/metatasks/die_metatask.h"

#include "anim/motion_mixer.h"
#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "game/base/game_base.h"
#include "npc/agent/custom_agent.h"
#include "npc/inventory/custom_inventory.h"
#include "quorv/ragdoll/quorv_ragdoll.h"
#include "scene/object/geometry_node.h"

#include <cstdint>

namespace {

constexpr int32_t kDieDeathMode = 5;
constexpr int32_t kDieEnemyKind = 1;
// So far below any game time that the wait in DS_FADE is over at once: at time 100 the corpse
// counts as undrawn for about a billion seconds.
constexpr float kDieNeverDrawn = -1000000000.0f;
// The push that makes a body without recorded hits collapse: this strong, straight down, from
// this high above it.
constexpr float kDieCollapsePush = 0.1f;
constexpr float kDieCollapseRaise = 10.0f;
// The log lines of the death and of the body coming to rest (white, as the machine's lines).
constexpr uint32_t kDieLogColour = 0xFFFFFF;

// The items the NPC still has: those in its hands and its inventory's live objects.
int32_t ItemsLeft(CCustomAgent& agent)
{
    // Die calls this after ClearInventory, so the logged number tells what the clearing left
    // behind. Hands and slots are summed separately, so an item found in both would count twice.
    int32_t count = 0;
    for (int32_t hand = 0; hand < 2; ++hand)
        count += agent.GetHandKey(hand) != -1 ? 1 : 0;
    if (CCustomInventory* inventory = agent.GetInventory())
        for (auto& [key, slot] : inventory->Slots())
            count += slot.Object() ? 1 : 0;
    return count;
}

}  // namespace

bool CCA_AI_Metatask_DieImpl::TryActivate(float now, float, CAI_Metatask* current, int32_t* drop)
{
    if (!AskToTakeOver(now, current, drop))
        return false;
    m_state = DS_DIED;
    if (!m_agent)
        return true;
    // The limit itself still counts as early: after an activation at 10.0, a death at 10.5 is
    // early and one at 10.75 is not. Die and MayFade both read this flag later.
    m_early_death = now - m_agent->GetActivationTime() <= kEarlyDeath;
    // The senses and the steering go off at the take-over itself, before the first Update does the
    // rest of the death.
    if (CCustomObjectIface* part = m_agent->GetCustomObject())
        part->SetSensationMask(CCustomObjectIface::kSenseAll, false);
    m_agent->EnableSteerObj(0);
    return true;
}

void CCA_AI_Metatask_DieImpl::Deactivate(float, CAI_Metatask*, int32_t* result) { *result = E_DEACT_REFUSED; }

float CCA_AI_Metatask_DieImpl::GetLastDrawnTime() const
{
    // The cast also gives null for a null scene object, so a missing agent, a missing object and
    // another kind of node all end in the same fallback.
    auto* node = m_agent ? dynamic_cast<CGeometryNode*>(m_agent->GetSceneObj()) : nullptr;
    return node ? node->m_last_render_time : kDieNeverDrawn;
}

// Runs one state per update: the death work first, the choice about the corpse in the next one,
// and only then the wait for removal. DS_DONE has no case of its own, so from then on only LogRest
// has work left.
void CCA_AI_Metatask_DieImpl::Update(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_DieImpl_Update", "AI");
    if (!m_agent)
        return;
    switch (m_state) {
    case DS_DIED:
        Die(now);
        m_state = DS_DECIDE;
        break;
    case DS_DECIDE:
        m_state = MayFade() ? DS_FADE : DS_DONE;
        break;
    case DS_FADE:
        // The wait counts from the last drawing, not from the death, so each time the corpse is
        // drawn it starts over. With a timeout of 10 and a last drawing at 50, the corpse goes at
        // 60.
        if (now - GetLastDrawnTime() >= m_agent->Tuning(CCustomAgent::T_FADE_CORPSE_TIMEOUT).AsFloat()) {
            // Set before the deletion is asked for and also when there is no game, so the request
            // is made at most once.
            m_state = DS_DONE;
            if (CGameBase* game = m_agent->GetGameBase())
                game->DeleteObject(m_agent->GetSceneObj(), 1);
        }
        break;
    default:
        break;
    }
    LogRest(now);
}

void CCA_AI_Metatask_DieImpl::LogRest(float now)
{
    // Relies on the order of the enum values: only DS_DIED lies below DS_DECIDE among the running
    // states. Since Die has moved the state on by then, the update of the death itself may already
    // log.
    if (m_rest_logged || m_state < DS_DECIDE)
        return;
    CQuorvInterface_Ragdoll* ragdoll = m_agent->GetManoeuvreCtrl();
    if (!ragdoll || !ragdoll->IsAsleep())
        return;
    m_rest_logged = 1;
    const Vec3 at = m_agent->GetWorldMatrix().GetTranslation();
    m_agent->Print(kDieLogColour, "AI: '%s' lies at rest at game time %.3f at (%.2f, %.2f, %.2f)",
                   m_agent->GetName(), double(now), double(at.x), double(at.y), double(at.z));
}

void CCA_AI_Metatask_DieImpl::Die(float now)
{
    if (!m_early_death && !m_agent->IsHeadShot())
        m_agent->RaiseCustomComment(now, kDeathComment, "");
    m_agent->ResetAI(now, false, true);
    m_agent->SetBehaviourMode(kDieDeathMode);
    auto* rules = QueryCoreIface<CCustomGameIface>(m_agent->GetGameBase());
    if (rules)
        rules->IncrementBodyCounter();
    m_agent->StartManoeuvreMotion();
    if (CMotionMixer* mixer = m_agent->GetMotionMixer())
        mixer->ClearQueues();
    m_agent->SetManoeuvreMode();
    m_agent->Event(CCustomAgent::EV_ON_DEATH).pcall(1, {CScriptValue::Handle(nullptr)});
    // Comes after the switch to manoeuvre mode, because the recorded hits are meant for the
    // ragdoll and not for the animated body.
    PushBody(now);
    m_agent->ClearInventory();
    m_agent->ReleaseHeldLocation();
    m_agent->UnlockPositionWaypoints(false);
    const Vec3 at = m_agent->GetWorldMatrix().GetTranslation();
    m_agent->Print(kDieLogColour, "AI: '%s' died at game time %.3f at (%.2f, %.2f, %.2f): ragdoll %d, items left %d",
                   m_agent->GetName(), double(now), double(at.x), double(at.y), double(at.z),
                   m_agent->GetManoeuvreCtrl() ? 1 : 0, int(ItemsLeft(*m_agent)));
}

void CCA_AI_Metatask_DieImpl::PushBody(float now)
{
    Vec3 point, impulse;
    // An impact handed over as a point and an impulse goes straight to the ragdoll. Only when
    // there is none are the recorded impacts replayed one by one through the controller.
    if (m_agent->GetPendingImpact(&point, &impulse, true)) {
        m_agent->ApplyRagdollHit(point, impulse);
        m_agent->IncAppliedImpactCount();
    } else {
        for (int32_t i = 0; i < m_agent->GetPendingImpactCount(); ++i) {
            const CCustomBaseAgent::t_pending_impact hit = m_agent->GetPendingImpact(i);
            m_agent->ApplyControllerImpact(hit.position, hit.direction, hit.magnitude, hit.time);
            m_agent->IncAppliedImpactCount();
        }
        // Must follow the loop, which reads the pending count on each pass.
        m_agent->ClearPendingImpacts();
    }
    // The count belongs to the agent, so an impact counted before this call also keeps the
    // collapse push away.
    if (m_agent->GetAppliedImpactCount() == 0) {
        const Vec3 above = Vec3Add(m_agent->GetWorldMatrix().GetTranslation(), Vec3(0.0f, kDieCollapseRaise, 0.0f));
        m_agent->ApplyControllerImpact(above, Vec3(0.0f, -1.0f, 0.0f), kDieCollapsePush, now);
        m_agent->IncAppliedImpactCount();
    }
}

bool CCA_AI_Metatask_DieImpl::MayFade()
{
    // A negative timeout has to be caught here. In DS_FADE a limit of -1 would already be met by a
    // corpse drawn this moment, and it would be deleted at once.
    if (m_early_death || m_agent->Tuning(CCustomAgent::T_FADE_CORPSE_TIMEOUT).AsFloat() < 0.0f)
        return false;
    auto* rules = QueryCoreIface<CCustomGameIface>(m_agent->GetGameBase());
    CGameObject* player = rules ? rules->GetPlayer() : nullptr;
    t_ai_relationship relation;
    // Without a player or a known relationship the corpse may fade. The kind is read only after
    // GetRelationTo has succeeded, since the record is not filled in before that.
    return !(player && m_agent->GetRelationTo(player, &relation) && relation.kind != kDieEnemyKind);
}
