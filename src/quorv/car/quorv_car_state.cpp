// CQuorvCar: the driving state in saved games.
#include "quorv/car/quorv_car.h"

#include "quorv/body/quorv_state_words.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// The driving block's floats after the name: path start (3), path position, speed, deceleration.
constexpr int kTailFloats = 6;

} // namespace

void CQuorvCar::SaveState(void* buffer)
{
    CQuorvInterface_Scripted::SaveState(buffer);
    uint8_t* at = static_cast<uint8_t*>(buffer) + CQuorvInterface_Scripted::GetStateSize();
    // LoadState reads these fields back in this same order and width, so a change here needs the
    // same change there.
    QuorvPutWord(at, m_drive_flags & DRIVE_AI_MASK);
    QuorvPutWord(at, (m_drive_flags & DRIVE_MANUAL) ? 1 : 0);
    QuorvPutWord(at, (m_drive_flags & DRIVE_HOLD_BRAKE) ? 1 : 0);
    QuorvPutFloats(at, &m_steering, 1);
    // The zero fill and the copy of at most kPathNameBytes - 1 bytes keep the stored name
    // terminated.
    std::memset(at, 0, kPathNameBytes);
    std::memcpy(at, m_path_source.c_str(), std::min(m_path_source.size(), size_t(kPathNameBytes - 1)));
    at += kPathNameBytes;
    // The path began where the car stood when the drive started, not where it is now; without this
    // point the saved path position would refer to a different curve.
    const Vec3 start = GetPathStart();
    const float tail[kTailFloats] = {start.x, start.y, start.z, m_path_position, m_desired_speed, m_deceleration};
    QuorvPutFloats(at, tail, kTailFloats);
}

int CQuorvCar::LoadState(const void* buffer)
{
    // The driving block is read and checked first: a refused load leaves the whole car alone.
    const uint8_t* at = static_cast<const uint8_t*>(buffer) + CQuorvInterface_Scripted::GetStateSize();
    const uint32_t mode = QuorvGetWord(at);
    const uint32_t manual = QuorvGetWord(at);
    const uint32_t hold = QuorvGetWord(at);
    float steering = 0.0f;
    const bool steering_ok = QuorvGetFloats(at, &steering, 1);
    char name[kPathNameBytes];
    std::memcpy(name, at, kPathNameBytes);
    name[kPathNameBytes - 1] = '\0';
    at += kPathNameBytes;
    float tail[kTailFloats];
    if (mode > 2 || !steering_ok || !QuorvGetFloats(at, tail, kTailFloats)) {
        CPhysObjBase::Error("car: driving state refused (mode %u)", mode);
        return 0;
    }
    const Vec3 start(tail[0], tail[1], tail[2]);
    // The path is built before the base state loads, so a trajectory that cannot be used refuses
    // the load while the running drive is still intact.
    std::unique_ptr<CQuorvCarPath> path = mode != 0 ? BuildAIPath(name, &start) : nullptr;
    if (mode != 0 && !path) {
        CPhysObjBase::Error("car: cannot drive on along \"%s\"", name);
        return 0;
    }
    if (!CQuorvInterface_Scripted::LoadState(buffer))
        return 0;
    EndAIDriving();
    // This replaces the whole flag word; DriveAlong then adds the AI bits if a drive was saved.
    m_drive_flags = (manual ? uint32_t(DRIVE_MANUAL) : 0u) | (hold ? uint32_t(DRIVE_HOLD_BRAKE) : 0u);
    m_steering = steering;
    m_desired_speed = tail[4];
    m_deceleration = tail[5];
    if (mode != 0) {
        DriveAlong(std::move(path), name, tail[4], mode == 1, tail[5]);
        // Must follow DriveAlong, which sets the position back to 0.
        m_path_position = tail[3];
    }
    return 1;
}
