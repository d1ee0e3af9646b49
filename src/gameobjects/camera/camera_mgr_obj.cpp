// CCameraMgr: the camera command table, the sequence's steps and the
// commands' work on the game's camera manager; its factory.
#include "gameobjects/camera/camera_mgr_obj.h"

#include "core/server/engine_core.h"
#include "core/shell/level_data_guard.h"
#include "foundation/cmdlist/cmd_list.h"
#include "foundation/math/quat.h"
#include "foundation/rtti/link_lists.h"
#include "game/camera/cam_follow.h"
#include "game/camera/cam_static.h"
#include "game/client/client_game.h"
#include "game/client/ext/camera_mgr.h"
#include "gameobjects/object/game_object_cmds.h"
#include "gameobjects/object/game_object_factory.h"
#include "script/expr/expr_eval.h"
#include "script/expr/value_texts.h"

#include <algorithm>
#include <iterator>
#include <strings.h>

// Plays a list of camera commands against the game's camera manager, one command at a time.
// OnUpdate keeps calling Step, which starts the next command through StartCommand and ReadParams
// and then drives it with RunCurrent until it reports that it is finished. The command in progress
// lives in m_cmd_state, and m_current points at it only while it still has work to do. Controllers
// pushed on the manager are counted in m_pushed, so that PopPushed removes exactly that many.
// Stopping, replacing or finishing the sequence goes through StopSequence, which pops before it
// drops the list.
CRTTI CCameraMgr::ms_rtti("CCameraMgr", sizeof(CCameraMgr), &CGameObject::ms_rtti);

namespace {

// The variable exists only for its initializer, which hands over the lambda that registers the
// class with a game; nothing reads the value.
[[maybe_unused]] const int g_camera_mgr_link =
    AddGamesLink([](CGameBase* game) { return RegisterGameObjectClass<CCameraMgr>(game, "game_camera_mgr"); });

// The last column is 1 for commands that end the frame's processing, even in the frame in which
// they finish. "loop" has 0 here because Step tests for it by id. "invoke_event" has no row:
// StartCommand handles it after the lookup fails.
const CCameraMgr::t_cam_cmd_row g_camera_cmd_rows[] = {
    {CCameraMgr::CAM_LOOK_FROM, "cam_look_from", 0},
    {CCameraMgr::CAM_LOOK_AT, "cam_look_at", 0},
    {CCameraMgr::CAM_FOLLOW_ENTITY, "cam_follow_entity", 0},
    {CCameraMgr::CAM_ENTITY_FPS, "cam_entity_fps", 0},
    {CCameraMgr::CAM_RESET, "cam_reset", 0},
    {CCameraMgr::CAM_SET_FOVX, "set_fovx", 0},
    {CCameraMgr::CAM_SET_FOVY, "set_fovy", 0},
    {CCameraMgr::CAM_ZOOM, "zoom", 0},
    {CCameraMgr::CAM_ANIMATE_FOLLOW, "animate_follow_cam", 1},
    {CCameraMgr::CAM_RUN_SCRIPT, "run_cam_script", 1},
    {CCameraMgr::CAM_SLEEP, "sleep", 1},
    {CCameraMgr::CAM_WAIT, "wait", 1},
    {CCameraMgr::CAM_LOOP, "loop", 0},
    {CCameraMgr::CAM_EXEC, "exec", 0},
    {CCameraMgr::CAM_INTERPOLATE, "interpolate_camera", 1},
};

// The longest a "sleep" waits (seconds).
constexpr float kLongestSleep = 1e9f;

}  // namespace

// Linear search through the table; the returned row is static, so the command state can keep the
// pointer.
const CCameraMgr::t_cam_cmd_row* CCameraMgr::FindCameraCmd(const char* name)
{
    if (!name)
        return nullptr;
    for (const t_cam_cmd_row& row : g_camera_cmd_rows) {
        if (strcasecmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

CCameraMgr::CCameraMgr(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object)
{
    static bool attached = false;
    // The table and its flag are static because they describe the class, not one object. The entry
    // exposes m_running by its offset and as four bytes, so the field has to stay a 4-byte
    // integer.
    static CRTTI::t_member_dscr members[] = {
        {"cmd_seq_running", 0, CV_MEMBER_OFFSET(m_running), 4, MT_B4, MF_READ, nullptr},
    };
    AttachMemberTableOnce(attached, this, ms_rtti, members, int32_t(std::size(members)), "camera_mgr_obj");
    // Stays null without a game or when the extension is of another type. The commands then still
    // run and finish, but leave the controller stack alone, so code that uses the pointer has to
    // test it first.
    m_cam_mgr = game ? dynamic_cast<CGameCameraMgr*>(game->GetExtInterface(CGameCameraMgr::kInterfaceKey)) : nullptr;
}

CCameraMgr::~CCameraMgr() { StopSequence(); }

// The count falls even without a manager, so it is 0 afterwards in either case and a second call
// does nothing.
void CCameraMgr::PopPushed()
{
    for (; m_pushed > 0; --m_pushed) {
        if (m_cam_mgr)
            m_cam_mgr->PopCamCtrl();
    }
}

// Takes the result of a push call: a push that failed must not be counted, or PopPushed would
// later remove a controller that belongs to someone else.
void CCameraMgr::CountPush(int pushed)
{
    if (pushed)
        ++m_pushed;
}

// Leaves m_running and m_cmd_index to the callers, which set them according to whether a new list
// follows. It can be called again with nothing attached.
void CCameraMgr::StopSequence()
{
    PopPushed();
    m_cmd_list.reset();
    // m_current points into m_cmd_state, so it is cleared together with the state; otherwise Step
    // would go on to run a command with a null row.
    m_current = nullptr;
    m_cmd_state = t_cmd_state();
}

int CCameraMgr::SetCmdList(CCmdList* list)
{
    StopSequence();
    m_cmd_list.reset(list);
    // A null list is accepted and simply leaves the sequence stopped.
    m_running = list ? 1 : 0;
    m_cmd_index = 0;
    return 1;
}

int CCameraMgr::PrepareCommand(CCmdList* list, int32_t index, CBaseObject* log)
{
    // Only the name is checked here. Parameters are read when the command starts, so a bad one
    // shows up as an error while the sequence plays.
    if (list && FindCameraCmd(list->GetCommandName(index)))
        return 1;
    return CGameObject::PrepareCommand(list, index, log);
}

void CCameraMgr::OnDestroy(CGameBase* game)
{
    StopSequence();
    // With the flag at 0 a later update returns before it reaches Step.
    m_running = 0;
    CGameObject::OnDestroy(game);
}

int CCameraMgr::OnUpdate(float time, float step)
{
    if (!CGameObject::OnUpdate(time, step))
        return 0;
    if (m_running != 1)
        return 1;
    // Commands that do not wait are worked off within one update. With "set_fovx", "zoom", "sleep"
    // all three start in the same frame, and the sleep ends the loop; the next update continues
    // with the sleep.
    for (;;) {
        int wait = 0;
        if (!Step(time, step, &wait)) {
            // The name belongs to the list, so it is logged before StopSequence deletes the list.
            Log("cmd seq \"%s\" finished", m_cmd_list && m_cmd_list->GetName() ? m_cmd_list->GetName() : "");
            StopSequence();
            m_running = 0;
            return 1;
        }
        if (wait)
            return 1;
    }
}

int CCameraMgr::Step(float time, float step, int* wait)
{
    *wait = 0;
    // A command from an earlier frame is continued; a new one is fetched only when none is in
    // progress.
    if (!m_current) {
        if (!StartCommand(time))
            return 0;
        // StartCommand used up an entry that needs no running: an event, an unknown name or one
        // with bad parameters. *wait is still 0, so OnUpdate goes straight on to the next entry.
        if (!m_current)
            return 1;
    }
    // "loop" ends the frame's processing: a list without a waiting command runs once per update.
    *wait = m_current->row->waits || m_current->row->id == CAM_LOOP ? 1 : 0;
    // The wait flag was taken from the row beforehand, since m_current may be null after this.
    if (RunCurrent(time, step))
        m_current = nullptr;
    return 1;
}

std::string CCameraMgr::NameParam(const char* text)
{
    std::string name = text ? text : "";
    CNTuple::t_item result;
    // Only a string result replaces the text. A plain name that does not evaluate, or evaluates to
    // something else, is used as written.
    if (text && EvalExpression(this, text, nullptr, &result, 0) &&
        (result.tag == CNTuple::TAG_STRING || result.tag == CNTuple::TAG_OWNED_STRING) && result.value.s)
        name = result.value.s;
    // The string was copied into name above, because clearing the result may release it.
    result.Clear();
    return name;
}

int CCameraMgr::StartCommand(float time)
{
    if (!m_cmd_list || m_cmd_index >= m_cmd_list->GetCommandCount())
        return 0;
    // The index moves on before the command is examined, so a faulty entry is skipped and not
    // tried again in the next step.
    const int32_t index = m_cmd_index++;
    const char* name = m_cmd_list->GetCommandName(index);
    const t_cam_cmd_row* row = FindCameraCmd(name);
    if (!row) {
        if (name && strcasecmp(name, "invoke_event") == 0) {
            const char* params = nullptr;
            m_cmd_list->GetCommand(index, nullptr, nullptr, &params, nullptr);
            CScriptValue values[kMaxEventValues];
            char buffer[kEventBuffer];
            int32_t count = 0;
            // The first two values must be strings and are passed on as the leading arguments; the
            // rest are the event's own values. With five values, three are passed from values + 2.
            // Anything else is dropped without a message.
            if (ParseScriptValues(params ? params : "", values, kMaxEventValues, buffer, sizeof(buffer), &count) &&
                count >= 2 && values[0].type == SV_STRING && values[1].type == SV_STRING)
                InvokeEntityEvent(values[0].value.s, values[1].value.s, values + 2, count - 2);
            return 1;
        }
        Error("unknown command \"%s\"", name ? name : "");
        return 1;
    }
    Log("Processing cmd \"%s\"", name);
    // A fresh state clears the started flag, names and numbers of the previous command, which
    // RunCurrent would otherwise take for this one's.
    m_cmd_state = t_cmd_state();
    m_cmd_state.row = row;
    if (!ReadParams(index, time)) {
        Error("command #%d (\"%s\") error", index, name);
        return 1;
    }
    // Set only once the parameters have been read, so RunCurrent can rely on them.
    m_current = &m_cmd_state;
    return 1;
}

int CCameraMgr::ReadParams(int32_t index, float time)
{
    CCmdList* list = m_cmd_list.get();
    t_cmd_state& state = m_cmd_state;
    const char* text = nullptr;
    // Reads the first n parameters as floats into the state and stops at the first that fails. n
    // may be at most 4, the size of the value array.
    auto floats = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            if (!list->GetParamFloat(index, i, &state.value[i]))
                return 0;
        }
        return 1;
    };
    switch (state.row->id) {
    case CAM_LOOK_AT:
        // The second name is optional; the first is required and is read by the shared code below.
        if (list->GetParamCount(index) > 1 && list->GetParamString(index, 1, &text) && text)
            state.name[1] = NameParam(text).c_str();
        [[fallthrough]];
    case CAM_LOOK_FROM:
    case CAM_FOLLOW_ENTITY:
    case CAM_ENTITY_FPS:
        if (!list->GetParamString(index, 0, &text) || !text)
            return 0;
        state.name[0] = NameParam(text).c_str();
        return 1;
    case CAM_RUN_SCRIPT:
    case CAM_EXEC:
        if (!list->GetParamString(index, 0, &text) || !text)
            return 0;
        // Taken literally, unlike the names above, which pass through NameParam.
        state.name[0] = text;
        return 1;
    case CAM_WAIT: {
        const std::string expression = WaitExpressionText(list, index);
        state.name[0] = expression.c_str();
        return expression.empty() ? 0 : 1;
    }
    case CAM_SET_FOVX:
    case CAM_SET_FOVY:
        return floats(1);
    case CAM_ZOOM:
        return floats(2);
    case CAM_ANIMATE_FOLLOW:
        // The start time is kept because the animation ends at start plus the fourth value, its
        // duration.
        state.start = time;
        return floats(4);
    case CAM_SLEEP:
        if (!floats(1))
            return 0;
        // Turns the length into the time at which the sleep ends: 2.5 read at time 10 becomes
        // 12.5. A negative length counts as 0, so the sleep finishes at once but still ends the
        // frame.
        state.value[0] = time + std::clamp(state.value[0], 0.0f, kLongestSleep);
        return 1;
    case CAM_INTERPOLATE:
        if (!list->GetParamString(index, 0, &text) || !text)
            return 0;
        state.name[0] = text;
        if (!list->GetParamString(index, 1, &text) || !text)
            return 0;
        state.name[1] = text;
        state.start = time;
        return list->GetParamFloat(index, 2, &state.value[0]);
    default:
        return 1;
    }
}

// Called once per step while the command is current. Commands that return 1 at once do their work
// in a single call; the others return 0 and are called again in the next update.
int CCameraMgr::RunCurrent(float time, float step)
{
    t_cmd_state& state = *m_current;
    CGameCameraMgr* mgr = m_cam_mgr;
    auto* client = dynamic_cast<CClientGame*>(GetGameBase());
    CCameraController* current = client ? client->GetCameraController() : nullptr;
    switch (state.row->id) {
    case CAM_LOOK_FROM:
        // The old controllers go before the new one is pushed, so consecutive camera commands do
        // not pile up on the stack.
        PopPushed();
        if (mgr) {
            CountPush(mgr->PushStaticCamCtrl());
            mgr->SetCameraPos(state.name[0].GetTextOrEmpty());
        }
        return 1;
    case CAM_LOOK_AT:
        PopPushed();
        if (mgr) {
            CountPush(mgr->PushStaticCamCtrl());
            if (auto* fixed = dynamic_cast<CStaticCamera*>(mgr->GetController(CGameCameraMgr::KIND_STATIC))) {
                fixed->SetFromName(state.name[0].GetText());
                fixed->SetToName(state.name[1].GetText());
            }
        }
        return 1;
    case CAM_FOLLOW_ENTITY:
        PopPushed();
        if (mgr)
            CountPush(mgr->PushFollowCamCtrl(state.name[0].GetTextOrEmpty(), nullptr));
        return 1;
    case CAM_ENTITY_FPS:
        PopPushed();
        if (mgr)
            CountPush(mgr->PushLookFromCamCtrl(state.name[0].GetTextOrEmpty(), "Bip01 Head"));
        return 1;
    case CAM_RESET:
        PopPushed();
        return 1;
    case CAM_SET_FOVX:
    case CAM_SET_FOVY:
        if (current && state.row->id == CAM_SET_FOVX)
            current->SetFovX(state.value[0]);
        else if (current)
            current->SetFovY(state.value[0]);
        return 1;
    case CAM_ZOOM:
        if (mgr)
            mgr->SetZoom(state.value[0], state.value[1]);
        return 1;
    case CAM_RUN_SCRIPT:
        // Later calls only poll the script. When it finishes, its controller stays pushed until
        // another command pops it or the sequence stops.
        if (state.started)
            return mgr && !mgr->IsScriptedCamFinished() ? 0 : 1;
        PopPushed();
        if (!mgr || !mgr->PushScriptedCamCtrl(state.name[0].GetTextOrEmpty()))
            return 1;
        CountPush(1);
        state.started = 1;
        return 0;
    case CAM_ANIMATE_FOLLOW:
        return RunFollowAnimation(time, step);
    case CAM_SLEEP:
        return time >= state.value[0] ? 1 : 0;
    case CAM_WAIT: {
        CNTuple::t_item result;
        if (!EvalExpression(this, state.name[0].GetTextOrEmpty(), nullptr, &result, 0))
            return 1;
        // Only a boolean false keeps waiting. A failed evaluation or a result of another type,
        // even the number 0, ends the wait, so a broken expression cannot hold up the sequence.
        const bool keep_waiting = result.tag == CNTuple::TAG_BOOL && result.value.i == 0;
        result.Clear();
        return keep_waiting ? 0 : 1;
    }
    case CAM_LOOP:
        // Step ends the frame after this, so the first command starts again in the next update.
        m_cmd_index = 0;
        return 1;
    case CAM_EXEC:
        if (CEngineCore* core = GetCore()) {
            CLevelDataGuard guard;
            // The text goes in as an argument, so percent signs in it are not read as format
            // directives.
            core->ExecuteCommand("%s", state.name[0].GetTextOrEmpty());
        }
        return 1;
    case CAM_INTERPOLATE:
        return RunInterpolation(time);
    default:
        return 1;
    }
}

// The first three values are total changes of yaw, pitch and distance, spread over the duration in
// proportion to the frame step. A yaw change of 1 over 2 seconds with a step of 0.02 adds about
// 0.01 per frame. The changes are added to the controller's current values, so movement from
// elsewhere is kept.
int CCameraMgr::RunFollowAnimation(float time, float step)
{
    const t_cmd_state& state = *m_current;
    const float duration = state.value[3];
    if (time >= state.start + duration)
        return 1;
    auto* client = dynamic_cast<CClientGame*>(GetGameBase());
    if (auto* follow = client ? dynamic_cast<CFollowCamCtrl*>(client->GetCameraController()) : nullptr) {
        const float k = step / (duration + 0.00001f);
        follow->SetYaw(follow->GetYaw() + state.value[0] * k);
        follow->SetPitch(follow->GetPitch() + state.value[1] * k);
        follow->SetDist(follow->GetDist() + state.value[2] * k);
    }
    return 0;
}

int CCameraMgr::RunInterpolation(float time)
{
    t_cmd_state& state = *m_current;
    // Both objects are looked up again in every frame, so one that disappears on the way ends the
    // command instead of leaving a dangling pointer.
    CSceneObject* from = FindSceneObject(state.name[0].GetText());
    CSceneObject* to = FindSceneObject(state.name[1].GetText());
    auto* from_desc = dynamic_cast<ICameraDesc*>(from);
    auto* to_desc = dynamic_cast<ICameraDesc*>(to);
    if (!from || !to || !from_desc || !to_desc) {
        TimedLog(!from || !to ? "undefined camera-info object" : "invalid camera-info object");
        if (state.started)
            PopPushed();
        return 1;
    }
    if (!state.started) {
        if (m_cam_mgr)
            CountPush(m_cam_mgr->PushStaticCamCtrl());
        state.started = 1;
    }
    const float elapsed = time - state.start;
    const float duration = state.value[0];
    // Also catches a duration of 0 or less, so the division below has a positive divisor.
    if (elapsed >= duration) {
        PopPushed();
        return 1;
    }
    const float f = elapsed / duration;
    const Matrix44& a = from->GetWorldTM();
    const Matrix44& b = to->GetWorldTM();
    Quat turn;
    // Orientation is blended on quaternions, while the position below moves in a straight line.
    // One second into a duration of 4, f is 0.25, and an x going from 0 to 8 stands at 2.
    QuatSlerp(QuatFromMatrix(a), QuatFromMatrix(b), turn, f);
    Matrix44 rotation;
    QuatToMatrix(turn, rotation);
    const Vec3 pa = a.GetColumn(3);
    const Vec3 pb = b.GetColumn(3);
    const Vec3 eye(pa.x + (pb.x - pa.x) * f, pa.y + (pb.y - pa.y) * f, pa.z + (pb.z - pa.z) * f);
    // The third column is the viewing direction; adding it to the eye gives a point ahead for the
    // camera to look at.
    const Vec3 ahead = rotation.GetColumn(2);
    const float target[3] = {eye.x + ahead.x, eye.y + ahead.y, eye.z + ahead.z};
    const float position[3] = {eye.x, eye.y, eye.z};
    float from_fov = 0.0f, to_fov = 0.0f, unused = 0.0f;
    from_desc->GetAngles(&from_fov, &unused);
    to_desc->GetAngles(&to_fov, &unused);
    auto* client = dynamic_cast<CClientGame*>(GetGameBase());
    // Looked up through the client, so nothing is written when a controller of another type is
    // active.
    if (auto* fixed = client ? dynamic_cast<CStaticCamera*>(client->GetCameraController()) : nullptr) {
        fixed->SetFromTo(position, target, 0.0f);
        fixed->SetFovX(from_fov + (to_fov - from_fov) * f);
    }
    return 0;
}
