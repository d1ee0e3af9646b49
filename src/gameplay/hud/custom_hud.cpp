// CCustomHUD: its life with the levels (Init, Done, Reset), the messages the
// scripts and the game give it (objective, location, boss bars, pickups) and
// the pictures of its layout.
#include "gameplay/hud/custom_hud.h"

#include "core/server/engine_core.h"
#include "foundation/io/istream.h"
#include "foundation/strings/crc32.h"
#include "game/ui/ui_draw.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/custom_game.h"

#include <cstdio>
#include <cstring>

// Carries the HUD through a level and stores what scripts and game events want shown; nothing is
// drawn here. Init and Done bracket a level, while Reset clears the running state in between and
// keeps the observer and most of the layout. The message setters store keys with end times on the
// game clock. Pickups come in through OnGameNotify, pass OnGameEvent and end in the pickup list.
// Pictures are loaded and released through the draw layer reached from the game, so Done needs the
// game and its UI still alive to give them back.
CRTTI CCustomHUD::ms_rtti("CCustomHUD", sizeof(CCustomHUD), &CBaseObject::ms_rtti);

namespace {

// The number of characters of a wide text.
size_t HudTextLength(const char16_t* text)
{
    size_t length = 0;
    // A null text counts as length 0.
    while (text && text[length])
        ++length;
    return length;
}

}  // namespace

CCustomHUD::CCustomHUD(CCustomGame* game) : m_game(game)
{
    static bool members_attached = false;
    // Each offset is taken to the CSerialCustom base inside the record, not to the record's start.
    // The count passed below must match the number of rows.
    static CRTTI::t_member_dscr members[] = {
        {"m_bosshealths", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_bosshealths)),
         int32_t(sizeof(m_bosshealths)), MT_XC, MF_SERIALISE, nullptr},
        {"m_objectives", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_objectives)),
         int32_t(sizeof(m_objectives)), MT_XC, MF_SERIALISE, nullptr},
        {"m_location", 0, CV_MEMBER_OFFSET(static_cast<CSerialCustom&>(m_location)), int32_t(sizeof(m_location)),
         MT_XC, MF_SERIALISE, nullptr},
    };
    AttachMemberTableOnce(members_attached, this, ms_rtti, members, 3, "custom_hud");
}

// Running Done a second time does no harm: the observer flag is off, the handles are 0 and the
// tables are empty by then. The game pointer is still used here, so the game must not be gone
// before its HUD.
CCustomHUD::~CCustomHUD() { Done(); }

int CCustomHUD::Init()
{
    // The flag keeps a repeated Init without a Done from registering the observer twice.
    if (m_game && !m_observing) {
        m_game->AddObserver(this);
        m_observing = 1;
    }
    if (m_game && m_game->GetUI())
        m_text_queue = m_game->GetUI()->GetQueue();
    const int loaded = LoadLayout();
    if (loaded)
        Log("CCustomHUD: layout \"%s\" read", kLayoutPath);
    return loaded;
}

void CCustomHUD::Done()
{
    if (m_observing && m_game)
        m_game->RemoveObserver(this);
    m_observing = 0;
    ReleaseTexture(m_select_weapon.column_texture);
    ReleaseTexture(m_actual_weapon.w_back_texture);
    ReleaseTexture(m_actual_weapon.g_back_texture);
    ReleaseTexture(m_bosshealths.layout.back_texture);
    ReleaseTexture(m_use.icon);
    ReleaseTexture(m_counters.back_texture);
    ReleaseTexture(m_objectives.layout.back_texture_uncompleted);
    ReleaseTexture(m_objectives.layout.back_texture_completed);
    ReleaseTexture(m_objectives.layout.back_texture_failed);
    ReleaseTexture(m_subtitles.back_texture);
    ReleaseTable(m_item_icons);
    ReleaseTable(m_item_mini_icons);
    ReleaseTable(m_timer_types);
    ReleaseTable(m_bosshealths.icons);
    ReleaseTable(m_counter_types);
    // The handles live inside the bars, so they must be released before the map is cleared.
    for (auto& [key, bar] : m_vertical_bars)
        ReleaseTexture(bar.back_texture);
    m_vertical_bars.clear();
    for (auto& [key, gauge] : m_value_gauges)
        ReleaseTexture(gauge.back_texture);
    m_value_gauges.clear();
    m_pickups.clear();
    m_subtitles.list.clear();
    // Back to the value a new HUD starts with.
    m_subtitles.last_time = -1.0f;
}

void CCustomHUD::Reset()
{
    m_selection_open = 0;
    m_selected_slot = -1;
    m_pickups.clear();
    // Their pictures are let go with them: Done would no longer find them.
    ReleaseTable(m_timer_types);
    ReleaseTable(m_counter_types);
    // The map owns its details, so clearing it also destroys them.
    m_bosshealths.bosses.entries.clear();
    m_use_icon = 0;
    m_location.active = 0;
    m_objectives.status = 0;
}

void CCustomHUD::SetBossHealthBar(int on, CGameSimObjectIface* boss, uint32_t icon, const char* name)
{
    if (!boss)
        return;
    CBaseObject* scene_object = boss->GetSceneObject();
    const char* object_name = scene_object ? scene_object->GetSceneObjectName() : nullptr;
    // Bosses without a scene object or a name all fall on the same key and so share one bar.
    const uint32_t key = NameCrc(object_name ? object_name : "");
    auto& entries = m_bosshealths.bosses.entries;
    if (!on) {
        // The map is keyed by the signed form of the checksum, so the same cast is needed here and
        // at the insertion. Erasing an absent key does nothing.
        entries.erase(int32_t(key));
        return;
    }
    // A new key first gets an empty pointer, filled just below; a known boss keeps its detail and
    // is updated in place.
    std::unique_ptr<t_bosshealth_ctx::t_bosshealth_detail>& detail = entries[int32_t(key)];
    if (!detail)
        detail = std::make_unique<t_bosshealth_ctx::t_bosshealth_detail>();
    detail->active = 1;
    detail->active_boss.Set(boss);
    detail->active_boss_tkn = key;
    detail->active_boss_icon_tkn = icon;
    detail->active_boss_name = name;
}

void CCustomHUD::WriteObjective(const char* key, float duration, int32_t status)
{
    if (!key)
        return;
    m_objectives.str = key;
    const char16_t* text = LookupText(key);
    // The key's own length stands in only when the lookup gives no text at all; a placeholder text
    // is measured like any other.
    const size_t length = text ? HudTextLength(text) : strlen(key);
    m_objectives.status = status;
    const float now = GetGameTime();
    // Zero and negative durations also fall through to the time derived from the length.
    if (duration > 0.01f) {
        m_objectives.timeout = now + duration;
        return;
    }
    m_objectives.timeout = now + ObjectiveDuration(length);
}

float CCustomHUD::ObjectiveDuration(size_t characters) const
{
    // With min_timeout 5, a text of 30 characters gives 3 and is raised to 5, while one of 80
    // characters shows for 8.
    const float by_length = 0.1f * float(characters);
    const float min_timeout = m_objectives.layout.min_timeout;
    return min_timeout > by_length ? min_timeout : by_length;
}

void CCustomHUD::WriteLocation(const char* key0, const char* key1, const char* key2, float duration)
{
    m_location.txt_0 = key0;
    m_location.txt_1 = key1;
    m_location.txt_2 = key2;
    m_location.active = 1;
    m_location.timeout = GetGameTime() + duration;
}

void CCustomHUD::OnGameNotify(int32_t code, const CGameObjectEvent* event)
{
    // Other codes, and a code 4 without an event, are ignored.
    if (code == 4 && event)
        OnGameEvent(*event);
}

int CCustomHUD::OnGameEvent(const CGameObjectEvent& event)
{
    if (event.type != kPickupEvent)
        return 0;
    char key[kMaxPickupKey + 1];
    const char* payload = reinterpret_cast<const char*>(event.payload);
    size_t length = 0;
    // Stops at the terminator or after 95 characters, so a longer key is cut and the buffer's last
    // byte stays free for the zero.
    while (length < kMaxPickupKey && payload[length])
        ++length;
    memcpy(key, payload, length);
    key[length] = '\0';
    // The local buffer may be passed on because the list keeps its own string copy.
    AddPickupMessage(GetGameTime(), key);
    return 1;
}

void CCustomHUD::AddPickupMessage(float time, const char* key)
{
    // Making room before adding keeps the list at six at most; the front is the oldest, as
    // messages are appended in order of arrival.
    if (m_pickups.size() >= kMaxPickups)
        m_pickups.pop_front();
    // The end time is fixed here: a message at time 12 with a timeout of 3 ends at 15, even if the
    // layout's timeout changes later.
    m_pickups.push_back({time + m_pickup_layout.timeout, key ? key : ""});
}

IUIDraw* CCustomHUD::GetDraw() const { return m_game && m_game->GetUI() ? m_game->GetUI()->GetDraw() : nullptr; }

float CCustomHUD::GetGameTime() const { return m_game ? m_game->GetTime() : 0.0f; }

CCustomHUD::TexHandle CCustomHUD::LoadTexture(CIStream* stream, const char* name)
{
    char path[512];
    std::snprintf(path, sizeof(path), "%s\\%s", kTextureFolder, name ? name : "");
    IUIDraw* draw = GetDraw();
    // An empty name or a missing draw layer skips the load but still reports the error below.
    const TexHandle texture = draw && name && *name ? draw->LoadTexture(path, kTextureFlags) : 0;
    if (!texture)
        Error("Error: %s -> unable to load texture '%s'", stream && stream->GetName() ? stream->GetName() : "",
              name ? name : "");
    return texture;
}

void CCustomHUD::ReleaseTexture(TexHandle& texture)
{
    if (texture)
        if (IUIDraw* draw = GetDraw())
            draw->ReleaseTexture(texture);
    // Zeroed even when no draw layer was found, so a handle is never released twice.
    texture = 0;
}

void CCustomHUD::ReleaseTable(t_icon_table& table)
{
    // Taken by reference, so that ReleaseTexture zeroes the handle in the table itself.
    for (auto& [key, texture] : table)
        ReleaseTexture(texture);
    table.clear();
}
