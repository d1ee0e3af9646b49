// The fight metatask's choice of an action: the candidates in order, their
// weights from the tasks' bids and selection memory, the winner and its start.
#include "npc/ai/fight_metatask.h"

#include "foundation/perf/perf_monitor.h"
#include "npc/agent/custom_agent.h"
#include "npc/hands/hand_firearm.h"

#include <algorithm>

namespace {

// Each selection builds a list of (action code, weight) pairs, lets the tasks scale those weights
// by their own bids, and starts the heaviest one. SelectFightAction drives the steps in a fixed
// order: collect, evaluate, pick, start. List order matters, because ties go to the earlier entry
// and scoring stops at the first certain one. Two things outlive a selection: the grenade time,
// which throttles grenades, and the selection memory kept in the tasks, which silences a task that
// recently bid nothing.
constexpr int32_t kSelFightMetatask = 5;
constexpr int32_t kSelRightHand = 0;
constexpr float kSelMagazineShare = 0.25f;
constexpr float kSelCertainBid = 0.01f;
constexpr float kSelCertainWeight = 0.99f;
constexpr float kSelNoWeight = 0.00001f;
constexpr float kSelMemoryHold = 4.0f;
constexpr float kSelPalpostSplit = 0.5f;
constexpr float kSelSecondLean = 0.5f;
constexpr float kSelFallbackFire = 0.5f;
constexpr float kSelAvoidFire = 0.9f;

using t_candidates = std::vector<CCA_AI_Metatask_FightImpl::t_candidate>;

// Compares codes only, so an action listed with weight 0 still counts as listed.
bool Listed(const t_candidates& list, int32_t code)
{
    return std::any_of(list.begin(), list.end(), [code](const auto& entry) { return entry.first == code; });
}

// The first listing wins: a code already present keeps its earlier weight and position.
void AddUnlisted(t_candidates* list, int32_t code, float weight)
{
    if (!Listed(*list, code))
        list->emplace_back(code, weight);
}

}  // namespace

void CCA_AI_Metatask_FightImpl::SelectFightAction(float now, float)
{
    CV_PERF_MONITOR("CCA_AI_Metatask_FightImpl_SelectFightAction", "AI");
    m_agent->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, true);
    t_candidates list;
    list.reserve(8);
    // State 2 replaces the normal candidates with two of its own and is reset at once, so it
    // affects one selection only.
    if (m_crosshair_state == 2) {
        list.emplace_back(FT_CROSSHAIR_AVOID, 1.0f);
        list.emplace_back(FT_SIMPLE_FIRE, kSelAvoidFire);
        m_crosshair_state = 0;
    } else {
        CollectCandidates(now, &list);
    }
    Evaluate(now, &list);
    int32_t selected = FT_FIGHT_WAIT;
    float best = 0.0f;
    // The strict comparison keeps the earlier entry on a tie, and a list without a positive weight
    // leaves FT_FIGHT_WAIT selected.
    for (const t_candidate& entry : list) {
        if (entry.second > best) {
            best = entry.second;
            selected = entry.first;
        }
    }
    if (selected == FT_FIRE || selected < FT_THROW || selected > FT_FIGHT_WAIT)
        selected = FT_FIGHT_WAIT;
    m_selected_action = selected;
    // Stored after Evaluate, so the kept list holds the scored weights. The local list is empty of
    // use from here on.
    m_last_candidates = std::move(list);
    m_agent->Comment(now, DecisionComment(selected), nullptr);
    StartAction(now, selected);
}

void CCA_AI_Metatask_FightImpl::CollectCandidates(float now, std::vector<t_candidate>* list)
{
    // A suggestion is used once. Being first in the list, it also wins ties against everything
    // added below.
    if (m_suggested_action) {
        list->emplace_back(m_suggested_action, m_suggested_weight);
        m_suggested_action = 0;
        m_suggested_weight = 0.0f;
    }
    if (m_grenade_timer && now >= m_next_grenade_time) {
        // The time moves on when the grenade is offered, not when it is thrown, so a losing offer
        // also waits for the next timeout.
        m_next_grenade_time = now + GrenadeTimeout();
        t_fm_location_dscr* held = m_agent->GetHeldLocation();
        if (held && held->palpost.Get()) {
            list->emplace_back(FT_LEAN_GRENADE, 1.0f);
            list->emplace_back(FT_LEAN_FIRE, kSelSecondLean);
        } else {
            list->emplace_back(FT_THROW, 1.0f);
        }
    }
    npc_items::t_firearm_info firearm;
    CCustomInventory::t_inv_slot* slot = nullptr;
    // With a magazine of 30 the limit is 7.5, so 7 rounds left lists a reload and 8 do not.
    if (HandFirearm(m_agent, kSelRightHand, &firearm, &slot) && slot &&
        float(slot->ammo_in_weapon) <= float(firearm.magazine_size) * kSelMagazineShare)
        list->emplace_back(FT_RELOAD, 1.0f);
    if (m_agent->Tuning(CCustomAgent::T_USE_SNIPER_MODE).IsNonZero())
        list->emplace_back(FT_SNIPER, 1.0f);
    if (m_fight_model != 1 && m_fight_model != 2) {
        list->emplace_back(FT_SIMPLE_FIRE, 1.0f);
        return;
    }
    // An action that has just ended well is offered again at full weight, except for the four
    // codes excluded here.
    CAI_Task* current = m_current_action ? GetTask(m_current_action) : nullptr;
    if (current && m_current_action != FT_THROW && m_current_action != FT_RELOAD && m_current_action != FT_SNIPER &&
        m_current_action != FT_FIGHT_WAIT && current->m_task_finished && current->m_task_successful)
        AddUnlisted(list, m_current_action, 1.0f);
    const float p = TuningFloat(CCustomAgent::T_PALPOST_PREFERENTION);
    int32_t picked = 0;
    float picked_weight = 1.0f;
    if (p >= kSelPalpostSplit) {
        AddUnlisted(list, m_grenade_timer && now >= m_next_grenade_time ? FT_LEAN_GRENADE : FT_LEAN_FIRE, p);
        // A draw of 0.4 gives pick 1 (step out), 1.4 gives 2 (nothing extra) and 2.4 gives 0 (shot
        // over cover). The modulo also keeps a draw of exactly 3 in range.
        const int32_t pick = (int32_t(m_agent->Uniform(0.0f, 3.0f)) + 1) % 3;
        picked = pick == 0 ? FT_SHOT_OVER_COVER : pick == 1 ? FT_STEP_OUT : 0;
        picked_weight = std::clamp(1.0f - p, 0.5f, 1.0f);
    } else {
        const int32_t pick = (int32_t(m_agent->Uniform(0.0f, 2.0f)) + 1) % 2;
        picked = pick == 0 ? FT_SHOT_OVER_COVER : FT_STEP_OUT;
    }
    if (picked)
        AddUnlisted(list, picked, picked_weight);
    AddUnlisted(list, FT_SIMPLE_FIRE, kSelFallbackFire);
}

void CCA_AI_Metatask_FightImpl::Evaluate(float now, std::vector<t_candidate>* list)
{
    // Weights are scaled in place. A code without a task drops to 0 and cannot win.
    for (t_candidate& entry : *list) {
        CAI_Task* task = GetTask(entry.first);
        if (!task) {
            entry.second = 0.0f;
            continue;
        }
        float& weight = entry.second;
        bool certain = false;
        switch (entry.first) {
        case FT_THROW:
        case FT_RELOAD:
        case FT_SNIPER:
            weight *= task->GetTaskPriority(now);
            // For these three actions a bid is nearly a yes or no: a scaled weight of 0.01 already
            // becomes 1.
            if (weight >= kSelCertainBid) {
                weight = 1.0f;
                certain = true;
            }
            break;
        case FT_SIMPLE_FIRE:
            weight *= task->GetTaskPriority(now);
            break;
        default: {
            float last_time = 0.0f, last_weight = 0.0f;
            task->GetSelectionMemory(&last_time, &last_weight);
            // A task that scored about nothing is not asked again for 4 seconds. The memory is
            // left as it is here, so the hold runs from the last real bid and does not renew
            // itself.
            if (last_weight <= kSelNoWeight && now <= last_time + kSelMemoryHold) {
                weight = 0.0f;
                break;
            }
            weight *= task->GetTaskPriority(now);
            task->SetSelectionMemory(now, weight);
            if (weight >= kSelCertainWeight) {
                weight = 1.0f;
                certain = true;
            }
            break;
        }
        }
        // Later tasks are not asked for a bid and keep their listed weights; a listed 1.0 only
        // ties with this entry and so loses to it.
        if (certain)
            return;
    }
}

void CCA_AI_Metatask_FightImpl::StartAction(float now, int32_t code)
{
    CAI_Task* task = GetTask(code);
    bool started = false;
    if (task && code == FT_THROW) {
        CCA_AI_Task_Throw::t_task_data data;
        started = task->Prepare(now, kSelFightMetatask, 0, &data, 0);
        // Set whether or not Prepare succeeded, so a failed throw is not retried on the next
        // selection.
        m_next_grenade_time = now + GrenadeTimeout();
    } else if (task) {
        started = task->Prepare(now, kSelFightMetatask, 0, nullptr, 0);
    }
    // Waiting is the fallback for any action that does not start. m_selected_action still names
    // the original choice, while m_current_action gets what really runs.
    if (!started) {
        code = FT_FIGHT_WAIT;
        task = GetTask(code);
        started = task && task->Prepare(now, kSelFightMetatask, 0, nullptr, 0);
    }
    if (!started) {
        // When not even waiting starts, the state returns to selection and m_current_action keeps
        // its previous value.
        m_action_task = nullptr;
        m_state = FS_SELECT;
        return;
    }
    m_action_task = task;
    m_current_action = code;
    m_state = FS_RUNNING;
}
