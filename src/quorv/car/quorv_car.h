// CQuorvCar: the physics object of a drivable car, a scripted model (made as creation type 5)
// whose physics script also holds a "car" block: up to ten wheels, each a sphere body hung on a
// body of the model by a six-axis joint (suspension along its Y axis, spin about its X axis), the
// wheels' spin-motor forces and steered flags, the roll correction and the steering limits.
//
// Lifecycle: made empty by its context → LoadPScript / LoadFromStream (the reader hands the "car"
// block to ParseModelKeyword; the centroid and wheelbase are set when it closes) → stepped through
// the scripted model's updaters → destroyed by the context, which removes the wheels with the other
// bodies. Main thread only.
#pragma once

#include "quorv/car/quorv_car_path.h"
#include "quorv/scripted/quorv_scripted_interface.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>

class CQuorvPScriptReader;

class CQuorvCar : public CQuorvInterface_Scripted {
    CV_DECLARE_RTTI()

public:
    static constexpr int kMaxWheels = 10;
    // The wheel joint's suspension (translation along Y) and spin (rotation about X) axes.
    static constexpr int kSuspensionAxis = 1;
    static constexpr int kSpinAxis = 3;
    static constexpr int32_t kDriveStateSize = 2088;
    static constexpr int32_t kPathNameBytes = 2048;
    // The turn radius of driving straight.
    static constexpr float kStraight = FLT_MAX;
    enum : uint32_t { WHEEL_STEERED = 0x1 };
    enum : uint32_t { DRIVE_AI_MASK = 0x03, DRIVE_MANUAL = 0x04, DRIVE_HOLD_BRAKE = 0x08 };
    // The drive command word of a step.
    enum : uint32_t {
        CMD_BRAKE = 0x01,
        CMD_FORWARD = 0x02,
        CMD_BACKWARD = 0x04,
        CMD_STEER_POS = 0x08,  // towards +X: the steering angle up
        CMD_STEER_NEG = 0x10,  // towards -X: the steering angle down
        CMD_UPRIGHT = 0x20,
    };

    struct t_wheel {
        int32_t body = -1;   // index of the wheel's body record
        int32_t joint = -1;  // index of the wheel's joint record
        uint32_t flags = 0;  // WHEEL_STEERED
        float spring = 0.0f;             // spring force at the suspension's rest position
        float rebound_damping = 0.0f;    // largest damping force while the suspension extends
        float compression_damping = 0.0f;  // damping force per square root of speed compressing
        float drive_force = 0.0f;
        float counter_brake_force = 0.0f;
        float hold_brake_force = 0.0f;
    };

    CQuorvCar(CQuorvSimCtx* ctx, int32_t create_flags);
    ~CQuorvCar() override;

    // The scripted model's load after the wheels are dropped → 1 when the script and its "car"
    // block read.
    int LoadPScript(CAnimModel* model);
    int LoadFromStream(CAnimModel* model, CIStream* stream);
    // "car" (any case): the block read from the stream → 1; 0 for a malformed block (the reason
    // logged) or another keyword.
    int ParseModelKeyword(const char* keyword, CIStream* stream) override;
    // A copy of the car's bodies, joints and wheel set bound to owner in the target context; the
    // copy starts with the constructor's drive flags.
    CPhysObjBase* Clone(CPhysSimCtx* target, CSceneObject* owner) override;
    // The scripted model's step, then (unless every body rests and nothing drives) the suspensions,
    // the roll correction and, for any command but upright, the steered wheels and spin motors.
    void Step(float dt) override;
    // The scripted model's state block followed by the driving block (little-endian): AI mode,
    // manual and hold-brake flags, steering angle, the trajectory's name (2048 bytes), the path's
    // first point, path position, desired speed and deceleration.
    int32_t GetStateSize() override { return CQuorvInterface_Scripted::GetStateSize() + kDriveStateSize; }
    void SaveState(void* buffer) override;
    // The model's state, then the driving state; AI driving restarts on the saved trajectory from
    // the saved first point → 1. Both parts are checked before either is applied: 0, with the car
    // as it was, when the driving block holds an unknown mode or a value that is not a number or
    // names a trajectory that is gone; 0 when the model's state is refused.
    int LoadState(const void* buffer) override;
    // The chassis body's velocities (zeros without a body); either output may be null.
    void GetVelocity(Vec3* linear, Vec3* angular) override;

    // The driving commands (item 0 of the path, any case): "StartAIDriving()" with the trajectory's
    // name, the desired speed, forward (int) and the deceleration (nothing unless all four read),
    // "EndAIDriving()", "StartManualDriving()", "EndManualDriving()"; other names do nothing.
    // Always false.
    bool CVarCall(const CNTuple& path, CNTuple& args, CNTuple& result) override;
    // AI driving along a path built from the named trajectory of the model's scene: from the start
    // point (null: the car's centroid) through keys 3 … n-4 to key n-3, keys 2 and n-2 shaping the
    // end handles → 1; 0 (no AI driving) for no such trajectory or fewer than four keys.
    int StartAIDriving(const char* trajectory, float speed, int forward, float deceleration, const Vec3* start);
    // The path StartAIDriving would drive along (the car unchanged); null where it would refuse.
    std::unique_ptr<CQuorvCarPath> BuildAIPath(const char* trajectory, const Vec3* start) const;
    // AI driving off and its path dropped (the manual flag and the hold brake kept) → 1.
    int EndAIDriving();
    // The AI driver's command word and turn radius for the forward speed v: the path position
    // found near the car, the steering towards a point ahead on the path, speed control and
    // braking before the end; at the end AI driving stops (the hold brake on when the deceleration
    // is not 0) → 0. 0 and a straight radius without a path.
    uint32_t UpdateAIDriving(float v, float dt, float* radius);
    // The path's first point; (0, 0, 0) without a path.
    Vec3 GetPathStart() const;
    const CQuorvCarPath* GetPath() const { return m_path.get(); }
    float GetPathPosition() const { return m_path_position; }
    // AI driving off, manual driving on → 1.
    int StartManualDriving();
    int EndManualDriving();
    // 1 while AI or manual driving is on.
    int IsDriving() const { return (m_drive_flags & (DRIVE_AI_MASK | DRIVE_MANUAL)) ? 1 : 0; }
    // The keyboard's command word: W forward, S backward, A towards -X, D towards +X, space brake,
    // R upright; 0 without a game or an input system.
    uint32_t ReadDriveKeys() const;
    // The steering angle moved by the command's steering bits (back towards 0 without one or with
    // both) at the steering speed times 100 / speed, within the largest angle (shrinking as
    // 100 / speed above speed 100). Below speed 1e-6 the step is unbounded.
    void UpdateSteering(uint32_t command, float speed, float dt);
    float GetSteering() const { return m_steering; }

    // The wheel's spin motor for the command: the hold brake, driving (always when slow), braking
    // against the travel, or off.
    void SetSpinMotor(const t_wheel& wheel, uint32_t command, bool forward, bool slow);

    int32_t GetWheelCount() const { return m_wheel_count; }
    const t_wheel& GetWheel(int index) const { return m_wheels[index]; }
    const Vec3& GetCentroid() const { return m_centroid; }
    float GetWheelbase() const { return m_wheelbase; }
    float GetSwayFactor() const { return m_sway; }
    float GetMaxSteering() const { return m_max_steering; }
    float GetSteeringSpeed() const { return m_steering_speed; }
    uint32_t GetDriveFlags() const { return m_drive_flags; }

protected:
    // This step's command word (and, under AI driving, the turn radius) for the forward speed: the
    // AI driver's, else the keys while driving by hand, else the hold brake when its flag is set,
    // else nothing.
    virtual uint32_t DriveCommand(float v, float dt, float* radius);
    // The wheel's damping motor and spring forces → its compression ratio.
    float UpdateSuspension(const t_wheel& wheel);
    // The chassis's spin about the forward axis reduced by the sides' ratio difference.
    void ApplySwayCorrection(const float* ratios);
    // The steered wheel's body and carrier frame turned to the axle direction d.
    void SteerWheel(const t_wheel& wheel, const Vec3& d);

private:
    // The block's items after "car": "{" items "}" → 1; 0 with the reason logged.
    int ReadCarBlock(CQuorvPScriptReader& reader);
    int ReadWheel(CQuorvPScriptReader& reader);
    int ReadWheelSet(CQuorvPScriptReader& reader);
    // The centroid of the unsteered wheels (model frame) and the wheelbase of the steered ones.
    void FinishWheels();
    // Wheels dropped before a load (their bodies and joints go with the model interface).
    void DropWheels();
    // AI driving on along a built path from its start.
    void DriveAlong(std::unique_ptr<CQuorvCarPath> path, const char* trajectory, float speed, int forward,
                    float deceleration);

    uint32_t m_drive_flags = DRIVE_HOLD_BRAKE;
    t_wheel m_wheels[kMaxWheels];
    int32_t m_wheel_count = 0;
    float m_steering = 0.0f;
    float m_max_steering = 1.1780972f;
    float m_steering_speed = 3.1415927f;
    float m_sway = 0.6f;
    Vec3 m_centroid{0.0f, 0.0f, 0.0f};
    float m_wheelbase = 0.0f;
    // AI driving: the trajectory's name the path was built from (empty without a path), the path,
    // the arc length last found nearest the car, the desired speed and the braking deceleration.
    std::string m_path_source;
    std::unique_ptr<CQuorvCarPath> m_path;
    float m_path_position = 0.0f;
    float m_desired_speed = 0.0f;
    float m_deceleration = 0.0f;
};
