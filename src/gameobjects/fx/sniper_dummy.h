// CSniperDummy ("sniper_dummy"): a development object that imitates a
// sniper's laser sight. From its position it sweeps an aim around a point of
// fire (a random spot of the level its rays hit, renewed every 6 s) with a
// wandering noise and draws the aim as a green debug line; when it sees the
// object "player" (a free line of sight to a point 10 above it, within 30
// degrees of the point of fire) it tracks it with smoothed angles and a red
// line until it loses it, then searches around where it last saw it. Its rays
// are the scene's line traces. Registered as a CGameObject. Main thread only.
#pragma once

#include "foundation/math/vec3.h"
#include "gameobjects/object/game_object.h"

class CSniperDummy : public CGameObject {
public:
    enum EState { STATE_SEARCHING = 0, STATE_TRACKING = 1 };
    // Query flags of its rays, their length, and how far above an object the aim point lies.
    static constexpr uint32_t kTraceFlags = 0x8020;
    static constexpr float kRayLength = 9999.0f;
    static constexpr float kTargetHeight = 10.0f;
    // The point of fire is renewed after this many seconds; tries to find one.
    static constexpr float kPofLifetime = 6.0f;
    static constexpr int kPofTries = 256;

    CSniperDummy(CGameBase* game, CSceneObject* scene_object) : CGameObject(game, scene_object) {}
    const char* GetClassId() const override { return "sniper_dummy"; }
    // Searches (state 0) or tracks (state 1), then the game object's update.
    int OnUpdate(float time, float step) override;

    // The unit aim direction of the angles: (cos yaw sin pitch, cos pitch, sin yaw sin pitch).
    static Vec3 DirFromAngles(float yaw, float pitch);
    // The angles of a direction (normalised first unless shorter than 0.00001).
    static void AnglesOf(const Vec3& dir, float* yaw, float* pitch);

    int GetState() const { return m_state; }
    int HasPointOfFire() const { return m_pof_valid; }
    const Vec3& GetPointOfFire() const { return m_pof; }
    float GetPointOfFireTime() const { return m_pof_time; }
    const Vec3& GetLastSeen() const { return m_last_seen; }
    float GetYaw() const { return m_yaw; }
    float GetPitch() const { return m_pitch; }

private:
    Vec3 Position() const;
    // The first hit of the segment through the scene (the object ignored) → 1 with the point.
    int Trace(const Vec3& from, const Vec3& to, CBaseObject* ignored, Vec3* hit);
    // "player" seen: its point in sight and within 30 degrees of the point of fire → 1.
    int SeesPlayer(Vec3* point);
    // A ray along the aim drawn as a debug line of the colour for the duration.
    void Aim(uint32_t colour, float duration);
    // The first of the random rays that hits → 1 with the point of fire set.
    int ChoosePointOfFire();
    void Search(float time);
    void Track(float time, float step);

    int m_state = STATE_SEARCHING;
    float m_yaw = 0.0f, m_pitch = 0.0f;
    Vec3 m_pof;
    int m_pof_valid = 0;
    float m_pof_time = -1.0f;
    Vec3 m_last_seen;
    float m_track_time = 0.0f;
    float m_yaw_vel = 0.0f, m_pitch_vel = 0.0f;
};
