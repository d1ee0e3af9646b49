// CCustomHUD's weapon icons: the large and small pictures of an inventory
// item's icon name, drawn in the colour that tells whether the item is
// highlighted in the selection grid or cannot be used.
#include "gameplay/hud/custom_hud.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "game/ui/ui_draw.h"

#include <cmath>

CCustomHUD::TexHandle CCustomHUD::GetWeaponIcon(uint32_t key, int mini) const
{
    CV_PERF_MONITOR("CCustomHUD_GetWeaponIcon", "UI");
    const t_icon_table& table = mini ? m_item_mini_icons : m_item_icons;
    const auto found = table.find(key);
    return found != table.end() ? found->second : 0;
}

void CCustomHUD::RenderWeaponIcon(float x, float y, float w, float h, const char* icon, int selected, int usable,
                                  int mini)
{
    CV_PERF_MONITOR("CCustomHUD_RenderWeaponIcon", "UI");
    if (!icon || !*icon)
        return;
    const TexHandle texture = GetWeaponIcon(NameCrc(icon), mini);
    IUIDraw* draw = GetDraw();
    if (!texture || !draw)
        return;
    const uint32_t colour =
        selected ? m_select_weapon.sel_color.word : usable ? 0x00FFFFFFu : m_select_weapon.no_color.word;
    draw->DrawQuad(texture, 0, 0, 1, 1, std::trunc(x), std::trunc(y), std::trunc(w), std::trunc(h), colour);
}
