// CCustomHUD's panels of values: the bars and gauges that read a
// configuration variable, the rules game's on-screen timers and counters, and
// the boss bars. A bar never reaches out of its box: its length is kept to the
// room inside the border (and right of the icon).
#include "gameplay/hud/custom_hud.h"

#include "core/server/engine_core.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/perf/perf_monitor.h"
#include "game/ui/ui_draw.h"
#include "gameobjects/object/game_object.h"
#include "gameplay/custom_game.h"
#include "gameplay/object/custom_object.h"

#include <cstdio>

namespace {

// The part of the room a value fills, kept inside 0 .. room (a NaN gives 0).
float BarLength(float fraction, float room)
{
    const float length = fraction * room;
    // The test is negated on purpose of the NaN: every comparison with one is false, so "length <=
    // 0" would let it through. A negative length or a box too small for its border also ends here.
    if (!(length > 0.0f))
        return 0.0f;
    // For a room of 200, a fraction of 0.5 gives 100 and one of 1.3 is held at 200.
    return length > room ? room : length;
}

// Two places per figure: "05", "12".
void FormatClockPart(int32_t value, char* out, size_t size) { std::snprintf(out, size, value < 10 ? "0%d" : "%d", value); }

// The timer's figure: "%s:%s" of minutes and seconds, with the hours in front when there are any.
void FormatClock(float seconds, char* out, size_t size)
{
    // Each cast cuts the fraction off, and the next part works on what is left. 3725 seconds give
    // 1 hour, 2 minutes and 5 seconds, so "01:02:05", while 75 seconds give "01:15".
    const int32_t h = int32_t(seconds / 3600.0f);
    const int32_t m = int32_t((seconds - 3600.0f * float(h)) / 60.0f);
    const int32_t s = int32_t(seconds - 3600.0f * float(h) - 60.0f * float(m));
    char hh[16], mm[16], ss[16];
    FormatClockPart(h, hh, sizeof(hh));
    FormatClockPart(m, mm, sizeof(mm));
    FormatClockPart(s, ss, sizeof(ss));
    if (h <= 0)
        std::snprintf(out, size, "%s:%s", mm, ss);
    else
        std::snprintf(out, size, "%s:%s:%s", hh, mm, ss);
}

}  // namespace

bool CCustomHUD::DrawPathPanel(const t_path_panel& panel, float* value)
{
    // The background comes before any test, so the box is seen even when its variable cannot be
    // read. On false, value is left untouched and the callers draw no figure.
    DrawTexRect(panel.back_texture, panel.base_pos_x, panel.base_pos_y, panel.width, panel.height);
    CEngineCore* core = m_game ? m_game->GetCore() : nullptr;
    if (!core || !panel.n_tuple.Get())
        return false;
    CNTuple::t_item item;
    // A one-item tuple laid over the local item, so that ReadCVarValue has its result written
    // there without further storage.
    CNTuple out(&item, 1);
    // A variable of any other type is refused, because value.f may be read only when the tag says
    // float.
    if (!core->ReadCVarValue(*panel.n_tuple.Get(), out) || item.tag != CNTuple::TAG_FLOAT)
        return false;
    *value = item.value.f;
    return true;
}

void CCustomHUD::RenderDlg_VerticalBars(float /*time*/)
{
    for (const auto& [key, bar] : m_vertical_bars)
        RenderDlg_VerticalBar(bar);
}

void CCustomHUD::RenderDlg_VerticalBar(const t_vertical_bar& bar)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_VerticalBar", "UI");
    float value = 0.0f;
    // DrawPathPanel has to run first, as it draws the background too. The layer is tested here
    // because DrawSolidRect is called on it directly.
    if (!DrawPathPanel(bar, &value) || !m_layer2d)
        return;
    // The length runs along x, so the bar fills from left to right despite the method's name. A
    // width of 200 with borders of 4 and an icon of 32 leaves 160, and a value of 50 out of 100
    // fills 80 of it.
    const float room = bar.width - 2.0f * bar.bar_border - bar.icon_width;
    m_layer2d->DrawSolidRect(bar.base_pos_x + bar.icon_width + bar.bar_border, bar.base_pos_y + bar.bar_border,
                             BarLength(value / bar.max, room), bar.height - 2.0f * bar.bar_border, bar.color.word);
}

void CCustomHUD::RenderDlg_ValueGauges(float /*time*/)
{
    for (const auto& [key, gauge] : m_value_gauges)
        RenderDlg_ValueGauge(gauge);
}

void CCustomHUD::RenderDlg_ValueGauge(const t_value_gauge& gauge)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_ValueGauge", "UI");
    float value = 0.0f;
    if (!DrawPathPanel(gauge, &value))
        return;
    char text[32];
    // The fraction is cut off, not rounded: 99.9 is shown as "99".
    std::snprintf(text, sizeof(text), "%d", int32_t(value));
    const float tw = TextWidth(gauge.font_width, text);
    QueueText(text, gauge.base_pos_x + gauge.icon_width + (gauge.width - gauge.icon_width - tw) * 0.5f,
              gauge.base_pos_y + (gauge.height - gauge.font_height) * 0.5f, gauge.font_width, gauge.font_height,
              gauge.font_color.word);
}

void CCustomHUD::RenderDlg_Timers(float time)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Timers", "UI");
    if (!m_game)
        return;
    const auto& timers = m_game->GetTimerMap().m_records;
    const t_rows_layout& l = m_timers;
    int row = 0;
    // The order on screen is that of idx, not of the map's keys, so each index is searched for in
    // turn. An idx at or beyond the number of records is not reached, and of two equal ones the
    // later in the map is used.
    for (uint32_t i = 0; i < timers.size(); ++i) {
        const CCustomGameScreenTimerCtx* timer = nullptr;
        for (const auto& [key, record] : timers)
            if (record.idx == i)
                timer = &record;
        // A timer that is skipped here, or below for an unknown type, takes no row, and the next
        // one moves up into its place.
        if (!timer || !timer->active || !timer->show)
            continue;
        const auto type = m_timer_types.find(timer->tkn_type);
        if (type == m_timer_types.end())
            continue;
        const float shift = l.shift_y * float(row);
        DrawTexRect(type->second, l.base_pos_x, l.base_pos_y + shift, l.width, l.height);
        // Started at 100 and looked at at 130, a timer counting up shows 30 seconds. One counting
        // down from a duration of 90 shows 60.
        float elapsed = time - timer->start_time;
        if (!timer->up_flag)
            elapsed = timer->duration - elapsed;
        char text[64];
        FormatClock(elapsed, text, sizeof(text));
        const float tw = TextWidth(l.font_width, text);
        QueueText(text, l.base_pos_x + l.icon_width + (l.width - l.icon_width - tw) * 0.5f,
                  l.base_pos_y + (l.height - l.font_height) * 0.5f + shift, l.font_width, l.font_height,
                  l.font_color.word);
        // Advanced only for a timer that was drawn, so row can lag behind i.
        ++row;
    }
}

void CCustomHUD::RenderDlg_Counters(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Counters", "UI");
    if (!m_game)
        return;
    const auto& counters = m_game->GetCounterMap().m_records;
    for (uint32_t i = 0; i < counters.size(); ++i) {
        const CCustomGameScreenCounterCtx* counter = nullptr;
        for (const auto& [key, record] : counters)
            if (record.idx == i)
                counter = &record;
        // Unlike with the timers, the first index without an active counter of a known type ends
        // the panel, and those after it are not drawn.
        if (!counter || !counter->active || !m_counter_types.count(counter->tkn_type))
            return;
        // The index serves as the row. This leaves no gaps, because the loop ends at the first
        // counter it cannot show.
        RenderDlg_Counter(*counter, int(i));
    }
}

void CCustomHUD::RenderDlg_Counter(const CCustomGameScreenCounterCtx& counter, int row)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Counter", "UI");
    const t_rows_layout& l = m_counters;
    const float shift = l.shift_y * float(row);
    const auto type = m_counter_types.find(counter.tkn_type);
    if (type != m_counter_types.end())
        DrawTexRect(type->second, l.base_pos_x, l.base_pos_y + shift, l.width, l.height);
    char text[32];
    // A maximum of -1 means there is none. Otherwise show_max_cnt decides between "3 / 10" and a
    // plain "3".
    if (int32_t(counter.max_cnt) != -1 && counter.show_max_cnt)
        std::snprintf(text, sizeof(text), "%d / %d", counter.cnt, int32_t(counter.max_cnt));
    else
        std::snprintf(text, sizeof(text), "%d", counter.cnt);
    const float tw = TextWidth(l.font_width, text);
    QueueText(text, l.base_pos_x + l.icon_width + (l.width - l.icon_width - tw) * 0.5f,
              l.base_pos_y + (l.height - l.font_height) * 0.5f + shift, l.font_width, l.font_height,
              l.font_color.word);
}

void CCustomHUD::RenderDlg_Bosshealth(float /*time*/)
{
    CV_PERF_MONITOR("CCustomHUD_RenderDlg_Bosshealth", "UI");
    const t_bosshealth_ctx::t_layout& l = m_bosshealths.layout;
    // There is no row offset as with timers and counters: every active entry uses the one place in
    // the layout.
    for (const auto& [key, boss] : m_bosshealths.bosses.entries) {
        if (!boss || !boss->active)
            continue;
        // Stays 0 when the reference leads to no custom object. The box, icon and name are still
        // drawn, with an empty bar.
        float fraction = 0.0f;
        // A health of 250 with an initial health of 1000 gives 0.25. BarLength keeps the bar
        // inside the box if the health is above its initial value or below 0.
        if (CCustomObject* part = CustomObjectOf(dynamic_cast<CGameObject*>(boss->active_boss.Get())))
            fraction = part->health / part->Global(CCustomObject::G_INITIAL_HEALTH).AsFloat();
        DrawTexRect(l.back_texture, l.base_pos_x, l.base_pos_y, l.width, l.height);
        // Half of the height the icon leaves over. With a height of 60 and an icon of 40 it is 10:
        // the icon covers 10 to 50 and the bar's strip 50 to 60, less the border on each side.
        const float half = (l.height - l.icon_height) * 0.5f;
        if (m_layer2d)
            m_layer2d->DrawSolidRect(l.base_pos_x + l.bar_border, l.base_pos_y + l.icon_height + half + l.bar_border,
                                     BarLength(fraction, l.width - 2.0f * l.bar_border), half - 2.0f * l.bar_border,
                                     l.bar_color.word);
        // A token without an icon leaves the picture out and nothing else.
        const auto icon = m_bosshealths.icons.find(boss->active_boss_icon_tkn);
        if (icon != m_bosshealths.icons.end())
            DrawTexRect(icon->second, l.base_pos_x, l.base_pos_y + half, l.icon_width, l.icon_height);
        // The name is queued as it stands, without LookupText, and centred over the whole width.
        // The pointer is tested before the first character is read.
        if (const char* name = boss->active_boss_name.GetText(); name && *name) {
            const float tw = TextWidth(float(l.font_width), name);
            QueueText(name, l.base_pos_x + (l.width - tw) * 0.5f, l.base_pos_y, float(l.font_width),
                      float(l.font_height), l.font_color.word);
        }
    }
}
