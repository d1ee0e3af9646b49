// The biped runtime context's defaults and setters.
#include "anim/biped.h"

#include <algorithm>

// Switching the aim off returns early, so the last target and blend time stay stored until the
// next switch on or a Reset.
void CMAnimBipedCtx::SetAim(int on, const Vec3& target, float blend_time)
{
    m_aim_on = on;
    if (!on)
        return;
    m_aim_target = target;
    m_aim_blend = blend_time;
}

void CMAnimBipedCtx::Reset()
{
    // RemoveEffect moves the head on to the next entry, so this ends with an empty list and a
    // count of zero. Merely setting the head to -1 would leave the slots taken in the pool that
    // all contexts share.
    while (m_effect_head >= 0)
        RemoveEffect(m_effect_head);
    // AddRecoil and AddImpact stamp their entries with m_time, so an entry posted before a new
    // time is set starts at -1.
    m_time = -1.0f;
    m_time_in = -1e9f;
    m_dt = 0.0f;
    m_frame_no = -1;
    m_world_tm.SetIdentity();
    m_prev_world_tm.SetIdentity();
    // This must follow SetIdentity, which would overwrite it. The value cannot occur in a
    // rotation, so the matrix differs from any real placement.
    m_prev_world_tm.m[0] = -1e9f;
    m_owner_tm.SetIdentity();
    m_enabled = 0;
    m_flags = 0;

    m_move_dir = 0.0f;
    m_max_turn_rate = 1e9f;
    m_speed = 0.0f;
    m_stop_dist = -1e9f;
    m_speed_scale = 1.0f;
    m_gait = 0.0f;
    m_crouch = 0.0f;
    m_body_twist = 0.0f;
    m_pose_yaw = 0.0f;
    m_turn_angle = 0.0f;
    m_turn_time = 0.0f;
    m_idle_instance = nullptr;
    m_idle_time = -1.0f;
    m_idle_flags = 0;
    m_spine_yaw = 0.0f;
    m_forward_offset = 0.0f;
    m_tilt = 0.0f;

    m_weapon_style = 0;
    m_aim_on = 0;
    m_aim_target = Vec3();
    m_aim_blend = 0.5f;
    m_look_on = 0;
    m_look_blend = 0.5f;
    m_look_target = Vec3();
    std::fill(m_look_weights, m_look_weights + 3, 0.33f);
    m_aim_offset = Vec3();
    m_blend_time = 1.0f;
    m_weight = 1.0f;

    m_dodge_request = 0;
    m_dodge_dir = 0.0f;
    m_dodge_speed = 0.0f;
    m_death = -1e9f;
    m_death_time = 0.0f;
    m_action_request = -1;
    m_action_start = 0.0f;
    m_action_end = 0.0f;

    m_support_vec = Vec3();
    m_walker_param_g = 1.0f;
    m_action_phase = 0.0f;
    m_action_elapsed = 0.0f;
    m_action_done = 0;

    m_facing = 0.0f;
    m_head_pos = Vec3(0.0f, -1e9f, 0.0f);
    m_shoulder_ref = Vec3(-1.0f, -1.0f, -1.0f);
    m_shoulder_yaw = 0.0f;
    std::fill(m_sample_points, m_sample_points + 9, 0.0f);
    // Only the first element differs from zero, so it has to be written after the fill.
    m_sample_points[0] = -1e9f;
    m_step_side = 0;
    m_stop_progress = -1.0f;
    m_death_passed = 0;
    m_dodge_time = 0.0f;
    m_dodge = nullptr;
    m_death_record = nullptr;
    m_action = nullptr;
    m_action_stream = 0;

    m_dodge_state = 16;
    m_aim_state = 0;
    m_walk_state = 0;
    m_look_state = 0;
    m_dodge_state_time = 0.0f;
    m_aim_state_time = 0.0f;
    m_walk_state_time = 0.0f;
    m_look_state_time = 0.0f;
    m_dodge_kind = 0;
    m_dodge_rate = 0.0f;
    m_dodge_axis = -1.0f;
    m_aim_start = m_aim_end = 0.0f;
    m_aim_side = 0;
    m_aim_yaw_prev = m_aim_yaw_new = -1e9f;
    m_look_start = m_look_end = 0.0f;
    m_look_yaw_prev = m_look_yaw_new = -1e9f;
    m_prev_root_delta = Vec3(-1e9f, 0.0f, 0.0f);
    m_prev_root_bend = -1e9f;
    // Clearing this lets PoseOf report a missing pose once more.
    m_pose_missing = 0;
    // While the roles are marked as not built, AddImpact refuses every hit, so these -1 entries
    // are not searched.
    std::fill(m_roles, m_roles + BIPED_ROLE_COUNT, int16_t(-1));
    m_roles_built = 0;
    m_roles_failed = 0;

    m_trans_start = 0.0f;
    m_trans_end = 0.0f;
    m_phase = 0.0f;
    m_cycle_phase = 0.0f;
    m_step_len = 0.0f;
    m_walk_dir = 0.0f;
    m_half_phase = -1e9f;
    m_side_bits = 0;
    m_side_dirs[0] = m_side_dirs[1] = 0.0f;
    m_last_speed = 0.0f;
    m_last_stop_dist = -1e9f;
    m_walk_weight = -1e9f;
    m_restart_walk = 0;
    m_idle_clock = 0.0f;
    std::fill(m_idle_crouch, m_idle_crouch + 8, 0.0f);
    std::fill(m_target_crouch, m_target_crouch + 8, 0.0f);
    m_restart_start = -1e9f;
    m_restart_end = 0.0f;
    m_restart_reached = 0.0f;
    m_turn_start = -1e9f;
    m_turn_end = 0.0f;
    m_turn_target = -1e9f;
    m_turn_ref = -1e9f;
    m_turn_legs[0] = m_turn_legs[1] = CMAnimNodeBiped::t_leg();
    m_turn_lead = -1;
    m_snapshot = CMAnimNodeBiped::t_pose();
    // Assigning a default pose replaces the frame pointer too, so it is aimed at this context's
    // own buffer again afterwards. The buffer's storage is not released here; the destructor does
    // that.
    m_snapshot.frame = &m_snapshot_poses;
    m_snapshot_valid = 0;
    m_locks[0] = m_locks[1] = t_foot_lock();
    m_walk_out = CMAnimNodeBiped::t_walk_out();
    ResetStopPlan();
    m_target_valid = 0;
    m_stop_clamps = 0;
    m_stop_clamp_warned = 0;
}

// Clears the plan of a stop without disturbing the walk, turn or foot lock state. m_target_valid
// and the clamp counters are not part of it, so Reset clears those itself.
void CMAnimBipedCtx::ResetStopPlan()
{
    m_stop_factor = -1.0f;
    m_stop_factor_smooth = 1.0f;
    m_stop_progress = -1.0f;
    m_stop_lead = -1;
    m_step_start[0] = m_step_start[1] = -1.0f;
    m_stop_steps[0] = m_stop_steps[1] = CMAnimNodeBiped::t_stop_step();
}
