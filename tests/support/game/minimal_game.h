// The least game over CGameBase for tests, benchmarks and fuzz targets of the
// game and the subsystems above it: its time is what the caller sets, its
// render device, camera and extension interfaces what the caller gives (none by
// default), printing is dropped (kept with its colours when the caller asks),
// the component interfaces it answers are those the caller enters and the
// operations of a running loop do nothing.
#pragma once

#include "core/core_imports.h"
#include "game/base/game_base.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CMinimalGame : public CGameBase {
public:
    explicit CMinimalGame(CEngineCore* core) : CGameBase(core) {}
    CRendDevice* GetRenderDevice() override { return m_device; }
    CBaseObject* GetExtInterface(uint32_t key) override
    {
        auto found = m_ext_interfaces.find(key);
        return found == m_ext_interfaces.end() ? nullptr : found->second;
    }
    CCamera* GetCamera() override { return m_camera; }
    void* QueryInterface(uint32_t crc, uint32_t code) override
    {
        auto found = m_core_ifaces.find(crc);
        if (code == kCoreIfaceCode && found != m_core_ifaces.end())
            return found->second;
        return CGameBase::QueryInterface(crc, code);
    }
    // Answers the interface TIface with the object (null: no longer).
    template <typename TIface>
    void SetCoreIface(TIface* iface)
    {
        if (iface)
            m_core_ifaces[kCoreIfaceCrc<TIface>] = iface;
        else
            m_core_ifaces.erase(kCoreIfaceCrc<TIface>);
    }
    int Execute() override { return 1; }
    void Quit() override {}
    void Suspend(int) override {}
    int IsPaused() override { return 0; }
    void Pause(int) override {}
    float GetTime() override { return m_time; }
    float GetResetTime() override { return 0.0f; }
    void ClearConsole() override {}
    void Print(uint32_t colour, const char* format, ...) override __attribute__((format(printf, 3, 4)))
    {
        if (!m_keep_printed)
            return;
        char text[1024];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        m_printed.emplace_back(colour, text);
    }

    float m_time = 0.0f;
    CRendDevice* m_device = nullptr;
    CCamera* m_camera = nullptr;  // not owned
    std::map<uint32_t, CBaseObject*> m_ext_interfaces;  // not owned
    std::map<uint32_t, void*> m_core_ifaces;            // by interface name checksum; not owned
    int m_keep_printed = 0;
    std::vector<std::pair<uint32_t, std::string>> m_printed;  // while m_keep_printed is set
};
