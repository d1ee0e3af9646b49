/*
 * Ties a fixed table of script globals to an array of bound variables and derives the gameplay
 * factors, the blood switches and the music changes from them. Bind has to run first, after which
 * each query reads the current script value through the shared array, so a change made by the
 * script counts from the next call. The difficulty factors also depend on the per-level factor,
 * which is a plain member and survives Unbind. StepMusic is the one query that writes back: it
 * advances the music type and hands its caller the event to raise.
 */
#include "gameplay/custom_game_settings.h"

#include "script/object/script_value.h"

namespace {

constexpr int32_t kSettingString = SV_STRING;
constexpr int32_t kSettingFloat = SV_FLOAT;
constexpr int32_t kSettingInt = SV_INT;
// The text colour of the credits and the epilog, 0xFFFCD03F as a script int.
constexpr int32_t kCreditsColour = -208833;
// Below this per-level factor the player's damage is multiplied by 1000.
constexpr float kSmallestPerLevelFactor = 0.01f;

}  // namespace

// The row order must match EGlobal, because Var and the queries find a global by its index alone.
// The sixteen difficulty rows must also stay in four runs of four, since GetTableValue computes
// its index. Defaults are floats even for int globals: both colours are below 2^24 in magnitude
// and so convert exactly, but a larger one could be rounded.
const CCustomGameSettings::t_global CCustomGameSettings::kGlobals[CGV_COUNT] = {
    {"bullet_time_max_duration", kSettingFloat, 4.0f},
    {"bullet_time_scale", kSettingFloat, 0.25f},
    {"bullet_time_refresh_duration", kSettingFloat, 30.0f},
    {"difficulty", kSettingInt, 1.0f},
    {"blood", kSettingInt, 1.0f},
    {"subtitles", kSettingInt, 1.0f},
    {"autoswap", kSettingInt, 1.0f},
    {"difficulty_dfpm_0", kSettingFloat, 1.5f},
    {"difficulty_dfpm_1", kSettingFloat, 1.0f},
    {"difficulty_dfpm_2", kSettingFloat, 0.75f},
    {"difficulty_dfpm_3", kSettingFloat, 0.5f},
    {"difficulty_psdm_0", kSettingFloat, 0.05f},
    {"difficulty_psdm_1", kSettingFloat, 0.12f},
    {"difficulty_psdm_2", kSettingFloat, 0.16f},
    {"difficulty_psdm_3", kSettingFloat, 0.2f},
    {"difficulty_recoil_0", kSettingFloat, 0.55f},
    {"difficulty_recoil_1", kSettingFloat, 0.7f},
    {"difficulty_recoil_2", kSettingFloat, 0.85f},
    {"difficulty_recoil_3", kSettingFloat, 1.0f},
    {"difficulty_ammo_0", kSettingFloat, 1.0f},
    {"difficulty_ammo_1", kSettingFloat, 1.0f},
    {"difficulty_ammo_2", kSettingFloat, 0.75f},
    {"difficulty_ammo_3", kSettingFloat, 0.5f},
    {"credits_max_lines", kSettingInt, 1000.0f},
    {"credits_pixels_per_sec", kSettingFloat, 40.0f},
    {"credits_font_width_low", kSettingFloat, 17.0f},
    {"credits_font_height_low", kSettingFloat, 22.0f},
    {"credits_font_width_hi", kSettingFloat, 22.0f},
    {"credits_font_height_hi", kSettingFloat, 28.0f},
    {"credits_color", kSettingInt, float(kCreditsColour)},
    {"epilog_time_per_paragraph", kSettingFloat, 7.0f},
    {"epilog_paragraph_fade_time", kSettingFloat, 1.5f},
    {"epilog_color", kSettingInt, float(kCreditsColour)},
    {"on_screen_msg_game_saved_id", kSettingString, 0.0f},
    {"on_screen_msg_game_saved_timeout", kSettingFloat, 0.0f},
    {"music_duration_action", kSettingFloat, 120.0f},
    {"music_duration_silence", kSettingFloat, 60.0f},
    {"last_attack_to_player_time", kSettingFloat, -1000.0f},
    {"music_type", kSettingInt, 0.0f},
    {"dead_camera_color", kSettingInt, float(0xCF0000)},
    {"level_music_volume", kSettingFloat, 1.0f},
    {"sound_option_sounds", kSettingInt, 1.0f},
    {"sound_option_music", kSettingInt, 1.0f},
    {"sound_option_use_eax", kSettingInt, 1.0f},
    {"sound_option_environment_sounds_volume", kSettingFloat, 1.0f},
    {"sound_option_voices_volume", kSettingFloat, 1.0f},
};

void CCustomGameSettings::Bind(CScriptObject* object)
{
    BindGlobals(m_vars, kGlobals, object);
}

void CCustomGameSettings::Unbind()
{
    for (CScriptGlobalVar& var : m_vars)
        var.Reset();
}

float CCustomGameSettings::GetTableValue(ETable table)
{
    const int32_t difficulty = m_vars[CGV_DIFFICULTY].AsInt();
    // A difficulty of 4 would otherwise read the first column of the next table.
    if (difficulty < 0 || difficulty > 3)
        return 1.0f;
    // Recoil (table 2) at difficulty 2 gives 7 + 4 * 2 + 2 = 17, the row difficulty_recoil_2 with
    // default 0.85.
    return m_vars[CGV_DIFFICULTY_DFPM_0 + 4 * table + difficulty].AsFloat();
}

float CCustomGameSettings::GetDamageFromPlayerFactor()
{
    // The limit also keeps a zero or negative factor out of the division. A factor of 0.5 gives 2,
    // so at difficulty 0 with the default 1.5 the result is 3.
    const float inverse =
        m_per_level_difficulty < kSmallestPerLevelFactor ? 1000.0f : 1.0f / m_per_level_difficulty;
    return GetTableValue(CGT_DFPM) * inverse;
}

float CCustomGameSettings::GetPlayerDamageFactor() { return GetTableValue(CGT_PSDM) * m_per_level_difficulty; }

float CCustomGameSettings::GetRecoilFactor() { return GetTableValue(CGT_RECOIL) * m_per_level_difficulty; }

float CCustomGameSettings::GetAmmoFactor() { return GetTableValue(CGT_AMMO) * m_per_level_difficulty; }

int CCustomGameSettings::IsBloodEnabled()
{
    const int32_t blood = m_vars[CGV_BLOOD].AsInt();
    // Codes outside 0..3 count as blood but not as gore.
    return blood != 0 && blood != 3;
}

int CCustomGameSettings::IsGoreEnabled()
{
    const int32_t blood = m_vars[CGV_BLOOD].AsInt();
    return blood == 1 || blood == 3;
}

const char* CCustomGameSettings::StepMusic(float time, float* silence_start)
{
    CScriptGlobalVar& type = m_vars[CGV_MUSIC_TYPE];
    // With the defaults the sum is -1000 + 120 = -880, so no action music starts before a first
    // attack. An attack at 50 keeps it going until 170.
    const float action_end =
        m_vars[CGV_LAST_ATTACK_TO_PLAYER_TIME].AsFloat() + m_vars[CGV_MUSIC_DURATION_ACTION].AsFloat();
    switch (type.AsInt()) {
    case 2:
        // At exactly action_end neither this case nor case 1 changes anything, so the type cannot
        // flip back and forth on that instant.
        if (time <= action_end)
            return nullptr;
        // The caller must keep silence_start between calls, as case 3 measures the silence from
        // it.
        type.SetInt(3);
        *silence_start = time;
        return "C_StopActionMusic";
    case 3:
        // The end of the silence is tested before a new attack, so ambient wins when both hold,
        // and action can follow on the next call.
        if (time > *silence_start + m_vars[CGV_MUSIC_DURATION_SILENCE].AsFloat()) {
            type.SetInt(1);
            return "C_PlayAmbientMusic";
        }
        // During the silence an attack starts action music directly, without passing through
        // ambient.
        [[fallthrough]];
    case 1:
        if (time >= action_end)
            return nullptr;
        type.SetInt(2);
        return "C_PlayActionMusic";
    default:
        return nullptr;
    }
}
