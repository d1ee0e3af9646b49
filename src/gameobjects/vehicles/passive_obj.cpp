// CPassiveGObj: its members, trajectory following, use event, saves, script
// functions and factory.
#include "gameobjects/vehicles/passive_obj.h"
#include "gameobjects/vehicles/passive_obj_cmds.h"

#include "core/entity/entity.h"
#include "core/events/core_event.h"
#include "core/core_imports.h"
#include "foundation/rtti/link_lists.h"
#include "gameobjects/object/game_object_factory.h"

#include <algorithm>

CRTTI CPassiveGObj::ms_rtti("CPassiveGObj", sizeof(CPassiveGObj), &CBaseModel::ms_rtti);

namespace {

// The variable exists for its initialiser, which hands over the registration function during
// static initialisation, before any game asks for the class.
[[maybe_unused]] const int g_passive_link = AddGamesLink(
    [](CGameBase* game) { return RegisterGameObjectClass<CPassiveGObj>(game, "game_passive_obj"); });

// A readable, writable and saved member of the table.
CRTTI::t_member_dscr PassiveMember(const char* name, int32_t offset, size_t size, int32_t type)
{
    return {name, 0, offset, int32_t(size), type, uint8_t(MF_READ | MF_WRITE | MF_SERIALISE), nullptr};
}

}  // namespace

CPassiveGObj::CPassiveGObj(CGameBase* game, CSceneObject* scene_object) : CBaseModel(game, scene_object)
{
    m_on_take_damage.Bind("C_OnTakeDamage", this);
    m_on_use_object.Bind("C_OnUseObject", this);
    m_on_trajectory_end.Bind("C_OnTrajectoryEndReached", this);
    static bool attached = false;
    // The table is static and shared by all instances, as the offsets are the same in each. The
    // constructor passes here every time, so the attached flag guards against attaching it again.
    static CRTTI::t_member_dscr members[] = {
        PassiveMember("m_cmd_seq_id", CV_MEMBER_OFFSET(m_saved.m_cmd_seq_id), sizeof(CSharedStr), MT_SS),
        PassiveMember("m_cmd_idx", CV_MEMBER_OFFSET(m_saved.m_cmd_idx), sizeof(int32_t), MT_I),
        PassiveMember("m_task_following_trajectory", CV_MEMBER_OFFSET(m_saved.m_task_following_trajectory),
                      sizeof(int32_t), MT_B4),
        PassiveMember("m_following_trajectory_cycle_type",
                      CV_MEMBER_OFFSET(m_saved.m_following_trajectory_cycle_type), sizeof(uint32_t), MT_U),
        PassiveMember("m_following_trajectory_tr_id", CV_MEMBER_OFFSET(m_saved.m_following_trajectory_tr_id),
                      sizeof(CSharedStr), MT_SS),
        PassiveMember("m_following_trajectory_start_key",
                      CV_MEMBER_OFFSET(m_saved.m_following_trajectory_start_key), sizeof(int32_t), MT_I),
        PassiveMember("m_following_trajectory_end_key", CV_MEMBER_OFFSET(m_saved.m_following_trajectory_end_key),
                      sizeof(int32_t), MT_I),
        PassiveMember("m_following_trajectory_velocity",
                      CV_MEMBER_OFFSET(m_saved.m_following_trajectory_velocity), sizeof(float), MT_F4),
        PassiveMember("m_following_trajectory_acceleration",
                      CV_MEMBER_OFFSET(m_saved.m_following_trajectory_acceleration), sizeof(float), MT_F4),
        PassiveMember("m_following_trajectory_interpolate_rotation",
                      CV_MEMBER_OFFSET(m_saved.m_following_trajectory_interpolate_rotation), sizeof(int32_t), MT_B4),
        PassiveMember("m_following_trajectory_dir", CV_MEMBER_OFFSET(m_saved.m_following_trajectory_dir),
                      sizeof(int32_t), MT_B4),
        PassiveMember("m_is_destroyed", CV_MEMBER_OFFSET(m_saved.m_is_destroyed), sizeof(int32_t), MT_B4),
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(sizeof(members) / sizeof(members[0])),
                          "gameobjects/vehicles/passive_obj");
    RegisterPassiveExports();
}

CPassiveGObj::~CPassiveGObj() = default;

int CPassiveGObj::OnNotify(CCoreEvent* event)
{
    // The event still goes on to the base class after the script handler has run.
    if (event && event->Is(CE_GAME_RULE_EVENT))
        m_on_use_object.pcall(1, {});
    return CBaseModel::OnNotify(event);
}

int CPassiveGObj::FollowTrajectoryRequest(const t_follow_request& request, uint32_t cycle)
{
    // The request is kept in m_saved, not just passed on, because RestartTrajectory sets up from
    // it again at each new cycle and after a load. It replaces whatever was followed before.
    m_saved.m_following_trajectory_tr_id = request.trajectory;
    m_saved.m_following_trajectory_start_key = request.start_key;
    m_saved.m_following_trajectory_end_key = request.end_key;
    m_saved.m_following_trajectory_velocity = request.velocity;
    m_saved.m_following_trajectory_acceleration = request.acceleration;
    m_saved.m_following_trajectory_interpolate_rotation = request.interpolate_rotation;
    m_saved.m_following_trajectory_cycle_type = cycle;
    m_saved.m_following_trajectory_dir = 1;
    return RestartTrajectory();
}

int CPassiveGObj::RestartTrajectory()
{
    t_saved& state = m_saved;
    int from = state.m_following_trajectory_start_key;
    int to = state.m_following_trajectory_end_key;
    // Only ping-pong runs backward. The keys are swapped in local copies, so the stored pair keeps
    // its order: with keys 0 and 5 and direction 0 the run goes from 5 to 0.
    if (state.m_following_trajectory_cycle_type != CYCLE_PING_PONG)
        state.m_following_trajectory_dir = 1;
    else if (!state.m_following_trajectory_dir)
        std::swap(from, to);
    const int set_up = SetupFollowTrajectory(state.m_following_trajectory_tr_id.GetText(), from, to,
                                             state.m_following_trajectory_velocity,
                                             state.m_following_trajectory_acceleration,
                                             state.m_following_trajectory_interpolate_rotation);
    // A failed setup clears the task flag, so OnUpdate stops following instead of stepping a
    // trajectory that was not set up.
    state.m_task_following_trajectory = set_up ? 1 : 0;
    return state.m_task_following_trajectory;
}

void CPassiveGObj::ContinueFollowing()
{
    // Unlike RestartTrajectory, this does not set up from the stored request again; it sets the
    // flag that lets OnUpdate step and calls the base restart.
    m_saved.m_task_following_trajectory = 1;
    RestartFollowTrajectory();
}

int CPassiveGObj::OnUpdate(float time, float step)
{
    if (!CBaseModel::OnUpdate(time, step))
        return 0;
    // FollowTrajectory is what moves the object, so it comes last and runs only for a live object
    // with an active task. A nonzero result is taken as the end of the run, and only then is the
    // cycle type looked at.
    if (m_saved.m_is_destroyed || !m_saved.m_task_following_trajectory || !FollowTrajectory())
        return 1;
    switch (m_saved.m_following_trajectory_cycle_type) {
    case CYCLE_ONCE:
        // The flag is cleared before the script call. A handler that starts a new trajectory sets
        // it again, and clearing it afterward would cancel that new run.
        m_saved.m_task_following_trajectory = 0;
        m_on_trajectory_end.pcall(1, {});
        break;
    case CYCLE_LOOP:
        // The same keys are set up once more in the same direction. No end callback is made for a
        // loop or for ping-pong.
        RestartTrajectory();
        break;
    case CYCLE_PING_PONG:
        // The direction has to flip before the restart, which reads it to decide whether to swap
        // the keys.
        m_saved.m_following_trajectory_dir = m_saved.m_following_trajectory_dir ? 0 : 1;
        RestartTrajectory();
        break;
    // With any other cycle value the task flag stays set, so FollowTrajectory is called again at
    // the next update.
    default:
        break;
    }
    return 1;
}

bool CPassiveGObj::WriteObject(COStream* stream, void* context)
{
    // The command list's name and index live outside m_saved during play, so they are copied in
    // just before the base class writes; later than that, the record would hold old values.
    m_saved.m_cmd_seq_id = GetCmdListName();
    m_saved.m_cmd_idx = GetCmdIndex();
    return CBaseModel::WriteObject(stream, context);
}

bool CPassiveGObj::ReadObject(CIStream* stream, void* context)
{
    // The copy lets a failed read put all of m_saved back, so no half-read request is left. What
    // the base class read into its own members is not undone here.
    const t_saved before = m_saved;
    if (CBaseModel::ReadObject(stream, context))
        return true;
    m_saved = before;
    return false;
}

int CPassiveGObj::PostRead()
{
    const int result = CBaseModel::PostRead();
    // A list that is already present is kept. Otherwise the saved one is created anew by name, and
    // if the entity or the list cannot be had, the object goes on without one.
    if (!HasCmdList() && !m_saved.m_cmd_seq_id.IsEmpty()) {
        auto* scene_object = QueryCoreIface<CSceneObjectIface>(GetSceneObject());
        CEntity* entity = scene_object ? scene_object->GetEntity() : nullptr;
        // The list resumes one place before the saved index, but not below the start: 3 gives 2,
        // while 1 and 0 both give 0.
        if (CCmdList* list = entity ? entity->CreateCmdList(m_saved.m_cmd_seq_id.GetText()) : nullptr)
            SetCmdList(list, std::max(0, m_saved.m_cmd_idx - 1));
    }
    // The saved flag alone does not make a trajectory; it is set up again from the saved request
    // and direction, and the flag drops to 0 if that fails. A destroyed object is left still.
    if (!m_saved.m_is_destroyed && m_saved.m_task_following_trajectory)
        RestartTrajectory();
    return result;
}
