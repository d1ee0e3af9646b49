// CPassiveGObj ("game_passive_obj"): a model object that does nothing by
// itself but follows a scene trajectory on request (once, in a loop, or back
// and forth), keeps its running command list and its following state across
// saves (reflected members), and tells its script when it is used
// ("C_OnUseObject", on the game-rule core event) or reaches the end of a
// trajectory it runs once ("C_OnTrajectoryEndReached"). Its commands are
// "continue_follow_traj", "stop_follow_traj", "follow_traj",
// "follow_traj_loop" and "follow_traj_ping". Main thread only.
#pragma once

#include "foundation/strings/shared_str.h"
#include "gameobjects/model/base_model.h"

#include <memory>

class CPassiveCmdExecutor;

class CPassiveGObj : public CBaseModel {
    CV_DECLARE_RTTI()

public:
    enum ECycle : uint32_t { CYCLE_ONCE = 0, CYCLE_LOOP = 1, CYCLE_PING_PONG = 2 };
    // What a follow request carries.
    struct t_follow_request {
        const char* trajectory = nullptr;
        int32_t start_key = 0;
        int32_t end_key = 0;
        float velocity = 0.0f;
        float acceleration = 0.0f;
        int32_t interpolate_rotation = 0;
    };

    // Binds "C_OnTakeDamage", "C_OnUseObject", "C_OnTrajectoryEndReached", attaches the member
    // table once and registers the three script functions.
    CPassiveGObj(CGameBase* game, CSceneObject* scene_object);
    ~CPassiveGObj() override;

    const char* GetClassId() const override { return "game_passive_obj"; }
    // The game-rule core event raises "C_OnUseObject"; then the base handling (0).
    int OnNotify(CCoreEvent* event) override;
    // The model update (0 stops here); then one trajectory step while following, and at its end
    // what the cycle type says.
    int OnUpdate(float time, float step) override;

    // Stores the request with the cycle type, direction forward, and restarts → the restart's result.
    int FollowTrajectoryRequest(const t_follow_request& request, uint32_t cycle);
    // Sets up the stored trajectory for the cycle and direction → 1 when it was set up; the
    // following flag takes the result.
    int RestartTrajectory();
    void StopFollowing() { m_saved.m_task_following_trajectory = 0; }
    void ContinueFollowing();

    int IsFollowing() const { return m_saved.m_task_following_trajectory; }
    uint32_t GetCycleType() const { return m_saved.m_following_trajectory_cycle_type; }
    int IsForward() const { return m_saved.m_following_trajectory_dir; }
    void SetDestroyed(int destroyed) { m_saved.m_is_destroyed = destroyed; }

    // The running command list's name and index are stored in the members first.
    bool WriteObject(COStream* stream, void* context) override;
    // A read that fails leaves the following state as it was before.
    bool ReadObject(CIStream* stream, void* context) override;
    // Restores the command list; a stored list the base did not restore restarts at the index
    // before the stored one; then a following object restarts its trajectory.
    int PostRead() override;

    ICmdExecutor* FindCommand(const char* name, int32_t* id, int32_t* waits) override;
    int PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log) override;
    ICmdExecutor* CreateCmdExecutor(const char* command, CCmdList* list, int32_t index, int32_t* state,
                                    int32_t* wait) override;

    // Handle the game-play subclass raises "C_OnTakeDamage" through.
    t_sfunc& TakeDamageEvent() { return m_on_take_damage; }

private:
    void RegisterPassiveExports();

    t_sfunc m_on_take_damage, m_on_use_object, m_on_trajectory_end;
    std::unique_ptr<CPassiveCmdExecutor> m_executor;

    // Reflected and saved (the member table names them as they stand).
    struct t_saved {
        CSharedStr m_cmd_seq_id;
        int32_t m_cmd_idx = 0;
        int32_t m_task_following_trajectory = 0;
        uint32_t m_following_trajectory_cycle_type = CYCLE_ONCE;
        CSharedStr m_following_trajectory_tr_id;
        int32_t m_following_trajectory_start_key = 0;
        int32_t m_following_trajectory_end_key = 0;
        float m_following_trajectory_velocity = 0.0f;
        float m_following_trajectory_acceleration = 0.0f;
        int32_t m_following_trajectory_interpolate_rotation = 0;
        int32_t m_following_trajectory_dir = 1;
        int32_t m_is_destroyed = 0;
    } m_saved;
};
