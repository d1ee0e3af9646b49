// The least game over CGameBase for tests, benchmarks and fuzz targets of the
// game and the subsystems above it: its time is what the caller sets, its
// render device and extension interfaces what the caller gives (none by
// default), printing is dropped and the operations of a running loop do nothing.
#pragma once

#include "game/base/game_base.h"

#include <map>

class CMinimalGame : public CGameBase {
public:
    explicit CMinimalGame(CEngineCore* core) : CGameBase(core) {}
    CRendDevice* GetRenderDevice() override { return m_device; }
    CBaseObject* GetExtInterface(uint32_t key) override
    {
        auto found = m_ext_interfaces.find(key);
        return found == m_ext_interfaces.end() ? nullptr : found->second;
    }
    CCamera* GetCamera() override { return nullptr; }
    int Execute() override { return 1; }
    void Quit() override {}
    void Suspend(int) override {}
    int IsPaused() override { return 0; }
    void Pause(int) override {}
    float GetTime() override { return m_time; }
    float GetResetTime() override { return 0.0f; }
    void ClearConsole() override {}
    void Print(uint32_t, const char*, ...) override {}

    float m_time = 0.0f;
    CRendDevice* m_device = nullptr;
    std::map<uint32_t, CBaseObject*> m_ext_interfaces;  // not owned
};
