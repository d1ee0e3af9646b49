// The rules game the HUD fuzz targets run against, made once per process: a
// files core over a data folder of its own (removed at exit) and a UI draw
// layer that hands out picture numbers and keeps those still held, so that a
// run can check that Done gave back every picture the HUD loaded.
#pragma once

#include "../core/fuzz_data_folder.h"
#include "../game/null_ui_draw.h"
#include "support/render/files_core.h"

#include "gameplay/custom_game.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>

// Pictures load as numbers (every eighth fails) and are kept until released.
class CHudFuzzDraw final : public CNullUIDraw {
public:
    uint32_t LoadTexture(const char* name, uint32_t flags) override
    {
        const uint32_t texture = CNullUIDraw::LoadTexture(name, flags);
        if (texture % 8 == 0)
            return 0;
        m_held.insert(texture);
        return texture;
    }
    void ReleaseTexture(uint32_t texture) override
    {
        if (!m_held.erase(texture))
            m_foreign_releases++;
    }
    std::set<uint32_t> m_held;
    int m_foreign_releases = 0;  // releases of numbers never handed out or already released
};

class CHudFuzzCore final : public CFilesCore {
public:
    using CFilesCore::CFilesCore;
    int ExecuteCommand(const char*, ...) override { return 1; }
    CBaseObject* GetCurrentGame() override { return m_game; }
    // The target's own string table when it sets one.
    CStringTable* GetStringTable() override { return m_strings ? m_strings : CFilesCore::GetStringTable(); }
    CBaseObject* m_game = nullptr;
    CStringTable* m_strings = nullptr;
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
