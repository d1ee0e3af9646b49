// CCA_AI_Metatask_FightImpl: metatask 5, "FIGHT". While it is active the NPC
// fights its opponent: it picks one fight action among the fight tasks
// (grenade, reload, sniper mode, simple fire, crosshair avoidance, shot over
// cover, step out from cover, lean and fire, lean and grenade, wait), starts
// it, watches it and plans again when the situation changes (a better target,
// the player's aim, a fight-model or sector change, a threat, a leader too
// far, a grenade due). Fight states: 1 start, 2 select an action, 3 action
// running, 4 re-plan. Main thread only.
#pragma once

#include "npc/ai/ai_task_data.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSceneObject;

class CCA_AI_Metatask_FightImpl : public CCA_AI_Metatask_Fight {
    CV_DECLARE_RTTI()

public:
    enum EFightState : int32_t { FS_START = 1, FS_SELECT = 2, FS_RUNNING = 3, FS_REPLAN = 4 };
    // The fight tasks by code.
    enum EFightTask : int32_t {
        FT_THROW = 4, FT_FIRE = 5, FT_RELOAD = 6, FT_SNIPER = 7, FT_SIMPLE_FIRE = 8, FT_CROSSHAIR_AVOID = 9,
        FT_SHOT_OVER_COVER = 10, FT_STEP_OUT = 11, FT_LEAN_FIRE = 12, FT_LEAN_GRENADE = 13, FT_FIGHT_WAIT = 14
    };
    // A candidate of one selection: task code and weight.
    using t_candidate = std::pair<int32_t, float>;

    CCA_AI_Metatask_FightImpl(CCustomAgent* agent, CAI_FSM* fsm, int32_t code, const char* name);

    // Takes the pending request over: stance, the active metatask's consent, the target (a group's
    // nearest enemy member; dropped unless an enemy), the rear-guard point (an unknown one is
    // logged and refuses, the request staying), the opponent and behaviour mode 4 → true.
    bool TryActivate(float now, float dt, CAI_Metatask* current, int32_t* drop) override;
    // A t_metatask_data is copied into m_next_data; anything else is ignored.
    void SetData(float now, CBaseObject* data) override;
    // A new fight request while fighting is refused for good (2) when it brings no better enemy;
    // otherwise the fight tasks are interrupted (1 while one still runs).
    void Deactivate(float now, CAI_Metatask* next, int32_t* result) override;
    void Update(float now, float dt) override;
    // The selected action with the opponent's name ("'Simple Fire' to '%s'").
    const char* GetDescription() override;

    void RequestReplan(float now, CAI_Task* shielded) override;
    bool CanSupport(float now, CCustomAgent* other, int32_t flag) override;
    void SuggestFightAction(int32_t code, float weight) override;

    // Picks and starts the next fight action.
    void SelectFightAction(float now, float dt);
    // The shielded task's interruption off, InterruptTask on the fight tasks (8, 7, 4, 9-13, 6, 2,
    // 14), its interruption on again → true when none of them still runs.
    bool InterruptFightTasks(float now, CAI_Metatask* next, CAI_Task* shielded);
    // The decision comment of a selected code (8 → 0 ... 14 → 9), -1 for another code.
    static int32_t DecisionComment(int32_t code);

    int32_t GetFightState() const { return m_state; }
    int32_t GetSelectedAction() const { return m_selected_action; }
    int32_t GetCurrentAction() const { return m_current_action; }
    const t_metatask_data& GetCurrentData() const { return m_data; }
    bool IsGrenadeTimerEnabled() const { return m_grenade_timer; }
    float GetNextGrenadeTime() const { return m_next_grenade_time; }
    int32_t GetCrosshairState() const { return m_crosshair_state; }
    // The candidates of the last selection with their final weights.
    const std::vector<t_candidate>& GetLastCandidates() const { return m_last_candidates; }

    t_metatask_data m_next_data;

private:
    // The target a request names: by name (a group's nearest enemy member), else its reference.
    CGameObject* ResolveTarget(const t_metatask_data& data, CSceneObject** group);
    void UpdateStart(float now);
    // One step while the action runs → false when the step ends here.
    bool UpdateRunning(float now, float dt);
    // Leader distance → true when the agent must move.
    bool LeaderTooFar(float now);
    void UpdateReplan(float now, float dt);
    void CommonChecks(float now, float dt);
    bool IsBetterTarget(CGameObject* player);
    bool IsPlayerAimingAtMe();
    // The candidates of this selection in order.
    void CollectCandidates(float now, std::vector<t_candidate>* list);
    // Weighs the candidates in list order; the evaluation stops after a certain one.
    void Evaluate(float now, std::vector<t_candidate>* list);
    void StartAction(float now, int32_t code);
    float GrenadeTimeout();
    float TuningFloat(int32_t which);

    int32_t m_state = 0;
    t_metatask_data m_data;
    int32_t m_fight_model = 0;
    int32_t m_selected_action = 0;
    int32_t m_current_action = 0;
    float m_next_search_time = -1.0f;
    bool m_search_retry = false;
    bool m_grenade_timer = false;
    float m_next_grenade_time = 0.0f;
    int32_t m_suggested_action = 0;
    float m_suggested_weight = 0.0f;
    int32_t m_crosshair_state = 0;
    float m_crosshair_time = 0.0f;
    float m_next_leader_check = 0.0f;
    float m_next_target_check = 0.0f;
    CAI_Task* m_action_task = nullptr;
    CAI_Task* m_shielded_task = nullptr;
    std::vector<t_candidate> m_last_candidates;
    std::string m_description;
};
