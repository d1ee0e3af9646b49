// A rules part for the NPC tests: health, senses and activation kept as set,
// the game side and vision values the test gives, a creation that succeeds
// unless the test says otherwise, and no sight (the interface's defaults).
#pragma once

#include "npc/npc_imports.h"

#include <cstdint>

namespace npc_test {

class CTestCustomPart : public CCustomObjectIface {
public:
    float GetHealth() override { return health; }
    void SetHealth(float value) override { health = value > kAliveHealth ? value : 0.0f; }
    uint32_t GetSensationMask() override { return mask; }
    void SetSensationMask(uint32_t bits, bool on) override { mask = on ? (mask | bits) : (mask & ~bits); }
    bool IsActivated() override { return activated; }
    void SetActivated(bool on) override { activated = on; }
    int32_t GetGameSide() override { return side; }
    float GetVisionFov() override { return fov; }
    float GetVisionRadius() override { return radius; }
    int OnCreate() override { return creates ? 1 : 0; }
    void StartUp(float) override {}
    void OnUpdate(float, float) override {}
    void OnDestroy() override {}
    void RaisePrepareDamageZones() override {}

    float health = 100.0f;
    uint32_t mask = kSenseAll;
    bool activated = true;
    int32_t side = 0;
    float fov = 170.0f;
    float radius = 500.0f;
    bool creates = true;
};

}  // namespace npc_test
