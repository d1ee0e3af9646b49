// Registration of the metatasks' and tasks' parameter records, and the
// interface classes' default answers.
#include "npc/ai/ai_task_data.h"

// The inner class names repeat, so the registered name is joined from both, for example
// "CCA_AI_Task_Move::t_task_data". Renaming either class therefore changes the registered name
// too.
#define CA_DATA_RTTI(outer, inner)                                                                            \
    CRTTI outer::inner::ms_rtti(#outer "::" #inner, sizeof(outer::inner), &CBaseObject::ms_rtti)
// Each record's constructor uses its own ms_rtti, so a record without a line here fails to link.
CA_DATA_RTTI(CCA_AI_Metatask_Fight, t_metatask_data);
CA_DATA_RTTI(CCA_AI_Metatask_CmdSeq, t_metatask_data);
CA_DATA_RTTI(CCA_AI_Metatask_Alert, t_metatask_data);
CA_DATA_RTTI(CCA_AI_Metatask_Danger, t_metatask_data);
CA_DATA_RTTI(CCA_AI_Metatask_ThreatReaction, t_metatask_data);
CA_DATA_RTTI(CCA_AI_Task_Move, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_Guard, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_Patrol, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_Fire, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_Throw, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_ActionWrap, t_task_data);
CA_DATA_RTTI(CCA_AI_Task_DamageReaction, t_task_data);
#undef CA_DATA_RTTI

namespace {

constexpr const char* kTaskDataSource = "ca_action";
constexpr uint8_t kTaskDataSaved = MF_READ | MF_SERIALISE;

}  // namespace

// Takes a bare member name and so works only inside the record's own member functions. Offset and
// size follow the declaration by themselves, but the type code is written by hand and must be kept
// in step with it.
#define CA_DATA_MEMBER(type, name) {#name, 0, CV_MEMBER_OFFSET(name), int32_t(sizeof(name)), type, kTaskDataSaved, nullptr}
// Both statics belong to the one constructor that expands this, so each record class has its own
// flag and table. The table is built when the first object is constructed and shared by later
// ones, so a row may hold only what is the same for all objects, such as an offset.
#define CA_DATA_TABLE(...)                                                                                    \
    static bool members_attached = false;                                                                     \
    static CRTTI::t_member_dscr members[] = {__VA_ARGS__};                                                    \
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, int32_t(std::size(members)), kTaskDataSource)

CCA_AI_Metatask_Fight::t_metatask_data::t_metatask_data()
{
    // MT_SS goes with the CSharedStr members and MT_XR with the CGameObjectRef handle; the target
    // is held both as an id and as a handle, each with its own row.
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, target_id), CA_DATA_MEMBER(MT_XR, target),
                  CA_DATA_MEMBER(MT_SS, rear_guard_point));
}

CCA_AI_Metatask_CmdSeq::t_metatask_data::t_metatask_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, cmd_list_set_id), CA_DATA_MEMBER(MT_SS, cmd_seq_id));
}

CCA_AI_Metatask_Alert::t_metatask_data::t_metatask_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, alert_src_id), CA_DATA_MEMBER(MT_XR, alert_src));
}

CCA_AI_Metatask_Danger::t_metatask_data::t_metatask_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, target_id), CA_DATA_MEMBER(MT_XR, target));
}

CCA_AI_Metatask_ThreatReaction::t_metatask_data::t_metatask_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_F4, safe_dist), CA_DATA_MEMBER(MT_I, reaction_type));
}

CCA_AI_Task_Move::t_task_data::t_task_data()
{
    // Each vector is stored as three floats with a row apiece, giving 25 rows in all. The flags
    // are int32_t like target_stance but use MT_B4 instead of MT_I; the declared size is the same,
    // so it would not reveal a mix-up.
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, target_id), CA_DATA_MEMBER(MT_F4, target_pos_0),
                  CA_DATA_MEMBER(MT_F4, target_pos_1), CA_DATA_MEMBER(MT_F4, target_pos_2),
                  CA_DATA_MEMBER(MT_F4, target_dir_0), CA_DATA_MEMBER(MT_F4, target_dir_1),
                  CA_DATA_MEMBER(MT_F4, target_dir_2), CA_DATA_MEMBER(MT_I, target_stance),
                  CA_DATA_MEMBER(MT_I, manoeuvre), CA_DATA_MEMBER(MT_F4, manoeuvre_length),
                  CA_DATA_MEMBER(MT_F4, manoeuvre_dir_0), CA_DATA_MEMBER(MT_F4, manoeuvre_dir_1),
                  CA_DATA_MEMBER(MT_F4, manoeuvre_dir_2), CA_DATA_MEMBER(MT_F4, linearmove_dir_0),
                  CA_DATA_MEMBER(MT_F4, linearmove_dir_1), CA_DATA_MEMBER(MT_F4, linearmove_dir_2),
                  CA_DATA_MEMBER(MT_F4, linearmove_dist), CA_DATA_MEMBER(MT_B4, flag_walk),
                  CA_DATA_MEMBER(MT_B4, flag_run), CA_DATA_MEMBER(MT_B4, dont_change_velocity),
                  CA_DATA_MEMBER(MT_B4, flag_manoeuvre), CA_DATA_MEMBER(MT_B4, flag_linearmove),
                  CA_DATA_MEMBER(MT_B4, flag_manoeuvre_forbidden), CA_DATA_MEMBER(MT_B4, flag_target_dir),
                  CA_DATA_MEMBER(MT_B4, flag_move_and_fire));
}

CCA_AI_Task_Guard::t_task_data::t_task_data()
{
    // MT_U goes with the uint32_t flag word, MT_I with signed integers.
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_U, internal_flags), CA_DATA_MEMBER(MT_F4, timeout),
                  CA_DATA_MEMBER(MT_SS, threat_id), CA_DATA_MEMBER(MT_F4, target_pos_0),
                  CA_DATA_MEMBER(MT_F4, target_pos_1), CA_DATA_MEMBER(MT_F4, target_pos_2));
}

CCA_AI_Task_Patrol::t_task_data::t_task_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_SS, target_id), CA_DATA_MEMBER(MT_U, internal_flags));
}

CCA_AI_Task_Fire::t_task_data::t_task_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_U, internal_flags), CA_DATA_MEMBER(MT_F4, global_timeout),
                  CA_DATA_MEMBER(MT_F4, proxy_target_0), CA_DATA_MEMBER(MT_F4, proxy_target_1),
                  CA_DATA_MEMBER(MT_F4, proxy_target_2), CA_DATA_MEMBER(MT_B4, use_shot_timeout),
                  CA_DATA_MEMBER(MT_F4, shot_timeout_min), CA_DATA_MEMBER(MT_F4, shot_timeout_max));
}

CCA_AI_Task_Throw::t_task_data::t_task_data()
{
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_XR, throw_obj), CA_DATA_MEMBER(MT_U, internal_flags));
}

// An untouched record holds -1, outside the valid codes 12-20.
CCA_AI_Task_ActionWrap::t_task_data::t_task_data() { CA_DATA_TABLE(CA_DATA_MEMBER(MT_I, action_code)); }

CCA_AI_Task_DamageReaction::t_task_data::t_task_data()
{
    // allowed is entered as MT_B4, while zone, damage_reaction and extra use MT_I, though all four
    // are declared int32_t.
    CA_DATA_TABLE(CA_DATA_MEMBER(MT_XR, attacker), CA_DATA_MEMBER(MT_I, zone), CA_DATA_MEMBER(MT_B4, allowed),
                  CA_DATA_MEMBER(MT_I, damage_reaction), CA_DATA_MEMBER(MT_I, extra),
                  CA_DATA_MEMBER(MT_SS, bone_name), CA_DATA_MEMBER(MT_F4, hit_pos_0),
                  CA_DATA_MEMBER(MT_F4, hit_pos_1), CA_DATA_MEMBER(MT_F4, hit_pos_2),
                  CA_DATA_MEMBER(MT_F4, hit_dir_0), CA_DATA_MEMBER(MT_F4, hit_dir_1),
                  CA_DATA_MEMBER(MT_F4, hit_dir_2), CA_DATA_MEMBER(MT_F4, strength));
}

#undef CA_DATA_TABLE
#undef CA_DATA_MEMBER

// Copies member by member and leaves the CBaseObject part alone. A member added to the record
// needs a line here as well as a row in its table.
void CCA_AI_Metatask_CmdSeq::t_metatask_data::CopyFrom(const t_metatask_data& other)
{
    cmd_list_set_id = other.cmd_list_set_id;
    cmd_seq_id = other.cmd_seq_id;
}

void CCA_AI_Metatask_Alert::t_metatask_data::CopyFrom(const t_metatask_data& other)
{
    alert_src_id = other.alert_src_id;
    // Id and handle are taken over together, so that both go on naming the same source.
    alert_src.Set(other.alert_src.Get());
}

void CCA_AI_Metatask_Danger::t_metatask_data::CopyFrom(const t_metatask_data& other)
{
    target_id = other.target_id;
    target.Set(other.target.Get());
}

void CCA_AI_Metatask_ThreatReaction::t_metatask_data::CopyFrom(const t_metatask_data& other)
{
    // A distance still at its initial -1 is copied like any other value and replaces what was
    // here.
    safe_dist = other.safe_dist;
    reaction_type = other.reaction_type;
}

// *out is written even on failure, so out must not be null; the result alone tells a real position
// from the default one.
bool CCA_AI_Task_Move::GetTargetPos(Vec3* out)
{
    *out = Vec3();
    return false;
}

bool CCA_AI_Task_Move::GetTargetDir(Vec3* out)
{
    *out = Vec3();
    return false;
}

// As with the two defaults above, a caller has to test the result before using *out.
bool CCA_AI_Task_Fire::GetAimPoint(Vec3* out)
{
    *out = Vec3();
    return false;
}
