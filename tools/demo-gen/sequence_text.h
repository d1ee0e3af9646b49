// The scene animation sequences of the demo's levels in the scene's text
// form: a sequence's record with its entity block and its controllers'
// records, as the scene writes them (shared by the intro level and the demo
// level's door sequence).
#pragma once

#include "scene_text.h"

#include <functional>
#include <string>
#include <vector>

// One key of a track: its time and its value's tokens as the text form writes them.
struct t_track_key {
    float time;
    std::vector<std::string> tokens;
};
// A track of a controller: its kind ("animatable_param_float", ...), its name and keys.
struct t_track {
    const char* kind;
    const char* name;
    std::vector<t_track_key> keys;
};
// How a controller's record writes its braces: each on a line of its own, or "{" before the version
// on its line and "}" with the next token after it.
enum class EBraces { LINES, TIGHT };
// A controller: its factory, class, entity class, tracks (every track of its entity class, in its
// order), target (null: a controller without target, whose record has no target name), the
// registered class between its own and "CAnimatableBase" (null: none) and its braces.
struct t_controller {
    const char* factory;
    const char* own_class;
    const char* entity_class;
    std::vector<t_track> tracks;
    const char* target;
    const char* parent_class = nullptr;
    EBraces braces = EBraces::LINES;
};
// A property value of the sequence's entity: its id and value (float or integer).
struct t_sequence_property {
    const char* id;
    bool is_float;
    float value;
};
// An output of the sequence's entity: the event and the script block it runs (no target object).
struct t_sequence_output {
    const char* event;
    const char* script;
};

// A text token as the text form writes it where its reader takes escapes (an entity's texts: the
// quote and the backslash escaped).
std::string QuotedToken(const std::string& text);
// A track key's text token, which the track writes and reads as it stands.
std::string KeyTextToken(const std::string& text);
// A float key value token ("%10.10f").
std::string FloatToken(float value);
// The tokens of a transform key: the 16 numbers of a translation to the point, rows of the
// identity rotation.
std::vector<std::string> TranslationTokens(const float point[3]);

// The sequence "anim_sequence" at the helper's place with its entity block (class
// "animation_sequence": the property values, sorted as the entity writes them, and the outputs) and
// its controllers.
void WriteSequence(CSceneText& out, const t_demo_helper& sequence, int id,
                   std::vector<t_sequence_property> properties, const std::vector<t_sequence_output>& outputs,
                   const std::vector<t_controller>& controllers);

// The demo level's door sequence "door_sequence" (door_sequence_recipes.cpp).
void WriteDoorSequence(CSceneText& out, int id);
// The demo level's knob timer, its visibility group "knob_blink" and the sniper post
// (utility_recipes.cpp).
void WriteKnobTimer(CSceneText& out, int id);
void WriteKnobBlink(CSceneText& out, int id);
void WriteSniperPost(CSceneText& out, int id);
