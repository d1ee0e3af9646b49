// CQuorvCar: the driving commands, the command word of a step, the keyboard and the steering angle.
#include "quorv/car/quorv_car.h"

#include "foundation/ntuple/ntuple.h"
#include "quorv/sim/quorv_sim_ctx.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <strings.h>

namespace {

// Scan codes of the driving keys.
constexpr int kKeyW = 0x11, kKeyS = 0x1F, kKeyA = 0x1E, kKeyD = 0x20, kKeySpace = 0x39, kKeyR = 0x13;
constexpr float kStillSpeed = 1e-6f;

// The command name is the word in any case, with or without the "()" that text commands carry
// (a script call names its function without them).
bool IsCommand(const char* name, const char* word)
{
    // Once the prefix matches, name is at least length characters long, so name[length] can be
    // read. "startaidriving" and "StartAIDriving()" match, "StartAIDriving2" does not.
    const size_t length = std::strlen(word);
    return strncasecmp(name, word, length) == 0 && (name[length] == 0 || std::strcmp(name + length, "()") == 0);
}

} // namespace

bool CQuorvCar::CVarCall(const CNTuple& path, CNTuple& args, CNTuple&)
{
    const char* command = nullptr;
    if (path.GetSize() < 1 || !path.GetString(0, &command) || !command)
        return false;
    if (IsCommand(command, "StartAIDriving")) {
        const char* trajectory = nullptr;
        float speed = 0.0f, deceleration = 0.0f;
        int32_t forward = 0;
        if (args.GetSize() >= 4 && args.GetString(0, &trajectory) && trajectory && args.GetFloat(1, &speed) &&
            args.GetInt(2, &forward) && args.GetFloat(3, &deceleration))
            StartAIDriving(trajectory, speed, forward, deceleration, nullptr);
    } else if (IsCommand(command, "StartManualDriving"))
        StartManualDriving();
    else if (IsCommand(command, "EndManualDriving"))
        EndManualDriving();
    else if (IsCommand(command, "EndAIDriving"))
        EndAIDriving();
    return false;
}

int CQuorvCar::StartManualDriving()
{
    // DriveCommand asks for the AI mode first, so AI driving left on would keep the keys from
    // being read.
    EndAIDriving();
    m_drive_flags |= DRIVE_MANUAL;
    return 1;
}

int CQuorvCar::EndManualDriving()
{
    // The hold brake flag is untouched, so if it is set DriveCommand falls back to braking once
    // manual driving ends.
    m_drive_flags &= ~uint32_t(DRIVE_MANUAL);
    return 1;
}

uint32_t CQuorvCar::DriveCommand(float v, float dt, float* radius)
{
    // Only this branch passes radius on; for the keys and the hold brake the caller's value stays
    // as it was.
    if (m_drive_flags & DRIVE_AI_MASK)
        return UpdateAIDriving(v, dt, radius);
    if (m_drive_flags & DRIVE_MANUAL)
        return ReadDriveKeys();
    return (m_drive_flags & DRIVE_HOLD_BRAKE) ? uint32_t(CMD_BRAKE) : 0u;
}

uint32_t CQuorvCar::ReadDriveKeys() const
{
    static constexpr struct {
        int scan;
        uint32_t bit;
    } kKeys[] = {{kKeyW, CMD_FORWARD}, {kKeyS, CMD_BACKWARD}, {kKeyA, CMD_STEER_NEG},
                 {kKeyD, CMD_STEER_POS}, {kKeySpace, CMD_BRAKE}, {kKeyR, CMD_UPRIGHT}};
    CQuorvSimCtx* ctx = GetCtx();
    uint32_t command = 0;
    if (!ctx)
        return command;
    // Opposite keys held together set both bits; UpdateSteering then treats the steering pair as
    // no steering.
    for (const auto& key : kKeys)
        if (ctx->IsDebugKeyDown(key.scan))
            command |= key.bit;
    return command;
}

void CQuorvCar::UpdateSteering(uint32_t command, float speed, float dt)
{
    // At rest the rate 100 / speed is unbounded: the angle goes straight to its limit or to 0.
    const bool still = speed < kStillSpeed;
    // The factor scales the rate at every speed but the limit only above 100. With the default
    // settings and dt 0.02, speed 200 gives k = 0.5, a step of about 0.031 and a limit of about
    // 0.589; speed 50 gives k = 2, a step of about 0.126 and the full limit of 1.178.
    const float k = still ? 1.0f : 100.0f / speed;
    const float step = still ? FLT_MAX : m_steering_speed * dt * k;
    const float limit = k < 1.0f ? m_max_steering * k : m_max_steering;
    const uint32_t steer = command & (CMD_STEER_POS | CMD_STEER_NEG);
    if (steer == CMD_STEER_NEG) {
        m_steering -= step;
        if (m_steering < -limit)
            m_steering = -limit;
    } else if (steer == CMD_STEER_POS) {
        m_steering += step;
        if (m_steering > limit)
            m_steering = limit;
    } else if (m_steering > step) {
        m_steering -= step;
    } else if (m_steering < -step) {
        m_steering += step;
    } else {
        // Within one step of the middle the angle is set to exactly 0, so it cannot overshoot and
        // swing from side to side.
        m_steering = 0.0f;
    }
}
