// The rules game the HUD fuzz targets run against, made once per process: a
// files core over a data folder of its own (removed at exit) and a UI draw
// layer that hands out picture numbers and keeps those still held, so that a
// run can check that Done gave back every picture the HUD loaded.
#pragma once

#include "../core/fuzz_data_folder.h"
#include "support/render/files_core.h"

#include "game/ui/ui_draw.h"
#include "gameplay/custom_game.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// Draws nothing; pictures load as numbers (every eighth fails) and are counted until released.
class CHudFuzzDraw final : public IUIDraw {
public:
    void PushSamplerState(int, intptr_t) override {}
    void PopSamplerState(int) override {}
    void PushColorWrite(intptr_t) override {}
    void PopColorWrite() override {}
    void SetResolution(int, int) override {}
    void Commit() override {}
    void DrawQuad(uint32_t, float, float, float, float, float, float, float, float, uint32_t) override {}
    void BeginTextRendering(const t_font*) override {}
    void EndTextRendering() override {}
    void PrintText(const t_font*, uint32_t, float, float, float, float, const char*) override {}
    void PrintTextW(const t_font*, uint32_t, float, float, float, float, const char16_t*) override {}
    void PrintShadow(uint32_t, uint32_t, float, float, float, float, const char*) override {}
    void PrintShadowW(uint32_t, uint32_t, float, float, float, float, const char16_t*) override {}
    float TextWidth(const t_font*, float width, const char*) override { return width; }
    float TextWidthW(const t_font*, float width, const char16_t*) override { return width; }
    t_font* LoadFont(const char*, const char*) override { return nullptr; }
    void FreeFont(t_font*) override {}
    uint32_t LoadTexture(const char*, uint32_t) override
    {
        if (++m_loads % 8 == 0)
            return 0;
        m_held.insert(m_loads);
        return m_loads;
    }
    void ReleaseTexture(uint32_t texture) override
    {
        if (!m_held.erase(texture))
            m_foreign_releases++;
    }
    uint32_t m_loads = 0;
    std::set<uint32_t> m_held;
    int m_foreign_releases = 0;  // releases of numbers never handed out or already released
};

class CHudFuzzCore final : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    int ExecuteCommand(const char*, ...) override { return 1; }
    CBaseObject* GetCurrentGame() override { return m_game; }
    CBaseObject* m_game = nullptr;
};

struct t_hud_fuzz_setting {
    std::string root = FuzzDataFolder("corvane-fuzz-hud");
    CHudFuzzCore core{root + "/"};
    CHudFuzzDraw draw;
    std::unique_ptr<CCustomGame> game;
};

// Made on the first call and kept for the process.
inline t_hud_fuzz_setting& HudFuzzSetting()
{
    static t_hud_fuzz_setting& setting = [] () -> t_hud_fuzz_setting& {
        auto* made = new t_hud_fuzz_setting;
        made->game = std::make_unique<CCustomGame>(&made->core, &made->draw);
        made->core.m_game = made->game.get();
        return *made;
    }();
    return setting;
}
