// Reads arbitrary bytes as the HUD's definition file through LoadLayout, then
// lets the level end (Done). Whatever the bytes, LoadLayout answers with its
// messages, and Done gives back every picture the HUD loaded and no other.
#include "hud_fuzz_game.h"

#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "gameplay/hud/custom_hud.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    HudFuzzSetting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    t_hud_fuzz_setting& setting = HudFuzzSetting();
    CCustomHUD* hud = setting.game->GetHUD();
    {
        CSourceMem source;
        source.SetData(data, size);
        CIStream stream;
        stream.OpenSource(CCustomHUD::kLayoutPath, &source, nullptr, 0);
        const int loaded = hud->LoadLayout(&stream);
        if (loaded != 0 && loaded != 1)
            std::abort();
    }
    hud->Reset();
    hud->Done();
    if (!setting.draw.m_held.empty() || setting.draw.m_foreign_releases)
        std::abort();
    return 0;
}
