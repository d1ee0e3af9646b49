// Stand-in for the client game until it exists.
#include "core/core_imports.h"
#include "core/server/core_factory.h"
#include "foundation/rtti/link_lists.h"

namespace {

// Stateless answers to the game interface: times stay at 0, the simulation never runs and there is
// no UI manager.
class CGameStandIn : public CBaseObject, public CGameIface {
public:
    void* QueryInterface(uint32_t crc, uint32_t code) override { return AnswerCoreIface<CGameIface>(this, crc, code); }
    void ColoredPrintf(uint32_t, const char*, ...) override {}
    float GetGameTime() override { return 0.0f; }
    float GetTime() override { return 0.0f; }
    int IsSimulationRunning() override { return 0; }
    // Ignores its arguments and queues nothing, yet reports 1 to the caller.
    int ScheduleGameEvent(float, int32_t, CEventTarget*, const void*, uint32_t) override { return 1; }
    CBaseObject* GetUIMgr() override { return nullptr; }
};

int RegisterClientGame(CEngineCore* core)
{
    return RegisterCoreFactory(core, "game_client", [] { return new CGameStandIn; });
}

// The initialiser runs during static initialisation, so linking this file in is enough to hand
// RegisterClientGame to AddCoreLink.
[[maybe_unused]] const int g_registered = AddCoreLink(RegisterClientGame);

} // namespace
