// CCustomGameSettings: the rules game's tunables as script globals of the
// game's own script (client_game.script), bound in one fixed order with their
// defaults, and what the rules read from them: the four difficulty factors
// with the per-level factor, the blood code and the automatic music.
//
// The game binds them on its own script object in its constructor (Bind) and
// unbinds them in its destructor (Unbind); a global the script does not declare
// answers its default, and writing one the script does not declare does nothing.
#pragma once

#include "gameplay/object/script_global_table.h"
#include "script/object/script_global_var.h"

#include <cstdint>

class CScriptObject;

class CCustomGameSettings {
public:
    // The globals, in binding order.
    enum EGlobal : int32_t {
        CGV_BULLET_TIME_MAX_DURATION,
        CGV_BULLET_TIME_SCALE,
        CGV_BULLET_TIME_REFRESH_DURATION,
        CGV_DIFFICULTY,
        CGV_BLOOD,
        CGV_SUBTITLES,
        CGV_AUTOSWAP,
        CGV_DIFFICULTY_DFPM_0,
        CGV_DIFFICULTY_PSDM_0 = CGV_DIFFICULTY_DFPM_0 + 4,
        CGV_DIFFICULTY_RECOIL_0 = CGV_DIFFICULTY_PSDM_0 + 4,
        CGV_DIFFICULTY_AMMO_0 = CGV_DIFFICULTY_RECOIL_0 + 4,
        CGV_CREDITS_MAX_LINES = CGV_DIFFICULTY_AMMO_0 + 4,
        CGV_CREDITS_PIXELS_PER_SEC,
        CGV_CREDITS_FONT_WIDTH_LOW,
        CGV_CREDITS_FONT_HEIGHT_LOW,
        CGV_CREDITS_FONT_WIDTH_HI,
        CGV_CREDITS_FONT_HEIGHT_HI,
        CGV_CREDITS_COLOR,
        CGV_EPILOG_TIME_PER_PARAGRAPH,
        CGV_EPILOG_PARAGRAPH_FADE_TIME,
        CGV_EPILOG_COLOR,
        CGV_ON_SCREEN_MSG_GAME_SAVED_ID,
        CGV_ON_SCREEN_MSG_GAME_SAVED_TIMEOUT,
        CGV_MUSIC_DURATION_ACTION,
        CGV_MUSIC_DURATION_SILENCE,
        CGV_LAST_ATTACK_TO_PLAYER_TIME,
        CGV_MUSIC_TYPE,
        CGV_DEAD_CAMERA_COLOR,
        CGV_LEVEL_MUSIC_VOLUME,
        CGV_SOUND_OPTION_SOUNDS,
        CGV_SOUND_OPTION_MUSIC,
        CGV_SOUND_OPTION_USE_EAX,
        CGV_SOUND_OPTION_ENVIRONMENT_SOUNDS_VOLUME,
        CGV_SOUND_OPTION_VOICES_VOLUME,
        CGV_COUNT
    };
    // The four difficulty tables, one column per difficulty 0..3.
    enum ETable : int32_t { CGT_DFPM, CGT_PSDM, CGT_RECOIL, CGT_AMMO };

    // One global: its name, its kind (script value type 0 string, 1 float, 3 int) and default.
    using t_global = t_script_global;
    static const t_global kGlobals[CGV_COUNT];

    CCustomGameSettings() = default;
    CCustomGameSettings(const CCustomGameSettings&) = delete;
    CCustomGameSettings& operator=(const CCustomGameSettings&) = delete;

    // Binds every global on the object's script in table order (the object must outlive Unbind).
    void Bind(CScriptObject* object);
    // Forgets every binding.
    void Unbind();
    CScriptGlobalVar& Var(EGlobal global) { return m_vars[global]; }

    // The table's value of the current difficulty: 1.0 for a difficulty outside 0..3.
    float GetTableValue(ETable table);
    // The table value of the current difficulty × (1 / per-level factor; 1000 below 0.01).
    float GetDamageFromPlayerFactor();
    // The table value of the current difficulty × the per-level factor.
    float GetPlayerDamageFactor();
    float GetRecoilFactor();
    float GetAmmoFactor();
    // The per-level factor (1.0 until set; kept across levels).
    void SetPerLevelDifficulty(float factor) { m_per_level_difficulty = factor; }
    float GetPerLevelDifficulty() const { return m_per_level_difficulty; }

    // The automatic music at the game time, by "music_type": 1 ambient turns to action (2) while
    // the last attack on the player is younger than "music_duration_action"; 2 falls silent (3,
    // the silence starting now) once it is older; 3 turns ambient again after
    // "music_duration_silence", else to action on a new attack; 0 and other values never change.
    // → the script event to raise on the game's script for a change, or null.
    const char* StepMusic(float time, float* silence_start);

    // Blood code 0 none, 1 both kinds, 2 blood only, 3 gore only.
    int IsBloodEnabled();  // blood neither 0 nor 3
    int IsGoreEnabled();   // blood 1 or 3

private:
    CScriptGlobalVar m_vars[CGV_COUNT];
    float m_per_level_difficulty = 1.0f;
};
