// The rules game's script globals: their names, order and defaults, the
// difficulty factors over the difficulty and the per-level factor, and the
// blood code.
#include "gameplay/custom_game_settings.h"

#include "script/script_fixture.h"

#include <cmath>

namespace script_test {
namespace {

// Checks the rules' script globals through a settings object bound to a script object. Load
// compiles a small script, hands its globals to the script object and binds the settings to it;
// the tests then write globals through Var and compare the factors, flags and music events derived
// from them. The first test skips Load and binds to an object without a script, so it sees the
// defaults alone. The compiler, script object and settings are built anew for each test and must
// be released before the base fixture shuts down.
class CustomGameSettingsTest : public ScriptTest {
protected:
    void TearDown() override
    {
        // The settings go before the object they are bound to, and the object before the compiler
        // whose raw pointer it was given. Left to the members' own destructors, all three would
        // outlive ScriptTest::TearDown.
        m_settings.reset();  // its names are shared strings of the kernel
        m_object.reset();
        m_compiler.reset();
        ScriptTest::TearDown();
    }
    // The game's script declaring the settings the rules write.
    void Load()
    {
        std::unique_ptr<CGlobalBlock> globals;
        // Just four globals are declared; the others, such as the factor tables and music
        // durations, still answer their defaults.
        ASSERT_EQ(Compile("variables G { int difficulty = 1; int blood = 1; int music_type = 0; "
                          "float last_attack_to_player_time = -1000; }\n",
                          *m_compiler, &globals),
                  1)
            << TakeMessages();
        // The block of globals is moved into the call, while the compiler is passed as a raw
        // pointer and stays owned by the fixture.
        m_object->AttachScript(m_compiler.get(), std::move(globals));
        m_settings->Bind(m_object.get());
    }
    std::unique_ptr<CSimscriptCompiler> m_compiler = std::make_unique<CSimscriptCompiler>(&m_core);
    std::unique_ptr<CScriptObject> m_object = std::make_unique<CScriptObject>();
    std::unique_ptr<CCustomGameSettings> m_settings = std::make_unique<CCustomGameSettings>();
};

TEST_F(CustomGameSettingsTest, TheGlobalsBindInTheirOrderWithTheirDefaults)
{
    // Position is the contract: entry i must be the name of enumerator i. Each factor table takes
    // four consecutive entries, so a table's first enumerator plus the difficulty reaches the
    // right one.
    const char* const names[] = {
        "bullet_time_max_duration", "bullet_time_scale", "bullet_time_refresh_duration", "difficulty", "blood",
        "subtitles", "autoswap", "difficulty_dfpm_0", "difficulty_dfpm_1", "difficulty_dfpm_2", "difficulty_dfpm_3",
        "difficulty_psdm_0", "difficulty_psdm_1", "difficulty_psdm_2", "difficulty_psdm_3", "difficulty_recoil_0",
        "difficulty_recoil_1", "difficulty_recoil_2", "difficulty_recoil_3", "difficulty_ammo_0", "difficulty_ammo_1",
        "difficulty_ammo_2", "difficulty_ammo_3", "credits_max_lines", "credits_pixels_per_sec",
        "credits_font_width_low", "credits_font_height_low", "credits_font_width_hi", "credits_font_height_hi",
        "credits_color", "epilog_time_per_paragraph", "epilog_paragraph_fade_time", "epilog_color",
        "on_screen_msg_game_saved_id", "on_screen_msg_game_saved_timeout", "music_duration_action",
        "music_duration_silence", "last_attack_to_player_time", "music_type", "dead_camera_color",
        "level_music_volume", "sound_option_sounds", "sound_option_music", "sound_option_use_eax",
        "sound_option_environment_sounds_volume", "sound_option_voices_volume"};
    // An enumerator added without a name here stops the build, which also keeps the loop below
    // inside the array.
    static_assert(std::size(names) == CCustomGameSettings::CGV_COUNT);
    m_settings->Bind(m_object.get());
    for (int32_t i = 0; i < CCustomGameSettings::CGV_COUNT; ++i)
        EXPECT_STREQ(m_settings->Var(CCustomGameSettings::EGlobal(i)).m_name.GetTextOrEmpty(), names[i]) << i;

    // Without a script every global answers its default.
    using S = CCustomGameSettings;
    // With the top byte set the colour reads as a negative int, so it is compared as unsigned
    // bits.
    EXPECT_EQ(uint32_t(m_settings->Var(S::CGV_CREDITS_COLOR).AsInt()), 0xFFFCD03Fu);
    EXPECT_EQ(uint32_t(m_settings->Var(S::CGV_EPILOG_COLOR).AsInt()), 0xFFFCD03Fu);
    EXPECT_EQ(m_settings->Var(S::CGV_DEAD_CAMERA_COLOR).AsInt(), 0xCF0000);
    EXPECT_EQ(m_settings->Var(S::CGV_DIFFICULTY).AsInt(), 1);
    EXPECT_EQ(m_settings->Var(S::CGV_CREDITS_MAX_LINES).AsInt(), 1000);
    EXPECT_EQ(m_settings->Var(S::CGV_MUSIC_TYPE).AsInt(), 0);
    EXPECT_EQ(m_settings->Var(S::CGV_BULLET_TIME_SCALE).AsFloat(), 0.25f);
    EXPECT_EQ(m_settings->Var(S::CGV_LAST_ATTACK_TO_PLAYER_TIME).AsFloat(), -1000.0f);
    // Entry 11 + 3 = 14, "difficulty_psdm_3".
    EXPECT_EQ(m_settings->Var(S::EGlobal(S::CGV_DIFFICULTY_PSDM_0 + 3)).AsFloat(), 0.2f);
    EXPECT_STREQ(m_settings->Var(S::CGV_ON_SCREEN_MSG_GAME_SAVED_ID).AsString(), "");
    EXPECT_EQ(TakeMessages(), "");

    // Unbound, the globals answer nothing.
    m_settings->Unbind();
    // -1 rather than the default 1: the default is answered only while bound.
    EXPECT_EQ(m_settings->Var(S::CGV_DIFFICULTY).AsInt(), -1);
}

TEST_F(CustomGameSettingsTest, DifficultyFactorsFollowTheTablesAndThePerLevelFactor)
{
    Load();
    // The shipped tables by column; a difficulty outside 0..3 uses 1.
    const float dfpm[] = {1.5f, 1.0f, 0.75f, 0.5f, 1.0f};
    const float psdm[] = {0.05f, 0.12f, 0.16f, 0.2f, 1.0f};
    const float recoil[] = {0.55f, 0.7f, 0.85f, 1.0f, 1.0f};
    const float ammo[] = {1.0f, 1.0f, 0.75f, 0.5f, 1.0f};
    // Runs parallel to the four tables: column 4 pairs difficulty 5 with the 1.0 at the end of
    // each.
    const int32_t difficulties[] = {0, 1, 2, 3, 5};
    for (int32_t column = 0; column < 5; ++column) {
        m_settings->Var(CCustomGameSettings::CGV_DIFFICULTY).SetInt(difficulties[column]);
        // The per-level factor below 0.01 makes the player's damage the table value × 1000.
        for (const float per_level : {1.0f, 0.5f, 0.0f}) {
            m_settings->SetPerLevelDifficulty(per_level);
            // Damage from the player is divided by the per-level factor, the other three are
            // multiplied by it. At difficulty 3 and 0.5 that gives 0.5 × 2 = 1.0 against 0.2 × 0.5
            // = 0.1 for the player's own damage; at 0 the cap gives 500 instead of a division by
            // zero.
            const float inverse = per_level < 0.01f ? 1000.0f : 1.0f / per_level;
            SCOPED_TRACE(testing::Message() << "difficulty " << difficulties[column] << " per level " << per_level);
            EXPECT_FLOAT_EQ(m_settings->GetDamageFromPlayerFactor(), dfpm[column] * inverse);
            EXPECT_FLOAT_EQ(m_settings->GetPlayerDamageFactor(), psdm[column] * per_level);
            EXPECT_FLOAT_EQ(m_settings->GetRecoilFactor(), recoil[column] * per_level);
            EXPECT_FLOAT_EQ(m_settings->GetAmmoFactor(), ammo[column] * per_level);
        }
    }
    EXPECT_EQ(TakeMessages(), "");
}

TEST_F(CustomGameSettingsTest, TheBloodCodeGuardsBloodAndGore)
{
    Load();
    // The code is not a bit mask: 1 turns both on, 2 blood alone and 3 gore alone.
    const struct {
        int32_t blood;
        int blood_enabled;
        int gore_enabled;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 0, 1}};
    for (const auto& c : cases) {
        m_settings->Var(CCustomGameSettings::CGV_BLOOD).SetInt(c.blood);
        EXPECT_EQ(m_settings->IsBloodEnabled(), c.blood_enabled) << c.blood;
        EXPECT_EQ(m_settings->IsGoreEnabled(), c.gore_enabled) << c.blood;
    }
}

// The music states over the attack times, with the shipped durations (120 s of action, 60 s of
// silence): 3 goes straight to action music on an attack, 0 and unknown states never change.
TEST_F(CustomGameSettingsTest, TheAutomaticMusicFollowsTheAttacksOnThePlayer)
{
    Load();
    using S = CCustomGameSettings;
    // Both durations must be exceeded, not just reached: after an attack at 10, action music still
    // plays at 130 (120 s) and stops at 131. Silence begun at 100 holds at 150 and yields to
    // ambient music at 161. An attack time of -1000 stands for no recent attack.
    const struct {
        int32_t type;
        float last_attack;
        float silence_start;
        float time;
        const char* event;
        int32_t next_type;
        float next_silence_start;
    } cases[] = {
        {0, 10.0f, 0.0f, 20.0f, nullptr, 0, 0.0f},
        {5, 10.0f, 0.0f, 20.0f, nullptr, 5, 0.0f},
        {1, -1000.0f, 0.0f, 20.0f, nullptr, 1, 0.0f},
        {1, 10.0f, 0.0f, 20.0f, "C_PlayActionMusic", 2, 0.0f},
        {2, 10.0f, 0.0f, 130.0f, nullptr, 2, 0.0f},
        {2, 10.0f, 0.0f, 131.0f, "C_StopActionMusic", 3, 131.0f},
        {3, -1000.0f, 100.0f, 150.0f, nullptr, 3, 100.0f},
        {3, -1000.0f, 100.0f, 161.0f, "C_PlayAmbientMusic", 1, 100.0f},
        {3, 140.0f, 100.0f, 150.0f, "C_PlayActionMusic", 2, 100.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.time);
        m_settings->Var(S::CGV_MUSIC_TYPE).SetInt(c.type);
        m_settings->Var(S::CGV_LAST_ATTACK_TO_PLAYER_TIME).SetFloat(c.last_attack);
        // StepMusic may write through the pointer, so each row works on its own copy.
        float silence_start = c.silence_start;
        const char* event = m_settings->StepMusic(c.time, &silence_start);
        // EXPECT_STREQ accepts two null pointers as equal, so the nullptr rows prove that no event
        // was raised.
        EXPECT_STREQ(event, c.event);
        // The step stores the new state in the global itself; the caller gets only the event's
        // name.
        EXPECT_EQ(m_settings->Var(S::CGV_MUSIC_TYPE).AsInt(), c.next_type);
        // Only the row that stops the action music moves the silence start, to the current time
        // 131; leaving silence keeps the old value.
        EXPECT_EQ(silence_start, c.next_silence_start);
    }
}

}  // namespace
}  // namespace script_test
