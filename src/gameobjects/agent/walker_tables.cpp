// The walker's idle and lean tables.
#include "gameobjects/agent/walker_tables.h"

#include <strings.h>

// Holds the idle poses and answers questions about them by index. A row's position is its index:
// FindWalkerIdle turns an id into one, WalkerIdleNode picks the row's animation node for a weapon
// kind, and FindWalkerLean and IsWalkerLeanPrepare test fixed row numbers. Inserting or moving a
// row therefore shifts the meaning of the numbers in those functions. The first two node names are
// filled in every row, while the last two may be null and are replaced by one of the first two on
// lookup.
const t_walker_idle_entry g_walker_idles[kWalkerIdleCount] = {
    {{"idle_default", "idle_default_ak47", nullptr, nullptr}, "idle_default"},
    {{"idle_default_legsfight_right", "idle_default_ak47_legsfight_right", nullptr, nullptr},
     "idle_default_legsfight_right"},
    {{"idle_default_legsfight_left", "idle_default_ak47_legsfight_left", nullptr, nullptr},
     "idle_default_legsfight_left"},
    {{"idle_lean_left", "idle_lean_left_ak47", "idle_lean_left_shot", nullptr}, "TILT_LEFT"},
    {{"idle_lean_right", "idle_lean_right_ak47", "idle_lean_right_shot", "idle_lean_right_drev"}, "TILT_RIGHT"},
    {{"idle_leancrouch_left", "idle_leancrouch_left_ak47", "idle_leancrouch_left_shot", "idle_leancrouch_left_drev"},
     "TILTCROUCH_LEFT"},
    {{"idle_leancrouch_right", "idle_leancrouch_right_ak47", "idle_leancrouch_right_shot",
      "idle_leancrouch_right_drev"},
     "TILTCROUCH_RIGHT"},
    {{"idle_leanprepare_left", "idle_leanprepare_left_ak47", nullptr, nullptr}, "TILTPREPARE_LEFT"},
    {{"idle_leanprepare_right", "idle_leanprepare_right_ak47", nullptr, "idle_leanprepare_right_drev"},
     "TILTPREPARE_RIGHT"},
    {{"idle_leancrouchprepare_left", "idle_leancrouchprepare_left_ak47", nullptr, "idle_leancrouchprepare_left_drev"},
     "TILTPREPARECROUCH_LEFT"},
    {{"idle_leancrouchprepare_right", "idle_leancrouchprepare_right_ak47", nullptr,
      "idle_leancrouchprepare_right_drev"},
     "TILTPREPARECROUCH_RIGHT"},
    {{"idle_lean2_left", "idle_lean2_left_ak47", nullptr, nullptr}, "TILT2_LEFT"},
    {{"idle_lean2_right", "idle_lean2_right_ak47", nullptr, nullptr}, "TILT2_RIGHT"},
    {{"idle_lean3_left", "idle_lean3_left_ak47", "idle_lean3_left_shot", "idle_lean3_left_drev"}, "TILT3_LEFT"},
    {{"idle_lean3_right", "idle_lean3_right_ak47", "idle_lean3_right_shot", "idle_lean3_right_drev"}, "TILT3_RIGHT"},
    {{"idle_leancrouch3_left", "idle_leancrouch3_left_ak47", "idle_leancrouch3_left_shot",
      "idle_leancrouch3_left_drev"},
     "TILTCROUCH3_LEFT"},
    {{"idle_leancrouch3_right", "idle_leancrouch3_right_ak47", "idle_leancrouch3_right_shot",
      "idle_leancrouch3_right_drev"},
     "TILTCROUCH3_RIGHT"},
    {{"idle_leanprepare3_left", "idle_leanprepare3_left_ak47", nullptr, nullptr}, "TILTPREPARE3_LEFT"},
    {{"idle_leanprepare3_right", "idle_leanprepare3_right_ak47", nullptr, nullptr}, "TILTPREPARE3_RIGHT"},
    {{"idle_leancrouchprepare3_left", "idle_leancrouchprepare3_left_ak47", nullptr, nullptr},
     "TILTPREPARECROUCH3_LEFT"},
    {{"idle_leancrouchprepare3_right", "idle_leancrouchprepare3_right_ak47", nullptr, nullptr},
     "TILTPREPARECROUCH3_RIGHT"},
    {{"idle_default_jump_up", "idle_default_jump_up_ak47", nullptr, nullptr}, "JUMP_UP"},
    {{"idle_default_jump_down", "idle_default_jump_down_ak47", nullptr, nullptr}, "JUMP_DOWN"},
    {{"idle_stand_1", "idle_stand_1_ak47", nullptr, nullptr}, "STAND_1"},
    {{"idle_stand_2", "idle_stand_2_ak47", nullptr, nullptr}, "STAND_2"},
    {{"idle_stand_2", "idle_stand_2_ak47", nullptr, nullptr}, "STAND_3"},
    {{"idle_kneeling_1", "idle_kneeling_1_ak47", nullptr, nullptr}, "KNEEL_1"},
    {{"idle_kneeling_2", "idle_kneeling_2_ak47", nullptr, nullptr}, "KNEEL_2"},
    {{"idle_kneeling_3", "idle_kneeling_3_ak47", nullptr, nullptr}, "KNEEL_3"},
    {{"idle_crouch_1", "idle_crouch_1_ak47", nullptr, nullptr}, "CROUCH_1"},
    {{"idle_crouch_2", "idle_crouch_2_ak47", nullptr, "idle_crouch_2_drev"}, "CROUCH_2"},
    {{"idle_crouch_3", "idle_crouch_3_ak47", nullptr, nullptr}, "CROUCH_3"},
    {{"idle_jumpstand", "idle_jumpstand_ak47", nullptr, nullptr}, "JUMP_STAND"},
    {{"idle_jumpleft", "idle_jumpleft_ak47", nullptr, nullptr}, "JUMP_LEFT"},
    {{"idle_jumpright", "idle_jumpright_ak47", nullptr, nullptr}, "JUMP_RIGHT"},
    {{"idle_fall", "idle_fall_ak47", nullptr, nullptr}, "FALL"},
    {{"idle_shoot_stand_1", "idle_shoot_stand_1_ak47", "idle_shoot_stand_1_shot", "idle_shoot_stand_1_drev"},
     "SHOOT_STAND_1"},
    {{"idle_shoot_stand_2", "idle_shoot_stand_2_ak47", "idle_shoot_stand_2_shot", "idle_shoot_stand_2_drev"},
     "SHOOT_STAND_2"},
    {{"idle_shoot_stand_3", "idle_shoot_stand_3_ak47", "idle_shoot_stand_3_shot", "idle_shoot_stand_3_drev"},
     "SHOOT_STAND_3"},
    {{"idle_kneeling_1", "idle_kneeling_1_ak47", nullptr, nullptr}, "SHOOT_KNEEL_1"},
    {{"idle_kneeling_2", "idle_kneeling_2_ak47", nullptr, nullptr}, "KNEEL_2"},
    {{"idle_kneeling_3", "idle_kneeling_3_ak47", nullptr, nullptr}, "KNEEL_3"},
    {{"idle_crouch_1", "idle_crouch_1_ak47", nullptr, nullptr}, "SHOOT_CROUCH_1"},
    {{"idle_crouch_2", "idle_crouch_2_ak47", nullptr, "idle_crouch_2_drev"}, "CROUCH_2"},
    {{"idle_crouch_3", "idle_crouch_3_ak47", nullptr, nullptr}, "CROUCH_3"},
    {{"idle_player_stand", "idle_player_stand_ak47", nullptr, nullptr}, "PLAYER_STAND"},
    {{"idle_player_shootstand", "idle_player_shootstand_ak47", "idle_player_shootstand_shot",
      "idle_player_shootstand_drev"},
     "PLAYER_SHOOT_STAND"},
    {{"idle_player_crouch", "idle_player_crouch_ak47", "idle_player_crouch_shot", "idle_player_crouch_drev"},
     "PLAYER_CROUCH"},
    {{"idle_player_shootcrouch", "idle_player_shootcrouch_ak47", "idle_player_shootcrouch_shot",
      "idle_player_shootcrouch_drev"},
     "PLAYER_SHOOT_CROUCH"},
};

namespace {

// The values are three quarters of pi and half of pi, or 135 and 90 degrees. The right lean is the
// left one with each sign changed, so the two must be edited together.
constexpr t_walker_lean kLeanLeft = {-2.3561945f, -2.3561945f, 1.5707964f};
constexpr t_walker_lean kLeanRight = {2.3561945f, 2.3561945f, -1.5707964f};
// Here the first two values are a quarter of pi with opposite signs, unlike the pair above where
// they are equal. Left and right mirror each other again.
constexpr t_walker_lean kLean3Left = {0.7853982f, -0.7853982f, 1.5707964f};
constexpr t_walker_lean kLean3Right = {-0.7853982f, 0.7853982f, -1.5707964f};

}  // namespace

const char* WalkerIdleNode(int32_t index, int32_t weapon_kind)
{
    // Checked before the table is touched, so -1 from FindWalkerIdle can be passed straight in and
    // gives null.
    if (index < 0 || index >= kWalkerIdleCount)
        return nullptr;
    const t_walker_idle_entry& entry = g_walker_idles[index];
    // The two optional columns fall back differently, so a missing variant does not always end in
    // the default node.
    switch (weapon_kind) {
    case 1: return entry.nodes[IDLE_COL_AK47];
    case 2:
    // Falls back to the second column: index 3 gives idle_lean_left_shot, but index 7 has no such
    // node and gives idle_leanprepare_left_ak47.
    case 6: return entry.nodes[IDLE_COL_SHOT] ? entry.nodes[IDLE_COL_SHOT] : entry.nodes[IDLE_COL_AK47];
    case 4:
    case 5: return entry.nodes[IDLE_COL_DREV] ? entry.nodes[IDLE_COL_DREV] : entry.nodes[IDLE_COL_DEFAULT];
    // Kinds 0 and 3 and unknown numbers end here, so a valid index always yields a node name.
    default: return entry.nodes[IDLE_COL_DEFAULT];
    }
}

int32_t FindWalkerIdle(const char* id)
{
    // A null id stops the loop before the first comparison and gives -1. Case is ignored, so
    // tilt_left finds row 3.
    for (int32_t i = 0; id && i < kWalkerIdleCount; ++i)
        if (strcasecmp(g_walker_idles[i].id, id) == 0)
            return i;
    return -1;
}

const t_walker_lean* FindWalkerLean(int32_t index)
{
    // Standing and crouched rows of the same side share a lean: 3 is TILT_LEFT and 5 is
    // TILTCROUCH_LEFT. The result points to a constant that lives as long as the program, so the
    // caller must not free it.
    switch (index) {
    case 3:
    case 5: return &kLeanLeft;
    case 4:
    case 6: return &kLeanRight;
    // From here the rows are those of the TILT3 ids, with 13 and 15 on the left and 14 and 16 on
    // the right.
    case 13:
    case 15: return &kLean3Left;
    case 14:
    case 16: return &kLean3Right;
    // Null means the row has no lean. The TILT2 rows 11 and 12 end here, as do the rows
    // IsWalkerLeanPrepare accepts.
    default: return nullptr;
    }
}

// Rows 7 to 10 are the TILTPREPARE ids and 17 to 20 their counterparts with a 3, standing and
// crouched alike. Both ranges include their ends, and an index outside the table gives false.
bool IsWalkerLeanPrepare(int32_t index) { return (index >= 7 && index <= 10) || (index >= 17 && index <= 20); }
