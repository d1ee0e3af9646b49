// The kinds of event a game object receives beside the game's own
// (EGameEventKind, game/game_imports.h), and the damage record that type 24
// carries. Senders write the payload; these records say how its words are laid out.
#pragma once

#include "game/game_imports.h"

#include <cstddef>
#include <cstdint>

// Event kinds of game objects (the game's kinds 10-16 and 26 are EGameEventKind).
enum EObjectEventKind : int32_t {
    OE_SOBJ_CONTACT_BEGIN = 3,   // payload: t_phys_game_event naming the other scene object by its handle
    OE_SOBJ_CONTACT_END = 4,     // the same
    OE_REPLAN = 8,               // a blocked move failed: plan again
    OE_SENSATION = 9,            // word 0: sub-kind (0 a sound, 1 a flash)
    OE_INPUT_ACTION = 11,        // word 0: the action code (GE_ACTION_BEGIN)
    OE_HEARD_SOUND = 17,         // payload: t_sound_heard_payload
    OE_MANIM_USR_1 = 18,         // animation user commands of kind 1, 2, 0
    OE_MANIM_USR_2 = 19,
    OE_MANIM_USR_VALUE = 20,
    OE_MANIM_USR_COMMAND = 21,   // payload: the command text (at most 95 characters)
    OE_PATH_BLOCKED = 22,
    OE_PHYS_IMPACT = 23,         // payload: t_phys_game_event (physics/iface/phys_types.h)
    OE_DAMAGE = 24,              // payload: t_damage_payload
    OE_EXPLOSION_NOTICE = 25,    // the kill / explosion notice
    OE_GAME_CODE = 26,           // word 0: a code (GE_CODE)
    OE_ITEM_PICKED_UP = 1005,    // broadcast: an item was picked up
};

// The payload of a damage event (type 24): 96 bytes, the amount in word 1.
struct t_damage_payload {
    int32_t damage_type = 0;
    float amount = 0.0f;
    int32_t unconditional = 0;
    int32_t zone = 0;
    char bone[40] = {};
    float hit_position[3] = {};
    float hit_direction[3] = {};
    float spare[3] = {};
    int32_t bullet = 0;  // nonzero for a bullet hit
};
static_assert(sizeof(t_damage_payload) == 96, "the damage payload fills the event's 96 bytes");
static_assert(offsetof(t_damage_payload, amount) == 4, "the damage amount is the payload's second word");

// The payload of a heard-sound event (type 17): what an agent's hearing listener heard.
struct t_sound_heard_payload {
    const CSoundSystem::t_sound_shader* shader = nullptr;  // the sound-shader record, or null
    uint32_t flags = 0;            // the record's flags
    float level = 0.0f;            // loudness 0..255 scaled to 0..3
    float position[3] = {};
    float max_distance = 0.0f;     // the record's maximum distance
    int32_t source_slot = -1;      // the source scene object's handle; empty (-1, 0) when gone
    uint32_t source_serial = 0;
};
static_assert(sizeof(t_sound_heard_payload) <= 96, "the heard-sound payload fits the event");
