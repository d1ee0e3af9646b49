// The parameter records of the metatasks and tasks (each a registered record
// nested in its kind's interface class, all members saved) and the interface
// classes that callers reach before the kinds' classes exist. The machine's
// placeholder of a code derives from that code's interface class, so a
// caller's cast to the interface is always sound. Main thread only.
#pragma once

#include "npc/agent/agent_records.h"
#include "npc/ai/ai_fsm.h"

#include <cstdint>

// ---- metatasks ----

class CCA_AI_Metatask_Fight : public CCA_AI_Metatask {
public:
    class t_metatask_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_metatask_data();
        CSharedStr target_id;
        CGameObjectRef target;
        CSharedStr rear_guard_point;
    };
    using CCA_AI_Metatask::CCA_AI_Metatask;
    // A re-plan that leaves the shielded task running.
    virtual void RequestReplan(float /*now*/, CAI_Task* /*shielded*/) {}
    // Whether this fighting agent can help the other one against its opponent.
    virtual bool CanSupport(float /*now*/, CCustomAgent* /*other*/, int32_t /*flag*/) { return false; }
    // A candidate action the next selection adds first.
    virtual void SuggestFightAction(int32_t /*code*/, float /*weight*/) {}
};

class CCA_AI_Metatask_CmdSeq : public CCA_AI_Metatask {
public:
    class t_metatask_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_metatask_data();
        CSharedStr cmd_list_set_id;
        CSharedStr cmd_seq_id;
        // The members of other (the handle by what it refers to now).
        void CopyFrom(const t_metatask_data& other);
    };
    using CCA_AI_Metatask::CCA_AI_Metatask;
    // Starts the task on behalf of the running command → whether it started.
    virtual bool RunTask(float /*now*/, int32_t /*code*/, CBaseObject* /*data*/) { return false; }
};

class CCA_AI_Metatask_Alert : public CCA_AI_Metatask {
public:
    class t_metatask_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_metatask_data();
        CSharedStr alert_src_id;
        CGameObjectRef alert_src;
        // The members of other (the handle by what it refers to now).
        void CopyFrom(const t_metatask_data& other);
    };
    using CCA_AI_Metatask::CCA_AI_Metatask;
};

class CCA_AI_Metatask_Danger : public CCA_AI_Metatask {
public:
    class t_metatask_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_metatask_data();
        CSharedStr target_id;
        CGameObjectRef target;
        // The members of other (the handle by what it refers to now).
        void CopyFrom(const t_metatask_data& other);
    };
    using CCA_AI_Metatask::CCA_AI_Metatask;
};

class CCA_AI_Metatask_ThreatReaction : public CCA_AI_Metatask {
public:
    class t_metatask_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_metatask_data();
        float safe_dist = -1.0f;
        int32_t reaction_type = 0;
        // The members of other (the handle by what it refers to now).
        void CopyFrom(const t_metatask_data& other);
    };
    using CCA_AI_Metatask::CCA_AI_Metatask;
};

// ---- tasks ----

class CCA_AI_Task_Move : public CCA_AI_Task {
public:
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        CSharedStr target_id;
        float target_pos_0 = 0.0f, target_pos_1 = 0.0f, target_pos_2 = 0.0f;
        float target_dir_0 = 0.0f, target_dir_1 = 0.0f, target_dir_2 = 0.0f;
        int32_t target_stance = 0;
        int32_t manoeuvre = 0;
        float manoeuvre_length = 0.0f;
        float manoeuvre_dir_0 = 0.0f, manoeuvre_dir_1 = 0.0f, manoeuvre_dir_2 = 0.0f;
        float linearmove_dir_0 = 0.0f, linearmove_dir_1 = 0.0f, linearmove_dir_2 = 0.0f;
        float linearmove_dist = 0.0f;
        int32_t flag_walk = 0;
        int32_t flag_run = 0;
        int32_t dont_change_velocity = 0;
        int32_t flag_manoeuvre = 0;
        int32_t flag_linearmove = 0;
        int32_t flag_manoeuvre_forbidden = 0;
        int32_t flag_target_dir = 0;
        int32_t flag_move_and_fire = 0;
    };
    using CCA_AI_Task::CCA_AI_Task;
    virtual void NotifyParent(float /*now*/) {}
    virtual bool GetTargetPos(Vec3* out);
    virtual bool HasTargetDir() { return false; }
    virtual bool GetTargetDir(Vec3* out);
    virtual bool IsManoeuvring() { return false; }
    virtual bool HasTargetStance() { return false; }
};

class CCA_AI_Task_Guard : public CCA_AI_Task {
public:
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        uint32_t internal_flags = 0;
        float timeout = 0.0f;
        CSharedStr threat_id;
        float target_pos_0 = 0.0f, target_pos_1 = 0.0f, target_pos_2 = 0.0f;
    };
    using CCA_AI_Task::CCA_AI_Task;
};

class CCA_AI_Task_Patrol : public CCA_AI_Task {
public:
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        CSharedStr target_id;
        uint32_t internal_flags = 0;
    };
    using CCA_AI_Task::CCA_AI_Task;
    virtual void SkipToNext(float /*now*/) {}
};

class CCA_AI_Task_Fire : public CCA_AI_Task {
public:
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        uint32_t internal_flags = 0;
        float global_timeout = 0.0f;
        float proxy_target_0 = 0.0f, proxy_target_1 = 0.0f, proxy_target_2 = 0.0f;
        int32_t use_shot_timeout = 0;
        float shot_timeout_min = 0.0f, shot_timeout_max = 0.0f;
    };
    using CCA_AI_Task::CCA_AI_Task;
    // Sets or clears the hold-fire flag → the new flags.
    virtual uint32_t SetHoldFire(bool /*hold*/) { return 0; }
    virtual bool CanBreakOff() { return false; }
    virtual bool IsShooting() { return false; }
    virtual bool GetAimPoint(Vec3* out);
};

class CCA_AI_Task_Throw : public CCA_AI_Task {
public:
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        CGameObjectRef throw_obj;
        uint32_t internal_flags = 0;
    };
    using CCA_AI_Task::CCA_AI_Task;
};

class CCA_AI_Task_ActionWrap : public CCA_AI_Task {
public:
    // The gesture to play: an action code 12-20.
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        int32_t action_code = -1;
    };
    using CCA_AI_Task::CCA_AI_Task;
};

class CCA_AI_Task_DamageReaction : public CCA_AI_Task {
public:
    // The hit the reaction was started with.
    class t_task_data : public CBaseObject {
        CV_DECLARE_RTTI()
    public:
        t_task_data();
        CGameObjectRef attacker;
        int32_t zone = 0;
        int32_t allowed = 0;
        int32_t damage_reaction = 0;
        int32_t extra = 0;
        CSharedStr bone_name;
        float hit_pos_0 = 0.0f, hit_pos_1 = 0.0f, hit_pos_2 = 0.0f;
        float hit_dir_0 = 0.0f, hit_dir_1 = 0.0f, hit_dir_2 = 0.0f;
        float strength = 0.0f;
    };
    using CCA_AI_Task::CCA_AI_Task;
    // When the reaction started (-1 never).
    virtual float GetReactionTime() { return -1.0f; }
};
