// CAgentWalkerDummy: attach and detach, idles and custom actions, and the
// walker update that writes the biped's inputs.
#include "gameobjects/agent/agent_walker.h"

#include "foundation/math/heading.h"
#include "gameobjects/agent/walker_math.h"
#include "gameobjects/agent/walker_tables.h"
#include "scene/object/scene_object.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr size_t kSpecNameLimit = 256;  // a graph or node name of an action spec must be shorter
constexpr const char* kDefaultActionNode = "idle_stand_1";
constexpr float kDefaultActionWeight = 0.5f;
constexpr int32_t kBipedPriority = 100;

// The quoted name at *at (blanks before it skipped), shorter than kSpecNameLimit → true, *at past it.
bool ReadSpecName(const char** at, std::string* name)
{
    // Reading goes through a local pointer, so a failed read leaves *at where it was.
    const char* c = *at;
    while (*c == ' ' || *c == '\t')
        ++c;
    if (*c != '"')
        return false;
    const char* start = ++c;
    // The bound stops the scan at 256 characters, which the next test rejects; 255 characters and
    // a closing quote pass. A backslash is an ordinary character here, as graph paths need.
    while (*c && *c != '"' && size_t(c - start) < kSpecNameLimit)
        ++c;
    if (*c != '"' || size_t(c - start) >= kSpecNameLimit)
        return false;
    name->assign(start, size_t(c - start));
    *at = c + 1;
    return true;
}

// A comma after blanks → true, *at past it.
bool ReadSpecComma(const char** at)
{
    const char* c = *at;
    while (*c == ' ' || *c == '\t')
        ++c;
    if (*c != ',')
        return false;
    *at = c + 1;
    return true;
}

// "\"graph\", \"node\", weight" → true with the three fields.
bool ParseActionSpec(const char* spec, std::string* graph, std::string* node, float* weight)
{
    // The names may already be overwritten when a later field fails, so a caller must not use them
    // after false. The weight is written only on success.
    const char* at = spec;
    if (!spec || !ReadSpecName(&at, graph) || !ReadSpecComma(&at) || !ReadSpecName(&at, node) ||
        !ReadSpecComma(&at))
        return false;
    char* end = nullptr;
    const float value = std::strtof(at, &end);
    // strtof also accepts "inf" and "nan", which are refused here. Text after the number fails
    // below: "0.7 " gives 0.7, "0.7x" gives false.
    if (end == at || !std::isfinite(value))
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end)
        return false;
    *weight = value;
    return true;
}

}  // namespace

CAgentWalkerDummy::CAgentWalkerDummy(CGameBase* game, CSceneObject* scene_object)
    : CBaseModel(game, scene_object), m_walker_obj(scene_object)
{
    InitAimState();
}

CAgentWalkerDummy::~CAgentWalkerDummy() { Detach(); }

// This only forgets the idle and action handles and stops nothing, so a running idle has to be
// released before the call.
void CAgentWalkerDummy::InitAimState()
{
    m_aim = WalkerAimState();
    m_look_value = m_aim_value = 0.5f;
    m_crouch = m_gait_target = m_param_a = m_move_speed = 0.0f;
    m_move_vel = m_move_vel2 = Vec3();
    m_turn_angle_override = kUnset;
    m_param_b = m_param_c = m_param_d = m_param_e = 0.0f;
    m_param_g = 1.0f;
    m_aim_flags = 0;
    m_lean_angle = kUnset;
    m_action_inst = nullptr;
    m_action_weight = 1.0f;
    m_idle_index = -1;
    m_idle_inst = nullptr;
    m_weapon_kind = 0;
}

CMetaAnimSequencer* CAgentWalkerDummy::Sequencer() const { return m_biped_seq; }

// The handle is taken by reference and nulled, so a second call on it does nothing.
void CAgentWalkerDummy::StopInstance(CMetaAnimSequencer::t_instance_handle& instance)
{
    if (instance && m_biped_seq)
        m_biped_seq->StopMetaAnimation(instance);
    instance = nullptr;
}

int CAgentWalkerDummy::Attach()
{
    Detach();
    m_anim_obj = GetModelAnimObject();
    auto* sequencer = m_anim_obj ? dynamic_cast<CMetaAnimSequencer*>(m_anim_obj->GetSequencer()) : nullptr;
    if (!sequencer) {
        Error("CAgentWalkerDummy: \"%s\" has no animated model with a meta-animation sequencer", GetName());
        return 0;
    }
    // Stored before the graph is loaded because Detach needs the sequencer to unload it, as in the
    // failure path below.
    m_biped_seq = sequencer;
    m_biped_graph = sequencer->LoadMetaAnimation(kBipedGraph);
    if (!m_biped_graph)
        return 0;
    m_biped_node = dynamic_cast<CMAnimNodeBiped*>(sequencer->FindManimNode(m_biped_graph, "biped"));
    if (!m_biped_node) {
        Detach();
        return 0;
    }
    RestartBiped();
    return m_biped_inst ? 1 : 0;
}

void CAgentWalkerDummy::RestartBiped()
{
    // The idle goes first: clearing the biped's action needs its context, which GetBipedCtx can
    // find only while m_biped_inst is set. Records of custom actions stay in m_actions, but the
    // biped no longer plays them.
    ReleaseIdle();
    StopInstance(m_biped_inst);
    if (!m_biped_graph || !m_biped_seq)
        return;
    m_biped_node = dynamic_cast<CMAnimNodeBiped*>(m_biped_seq->FindManimNode(m_biped_graph, "biped"));
    if (!m_biped_node)
        return;
    CMetaAnimSequencer::t_play_params params;
    params.event_target = GetUsrCmdReceiver();
    params.priority = kBipedPriority;
    m_biped_inst = m_biped_seq->PlayMetaAnimation(m_biped_graph, m_biped_node, params);
    if (!m_biped_inst)
        return;
    // The new instance takes over the walker's clock, so a restart in mid-scene does not begin at
    // time zero.
    m_biped_seq->SetInstanceTime(m_biped_inst, m_walker_time);
    if (CMAnimBipedCtx* ctx = GetBipedCtx())
        ctx->SetEnabled(1);
    SelectIdle(0, 1.0f);
}

void CAgentWalkerDummy::Detach()
{
    // Each call erases the record it is given, so the loop ends. Instances are stopped before
    // their graph is unloaded, and m_biped_seq is cleared last because all the steps above go
    // through it.
    while (!m_actions.empty())
        ReleaseAction(m_actions.back().get());
    ReleaseIdle();
    StopInstance(m_biped_inst);
    if (m_biped_graph && m_biped_seq)
        m_biped_seq->UnloadMetaAnimation(m_biped_graph);
    m_biped_graph = nullptr;
    m_biped_node = nullptr;
    m_biped_seq = nullptr;
}

// The context is looked up anew on each call and not kept, so a restarted biped cannot leave an
// old pointer behind. Callers must expect null.
CMAnimBipedCtx* CAgentWalkerDummy::GetBipedCtx()
{
    if (!m_biped_seq || !m_biped_inst || !m_biped_node)
        return nullptr;
    return dynamic_cast<CMAnimBipedCtx*>(m_biped_seq->FindRuntimeContext(m_biped_inst, m_biped_node->m_index));
}

void CAgentWalkerDummy::ReleaseIdle()
{
    // Forgets the handle before the instance behind it is stopped. The final SetActionInstance
    // then takes it out of the biped's context too.
    if (m_idle_inst && m_action_inst == m_idle_inst)
        m_action_inst = nullptr;
    StopInstance(m_idle_inst);
    m_idle_node = nullptr;
    SetActionInstance(nullptr, 0.0f);
}

void CAgentWalkerDummy::SelectIdle(int32_t index, float weight)
{
    ReleaseIdle();
    if (index == -1)
        return;
    // Stays -1 unless everything below succeeds, so a missing node or a failed start is not
    // recorded as a running entry.
    m_idle_index = -1;
    const char* name = WalkerIdleNode(index, m_weapon_kind);
    // m_biped_graph is set only while m_biped_seq is, so testing the graph covers the sequencer
    // too.
    CMAnimNode* node = name && m_biped_graph ? m_biped_seq->FindManimNode(m_biped_graph, name) : nullptr;
    if (!node)
        return;
    CMetaAnimSequencer::t_play_params params;
    params.event_target = GetUsrCmdReceiver();
    m_idle_inst = m_biped_seq->PlayMetaAnimation(m_biped_graph, node, params);
    if (!m_idle_inst)
        return;
    // The biped plays its action instance itself: the sequencer leaves it out of its own mixing.
    m_biped_seq->SetInstanceTime(m_idle_inst, m_walker_time);
    m_biped_seq->SetInstanceDisabled(m_idle_inst, 1);
    m_idle_node = node;
    SetActionInstance(m_idle_inst, weight);
    m_idle_index = index;
    m_idle_weight = weight;
}

const char* CAgentWalkerDummy::GetIdleNodeName() const
{
    return m_idle_node ? m_idle_node->m_id.GetTextOrEmpty() : nullptr;
}

// Without a context the pair is stored and marked waiting, and UpdateWalker hands it over once a
// context exists. The previous instance is not stopped here; that is left to the caller. A null
// instance clears the biped's action.
void CAgentWalkerDummy::SetActionInstance(CMetaAnimSequencer::t_instance_handle instance, float weight)
{
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx) {
        m_action_inst = instance;
        m_action_weight = weight;
        m_aim_flags |= kActionWaiting;
        return;
    }
    ctx->m_idle_instance = instance;
    ctx->m_idle_flags |= 1u;
    if (instance)
        m_biped_seq->SetInstanceWeight(instance, weight);
    m_action_inst = instance;
    m_action_weight = weight;
    m_aim_flags &= ~kActionWaiting;
}

void CAgentWalkerDummy::ReplaceAction(CMetaAnimSequencer::t_instance_handle instance, float weight)
{
    // ReleaseIdle is not needed, since SetActionInstance below overwrites the stopped handle in
    // the same call. A custom action that was playing is replaced but keeps running and stays in
    // m_actions until it is released.
    StopInstance(m_idle_inst);
    m_idle_node = nullptr;
    m_idle_index = -1;
    SetActionInstance(instance, weight);
}

CAgentWalkerDummy::t_custom_action* CAgentWalkerDummy::PlayActionSpec(const char* spec)
{
    std::string graph_name, node_name;
    float weight = kDefaultActionWeight;
    // A failed parse may have filled some fields, so all three are set again.
    if (!ParseActionSpec(spec, &graph_name, &node_name, &weight)) {
        graph_name = kBipedGraph;
        node_name = kDefaultActionNode;
        weight = kDefaultActionWeight;
    }
    // The node name alone decides: for an idle identifier the graph name is ignored. Null is
    // therefore also the answer when an idle was selected, not just a sign of failure.
    const int32_t idle = FindWalkerIdle(node_name.c_str());
    if (idle >= 0) {
        SelectIdle(idle, weight);
        return nullptr;
    }
    if (!m_biped_seq)
        return nullptr;
    auto action = std::make_unique<t_custom_action>();
    action->weight = weight;
    // Each action holds its own load of the graph, even when it falls back to the biped's.
    // ReleaseAction, or the failure path below, pairs it with one unload.
    action->graph = m_biped_seq->LoadMetaAnimation(graph_name.c_str());
    if (!action->graph)
        action->graph = m_biped_seq->LoadMetaAnimation(kBipedGraph);
    CMAnimNode* node = action->graph ? m_biped_seq->FindManimNode(action->graph, node_name.c_str()) : nullptr;
    CMetaAnimSequencer::t_play_params params;
    params.event_target = GetUsrCmdReceiver();
    action->instance = node ? m_biped_seq->PlayMetaAnimation(action->graph, node, params) : nullptr;
    if (!action->instance) {
        if (action->graph)
            m_biped_seq->UnloadMetaAnimation(action->graph);
        return nullptr;
    }
    m_biped_seq->SetInstanceTime(action->instance, m_walker_time);
    m_biped_seq->SetInstanceDisabled(action->instance, 1);
    // Reached only with a started instance, so a failed action leaves the current idle running.
    ReplaceAction(action->instance, weight);
    m_actions.push_back(std::move(action));
    // The records live on the heap behind unique_ptr, so this pointer stays valid when m_actions
    // grows.
    return m_actions.back().get();
}

// The pointer is only compared until a match is found, so an unknown or null action does nothing.
// On a match the record is destroyed and the caller's pointer is dead. No idle is started in its
// place.
void CAgentWalkerDummy::ReleaseAction(t_custom_action* action)
{
    for (auto at = m_actions.begin(); at != m_actions.end(); ++at) {
        if (at->get() != action)
            continue;
        if (m_action_inst == action->instance)
            SetActionInstance(nullptr, 0.0f);
        StopInstance(action->instance);
        if (action->graph && m_biped_seq)
            m_biped_seq->UnloadMetaAnimation(action->graph);
        m_actions.erase(at);
        return;
    }
}

void CAgentWalkerDummy::SetWeaponKind(int32_t kind)
{
    const bool changed = kind != m_weapon_kind;
    // Set before SelectIdle, which reads it to choose the node. If the new kind has no node for
    // the entry, the idle is gone and a later change of kind does not bring it back.
    m_weapon_kind = kind;
    if (changed && m_idle_inst)
        SelectIdle(m_idle_index, m_idle_weight);
}

void CAgentWalkerDummy::UpdateWalkerAt(float time)
{
    CAnimSequencer* sequencer = m_anim_obj ? m_anim_obj->GetSequencer() : nullptr;
    // The order matters: the sequencer gets its time first, then the walker fills the biped's
    // context, and the matrix cache is accessed last so that the pose is built from these values.
    if (sequencer)
        sequencer->SetTime(time);
    UpdateWalker(time, 0, nullptr);
    if (sequencer)
        sequencer->AccessMatrixCache(1);
}

int CAgentWalkerDummy::UpdateWalker(float time, int, const Matrix44* tm)
{
    // The absolute difference keeps the blends moving when time runs backwards. The time is stored
    // even without a biped, for RestartBiped to start from.
    const float dt = std::fabs(time - m_walker_time);
    m_walker_time = time;
    CMAnimBipedCtx* ctx = GetBipedCtx();
    if (!ctx)
        return 0;
    const Matrix44 m = tm ? *tm : m_walker_obj->GetWorldTM();
    ctx->m_world_tm = m;
    // kUnset in the first element marks a context that has had no placement yet. Taking the
    // current one avoids a jump from a meaningless matrix.
    if (ctx->m_prev_world_tm.m[0] == kUnset)
        ctx->m_prev_world_tm = m;

    // Movement in the model's frame.
    const Vec3 local_vel = WalkerToLocalDir(m, m_move_vel);
    // Vertical speed is left out: a local velocity of (3, 5, 4) gives 5. At speed 0 the angle is
    // 0, which avoids a division by zero.
    const float speed = std::sqrt(local_vel.x * local_vel.x + local_vel.z * local_vel.z);
    const float angle = speed > 0.0f ? SignedAcos(-local_vel.x / speed, local_vel.z / speed) : 0.0f;
    const float crouch = GetCrouch();

    // For a player biped this replaces whatever SetGaitTarget stored; other bipeds keep their
    // value. One failed condition, such as aiming, is enough for 2.
    if (ctx->m_flags & kBipedPlayer) {
        const bool turn_free = m_turn_angle_override == kUnset ||
                               (m_turn_angle_override >= 0.0f && m_turn_angle_override <= float(M_PI));
        m_gait_target =
            !IsActionWindowOpenAt(*ctx, m_walker_time) && !(m_aim_flags & kAimOn) && crouch < 0.001f && turn_free
                ? 3.0f
                : 2.0f;
    }

    float tilt_target = -(float(M_PI) / 6.0f) * crouch;
    if (m_weapon_kind == 3)
        tilt_target = -tilt_target;
    // Aiming without a biped action overrides the crouch tilt: 30 degrees for kinds 1, 2, 3 and 6,
    // with 3 turned the other way, and 10 for kind 4. Other kinds keep the crouch tilt, which is
    // -30 degrees at crouch 1.
    if ((m_aim_flags & kAimOn) && !ctx->m_action) {
        if (m_weapon_kind == 1 || m_weapon_kind == 2 || m_weapon_kind == 6)
            tilt_target = -0.5235988f;
        else if (m_weapon_kind == 3)
            tilt_target = 0.5235988f;
        else if (m_weapon_kind == 4)
            tilt_target = -0.1745329f;
    }
    const float tilt = WalkerApproach(ctx->m_tilt, tilt_target, float(M_PI) * dt);

    const Vec3 root = m.GetTranslation();
    ctx->m_weapon_style = m_weapon_kind;
    // Evaluated even with aiming off, and before UpdateLean, which reads this point.
    m_aim_points[1] = EvaluateSlot(1, root);
    ctx->m_aim_on = (m_aim_flags & kAimOn) ? 1 : 0;
    ctx->m_aim_target = WalkerToLocalPoint(m, m_aim_points[1]);
    ctx->m_aim_blend = m_aim_value;
    m_look_points[1] = EvaluateSlot(0, root);
    ctx->m_look_on = (m_aim_flags & kLookOn) ? 1 : 0;
    if (m_aim_flags & kLookOn) {
        ctx->m_look_target = WalkerToLocalPoint(m, m_look_points[1]);
        ctx->m_look_blend = m_look_value;
    }
    // Linear mix from the previous weights to the new ones: 0.33 toward 0.83 at blend 0.5 gives
    // 0.58.
    for (int i = 0; i < 3; ++i)
        ctx->m_look_weights[i] =
            m_prev_look_weights[i] + (m_aim.m_look_weights[i] - m_prev_look_weights[i]) * m_look_weight_blend;

    ctx->m_gait = WalkerApproach(ctx->m_gait, m_gait_target, 3.0f * dt);
    ctx->m_move_dir = m_turn_angle_override != kUnset ? m_turn_angle_override : angle;
    ctx->m_speed = speed;
    ctx->m_crouch = crouch;
    ctx->m_spine_yaw = m_param_e;
    ctx->m_tilt = tilt;
    ctx->m_walker_param_g = m_param_g;
    // The dodge values follow the movement only when the caller supplies the placement; otherwise
    // the context keeps its own.
    if (tm) {
        ctx->m_dodge_dir = angle;
        ctx->m_dodge_speed = speed;
    }
    if (m_aim_flags & kActionWaiting)
        SetActionInstance(m_action_inst, m_action_weight);
    ctx->m_aim_offset = Vec3(m_param_c, m_param_b, 0.0f);

    UpdateLean(*ctx, m);
    if (ctx->m_action)
        ResyncAnimObject();
    return 1;
}

void CAgentWalkerDummy::UpdateLean(CMAnimBipedCtx& ctx, const Matrix44& m)
{
    // Cleared first and set again below if the entry leans, so bits from an earlier idle do not
    // linger.
    if (m_idle_inst)
        ctx.m_flags &= ~(kBipedLeanA | kBipedLeanB);
    if (IsWalkerLeanPrepare(m_idle_index)) {
        ctx.m_flags |= kBipedLeanA | kBipedLeanB;
        m_lean_angle = kUnset;
        return;
    }
    const t_walker_lean* lean = FindWalkerLean(m_idle_index);
    if (!lean) {
        m_lean_angle = kUnset;
        return;
    }
    // Starts from the last lean, so the twist is held when aiming ends. Before the first aim it is
    // kUnset and nothing is written.
    float value = m_lean_angle;
    if (m_aim_flags & kAimOn) {
        Vec3 local = WalkerToLocalPoint(m, m_aim_points[1]);
        local.y = 0.0f;
        const float length = Vec3Length(local);
        float angle = 0.0f;
        if (length > 0.0f)
            angle = WalkerWrapAngle(SignedAcos(local.z / length, -local.x / length) + lean->a);
        // The table may give b above c, but std::clamp needs its bounds in order.
        const float low = std::min(lean->b, lean->c), high = std::max(lean->b, lean->c);
        const float clamped = std::clamp(angle, low, high);
        const float range = m_idle_node ? m_idle_node->GetDuration() : 1.0f;
        // Maps b to 0 and c to the idle node's duration, in either direction; b and c must differ.
        // With b = 1, c = -1 and a duration of 2, an angle of 0.5 gives 0.5, and an angle of 3 is
        // clamped to 1 and gives 0.
        value = (clamped - lean->b) / (lean->c - lean->b) * range;
    }
    if (value != kUnset) {
        ctx.m_body_twist = value;
        m_lean_angle = value;
        ctx.m_flags |= kBipedLeanA | kBipedLeanB;
    }
}
