// CCustomHUD's frame: when it draws at all, the order of its panels, and the
// panels of the player's weapon, the pickup messages, the use indicator, the
// objective, the frame rate, the version text and the location lines. Texts
// go to the UI's text queue in the built-in font and are drawn by the UI pass
// above the pictures.
#include "gameplay/hud/custom_hud.h"

#include "foundation/perf/perf_monitor.h"
#include "foundation/strings/crc32.h"
#include "game/console/gfx2d_printer.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_mgr.h"
#include "game/ui/ui_render_queue.h"
#include "gameplay/ai/custom_ai_scene.h"
#include "gameplay/custom_game.h"
#include "gameplay/player/custom_player.h"
#include "render/rend_device.h"

#include <cstdio>
#include <memory>

namespace {

// Colour of the ammunition figures once the loaded rounds are down to a fifth of the third value
// from GetAmmoInfo.
constexpr uint32_t kAmmoLow = 0xFFFF0000;
// The frame-rate colours from below 30, below 40, below 50 and above.
constexpr uint32_t kFpsColours[4] = {0xFFFF0000, 0xFFFF5000, 0xFFFFFF00, 0xFF00FF00};
// The filters set for the pass (minification, magnification: linear; mip filter: linear).
constexpr int kHudSamplers[3] = {SAMPLER_MINFILTER, SAMPLER_MAGFILTER, SAMPLER_MIPFILTER};
// Each value belongs to the sampler at the same index. Render walks both arrays in one loop of
// three, so order and length must stay matched.
constexpr intptr_t kHudSamplerValues[3] = {1, 1, 2};

// A round count with three places: "007", "020", "150".
void FormatRounds(int32_t rounds, char* out, size_t size)
{
    // The missing zeros are part of the format string: 7 takes "00%d", 45 takes "0%d" and gives
    // "045". Counts from 1000 on simply get wider.
    std::snprintf(out, size, rounds < 10 ? "00%d" : rounds < 100 ? "0%d" : "%d", rounds);
}

// The text of a shared string, or null when it is empty.
const char* NonEmpty(const CSharedStr& text) { return *text.GetTextOrEmpty() ? text.GetText() : nullptr; }

}  // namespace

CCustomPlayer* CCustomHUD::GetHudPlayer() const
{
    // The player is looked up on each call and not kept. Null comes back without a game or a
    // scene, and also when the scene's player is not a CCustomPlayer.
    CCustomAIScene* scene = m_game ? m_game->GetAIScene() : nullptr;
    return scene ? dynamic_cast<CCustomPlayer*>(scene->GetPlayer()) : nullptr;
}

void CCustomHUD::Render(float time)
{
    CV_PERF_MONITOR("CCustomHUD_Render", "UI");
    CCustomPlayer* player = GetHudPlayer();
    // The crosshair comes before the visibility tests and uses a layer of its own, so it is drawn
    // even when the rest of the HUD is hidden.
    if (player)
        DrawPlayerCrosshair(player);
    if (!m_visible && !m_watermark && m_subtitles.list.empty())
        return;
    // The lines below use m_game without another test and rely on this one.
    if (!m_game || !m_game->GetAIScene())
        return;
    // The layer is fetched once and then kept. If there is none yet, the next frame that gets this
    // far asks again.
    if (!m_layer2d)
        m_layer2d = GetDraw();
    // The panels need a visible HUD and a player who has control. The test for a player matters
    // further down too, because RenderDlg_ActualWeapon uses the pointer unchecked.
    const bool panels = m_visible && player && player->HasControl();
    // The end time itself still counts: with a timeout of 12.0 the lines are drawn at 12.0 and
    // gone at 12.1. RenderDlg_Location relies on this test and makes none itself.
    const bool location = m_visible && m_location.active && time <= m_location.timeout;
    // Subtitles do not depend on m_visible, so they stay on screen with a hidden HUD. A pause or
    // the game's subtitle setting turns them off.
    const bool subtitles = !m_game->IsPaused() && !m_subtitles.list.empty() && m_game->GetSubtitles();
    if (!panels && !location && !subtitles && !m_watermark)
        return;
    if (!m_layer2d)
        return;
    // Each push is matched by a pop after Commit. There is no return in between, and adding one
    // would leave the HUD's filters in force for whoever draws next.
    for (int i = 0; i < 3; ++i)
        m_layer2d->PushSamplerState(kHudSamplers[i], kHudSamplerValues[i]);
    m_layer2d->SetResolution(0, 0);
    if (panels) {
        RenderDlg_VerticalBars(time);
        RenderDlg_Timers(time);
        RenderDlg_Bosshealth(time);
        RenderDlg_ActualWeapon(time, player);
        RenderDlg_PickupObj(time);
        RenderDlg_WeaponSelect(time, player);
        RenderDlg_Use(time);
        RenderDlg_Counters(time);
        RenderDlg_Objectives(time);
        RenderDlg_Fps(time);
        RenderDlg_Version(time);
        RenderDlg_ValueGauges(time);
    }
    // The second argument tells the subtitles whether the panels are drawn in this frame too.
    if (subtitles)
        RenderDlg_Subtitles(time, panels ? 1 : 0);
    if (location)
        RenderDlg_Location(time);
    // Commit has to come before the pops, while the filters pushed above still hold.
    m_layer2d->Commit();
    for (int i = 0; i < 3; ++i)
        m_layer2d->PopSamplerState(kHudSamplers[i]);
}

void CCustomHUD::DrawPlayerCrosshair(CCustomPlayer* player)
{
    IGFX2DConsole* layer = m_game ? m_game->GetOverlay2D() : nullptr;
    // Declared outside the block below because layer may point at this printer until DrawCrosshair
    // has returned.
    std::unique_ptr<CGFX2DPrinter> printer;
    CRendDevice* device = m_game ? m_game->GetRenderDevice() : nullptr;
    // The game's own overlay is preferred. A printer on the render device is built for this one
    // call when there is no overlay.
    if (!layer && device && device->GetGFX2D()) {
        printer = std::make_unique<CGFX2DPrinter>(device->GetGFX2D());
        layer = printer.get();
    }
    if (layer)
        player->DrawCrosshair(layer);
}

void CCustomHUD::DrawTexRect(TexHandle texture, float x, float y, float w, float h, uint32_t colour)
{
    // A texture of 0 stands for "no picture" and is skipped. Callers can therefore pass on an icon
    // that was not found without testing it.
    if (texture && m_layer2d)
        m_layer2d->DrawQuad(texture, 0.0f, 0.0f, 1.0f, 1.0f, x, y, w, h, colour);
}

void CCustomHUD::QueueText(const char* text, float x, float y, float w, float h, uint32_t colour)
{
    // Without a queue the text is dropped silently. Unlike QueueTextW, this one has no shadow
    // parameter and passes 0.
    if (CUIRenderQueue* queue = TextQueue())
        queue->AddText(nullptr, -1, text, colour, x, y, w, h, 0);
}

void CCustomHUD::QueueTextW(const char16_t* text, float x, float y, float w, float h, uint32_t colour, int shadow)
{
    if (CUIRenderQueue* queue = TextQueue())
        queue->AddTextW(nullptr, -1, text, colour, x, y, w, h, shadow);
}

float CCustomHUD::TextWidth(float size, const char* text)
{
    // Without a queue the width is 0. That does not spoil the layout of callers, since QueueText
    // then draws nothing either. The size is the font width that the caller also queues the text
    // with.
    CUIRenderQueue* queue = TextQueue();
    return queue ? queue->GetTextWidth(-1, size, text) : 0.0f;
}

float CCustomHUD::TextWidthW(float size, const char16_t* text)
{
    CUIRenderQueue* queue = TextQueue();
    return queue ? queue->GetTextWidthW(-1, size, text) : 0.0f;
}

CCustomHUD::TexHandle CCustomHUD::GetWeaponIcon(uint32_t key, int mini) const
{
    CV_PERF_MONITOR("CCustomHUD_GetWeaponIcon", "UI");
    const t_icon_table& table = mini ? m_item_mini_icons : m_item_icons;
    // The key is the NameCrc of the icon's name, so the tables must be filled with the same
    // checksum. An unknown key gives 0, which DrawTexRect skips.
    const auto found = table.find(key);
    return found != table.end() ? found->second : 0;
}

void CCustomHUD::RenderWeaponIcon(float x, float y, float w, float h, const char* icon, int selected, int usable,
                                  int mini)
{
    CV_PERF_MONITOR("CCustomHUD_RenderWeaponIcon", "UI");
    if (!icon)
        return;
    // Being selected wins over being usable, and the colour for unusable weapons is left for icons
    // that are neither.
    const uint32_t colour = selected ? m_select_weapon.sel_color.word
                            : usable ? kPictureColour
                                     : m_select_weapon.no_color.word;
    // Place and size are cut to whole units, not rounded: 100.7 becomes 100.
    DrawTexRect(GetWeaponIcon(NameCrc(icon), mini), float(int(x)), float(int(y)), float(int(w)), float(int(h)),
                colour);
}

// Draws two independent boxes, the weapon in the right hand and then the grenade. Either can be
// absent without affecting the other. The player must not be null.
void CCustomHUD::RenderDlg_ActualWeapon(float /*time*/, CCustomPlayer* player)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_ActualWeapon", "UI");
    const t_actual_weapon_layout& l = m_actual_weapon;
    CCustomInventory* inventory = player->GetInventory();
    const float fw = float(l.font_width), fh = float(l.font_height);
    const uint32_t colour = l.font_color.word;
    const int32_t hand_key = player->GetHandKey(CCustomBaseAgent::E_CBA_HAND_RIGHT);
    // A key of -1 means an empty hand. The weapon box is then left out as a whole, and the grenade
    // box still follows.
    if (hand_key != -1) {
        DrawTexRect(l.w_back_texture, l.w_base_pos_x, l.w_base_pos_y, l.w_width, l.w_height);
        // A key without a slot leaves the background and the firing mode, but no icon, figures or
        // name.
        CCustomInventory::t_inv_slot* slot = inventory ? inventory->FindSlot(hand_key) : nullptr;
        if (slot && NonEmpty(slot->rect_id))
            RenderWeaponIcon(l.w_base_pos_x, l.w_base_pos_y, l.w_icon_width, l.w_icon_height,
                             slot->rect_id.GetText(), 0, 1, 1);
        // Centres the line in the strip below the icon. With a base of 500, a height of 60, an
        // icon of 40 and a font of 10 this gives 500 + 40 + 5 = 545.
        const float text_y = l.w_base_pos_y + l.w_icon_height + (l.w_height - l.w_icon_height - fh) * 0.5f;
        const char16_t* mode = LookupText(player->IsBurstFireActive() ? "STR_BURST_MODE" : "STR_SINGLE_MODE");
        if (mode)
            QueueTextW(mode, l.w_base_pos_x + 2.0f, text_y, fw, fh, colour);
        if (slot && !slot->infinity_ammo) {
            // The reserve starts at -1 and, if it is still -1 after the call, only the loaded
            // rounds are shown. So 7 rounds read "007", and with a reserve of 120 "007 / 120".
            int32_t rounds = 0, reserve = -1, third = 0;
            player->GetAmmoInfo(&rounds, &reserve, &third);
            char first[16], second[16], text[40];
            FormatRounds(rounds, first, sizeof(first));
            if (reserve == -1) {
                std::snprintf(text, sizeof(text), "%s", first);
            } else {
                FormatRounds(reserve, second, sizeof(second));
                std::snprintf(text, sizeof(text), "%s / %s", first, second);
            }
            // The figures are centred in the room right of the icon. With a box of 120, an icon of
            // 60 and a text of 40 they start 70 from the left edge.
            const float tw = TextWidth(l.w_ammo_font_width, text);
            // The warning colour includes the limit: with a third value of 30 the limit is 6, so 6
            // rounds are shown in it and 7 are not.
            QueueText(text, l.w_base_pos_x + l.w_icon_width + (l.w_width - l.w_icon_width - tw) * 0.5f,
                      l.w_base_pos_y + (l.w_icon_height - l.w_ammo_font_height) * 0.5f, l.w_ammo_font_width,
                      l.w_ammo_font_height, float(rounds) <= 0.2f * float(third) ? kAmmoLow : colour);
        }
        // The slot holds a text key, not the name itself. Without a key or a text for it the name
        // is left out.
        if (const char* id = slot ? NonEmpty(slot->ai_id) : nullptr)
            if (const char16_t* name = LookupText(id))
                QueueTextW(name, l.w_base_pos_x + l.w_icon_width + 2.0f, text_y, fw, fh, colour);
    }
    // This return is placed after the weapon box so that having no grenade chosen ends only the
    // second half.
    if (player->m_used_grenade_key == -1)
        return;
    DrawTexRect(l.g_back_texture, l.g_base_pos_x, l.g_base_pos_y, l.g_width, l.g_height);
    // The background is already drawn at this point, so a grenade key without a slot shows an
    // empty box.
    CCustomInventory::t_inv_slot* grenade = inventory ? inventory->FindSlot(player->m_used_grenade_key) : nullptr;
    if (!grenade)
        return;
    if (const char* id = NonEmpty(grenade->ai_id))
        if (const char16_t* name = LookupText(id))
            QueueTextW(name, l.g_base_pos_x + 2.0f,
                       l.g_base_pos_y + l.g_icon_height + (l.g_height - l.g_icon_height - fh) * 0.5f, fw, fh, colour);
    // The figure appears only from one piece upwards, as "3x" for three.
    if (grenade->num_of_pieces > 0) {
        char text[16];
        std::snprintf(text, sizeof(text), "%dx", grenade->num_of_pieces);
        const float tw = TextWidth(l.g_num_font_width, text);
        QueueText(text, l.g_base_pos_x + l.g_icon_width + (l.g_width - l.g_icon_width - tw) * 0.5f,
                  l.g_base_pos_y + (l.g_icon_height - l.g_num_font_height) * 0.5f, l.g_num_font_width,
                  l.g_num_font_height, colour);
    }
}

void CCustomHUD::RenderDlg_PickupObj(float time)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_PickupObj", "UI");
    const t_pickup_layout& l = m_pickup_layout;
    size_t expired = 0;
    for (size_t r = 0; r < m_pickups.size(); ++r) {
        const char16_t* text = LookupText(m_pickups[r].key.c_str(), 0);
        if (text) {
            const float tw = TextWidthW(float(l.font_width), text);
            // Texts end at base_pos_x, and the rows grow upwards from the oldest at the bottom.
            // With a base of 400 and a row size of 20 the third message stands at 360.
            QueueTextW(text, l.base_pos_x - tw, l.base_pos_y - l.row_size * float(r), float(l.font_width),
                       float(l.font_height), l.font_color.word);
        }
        // Counted after drawing, so a message is shown once more in the frame in which it runs
        // out. One without a text is counted as well and cannot stay behind.
        expired += m_pickups[r].end_time <= time ? 1 : 0;
    }
    // Removal waits until the loop above is done with its indices. It takes as many from the front
    // as have run out, which are the right ones only while the messages are kept in order of
    // end_time.
    for (; expired && !m_pickups.empty(); --expired)
        m_pickups.pop_front();
}

void CCustomHUD::RenderDlg_Use(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Use", "UI");
    if (m_use_icon)
        DrawTexRect(m_use.icon, m_use.base_pos_x, m_use.base_pos_y, m_use.width, m_use.height);
}

void CCustomHUD::RenderDlg_Objectives(float time)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Objectives", "UI");
    const t_objectives_ctx& o = m_objectives;
    // Besides hiding the panel, the range test guards the arrays below, which are indexed with
    // status - 1.
    if (o.status < 1 || o.status > 3 || time > o.timeout)
        return;
    const t_objectives_ctx::t_layout& l = o.layout;
    // Both arrays must keep the same order. Status 1 takes the uncompleted entry, 2 the completed
    // one and 3 the failed one.
    const TexHandle backs[3] = {l.back_texture_uncompleted, l.back_texture_completed, l.back_texture_failed};
    const CSharedStr* headings[3] = {&o.txt_uncompleted, &o.txt_completed, &o.txt_failed};
    DrawTexRect(backs[o.status - 1], l.base_pos_x, l.base_pos_y, l.width, l.height);
    // Centres a line in the box: with a width of 300 and a text of 100 it starts 100 from the left
    // edge. A key without a text draws nothing.
    const auto centred = [&](const char* key, float y) {
        if (const char16_t* text = LookupText(key)) {
            const float tw = TextWidthW(l.font_width, text);
            QueueTextW(text, l.base_pos_x + (l.width - tw) * 0.5f, y, l.font_width, l.font_height, l.font_color.word);
        }
    };
    centred(headings[o.status - 1]->GetText(), l.base_pos_y);
    centred(o.str.GetText(), l.base_pos_y + l.txt_shift_y);
}

void CCustomHUD::RenderDlg_Fps(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Fps", "UI");
    if (!m_show_fps || !m_game)
        return;
    const float fps = m_game->GetFps();
    // Each limit belongs to the faster group: exactly 30 already takes the second colour and
    // exactly 50 the last.
    const uint32_t colour = fps < 30.0f ? kFpsColours[0] : fps < 40.0f ? kFpsColours[1]
                            : fps < 50.0f                                ? kFpsColours[2]
                                                                         : kFpsColours[3];
    char text[32];
    // The text is rounded but the colour is chosen from the exact value, so 29.97 reads "30.0" in
    // the slowest colour.
    std::snprintf(text, sizeof(text), "%.1f", double(fps));
    QueueText(text, m_fps.txt_pos_x, m_fps.txt_pos_y, m_fps.font_width, m_fps.font_height, colour);
}

void CCustomHUD::RenderDlg_Version(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Version", "UI");
    // The version is shown as it stands and is not a key for LookupText. An empty one queues
    // nothing.
    if (!m_version.txt.empty())
        QueueText(m_version.txt.c_str(), m_version.txt_pos_x, m_version.txt_pos_y, m_version.font_width,
                  m_version.font_height, m_version.font_color.word);
}

void CCustomHUD::RenderDlg_Location(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Location", "UI");
    const t_location_ctx::t_layout& l = m_location.layout;
    const CSharedStr* lines[3] = {&m_location.txt_0, &m_location.txt_1, &m_location.txt_2};
    // The place follows from the line's index, so a line without a text leaves a gap and the ones
    // after it do not move up.
    for (int k = 0; k < 3; ++k)
        if (const char16_t* text = LookupText(lines[k]->GetText(), 0))
            QueueTextW(text, l.txt_pos_x, l.txt_pos_y + float(k) * l.txt_shift_y, l.font_width, l.font_height,
                       l.font_color.word, 1);
}
