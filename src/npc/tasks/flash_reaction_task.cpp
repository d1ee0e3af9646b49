// The flash reaction: blinded, then back to the behaviour the flash calls for.
#include "npc/tasks/flash_reaction_task.h"

#include "core/core_imports.h"
#include "foundation/perf/perf_monitor.h"
#include "foundation/rtti/rtti.h"
#include "npc/agent/custom_agent.h"
#include "npc/npc_imports.h"

namespace {

// Takes an NPC's sight and hearing away, lets the reaction action or a fixed wait run out, and
// then picks the behaviour mode to go on with. Prepare also holds the fire and stops a move.
// Finish is the counterpart that gives back the senses and releases the fire, so an ending has to
// pass through it.
constexpr int32_t kFlashModeIdle = 0;
constexpr int32_t kFlashModeDanger = 1;
constexpr int32_t kFlashModeAlert = 3;
constexpr int32_t kFlashModeFight = 4;

}  // namespace

bool CCA_AI_Task_FlashReactionImpl::Prepare(float now, int32_t parent_metatask, int32_t parent_task,
                                            CBaseObject* data, int32_t flag)
{
    auto* source = dynamic_cast<CGameObject*>(data);
    // Refused before anything is changed, so the agent keeps its fire and its move.
    if (!source)
        return false;
    CAI_Task::Prepare(now, parent_metatask, parent_task, data, flag);
    m_source.Set(source);
    if (m_agent->IsFiring())
        m_agent->HoldFire(true);
    if (m_agent->IsMoving())
        m_agent->InterruptMove();
    m_state = 1;
    m_task_enabled = 1;
    return true;
}

void CCA_AI_Task_FlashReactionImpl::FSM_Update(float now, float /*dt*/)
{
    CV_PERF_MONITOR("CCA_AI_Task_FlashReactionImpl_FSM_Update", "AI");
    CCustomObjectIface* senses = m_agent->GetCustomObject();
    switch (m_state) {
    case 1: {
        const uint32_t mask = senses ? senses->GetSensationMask() : 0;
        // The mask has to be read before it is cleared, because Finish turns back on just what was
        // on here. With vision on and hearing already off, hearing stays off.
        m_vision_was_on = (mask & CCustomObjectIface::kSenseVision) != 0;
        m_hearing_was_on = (mask & CCustomObjectIface::kSenseHearing) != 0;
        if (senses)
            senses->SetSensationMask(CCustomObjectIface::kSenseVision | CCustomObjectIface::kSenseHearing, false);
        m_state = 2;
        break;
    }
    case 2:
        if (m_agent->OpenActionWindow(kFlashAction)) {
            m_state = 3;
        } else {
            m_timer = now + kNoActionWait;
            m_state = 4;
        }
        break;
    case 3:
        if (m_agent->IsActionWindowClosed())
            m_state = 5;
        break;
    case 4:
        if (now >= m_timer)
            m_state = 5;
        break;
    case 5: ChooseMode(now); break;
    default: break;
    }
}

// An explosive is traced to its thrower, which may be null; a source that no longer resolves gives
// the current opponent instead.
CGameObject* CCA_AI_Task_FlashReactionImpl::FlashAuthor() const
{
    CGameObject* author = m_source.Get();
    if (!author)
        return m_agent->m_opponent.GetAgent();
    if (IsKindOfClass(author->GetRTTI(), "CCustomExplosive"))
        if (auto* explosive = QueryCoreIface<CCustomExplosiveIface>(author))
            return dynamic_cast<CGameObject*>(explosive->GetThrower());
    return author;
}

void CCA_AI_Task_FlashReactionImpl::ChooseMode(float now)
{
    switch (m_agent->GetBehaviourMode()) {
    case kFlashModeIdle: m_agent->ChangeBehaviourMode(kFlashModeAlert, m_source.Get(), nullptr); break;
    case kFlashModeFight: {
        CGameObject* author = FlashAuthor();
        // A flash by an enemy leaves the fight mode as it is; one by a non-enemy or an unknown
        // author leads to kFlashModeDanger.
        if (!author || !m_agent->IsEnemyAgent(author))
            m_agent->ChangeBehaviourMode(kFlashModeDanger, nullptr, nullptr);
        break;
    }
    default: break;
    }
    Finish(now, true);
}

bool CCA_AI_Task_FlashReactionImpl::Finish(float now, bool success)
{
    if (CCustomObjectIface* senses = m_agent->GetCustomObject()) {
        if (m_vision_was_on)
            senses->SetSensationMask(CCustomObjectIface::kSenseVision, true);
        if (m_hearing_was_on)
            senses->SetSensationMask(CCustomObjectIface::kSenseHearing, true);
    }
    // Cleared so that a second Finish does not turn on senses that were switched off since.
    m_vision_was_on = m_hearing_was_on = false;
    if (m_agent->IsFiring())
        m_agent->HoldFire(false);
    m_state = 0;
    return CAI_Task::Finish(now, success);
}
