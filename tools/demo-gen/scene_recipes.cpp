// The demo level: a scene file in the text form the scene writes, one token a
// line. The header (version 15; of the settings only those that differ from
// the scene's defaults: the clear colour and the mission script; the kept
// integer 0; two layers),
// the "scene_objects" section with helper records (record version 26, layer
// part 4 with the helper's member block, world placements, ids), with
// blend_map=N a painted N x N "terrain_blendmap" section, an empty
// "scene_lmaps" section (no pages, no lights), with water a "scene_water"
// section, and "scene_end". The level holds the player's start (where the
// player stands) with an eye point linked to it, the start camera
// "camera_start", whose reference target is the point "camera_target" on the
// floor in front of the props and which faces it, one
// crate placed from the prefab "PROPS\crate" (the "xref_objects" section,
// which the scene writes first), and the group "soundscape_obstructions" that
// holds the crate, the AI's navigation graphs (navigation_placements.cpp: the
// sector graphs "floor_sector" and "corridor_sector" and the routes
// "floor_routes", after the cue, before the group, as the store orders helpers;
// the pillar is the AI's cover), the AI's waypoint set
// "ai_waypoints" (ten waypoints on the floor with their edges and visibility
// table), and the visibility helper
// "$vis_helper" (no static occluders). Two lights and a placed sound come first, as the store orders
// objects: an omni light over the start and a spot light, with their
// parameter records and distance maps that nothing occludes, then the sound, whose
// data-extension record "CSound.params" names the generated "hum.wav". The
// ambient sound cue "ambience" follows the plain helpers (the store orders
// helpers by their kind): its values and slots are the property values of its
// "sound_cue" entity (the demo's DATA\ENTITIES\system.edef lists the same
// properties), two slots over generated waves, the cue active from the start.
// Before them all come the model nodes of the generated props (a floor, two
// crates (loose: a push or a drag moves them), a pillar, a lamp, a weight and a lift cage that
// cast shadows on it, a push post behind the player's start whose entity "demo_push_trigger"
// fires the push-warp and the dragger as the player comes near, a sign (a scripted physical
// model), and the
// player: the soldier at the player's start on the floor's right, whose scripted entity
// "demo_player" makes it the title's player; the watch post, a crate beside the rail, whose
// scripted entity "demo_watch_post" makes it a custom passive object; the use switch, a crate
// ahead of the player made a custom passive object by its entity "demo_use_switch"; and on the
// floor's right a corridor of two walls with a door across it, a "co_door" with a knob linked to
// its leaf; the guard, a soldier on the floor's middle that faces the player, made an NPC of the
// other side by its entity "demo_guard"; model record version 5 without a light-map node), then the actuators: a push-warp at
// the first crate, a dragger that holds the second, a glass pane in a window beside
// the pillar, the rope the lamp hangs on from a world point, a cloth in a doorway
// behind the held crate, a bridge rail of rope segments between two world points,
// and two first-generation nodes as old levels hold them: the rope the weight
// hangs on (the scene's actuator manager turns it into a second-generation rope
// after the load) and the slider that runs the lift cage as an elevator (the use switch's script
// moves it). The dragger's track "crate_b_track" follows the helicopters' waypoint set.
// A camera tour closes the level: a pulsing lamp (a "game_lightfx") after the
// two lights, a camera description after the sound and, after the command-list
// marker, a "game_camera_mgr" that looks from that camera for a second, 1.5 s
// after it starts. Last comes a prop that rides a rail: the closed trajectory
// "prop_rail" (after the lights, before the sound) and, after the camera
// sequence, the helper "rail_prop", a "game_passive_obj" whose script sends it
// round the rail in a loop. The helicopters' waypoint set "ai_helicopters"
// follows the AI's. Before the corridor stand the door watch (a crate made a
// custom passive object by its entity "demo_door_watch") and the soldier
// "passer"; the watch plays the door sequence "door_sequence"
// (door_sequence_recipes.cpp, after the rail prop) when the player comes into
// its view; the timer "knob_timer" after it and the visibility group
// "knob_blink" after the obstruction group blink the door's knob, and the
// sniper post (a "sniper_dummy") sweeps the floor (utility_recipes.cpp). The
// yard on the floor's left (yard_placements.cpp) adds the trooper, a second NPC
// that patrols it and fights from cover, after the props, its walls after the
// trooper, its cover posts and patrol points after the rail prop, and its
// waypoints to the AI's set. The step pad on the player's way and the utility
// objects it sets going (utility_placements.cpp) follow the yard's models, its
// helpers and the knob's group.
#include "recipes.h"
#include "scene_text.h"
#include "sequence_text.h"
#include "navigation_placements.h"
#include "utility_placements.h"
#include "yard_placements.h"

#include "foundation/strings/crc32.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

// The helper records as the scene's factory of plain helpers names them.
constexpr const char* c_helper_factory = "helper";
constexpr int c_scene_version = 15;
constexpr int c_record_version = 26;
constexpr int c_layer_part_version = 4;
constexpr int c_member_block_version = 2;
// What the frame is cleared to where nothing is drawn: a dusk blue.
constexpr const char* c_clear_colour = "0xFF203850";
// The sun's intensity (its value, minimum and maximum as the settings write a float): the white
// props and floor in the sun with the sky's light stay below white.
constexpr const char* c_sun_intensity = "0.700000 0.000000 9999.000000";
// A helper's class chain as its member block lists it (no class adds a saved member); a group's
// begins with its own class.
const char* const c_helper_classes[] = {"CHelperObject", "CSceneObject", "CLayerObject",
                                        "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_group_factory = "group";
constexpr const char* c_group_class = "CGroupObj";
constexpr int c_group_version = 1;
constexpr int c_xref_version = 2;
// A placed sound's class chain and its record.
const char* const c_sound_classes[] = {"CSound", "CSceneObject", "CLayerObject",
                                       "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_sound_factory = "sound";
constexpr int c_sound_version = 1;
// The date comment: fixed, so that the output repeats byte for byte.
constexpr const char* c_written_at = "Sun Dec 13 12:00:00 2026";


// The model nodes: factory, record version, class chain, and the props (model paths below
// DATA\MODELS, without extension).
constexpr const char* c_model_factory = "model";
constexpr int c_model_version = 5;
const char* const c_model_classes[] = {"CAnimModel", "CGeometryNode", "CSceneObject", "CLayerObject",
                                       "CBaseObject", "CSerializableObject", "CFactoryObject"};
// The system flag of a node that casts shadows (the scene's SCENE_OBJECT_CAST_PROJECTED_SHADOWS).
constexpr int c_casts_shadows = 0x1000;
struct t_demo_model {
    t_demo_helper placement;
    const char* model;
    int physics_kind;  // the kind of the props' physics record (2: a body the physics core does not
                       // drive, 1: a driven one, 8: a model its physics script builds); 0: no record (static when the model has collision
                       // shapes or says "no_cd_shapes", as the floor does)
    int casts_shadows;  // the props stand in the sun's and the lights' shadows; the floor only receives
    const char* entity = nullptr;  // the scripted entity class that makes it a game object; null: none
    const char* faces = nullptr;   // the helper it turns to face with its z axis; null: it faces +z
};
const t_demo_model c_models[] = {
    {{"floor", "gameplay", nullptr, {0.0f, 0.0f, -60.0f}, nullptr, {"", ""}}, "DEMO\\floor", 0, 0},
    {{"crate_a", "gameplay", nullptr, {-20.0f, 0.0f, -70.0f}, nullptr, {"", ""}}, "DEMO\\loose_crate", 1, 1},
    {{"crate_b", "gameplay", nullptr, {-30.0f, 0.0f, -90.0f}, nullptr, {"", ""}}, "DEMO\\loose_crate", 1, 1},
    {{"pillar", "gameplay", nullptr, {40.0f, 0.0f, -100.0f}, nullptr, {"", ""}}, "DEMO\\pillar", 0, 1},
    // Hung by its top on the rope "lamp_rope" (its body driven by the physics core, as the rope's
    // joint needs).
    {{"lamp", "gameplay", nullptr, {-65.0f, 21.0f, -100.0f}, nullptr, {"", ""}}, "DEMO\\lamp", 1, 1},
    // Hung on the first-generation rope "weight_rope", and the cage the first-generation elevator
    // "lift" raises (standing on the floor): both driven bodies of the lamp's model.
    {{"weight", "gameplay", nullptr, {65.0f, 21.0f, -80.0f}, nullptr, {"", ""}}, "DEMO\\lamp", 1, 1},
    {{"lift_cage", "gameplay", nullptr, {65.0f, 0.0f, -125.0f}, nullptr, {"", ""}}, "DEMO\\lamp", 1, 1},
    // The push post: a crate behind the player's start, right of its way back, a
    // "custom_passive_object" through its entity "demo_push_trigger" whose script fires the push-warp
    // "crate_a_push" and starts the dragger "crate_b_hold" along its track as the player comes near.
    {{"push_post", "gameplay", nullptr, {60.0f, 0.0f, -50.0f}, nullptr, {"", ""}}, "DEMO\\crate", 0, 0,
     "demo_push_trigger"},
    // The sign, on the floor's near left before the yard's screen walls, in the player's view, clear
    // of the middle and of the waypoints' ways, its board facing +z, so that the player sees it
    // aslant and its swing about the upright hinge shows: a scripted physical model (physics kind
    // 8), its board hinged on the post's arm by its physics script; it casts no shadow on the props.
    {{"sign", "gameplay", nullptr, {-22.0f, 0.0f, -5.0f}, nullptr, {"", ""}}, "DEMO\\sign", 8, 0},
    // The player: the soldier at the player's start "player_start" on the floor's right, clear of its
    // middle and the rail, a "corvane_player" through its entity "demo_player" (script
    // "CHARACTERS\\player.script"); it faces +z.
    {{"player", "gameplay", nullptr, {50.0f, 0.0f, -30.0f}, nullptr, {"", ""}}, "DEMO\\soldier", 0, 1, "demo_player"},
    // The watch post: a crate beside the rail's far edge that faces it (+z), a "custom_passive_object"
    // through its entity "demo_watch_post" whose script logs the rail prop coming into its cone and
    // leaving it; the player may use it.
    {{"watch_post", "gameplay", nullptr, {40.0f, 0.0f, -115.0f}, nullptr, {"", ""}}, "DEMO\\crate", 0, 1,
     "demo_watch_post"},
    // The use switch: a crate just ahead of the player and a little to its left, where the line of
    // its view meets it within the use reach (40 from the view's eye behind the player), a
    // "custom_passive_object" through its entity "demo_use_switch" whose script logs each use; it has
    // no collision, so the player walks through it.
    {{"use_switch", "gameplay", nullptr, {45.0f, 0.0f, -20.0f}, nullptr, {"", ""}}, "DEMO\\crate", 0, 1,
     "demo_use_switch"},
    // A corridor on the floor's right, beside the player, its door across it: a "co_door" through its
    // entity "door" (script "OBJECTS\\door.script"), hinged at the left wall, with a knob linked to
    // the leaf.
    {{"corridor_left", "gameplay", nullptr, {59.0f, 0.0f, 0.0f}, nullptr, {"", ""}}, "DEMO\\wall", 0, 0},
    {{"corridor_right", "gameplay", nullptr, {71.0f, 0.0f, 0.0f}, nullptr, {"", ""}}, "DEMO\\wall", 0, 0},
    {{"door", "gameplay", nullptr, {60.0f, 0.0f, 0.0f}, nullptr, {"", ""}}, "DEMO\\door", 0, 0, "door"},
    {{"door_knob", "gameplay", "door", {68.0f, 10.0f, 1.0f}, nullptr, {"", ""}}, "DEMO\\lamp", 0, 0},
    // The guard: the soldier on the floor's middle, facing the player's start, where the level
    // camera's line of sight (along which the player's rounds leave) passes at its waist, clear of
    // the start camera's view of the crates; a "corvane_agent" on the other side through its
    // entity "demo_guard" (script "CHARACTERS\\npc_guard.script").
    {{"guard", "gameplay", nullptr, {-10.0f, 0.0f, -47.6f}, nullptr, {"", ""}}, "DEMO\\soldier", 0, 1, "demo_guard",
     "player_start"},
    // The door watch: a crate before the corridor that faces the player's start, a
    // "custom_passive_object" through its entity "demo_door_watch", whose script plays the door
    // sequence when the player comes within 22 in its cone; and the passer, a soldier in front of
    // the corridor that the sequence walks along its path.
    {{"door_watch", "gameplay", nullptr, {66.0f, 0.0f, -8.0f}, nullptr, {"", ""}}, "DEMO\\crate", 0, 1,
     "demo_door_watch", "player_start"},
    {{"passer", "gameplay", nullptr, {28.0f, 0.0f, 10.0f}, nullptr, {"", ""}}, "DEMO\\soldier", 0, 1},
};
// The crates' and the lamp's "CGeometryNode.physics" record (PhysicsRecord of engine.dde): the
// model's kind, then the parameters P1 .. P7 and no option bits. The crates are driven by the physics
// core, so that the push-warp's push moves "crate_a" and the dragger holding "crate_b" has a body
// for its joint, and so is the lamp.
const struct {
    const char* name;
    float value;  // written as the float the record keeps
} c_crate_physics[] = {
    {"mass", 20.0},           {"density", 0.0},          {"friction", 0.6},
    {"elasticity", 0.2},      {"inertia_scale", 1.0},    {"linear_damping", 0.05},
    {"angular_damping", 0.05}, {"max_linear_velocity", 500.0}, {"max_angular_velocity", 20.0},
    {"shoot_efficiency", 1.0},
};

// The prefab instance: its prefab, name, layer and position.
struct t_demo_instance {
    const char* prefab;
    const char* name;
    const char* layer;
    float position[3];
};
const t_demo_instance c_crate = {"PROPS\\crate", "crate_1", "gameplay", {20.0f, 0.0f, -60.0f}};
// The group and its members.
constexpr const char* c_group_name = "soundscape_obstructions";
const char* const c_group_members[] = {"crate_1"};

// In store order; a parent comes before its children.
const t_demo_helper c_helpers[] = {
    {"player_start", "gameplay", nullptr, {50.0f, 0.0f, -30.0f}, nullptr, {"", ""}},
    {"player_eye", "gameplay", "player_start", {50.0f, 15.0f, -30.0f}, nullptr, {"", ""}},
    {"camera_start", "cameras", nullptr, {0.0f, 30.0f, 40.0f}, "camera_target", {"look_at", ""}},
    {"camera_target", "gameplay", nullptr, {0.0f, 0.0f, -40.0f}, nullptr, {"", ""}},
};
// The placed sound and its params record: wave (under DATA\SOUNDS), distances, roll-off, volume, flags.
const t_demo_helper c_sound = {"hum", "gameplay", nullptr, {-30.0f, 0.0f, -80.0f}, nullptr, {"", ""}};
constexpr const char* c_sound_wave = "hum.wav";
const double c_sound_params[] = {20.0, 300.0, 1.0, 1.0};
const char* const c_sound_param_names[] = {"min_r", "max_r", "attenuation", "volume"};
// The ambient cue and the property values of its entity, keyed by the name checksums of the
// property ids: the cue's own, then "sndN_<member>" of each slot N (at its default unless listed).
const t_demo_helper c_cue = {"ambience", "gameplay", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
constexpr const char* c_cue_factory = "sound_cue";
constexpr const char* c_cue_class = "CSoundCue";
constexpr int c_cue_version = 1;
constexpr int c_cue_slots = 8;
// The kinds of the entity's properties: text, float, bool.
enum ECueValue { CUE_TEXT, CUE_FLOAT, CUE_BOOL };
struct t_cue_property {
    const char* id;  // the cue's own, or a slot member after "sndN_"
    ECueValue kind;
    const char* text;
    float value;
};
const t_cue_property c_cue_own[] = {
    {"active", CUE_BOOL, nullptr, 1.0f}, {"volume", CUE_FLOAT, nullptr, 0.8f},
    {"fade_in_time", CUE_FLOAT, nullptr, 2.0f}, {"fade_out_time", CUE_FLOAT, nullptr, 2.0f}};
// A slot's members with their defaults.
const t_cue_property c_cue_slot_defaults[] = {
    {"sound_id", CUE_TEXT, "", 0.0f},          {"chance", CUE_FLOAT, nullptr, 0.0f},
    {"min_timeout", CUE_FLOAT, nullptr, 0.0f}, {"max_timeout", CUE_FLOAT, nullptr, 0.0f},
    {"streaming", CUE_BOOL, nullptr, 0.0f},    {"no_overlap", CUE_BOOL, nullptr, 0.0f},
    {"min_volume", CUE_FLOAT, nullptr, 1.0f},  {"max_volume", CUE_FLOAT, nullptr, 1.0f}};
// The two slots that sound: a streamed brook that loops from the cue's first update (chance 1), and
// a chirp now and then over it.
const struct {
    int slot;
    t_cue_property property;
} c_cue_slot_values[] = {
    {0, {"sound_id", CUE_TEXT, "AMBIENT\\brook.wav", 0.0f}},
    {0, {"chance", CUE_FLOAT, nullptr, 1.0f}},
    {0, {"streaming", CUE_BOOL, nullptr, 1.0f}},
    {0, {"min_volume", CUE_FLOAT, nullptr, 0.4f}},
    {0, {"max_volume", CUE_FLOAT, nullptr, 0.6f}},
    {1, {"sound_id", CUE_TEXT, "AMBIENT\\chirp.wav", 0.0f}},
    {1, {"chance", CUE_FLOAT, nullptr, 0.25f}},
    {1, {"min_timeout", CUE_FLOAT, nullptr, 2.0f}},
    {1, {"max_timeout", CUE_FLOAT, nullptr, 5.0f}},
    {1, {"min_volume", CUE_FLOAT, nullptr, 0.6f}},
};
// The layers block lists them by name (without "default_layer").
const char* const c_layers[] = {"cameras", "gameplay"};

// A light: its record's kind, colour, radius and placement; its area-of-effect box relative to it.
struct t_demo_light {
    const char* name;
    int type;        // 0 omni, 1 spot
    int32_t colour;  // ARGB as the record writes it (signed)
    float intensity;
    float radius;
    float position[3];
    float aoe_min[3];
    float aoe_max[3];
};
// A spot light's box: the full cone angle 100 degrees (its default) along +z.
constexpr float c_spot_radius = 150.0f;
constexpr float c_spot_rim = 178.76295f;  // 150 tan(50 degrees)
const t_demo_light c_lights[] = {
    {"lamp_omni", 0, int32_t(0xFFFFD8A0u), 0.6f, 120.0f, {0.0f, 30.0f, -20.0f}, {-120.0f, -120.0f, -120.0f}, {120.0f, 120.0f, 120.0f}},
    {"lamp_spot", 1, int32_t(0xFFA0C0FFu), 1.0f, c_spot_radius, {-30.0f, 50.0f, -140.0f},
     {-c_spot_rim, -c_spot_rim, 0.0f}, {c_spot_rim, c_spot_rim, c_spot_radius}},
};
// The pulsing lamp beside the start camera's target, behind the start camera's view of the props: a
// "game_lightfx" (entity class "demo_lamp_pulse", script "demo_lamp_pulse.script") holds it
// bright for 2 s and dark for 1 s from the start; its light stays clear of the crates and the pillar.
const t_demo_light c_lamp_pulse = {"lamp_pulse", 0, int32_t(0xFFFFB060u), 1.0f, 30.0f, {-50.0f, 10.0f, -10.0f},
                                   {-30.0f, -30.0f, -30.0f}, {30.0f, 30.0f, 30.0f}};
// The distances from the camera over which a light fades out: beyond the level's far corner seen
// from any of its cameras (the floor is 160 across), so that every light shines at full strength.
constexpr float c_light_fade_start = 400.0f;
constexpr float c_light_fade_end = 500.0f;
constexpr const char* c_light_factory = "light";
constexpr int c_light_version = 1;
constexpr int c_dist_map_version = 1;
constexpr int c_dist_map_face = 16;
// The distance every texel of an unbaked map holds: past the farthest corner of the floor (160
// across) from any light.
constexpr float c_dist_map_reach = 1000.0f;
// The class chains of the member blocks after the light's own and the distance map's own levels.
const char* const c_scene_object_classes[] = {"CSceneObject", "CLayerObject", "CBaseObject", "CSerializableObject",
                                              "CFactoryObject"};
const char* const c_dist_map_classes[] = {"CLightDistMap", "CBaseObject", "CSerializableObject", "CFactoryObject"};
// The member type tags the serialiser writes ("F4", "I ", "Xo", "DB": first letter in the low byte).
constexpr int c_tag_float = 'F' | ('4' << 8);
constexpr int c_tag_int = 'I' | (' ' << 8);
constexpr int c_tag_object = 'X' | ('o' << 8);
constexpr int c_tag_bytes = 'D' | ('B' << 8);


}  // namespace

void WriteSceneHeader(CSceneText& out, const std::string& name, const std::string& info, const std::string& script)
{
    out.Line("{");
    out.Line(std::string("// ") + c_written_at);
    out.Line("// scene name");
    out.String(name);
    out.Line("// scene info");
    out.String(info);
    out.Line("// scene flags");
    out.Line("0x00000000");
    out.Line("// version");
    out.Int(c_scene_version);
    // The settings: no attribute of their own, the child sets "Environment" with the clear colour
    // and the sun's intensity, and "Scripts" with the script.
    out.Line(" \"scene_properties\"");
    out.Line(" {");
    out.Line(" 0");
    out.Line(" 2");
    out.Line("     \"Environment\"");
    out.Line("     {");
    out.Line("     2");
    out.Line("     3 \"Clear screen color\" " + std::string(c_clear_colour));
    out.Line("     1 \"Sun intensity\" " + std::string(c_sun_intensity));
    out.Line("     0");
    out.Line("     }");
    out.Line("     \"Scripts\"");
    out.Line("     {");
    out.Line("     1");
    out.Line("     2 \"script\" \"" + script + "\"");
    out.Line("     0");
    out.Line("     }");
    out.Line(" }");
    out.Line("0 ");
    out.Int(int(sizeof(c_layers) / sizeof(c_layers[0])));
    for (const char* layer : c_layers) {
        out.Int(1);
        out.String(layer);
        out.Int(0);
    }
    out.Line("}");
}

namespace {

// Rows 0-2 of a world transform: the axes in the first three columns (without rotation unless
// given), the position in the last.
void WritePlacement(CSceneText& out, const float position[3], const float (*axes)[3] = nullptr)
{
    static const float kIdentity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    if (!axes)
        axes = kIdentity;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            out.Number(double(axes[column][row]));
        out.Number(double(position[row]));
    }
}

// The axes of an object at `from` that looks at `to` with its z axis, its x axis level and its y
// axis up.
void LookAtAxes(const float from[3], const float to[3], float axes[3][3])
{
    float* const x = axes[0];
    float* const y = axes[1];
    float* const z = axes[2];
    const auto normalise = [](float* v) {
        const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= length;
    };
    for (int i = 0; i < 3; ++i)
        z[i] = to[i] - from[i];
    normalise(z);
    // x = up x z, y = z x x.
    x[0] = z[2], x[1] = 0.0f, x[2] = -z[0];
    normalise(x);
    y[0] = z[1] * x[2] - z[2] * x[1];
    y[1] = z[2] * x[0] - z[0] * x[2];
    y[2] = z[0] * x[1] - z[1] * x[0];
}

// The position of the helper of that name.
const float* HelperPosition(const char* name);

}  // namespace

void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, double id, const char* const* classes, int count,
                       int content, int system_flags, const float* faces, const char* first_members)
{
    WriteObjectRecord(out, helper, id, classes, count, {}, content, system_flags, faces, first_members);
}

void WriteObjectRecord(CSceneText& out, const t_demo_helper& helper, double id, const char* const* classes, int count,
                       const std::vector<std::string>& more_targets, int content, int system_flags, const float* faces,
                       const char* first_members)
{
    out.Int(c_record_version);
    out.Int(content);
    out.Int(c_layer_part_version);
    out.Int(c_member_block_version);
    for (int i = 0; i < count; ++i) {
        out.String(classes[i]);
        if (i == 0 && first_members)
            out.Line(first_members);
        else
            out.Int(0);
    }
    out.String(helper.layer);
    out.String(helper.name);
    out.Int(helper.parent ? 1 : 0);
    if (helper.parent) {
        out.String(helper.parent);
        out.String(helper.parent_node ? helper.parent_node : "");
    }
    out.Int((helper.target ? 1 : 0) + int(more_targets.size()));
    if (helper.target) {
        out.String(helper.target);
        out.String(helper.target_texts[0]);
        out.String(helper.target_texts[1]);
    }
    for (const std::string& target : more_targets) {
        out.String(target);
        out.String("");
        out.String("");
    }
    out.Int(system_flags);
    out.Int(0);  // user flags
    out.Int(0);
    // An object that looks at its target (the start camera) faces it.
    const bool faces_target = helper.target && !std::strcmp(helper.target_texts[0], "look_at");
    const float* target = faces ? faces : faces_target ? HelperPosition(helper.target) : nullptr;
    float axes[3][3];
    if (target)
        LookAtAxes(helper.position, target, axes);
    WritePlacement(out, helper.position, target ? axes : nullptr);
    out.Number(id);
}

namespace {

// The object record of a helper (a group's own class first in its member block), with the entity
// block the writer gives; scripted: the entity's class names a script (the record's content says so).
void WriteHelperRecord(CSceneText& out, const t_demo_helper& helper, int id, const char* own_class,
                       const std::function<void(CSceneText&)>& entity = nullptr, bool scripted = false)
{
    std::vector<const char*> classes;
    if (own_class)
        classes.push_back(own_class);
    classes.insert(classes.end(), std::begin(c_helper_classes), std::end(c_helper_classes));
    WriteObjectRecord(out, helper, id, classes.data(), int(classes.size()),
                      (entity ? c_content_entity : 0) | (scripted ? c_content_script : 0));
    if (entity)
        entity(out);
    out.Int(0);  // no data-extension records
}

// The object's data-extension block with one record: its full name ("extension.value") and fields.
void WriteDDERecord(CSceneText& out, const char* full_name, const std::vector<t_dde_field>& fields)
{
    WriteDDERecords(out, {{full_name, fields}});
}

// The placed sound with its "CSound.params" record.
void WriteSound(CSceneText& out, int id)
{
    out.String(c_sound_factory);
    out.Line("{");
    out.Int(c_sound_version);
    WriteObjectRecord(out, c_sound, id, c_sound_classes, int(sizeof(c_sound_classes) / sizeof(c_sound_classes[0])));
    std::vector<t_dde_field> fields = {{"wave", 7, std::string("\"") + c_sound_wave + "\""}};
    for (int i = 0; i < 4; ++i)
        fields.push_back({c_sound_param_names[i], 8, RealText(c_sound_params[i])});
    fields.push_back({"flags", 5, "0"});
    WriteDDERecord(out, "CSound.params", fields);
    out.Line("}");
}

// A model node of the demo's props; with an entity writer, its entity block after the id; in the
// demo level (whose AI sectors hold it), the AI's cover record of a prop that is cover.
void WriteModel(CSceneText& out, const t_demo_model& model, int id,
                const std::function<void(CSceneText&)>& entity = nullptr, bool in_demo_level = false)
{
    const t_model_node node = {model.placement, model.model, model.casts_shadows,
                               model.faces ? HelperPosition(model.faces) : nullptr};
    std::vector<t_dde_record> records;
    if (model.physics_kind)
        records.push_back(PhysicsRecord(model.physics_kind));
    if (in_demo_level && IsAICover(model.placement.name))
        records.push_back(AICoverRecord());
    WriteModelNode(out, node, id, entity, records);
}

}  // namespace

void WriteDDERecords(CSceneText& out, const std::vector<t_dde_record>& records)
{
    out.Line(std::to_string(records.size()) + " // num DDE records");
    out.Line("{");
    for (const t_dde_record& record : records) {
        out.String(record.full_name);
        out.Line("{");
        out.Int(int(record.fields.size()));
        for (const t_dde_field& field : record.fields)
            out.Line(std::string(field.name) + " " + std::to_string(field.type) + " " + field.value);
        out.Line("}");
    }
    out.Line("}");
}

t_dde_record PhysicsRecord(int kind)
{
    t_dde_record record = {"CGeometryNode.physics", {{"kind", 5, std::to_string(kind)}}};
    for (const auto& parameter : c_crate_physics)
        record.fields.push_back({parameter.name, 8, RealText(double(parameter.value))});
    record.fields.push_back({"options", 3, "0"});
    return record;
}

void WriteModelNode(CSceneText& out, const t_model_node& node, int id,
                    const std::function<void(CSceneText&)>& entity, const std::vector<t_dde_record>& records)
{
    out.String(c_model_factory);
    out.Line("{");
    out.Int(c_model_version);
    WriteObjectRecord(out, node.placement, id, c_model_classes, int(std::size(c_model_classes)),
                      entity ? c_content_entity : 0, node.casts_shadows ? c_casts_shadows : 0, node.faces);
    if (entity)
        entity(out);
    if (records.empty())
        out.Int(0);  // no data-extension records
    else
        WriteDDERecords(out, records);
    out.Int(1);
    out.Float(1000000000.0f);
    out.String(node.model);
    out.Int(0);
    out.Int(0);
    out.Line("}");
}

void WritePropModel(CSceneText& out, const t_demo_helper& placement, const char* model, bool casts_shadows, int id,
                    const std::function<void(CSceneText&)>& entity, const float* faces)
{
    WriteModelNode(out, {placement, model, casts_shadows ? 1 : 0, faces}, id, entity, {});
}

int WriteDemoModel(CSceneText& out, const char* name, int id)
{
    for (const t_demo_model& model : c_models) {
        if (!std::strcmp(model.placement.name, name)) {
            WriteModel(out, model, id);
            return 1;
        }
    }
    return 0;
}

void WriteCameraInfo(CSceneText& out, const t_demo_helper& camera, int id, const float* faces)
{
    static const char* const kClasses[] = {"CCameraInfo", "CSceneObject", "CLayerObject",
                                           "CBaseObject", "CSerializableObject", "CFactoryObject"};
    out.String("camerainfo");
    out.Line("{");
    out.Int(3);  // record version
    WriteObjectRecord(out, camera, id, kClasses, int(std::size(kClasses)), 0, 0, faces);
    out.Int(0);  // no data-extension records
    out.Line("}");
}

void WriteTrajectory(CSceneText& out, const t_demo_helper& path, int id, const float (*keys)[3], int count)
{
    static const char* const kClasses[] = {"CTrajectory", "CSceneObject", "CLayerObject",
                                           "CBaseObject", "CSerializableObject", "CFactoryObject"};
    out.String("trajectory");
    out.Line("{");
    out.Int(1);  // record version
    WriteObjectRecord(out, path, id, kClasses, int(std::size(kClasses)));
    out.Int(0);  // no data-extension records
    out.Int(count);
    out.Int(0);  // the user value
    for (int key = 0; key < count; ++key) {
        for (int axis = 0; axis < 3; ++axis)
            out.Float(keys[key][axis] - path.position[axis]);
        for (int parameter = 0; parameter < 4; ++parameter)  // tension, bias, continuity, user value
            out.Float(0.0f);
    }
    out.Line("}");
}

namespace {

const float* HelperPosition(const char* name)
{
    for (const t_demo_helper& helper : c_helpers)
        if (!std::strcmp(helper.name, name))
            return helper.position;
    return nullptr;
}

}  // namespace

void WriteGroupNode(CSceneText& out, const char* name, const std::vector<const char*>& members, int id)
{
    out.String(c_group_factory);
    out.Line("{");
    out.Int(c_group_version);
    const t_demo_helper group = {name, "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    WriteHelperRecord(out, group, id, c_group_class);
    out.Int(int(members.size()));
    for (const char* member : members)
        out.String(member);
    out.Line("}");
}

void WriteHelper(CSceneText& out, const t_demo_helper& helper, int id)
{
    out.String(c_helper_factory);
    WriteHelperRecord(out, helper, id, nullptr);
}

namespace {

// The little-endian bytes of the floats.
std::vector<uint8_t> FloatBytes(const float* values, int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        uint32_t bits = 0;
        std::memcpy(&bits, &values[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes.push_back(uint8_t(bits >> (8 * b)));
    }
    return bytes;
}

// One serialised member: its name's CRC, its tag, and what writes its value.
struct t_member_out {
    const char* name;
    int tag;
    std::function<void(CSceneText&)> value;
};

// A member block level: the class name, the count, the members in the order of their CRCs.
void WriteMemberLevel(CSceneText& out, const char* class_name, std::vector<t_member_out> members)
{
    std::sort(members.begin(), members.end(),
              [](const t_member_out& a, const t_member_out& b) { return Crc32(a.name) < Crc32(b.name); });
    out.String(class_name);
    out.Int(int(members.size()));
    for (const t_member_out& member : members) {
        out.Int(int32_t(Crc32(member.name)));
        out.Int(member.tag);
        member.value(out);
    }
}

// An unbaked distance map through which nothing occludes the light: version, its member block
// (maximum -1, so the light keeps its own radius), the face size and six faces whose texels all
// reach past the level (a map of zeros would leave every object more than 3 units away in the
// dark: no object would take the light; a node takes a light when a corner of its box lies within
// the map's distance, and the floor's corners lie farther from every light than its radius).
void WriteDistMap(CSceneText& out, float reach)
{
    out.Line("{");
    out.Int(c_dist_map_version);
    out.Int(c_member_block_version);
    WriteMemberLevel(out, "CLightDistMapCube", {{"m_max_dist", c_tag_float, [](CSceneText& o) { o.Float(-1.0f); }}});
    for (const char* name : c_dist_map_classes) {
        out.String(name);
        out.Int(0);
    }
    out.Int(c_dist_map_face);
    const std::vector<float> texels(size_t(c_dist_map_face * c_dist_map_face), reach);
    for (int face = 0; face < 6; ++face)
        out.Bytes(FloatBytes(texels.data(), int(texels.size())));
    out.Line("}");
}

// "CLight"."params": the fields of LightParams in order.
void WriteLightParams(CSceneText& out, const t_demo_light& light)
{
    std::vector<t_dde_field> fields = {{"type", 2, std::to_string(light.type)},
                                       {"light_color", 6, std::to_string(light.colour)},
                                       {"color2", 6, "-1"},
                                       {"reserved", 5, "0"},
                                       {"intensity", 8, RealText(light.intensity)},
                                       {"radius", 8, RealText(light.radius)},
                                       {"range_param", 8, RealText(0.0)}};
    for (const char* name : {"box_size_x", "box_size_y", "box_size_z"})
        fields.push_back({name, 8, RealText(1.0)});
    WriteDDERecord(out, "CLight.params", fields);
}

// A light; with an entity writer, its scripted entity block after the id.
void WriteLight(CSceneText& out, const t_demo_light& light, int id,
                const std::function<void(CSceneText&)>& entity = nullptr)
{
    out.String(c_light_factory);
    out.Line("{");
    out.Int(c_light_version);
    out.Int(c_record_version);
    out.Int(entity ? c_content_entity | c_content_script : 0);  // no annotations
    out.Int(c_layer_part_version);
    out.Int(c_member_block_version);
    const auto box = [](const float* corner) { return [corner](CSceneText& o) { o.Int(12); o.Bytes(FloatBytes(corner, 3)); }; };
    WriteMemberLevel(out, "CLight",
                     {{"flags", c_tag_int, [](CSceneText& o) { o.Int(0); }},
                      {"m_AOE_min", c_tag_bytes, box(light.aoe_min)},
                      {"m_AOE_max", c_tag_bytes, box(light.aoe_max)},
                      {"fadeout_start_dist", c_tag_float, [](CSceneText& o) { o.Float(c_light_fade_start); }},
                      {"fadeout_end_dist", c_tag_float, [](CSceneText& o) { o.Float(c_light_fade_end); }},
                      {"direct_lighting_scale", c_tag_float, [](CSceneText& o) { o.Float(1.0f); }},
                      {"m_dist_map", c_tag_object, [](CSceneText& o) { WriteDistMap(o, c_dist_map_reach); }}});
    for (const char* name : c_scene_object_classes) {
        out.String(name);
        out.Int(0);
    }
    out.String("default_layer");
    out.String(light.name);
    out.Int(0);  // no parent
    out.Int(0);  // no reference targets
    out.Int(0);  // system flags
    out.Int(0);  // user flags
    out.Int(0);
    WritePlacement(out, light.position);
    out.Number(double(id));
    if (entity)
        entity(out);
    WriteLightParams(out, light);
    out.Line("}");
}

void WriteGroup(CSceneText& out, int id)
{
    WriteGroupNode(out, c_group_name, std::vector<const char*>(std::begin(c_group_members), std::end(c_group_members)),
                   id);
}

// The cue's entity block: its class, version 3, no outputs or command lists, every property of the
// entity class as its name's key and value in the order of the keys, no pending events.
void WriteCueEntity(CSceneText& out)
{
    std::vector<std::pair<std::string, t_cue_property>> properties;
    for (const t_cue_property& own : c_cue_own)
        properties.emplace_back(own.id, own);
    for (int slot = 0; slot < c_cue_slots; ++slot) {
        for (t_cue_property member : c_cue_slot_defaults) {
            for (const auto& given : c_cue_slot_values) {
                if (given.slot == slot && !std::strcmp(given.property.id, member.id))
                    member = given.property;
            }
            properties.emplace_back("snd" + std::to_string(slot) + "_" + member.id, member);
        }
    }
    std::sort(properties.begin(), properties.end(),
              [](const auto& a, const auto& b) { return NameCrc(a.first.c_str()) < NameCrc(b.first.c_str()); });
    out.String(c_cue_factory);
    out.Int(c_entity_version);
    out.Int(0);  // outputs
    out.Int(0);  // command lists
    out.Int(int(properties.size()));
    for (const auto& [id, property] : properties) {
        out.Int(int32_t(NameCrc(id.c_str())));
        if (property.kind == CUE_TEXT)
            out.String(property.text);
        else if (property.kind == CUE_FLOAT)
            out.Float(property.value);
        else
            out.Int(property.value != 0.0f ? 1 : 0);
    }
    out.Int(0);  // pending events
}

void WriteCue(CSceneText& out, int id)
{
    out.String(c_cue_factory);
    out.Line("{");
    out.Int(c_cue_version);
    WriteHelperRecord(out, c_cue, id, c_cue_class, WriteCueEntity);
    out.Line("}");
}

// The actuators: a push-warp at "crate_a" (attach point 0 on the crate's +z face, point 1 twenty
// units out: Activate pushes the crate along -z) and a dragger that holds "crate_b" where it
// stands (the frame at attach point 1, the crate's middle, where its track "crate_b_track" starts:
// Activate drags the crate along the track, the next one back). Each block is what the
// node writes back after a load: the node at its attach point 0 (the dragger at its frame), the
// drag state set and still, the names of the bound crates; the tuning values are the property
// values of the kind's entity (DATA\ENTITIES\system.edef).
struct t_demo_actuator {
    const char* factory;
    const char* entity;
    const char* const* classes;
    t_demo_helper placement;  // the node: named, at its attach point 0 (the dragger's frame)
    const char* bodies[2];    // bound at end 0 and end 1 ("": unbound)
    float points[2][3];       // the attach points, each relative to its end's body (world without one)
};
const char* const c_pushwarp_classes[] = {"CActuator2_PushWarp", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                          "CLayerObject",        "CBaseObject", "CSerializableObject", "CFactoryObject"};
const char* const c_dragger_classes[] = {"CActuator2_Dragger", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                         "CLayerObject",       "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_actuator c_pushwarp = {"Actuator2_PushWarp", "actuator_pushwarp", c_pushwarp_classes,
                                    {"crate_a_push", "gameplay", nullptr, {-20.0f, 5.0f, -65.0f}, nullptr, {"", ""}},
                                    {"crate_a", "crate_a"}, {{0.0f, 5.0f, 5.0f}, {0.0f, 5.0f, 25.0f}}};
const t_demo_actuator c_dragger = {"Actuator2_Dragger", "actuator_dragger", c_dragger_classes,
                                   {"crate_b_hold", "gameplay", nullptr, {-30.0f, 5.0f, -90.0f}, nullptr, {"", ""}},
                                   {"crate_b", ""}, {{0.0f, 5.0f, 0.0f}, {-30.0f, 5.0f, -90.0f}}};
// A glass pane in the window beside the pillar, upright and facing the start (its attach matrix 0
// is its placement; it binds no body).
const char* const c_glass_classes[] = {"CActuator2_Glass", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                       "CLayerObject",     "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_actuator c_glass = {"Actuator2_Glass", "actuator_glass", c_glass_classes,
                                 {"window_pane", "gameplay", nullptr, {20.0f, 15.0f, -100.0f}, nullptr, {"", ""}},
                                 {"", ""}, {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
constexpr float c_glass_half_size = 15.0f;
// The seconds a shard flies before it rests (the pane then keeps it as debris): long enough to
// land from the pane's top.
constexpr float c_glass_flight = 1.0f;
// The dragger's track: from the held crate's middle (its inner key 1) left along the floor, then
// toward the start (keys 0 and 4 only shape the ends).
const t_demo_helper c_dragger_track = {"crate_b_track", "gameplay", nullptr, {-30.0f, 5.0f, -90.0f}, nullptr, {"", ""}};
const float c_dragger_track_keys[][3] = {{-15.0f, 5.0f, -90.0f},
                                         {-30.0f, 5.0f, -90.0f},
                                         {-45.0f, 5.0f, -90.0f},
                                         {-50.0f, 5.0f, -75.0f},
                                         {-55.0f, 5.0f, -60.0f}};
// The lamp's rope: end 0 a world point above the lamp, end 1 the lamp's top (its model stands on
// its origin and is 4 high); as long as the two are apart, so that the lamp hangs still on it.
const char* const c_rope_classes[] = {"CActuator2_Rope", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                      "CLayerObject",    "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_actuator c_lamp_rope = {"Actuator2_Rope", "actuator_rope", c_rope_classes,
                                     {"lamp_rope", "gameplay", nullptr, {-65.0f, 40.0f, -100.0f}, nullptr, {"", ""}},
                                     {"", "lamp"}, {{-65.0f, 40.0f, -100.0f}, {0.0f, 4.0f, 0.0f}}};
constexpr float c_lamp_rope_length = 15.0f;
constexpr float c_lamp_rope_radius = 0.4f;
// A cloth in a doorway behind the held crate, upright and facing the start (its attach matrix 0 is
// its placement: the middle of the sheet; its foot on the floor); it binds no body.
const char* const c_cloth_classes[] = {"CActuator2_Cloth", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                       "CLayerObject",     "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_actuator c_cloth = {"Actuator2_Cloth", "actuator_cloth", c_cloth_classes,
                                 {"doorway_cloth", "gameplay", nullptr, {-45.0f, 12.5f, -120.0f}, nullptr, {"", ""}},
                                 {"", ""}, {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};
constexpr float c_cloth_half_width = 10.0f;
constexpr float c_cloth_half_height = 12.5f;
// A bridge rail along the floor's far right edge: a rope of rigid segments between two world
// points at hand height, a little longer than their distance (70): its chain rests straight, asleep,
// until it is shot, and then falls from its start (a chain exactly as long as the distance has
// no motion when it is woken and falls asleep again in the air). The segments'
// density (in the engine's units: a segment weighs density x 0.00001 x its volume before the
// rope's scaling by 10) gives each about half the weight unit: the default 0.1 would leave these
// thin segments too light for the physics core's mass checks.
const char* const c_ropeex_classes[] = {"CActuator2_RopeEx", "CActuator2",  "CGeometryNode",       "CSceneObject",
                                        "CLayerObject",      "CBaseObject", "CSerializableObject", "CFactoryObject"};
const t_demo_actuator c_rail = {"Actuator2_RopeEx", "actuator_ropeex", c_ropeex_classes,
                                {"bridge_rail", "gameplay", nullptr, {-75.0f, 12.0f, -50.0f}, nullptr, {"", ""}},
                                {"", ""}, {{-75.0f, 12.0f, -50.0f}, {-75.0f, 12.0f, -120.0f}}};
constexpr float c_rail_length = 72.0f;
constexpr int c_rail_segments = 12;
constexpr float c_rail_radius = 0.6f;
constexpr float c_rail_density = 500.0f;
// The first-generation nodes: their class chain, and each block's kind (rope 1, slider 3).
const char* const c_legacy_classes[] = {"CActuator",   "CGeometryNode",       "CSceneObject",  "CLayerObject",
                                        "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr int c_legacy_rope_kind = 1;
constexpr int c_legacy_slider_kind = 3;
// The weight's rope: end 0 a world point above the weight, end 1 the weight's top, as long as
// the two are apart.
const t_demo_actuator c_weight_rope = {"Actuator", "actuator_rope", c_legacy_classes,
                                       {"weight_rope", "gameplay", nullptr, {65.0f, 40.0f, -80.0f}, nullptr, {"", ""}},
                                       {"", "weight"}, {{65.0f, 40.0f, -80.0f}, {0.0f, 4.0f, 0.0f}}};
// The lift: a slider between the cage (end 0, frame and point at its foot) and the world (end 1,
// frame and point where the cage stands), both frames with their third axis (the slider's)
// pointing up. Its travel runs from just below the floor to 25 above it; stopped, the motor
// holds the cage with the force of its dampening, more than the cage's weight. The node stands in
// the middle of its travel, where the editor places it.
const t_demo_actuator c_lift = {"Actuator", "actuator_slider", c_legacy_classes,
                                {"lift", "gameplay", nullptr, {65.0f, 12.0f, -125.0f}, nullptr, {"", ""}},
                                {"lift_cage", ""}, {{0.0f, 0.0f, 0.0f}, {65.0f, 0.0f, -125.0f}}};
constexpr float c_lift_low = -1.0f;
constexpr float c_lift_high = 25.0f;
constexpr float c_lift_hold = 500.0f;
// A frame (rows) whose third axis points up: x stays, y points along -z, z along y.
std::array<float, 16> UprightRows(const float position[3])
{
    return {1, 0, 0, position[0], 0, 0, 1, position[1], 0, -1, 0, position[2], 0, 0, 0, 1};
}
// The system flag a loaded geometry node that is no world node carries (the light environment
// does not stop at it): the actuators' records hold it as a load leaves it.
constexpr int c_light_env_non_blocker = 0x2000;
// The push's strength and the dragger's speed, acceleration and axes (position held).
constexpr float c_pushwarp_impulse = 0.5f;
constexpr float c_dragger_velocity = 100.0f;
constexpr float c_dragger_acceleration = 10.0f;
constexpr int c_dragger_type = 2;

// One property value of an actuator's entity: text, float or int, or none (a member the node
// lacks, which it writes as -1 alone).
struct t_actuator_property {
    const char* id;
    char kind;  // 's', 'f', 'i', 'n'
    const char* text;
    float value;
};

// The entity block of an actuator: every property of its class (the five shared, then the kind's)
// keyed by its name's checksum, in the order of the keys.
void WriteActuatorEntity(CSceneText& out, const char* entity_class, std::vector<t_actuator_property> properties)
{
    const t_actuator_property shared[] = {{"m_prop_correction", 'f', nullptr, 0.1f},
                                          {"m_prop_softmix", 'f', nullptr, 0.0f},
                                          {"m_prop_corrvel", 'f', nullptr, 1.0f},
                                          {"m_prop_corrforce", 'f', nullptr, 1.0f},
                                          {"m_prop_drawsize", 'f', nullptr, 2.0f}};
    properties.insert(properties.end(), std::begin(shared), std::end(shared));
    std::sort(properties.begin(), properties.end(),
              [](const t_actuator_property& a, const t_actuator_property& b) { return NameCrc(a.id) < NameCrc(b.id); });
    out.String(entity_class);
    out.Int(c_entity_version);
    out.Int(0);  // outputs
    out.Int(0);  // command lists
    out.Int(int(properties.size()));
    for (const t_actuator_property& property : properties) {
        out.Int(property.kind == 'n' ? -1 : int32_t(NameCrc(property.id)));
        if (property.kind == 'n')
            continue;
        if (property.kind == 's')
            out.String(property.text);
        else if (property.kind == 'f')
            out.Float(property.value);
        else
            out.Int(int(property.value));
    }
    out.Int(0);  // pending events
}

// A key line of the block: the key, then each number "%f ".
std::string ActuatorKeyLine(int key, const float* values, int count)
{
    std::string line = std::to_string(key) + " ";
    char word[64];
    for (int i = 0; i < count; ++i) {
        std::snprintf(word, sizeof(word), "%f ", double(values[i]));
        line += word;
    }
    return line;
}

// The block after the factory name: the version (a first-generation node's kind before it), the
// object record with the entity, no data extensions, the attach matrices (each the given one,
// else the identity), the points, the bound names, then the kind's keys.
void WriteActuator(CSceneText& out, const t_demo_actuator& actuator, int id,
                   const std::vector<t_actuator_property>& properties, const std::vector<std::string>& kind_keys,
                   const float* attach0 = nullptr, const float* attach1 = nullptr, int legacy_kind = 0)
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    out.String(actuator.factory);
    out.Line("{");
    if (legacy_kind)
        out.Int(legacy_kind);
    out.Int(1);
    // A first-generation chain lacks the second generation's base class.
    const int classes = int(legacy_kind ? std::size(c_legacy_classes) : std::size(c_pushwarp_classes));
    WriteObjectRecord(out, actuator.placement, id, actuator.classes, classes, c_content_entity,
                      c_light_env_non_blocker);
    WriteActuatorEntity(out, actuator.entity, properties);
    out.Int(0);  // no data-extension records
    out.Line(ActuatorKeyLine(0, attach0 ? attach0 : kIdentity, 16));
    out.Line(ActuatorKeyLine(1, attach1 ? attach1 : kIdentity, 16));
    out.Line(ActuatorKeyLine(2, actuator.points[0], 3));
    out.Line(ActuatorKeyLine(3, actuator.points[1], 3));
    out.Line(std::string("4 \"") + actuator.bodies[0] + "\" ");
    out.Line(std::string("5 \"") + actuator.bodies[1] + "\" ");
    for (const std::string& line : kind_keys)
        out.Line(line);
    out.Line("}");
}

// A placement matrix (rows, as the block writes attach matrices): no rotation, at the position.
std::array<float, 16> TranslationRows(const float position[3])
{
    return {1, 0, 0, position[0], 0, 1, 0, position[1], 0, 0, 1, position[2], 0, 0, 0, 1};
}

// The actuators, with ids from first_id on; the number written.
int WriteActuators(CSceneText& out, int first_id)
{
    int id = first_id;
    WriteActuator(out, c_pushwarp, id++, {{"m_prop_pushwarp_impulse", 'f', nullptr, c_pushwarp_impulse}}, {});
    const float still[4] = {0.0f, 0.0f, -c_dragger_velocity, c_dragger_acceleration};
    std::vector<std::string> keys;
    for (int i = 0; i < 4; ++i)
        keys.push_back(ActuatorKeyLine(6 + i, &still[i], 1));
    keys.push_back(ActuatorKeyLine(10, TranslationRows(c_dragger.points[1]).data(), 16));
    WriteActuator(out, c_dragger, id++,
                  {{"m_prop_dragger_trajectory", 's', c_dragger_track.name, 0.0f},
                   {"m_prop_dragger_velocity", 'f', nullptr, c_dragger_velocity},
                   {"m_prop_dragger_acceleration", 'f', nullptr, c_dragger_acceleration},
                   {"m_prop_dragger_type", 'i', nullptr, float(c_dragger_type)}},
                  keys);
    WriteActuator(out, c_glass, id++,
                  {{"m_prop_glass_sizex", 'f', nullptr, c_glass_half_size},
                   {"m_prop_glass_sizey", 'f', nullptr, c_glass_half_size},
                   {"m_prop_glass_shader", 's', "DATA\\SHADERS\\actuator_glass.shader", 0.0f},
                   {"m_prop_glass_particletimeout", 'f', nullptr, c_glass_flight},
                   {"m_prop_glass_fadetimeout", 'f', nullptr, 0.5f},
                   {"m_prop_glass_particlecount", 'i', nullptr, 60.0f},
                   {"m_prop_glass_broken", 'i', nullptr, 0.0f}},
                  {}, TranslationRows(c_glass.placement.position).data());
    WriteActuator(out, c_lamp_rope, id++,
                  {{"m_prop_rope_length", 'f', nullptr, c_lamp_rope_length},
                   {"m_prop_rope_shader", 's', "DATA\\SHADERS\\actuator_ropeex.shader", 0.0f},
                   {"m_prop_rope_nsegments", 'i', nullptr, 10.0f},
                   {"m_prop_rope_npoints", 'i', nullptr, 6.0f},
                   {"m_prop_rope_r", 'f', nullptr, c_lamp_rope_radius},
                   {"m_prop_rope_needupdate", 'i', nullptr, 0.0f},
                   {"m_prop_rope_shootable", 'i', nullptr, 1.0f},
                   {"m_prop_rope_autolength", 'i', nullptr, 0.0f},
                   {"m_prop_rope_shot", 'i', nullptr, 0.0f}},
                  {});
    WriteActuator(out, c_cloth, id++,
                  {{"m_prop_cloth_sizex", 'f', nullptr, c_cloth_half_width},
                   {"m_prop_cloth_sizey", 'f', nullptr, c_cloth_half_height},
                   {"m_prop_cloth_shader", 's', "DATA\\SHADERS\\actuator_cloth.shader", 0.0f},
                   {"m_prop_cloth_numx", 'i', nullptr, 8.0f},
                   {"m_prop_cloth_numy", 'i', nullptr, 10.0f},
                   {"m_prop_cloth_damping", 'f', nullptr, 0.1f}},
                  {}, TranslationRows(c_cloth.placement.position).data());
    WriteActuator(out, c_rail, id++,
                  {{"m_prop_ropeex_length", 'f', nullptr, c_rail_length},
                   {"m_prop_ropeex_r", 'f', nullptr, c_rail_radius},
                   {"m_prop_ropeex_nsegments", 'i', nullptr, float(c_rail_segments)},
                   {"m_prop_ropeex_npoints", 'i', nullptr, 6.0f},
                   {"m_prop_ropeex_dampening", 'f', nullptr, 0.1f},
                   {"m_prop_ropeex_density", 'f', nullptr, c_rail_density},
                   {"m_prop_ropeex_shader", 's', "DATA\\SHADERS\\actuator_ropeex.shader", 0.0f},
                   {"m_prop_ropeex_shootable", 'i', nullptr, 1.0f}},
                  {});
    WriteActuator(out, c_weight_rope, id++,
                  {{"m_prop_rope_length", 'f', nullptr, c_lamp_rope_length},
                   {"m_prop_rope_shader", 's', "DATA\\SHADERS\\actuator_ropeex.shader", 0.0f},
                   {"m_prop_rope_nsegments", 'i', nullptr, 10.0f},
                   {"m_prop_rope_npoints", 'i', nullptr, 6.0f},
                   {"m_prop_rope_r", 'f', nullptr, c_lamp_rope_radius},
                   {"m_prop_rope_needupdate", 'i', nullptr, 0.0f},
                   {"m_prop_rope_shootable", 'n', nullptr, 0.0f},
                   {"m_prop_rope_autolength", 'n', nullptr, 0.0f},
                   {"m_prop_rope_shot", 'n', nullptr, 0.0f}},
                  {}, nullptr, nullptr, c_legacy_rope_kind);
    WriteActuator(out, c_lift, id++,
                  {{"m_prop_slider_limitlo", 'f', nullptr, c_lift_low},
                   {"m_prop_slider_limithi", 'f', nullptr, c_lift_high},
                   {"m_prop_slider_limitcf", 'f', nullptr, 2e21f},
                   {"m_prop_slider_limitcv", 'f', nullptr, 1.0f},
                   {"m_prop_slider_dampening", 'f', nullptr, c_lift_hold},
                   {"m_prop_slider_elevator", 'i', nullptr, 1.0f}},
                  {}, UprightRows(c_lift.points[0]).data(), UprightRows(c_lift.points[1]).data(), c_legacy_slider_kind);
    return id - first_id;
}

}  // namespace

std::function<void(CSceneText&)> ListEntity(const char* entity_class, const std::vector<t_demo_cmd_list>& lists)
{
    return [entity_class, lists](CSceneText& out) { WriteListEntity(out, entity_class, lists); };
}

void WriteListEntity(CSceneText& out, const char* entity_class, const std::vector<t_demo_cmd_list>& lists)
{
    out.String(entity_class);
    out.Int(c_entity_version);
    out.Int(0);  // outputs
    out.Int(int(lists.size()));
    for (const t_demo_cmd_list& list : lists) {
        out.String(list.name);
        out.Int(int(list.commands.size()));
        for (const t_demo_command& command : list.commands) {
            out.String(command.name);
            out.String(command.params);
            out.String("");
        }
    }
    out.Int(0);  // properties
    out.Int(0);  // pending events
}

void WriteEntityHelper(CSceneText& out, const t_demo_helper& helper, int id, const char* entity_class,
                       const float* faces)
{
    out.String(c_helper_factory);
    WriteObjectRecord(out, helper, id, c_helper_classes, int(std::size(c_helper_classes)),
                      entity_class ? c_content_entity : 0, 0, faces);
    if (entity_class)
        WriteListEntity(out, entity_class, {});
    out.Int(0);  // no data-extension records
}

namespace {

// The level's command-list object: a helper whose entity class "demo_marker" makes it a
// "game_base" game object with the script "demo_marker.script"; its entity holds the command list
// "marker" that the script's OnCreate runs: a sleep of half a second, then an "exec" of a
// DbgPrint of the marker text.
const t_demo_helper c_marker = {"cmd_list_marker", "gameplay", nullptr, {0.0f, 0.0f, 20.0f}, nullptr, {"", ""}};

void WriteMarker(CSceneText& out, int id)
{
    out.String(c_helper_factory);
    WriteHelperRecord(out, c_marker, id, nullptr, [](CSceneText& o) {
        WriteListEntity(o, "demo_marker",
                        {{"marker",
                          {{"sleep", "0.5"}, {"exec", "\\\"DbgPrint(0, \\\\\\\"DEMO_CMD_LIST_MARKER\\\\\\\");\\\""}}}});
    }, true);
}

// The camera tour: the camera description "overview_camera" above the floor's far corner, facing
// the floor's middle, and the camera-sequence object "camera_sequence" (entity class
// "demo_camera_sequence": a "game_camera_mgr" with the script "demo_camera_sequence.script") whose
// command list "camera_tour" looks from it for a second and puts the camera back (the lists in
// the order of their names, as the object writes them back). Its list
// "start_view" looks from the start camera at its target until another list runs; "player_view"
// gives the view back to the player's camera. Each list runs on its own console command
// (data/CONFIG/aliases.def).
const t_demo_helper c_overview_camera = {"overview_camera", "cameras", nullptr, {-60.0f, 60.0f, 20.0f}, nullptr, {"", ""}};
const float c_floor_middle[3] = {0.0f, 0.0f, -60.0f};
// The yard's ids start this far past the first model's, beyond every id of the level's own objects.
constexpr int c_yard_id_offset = 100;
// The ids of the navigation graphs past the level's sector graph start this far past the yard's first.
constexpr int c_navigation_id_offset = 50;
const t_demo_helper c_camera_sequence = {"camera_sequence", "gameplay", nullptr, {0.0f, 0.0f, 30.0f}, nullptr, {"", ""}};

void WriteCameraSequence(CSceneText& out, int id)
{
    out.String(c_helper_factory);
    WriteHelperRecord(out, c_camera_sequence, id, nullptr, [](CSceneText& o) {
        WriteListEntity(o, "demo_camera_sequence",
                        {{"camera_tour", {{"cam_look_from", "overview_camera"}, {"sleep", "1"}, {"cam_reset", ""}}},
                         {"player_view", {{"cam_reset", ""}}},
                         {"start_view", {{"cam_look_at", "camera_start camera_target"}, {"wait", "FALSE"}}}});
    }, true);
}

// The rail prop: the trajectory "prop_rail", a triangle over the floor's near right part at
// 15 above it whose inner keys 1 to 4 run from its first corner round to it again (keys 0 and 5
// only shape the ends), and the helper "rail_prop" at its first corner, whose entity class
// "demo_rail_prop" makes it a "game_passive_obj" with the script "demo_rail_prop.script": as it
// starts it follows the rail from key 0 to key 3 (the scripts count the inner keys) in a loop.
const t_demo_helper c_prop_rail = {"prop_rail", "gameplay", nullptr, {40.0f, 15.0f, -30.0f}, nullptr, {"", ""}};
const float c_prop_rail_keys[][3] = {{20.0f, 15.0f, -90.0f}, {40.0f, 15.0f, -30.0f}, {60.0f, 15.0f, -90.0f},
                                     {20.0f, 15.0f, -90.0f}, {40.0f, 15.0f, -30.0f}, {60.0f, 15.0f, -90.0f}};
const t_demo_helper c_rail_prop = {"rail_prop", "gameplay", nullptr, {40.0f, 15.0f, -30.0f}, nullptr, {"", ""}};

void WriteRailProp(CSceneText& out, int id)
{
    out.String(c_helper_factory);
    WriteHelperRecord(out, c_rail_prop, id, nullptr, [](CSceneText& o) { WriteListEntity(o, "demo_rail_prop", {}); },
                      true);
}

// "xref_objects": the version, the count, and the instance's prefab and instance record.
void WriteInstances(CSceneText& out)
{
    out.String("xref_objects");
    out.Int(c_xref_version);
    out.Int(1);
    out.String(c_crate.prefab);
    out.Int(c_record_version);
    out.Int(0);  // content: no entity
    out.String(c_crate.name);
    out.String(c_crate.layer);
    out.Int(0);  // no parent
    out.Int(0);  // no reference targets
    WritePlacement(out, c_crate.position);
}

    // The visibility helper as the world editor leaves a level without occluders: version 2, the
// static occluders' block without a compact mesh.
// The decals of a level without any, as the decal system writes them: version 1, 64 vertices and
// 128 indices a chunk, vertex format 1032 and no records.
void WriteEmptyDecals(CSceneText& out)
{
    out.String("scene_decals");
    for (int value : {1, 64, 128, 1032, 0})
        out.Int(value);
}

// The light maps of a level without baked pages, as the light-map manager writes them for the
// level file DATA\SCENES\demo.scn_txt: io_ver 3, no pages, the page size twice, the prefix,
// the geometry file's name and no lights.
void WriteEmptyLightMaps(CSceneText& out)
{
    out.String("scene_lmaps");
    for (int value : {3, 0, 1024, 1024})
        out.Int(value);
    out.String("DEMO");
    out.String("DEMO-LMAPS\\lm_geometry.dat");
    out.Int(0);
}

// The water plane at the level, as the scene writes its "scene_water" section: version 1, then the
// parameters that differ from their defaults (the switch and the height).
void WriteWater(CSceneText& out, float level)
{
    out.String("scene_water");
    out.Line("{");
    out.Int(1);
    out.String("m_enable_water");
    out.Int(1);
    out.String("m_water_y_level");
    out.Float(level);
    out.Line("}");
}

// The terrain's painted layers, as the blend map writes itself: version 1, the size, then the
// texels row by row as their bytes in memory (blue, green, red, alpha). Layer 0 rises from west
// to east, layer 1 from north to south, layer 2 is a plain 0.5, and layer 3 marks a path along the
// diagonal.
void WriteTerrainBlendMap(CSceneText& out, int size)
{
    out.String("terrain_blendmap");
    out.Line("{");
    out.Int(1);
    out.Int(size);
    std::vector<uint8_t> texels;
    texels.reserve(size_t(size) * size_t(size) * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int last = size > 1 ? size - 1 : 1;
            texels.push_back(uint8_t(127 + 128 * x / last));
            texels.push_back(uint8_t(127 + 128 * y / last));
            texels.push_back(uint8_t(127 + 64));
            texels.push_back(uint8_t(x == y ? 255 : 0));
        }
    out.Bytes(texels);
    out.Line("}");
}

// A waypoint set (helper kind 5, block version 1, the entity block of its factory's entity) as the
// set writes itself: its waypoints (IDs from 1), an edge between two waypoints at most the link
// distance apart when a walker five units above them passes no prop on the way, and the
// triangular visibility table of the set's two sample heights (16 and 10 above each waypoint: 3
// bits a pair, bit j x 2 + k for height j at the lower index and k at the higher; (10, 10) is not
// stored), a bit set when the segment between the two points passes no prop. The scene's load
// builds the neighbour lists and the groups from these. The AI's set "ai_waypoints" has ten
// waypoints on the floor around the props; the helicopters' set "ai_helicopters" a grid of three
// rows of three, 40 above the floor, from over its middle to 200 beyond (nine, so that no edge line
// reads as a line of hexadecimal pairs).
struct t_demo_waypoints {
    const char* name;
    const std::array<float, 3>* points;
    int count;
    float link;
    int level_object;  // 1: the level object, whose "OnScreenTimer" goes on to the scene's (mission) script
};
const std::array<float, 3> c_waypoints[] = {{-60, 0, 0},  {0, 0, 0},  {60, 0, 0},  {-60, 0, -60},  {0, 0, -60},
                                {60, 0, -60},  {-60, 0, -120}, {0, 0, -120}, {60, 0, -120}, {20, 0, -90}};
const std::array<float, 3> c_heli_waypoints[] = {{-50, 40, -60}, {0, 40, -60}, {50, 40, -60}, {-50, 40, 40}, {0, 40, 40},
                                     {50, 40, 40},  {-50, 40, 140}, {0, 40, 140}, {50, 40, 140}};
// The AI's set: the floor's waypoints, then the yard's.
std::vector<std::array<float, 3>> AIWaypoints()
{
    std::vector<std::array<float, 3>> points;
    for (const auto& point : c_waypoints)
        points.push_back({point[0], point[1], point[2]});
    const std::vector<std::array<float, 3>>& yard = YardWaypoints();
    points.insert(points.end(), yard.begin(), yard.end());
    return points;
}
const t_demo_waypoints c_ai_helicopters = {"ai_helicopters", c_heli_waypoints, int(std::size(c_heli_waypoints)),
                                           120.0f, 0};
constexpr float c_walk_height = 5.0f;
const float c_sight_heights[2] = {16.0f, 10.0f};
// The props' boxes (minimum, maximum): the two crates (a cube of 10 each) and the pillar (radius
// 4, 30 high), from the model placements.
const float c_prop_boxes[][2][3] = {{{-25.0f, 0.0f, -75.0f}, {-15.0f, 10.0f, -65.0f}},
                                    {{-35.0f, 0.0f, -95.0f}, {-25.0f, 10.0f, -85.0f}},
                                    {{36.0f, 0.0f, -104.0f}, {44.0f, 30.0f, -96.0f}}};

// Whether the segment from a to b passes through a prop's box (the slab test).
bool SegmentHitsProp(const float a[3], const float b[3])
{
    std::vector<std::array<std::array<float, 3>, 2>> boxes = YardWallBoxes();
    for (const auto& prop : c_prop_boxes)
        boxes.push_back({{{prop[0][0], prop[0][1], prop[0][2]}, {prop[1][0], prop[1][1], prop[1][2]}}});
    for (const auto& box : boxes) {
        float enter = 0.0f, leave = 1.0f;
        for (int axis = 0; axis < 3 && enter <= leave; ++axis) {
            const float d = b[axis] - a[axis];
            if (std::fabs(d) < 1e-9f) {
                if (a[axis] < box[0][axis] || a[axis] > box[1][axis])
                    leave = -1.0f;
                continue;
            }
            float t0 = (box[0][axis] - a[axis]) / d, t1 = (box[1][axis] - a[axis]) / d;
            if (t0 > t1)
                std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (enter <= leave)
            return true;
    }
    return false;
}

// Whether the two waypoints of the set, raised by the heights, see each other past the props.
bool WaypointsSee(const t_demo_waypoints& set, int a, int c, float height_a, float height_c)
{
    const float from[3] = {set.points[a][0], set.points[a][1] + height_a, set.points[a][2]};
    const float to[3] = {set.points[c][0], set.points[c][1] + height_c, set.points[c][2]};
    return !SegmentHitsProp(from, to);
}

void WriteWaypointSet(CSceneText& out, const t_demo_waypoints& waypoints, int id)
{
    const int count = waypoints.count;
    const auto& points = waypoints.points;
    const t_demo_helper set = {waypoints.name, "gameplay", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    out.String("WAYPOINTDATA");
    out.Line("{");
    out.Int(1);
    // The entity of the demo's entity definitions named after the factory: no properties; the level
    // object's one output hands "OnScreenTimer" with its parameters to the scene's entity.
    WriteHelperRecord(out, set, id, "CWaypointData", [&](CSceneText& entity) {
        entity.String("WAYPOINTDATA");
        entity.Int(c_entity_version);
        entity.Int(waypoints.level_object);  // outputs
        if (waypoints.level_object) {
            entity.String("OnScreenTimer");
            entity.Int(1);  // targets: name, input event, parameters, script, condition, delay, flags
            for (const char* text : {"scene", "OnScreenTimer", "", "", ""})
                entity.String(text);
            entity.Float(0.0f);
            entity.Int(0);
        }
        for (int empty = 0; empty < 3; ++empty)
            entity.Int(0);  // command lists, properties, pending events
    });
    char line[128];
    out.Line("0 {");
    out.Line(" " + std::to_string(count) + " // waypoints ");
    for (int i = 0; i < count; ++i) {
        std::snprintf(line, sizeof(line), "%d %f %f %f %d ", i + 1, double(points[i][0]),
                      double(points[i][1]), double(points[i][2]), 0);
        out.Line(line);
    }
    out.Line("}");
    std::vector<std::pair<int, int>> edges;
    for (int a = 0; a < count; ++a) {
        for (int c = a + 1; c < count; ++c) {
            const float dx = points[c][0] - points[a][0], dz = points[c][2] - points[a][2];
            if (std::sqrt(dx * dx + dz * dz) <= waypoints.link && WaypointsSee(waypoints, a, c, c_walk_height, c_walk_height))
                edges.emplace_back(a + 1, c + 1);
        }
    }
    out.Line("1 {");
    out.Line(" " + std::to_string(edges.size()) + " // edges ");
    for (const auto& [a, c] : edges)
        out.Line(std::to_string(a) + " " + std::to_string(c) + " ");
    out.Line("}");
    // Pair (a, c), a < c, from bit 3 x (a n + c - a (a + 1) / 2); the entries a = c stay empty.
    const int bits = 3 * count * (count + 1) / 2;
    std::vector<uint8_t> table(size_t((bits + 8) >> 3), 0);
    for (int a = 0; a < count; ++a) {
        for (int c = a + 1; c < count; ++c) {
            const int first = 3 * (a * count + c - a * (a + 1) / 2);
            for (int j = 0; j < 2; ++j) {
                for (int k = 0; k < 2; ++k) {
                    if (j * 2 + k < 3 && WaypointsSee(waypoints, a, c, c_sight_heights[j], c_sight_heights[k]))
                        table[size_t(first + j * 2 + k) >> 3] |= uint8_t(1 << ((first + j * 2 + k) & 7));
                }
            }
        }
    }
    out.Line("2 {");
    out.Line(" " + std::to_string(table.size()) + " " + std::to_string(count) + " 3");
    out.Bytes(table);
    out.Line("}");
    out.Line("}");
}

void WriteVisHelper(CSceneText& out, int id)
{
    const t_demo_helper helper = {"$vis_helper", "default_layer", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    out.String("vis_helper");
    out.Line("{");
    out.Int(2);
    WriteHelperRecord(out, helper, id, "CVisHelper");
    out.Int(1);  // the static occluders follow
    out.Line("{");
    out.Int(1);
    out.Int(0);  // no compact mesh
    out.Line("}");
    out.Line("}");
}

}  // namespace

void WriteHelicopterWaypoints(CSceneText& out, int id) { WriteWaypointSet(out, c_ai_helicopters, id); }

void WriteAIWaypoints(CSceneText& out, int id)
{
    const t_demo_waypoints floor = {"ai_waypoints", c_waypoints, int(std::size(c_waypoints)), 65.0f, 1};
    WriteWaypointSet(out, floor, id);
}

t_level_texts ReadLevelTexts(CRecipeParams& params, const char* name, const char* script)
{
    t_level_texts texts = {params.Text("name", name), params.Text("info", ""), params.Text("script", script)};
    for (const std::string* text : {&texts.name, &texts.info, &texts.script}) {
        // Written as they stand: no quote, line break, or backslash the reader takes for an escape.
        if (text->find_first_of("\"\n") != std::string::npos || text->find("\\\\") != std::string::npos ||
            (!text->empty() && text->back() == '\\'))
            params.Fail("a text of the level holds a quote, a line break or an escaping backslash");
    }
    return texts;
}

void MakeDemoLevel(CRecipeParams& params, t_recipe_result* result)
{
    const t_level_texts texts = ReadLevelTexts(params, "demo", "MISSIONS\\mission_base.fsm");
    // Below the lowest height a level can have: no water.
    const float water_level = params.Float("water", -1e9f, -1e9f, 1e6f);
    const int blend_map = params.Int("blend_map", 0, 0, 64);  // texels a side; 0: no section
    CSceneText out;
    WriteSceneHeader(out, texts.name, texts.info, texts.script);
    WriteInstances(out);
    out.String("scene_objects");
    out.Line("{");
    // The lights', the sound's and the cue's ids follow the helpers', the group's and the visibility
    // helper's.
    int light_id = int(sizeof(c_helpers) / sizeof(c_helpers[0])) + 3;
    const int sound_id = light_id + int(sizeof(c_lights) / sizeof(c_lights[0]));
    const int cue_id = sound_id + 1;
    // The models (written first: the store orders geometry nodes before every other object) take
    // the ids after the cue's.
    int model_id = cue_id + 1;
    for (const t_demo_model& model : c_models) {
        if (model.entity)
            WriteModel(out, model, model_id++, [&](CSceneText& o) { WriteListEntity(o, model.entity, {}); }, true);
        else
            WriteModel(out, model, model_id++, nullptr, true);
    }
    // The yard's models follow the level's own and take the ids after the helicopters' waypoint
    // set's; its helpers the ids after theirs.
    const int yard_id = model_id + c_yard_id_offset;
    const int yard_models = WriteYardModels(out, yard_id);
    const int utility_models = WriteUtilityModels(out, model_id + c_utility_id_offset);
    // The actuators (geometry nodes of no helper kind: after the models) take the ids after the
    // command-list marker's.
    const int actuator_count = WriteActuators(out, model_id + 3);
    for (const t_demo_light& light : c_lights)
        WriteLight(out, light, light_id++);
    // The camera tour's objects take the ids after the actuators'.
    const int tour_id = model_id + 3 + actuator_count;
    WriteLight(out, c_lamp_pulse, tour_id, [](CSceneText& o) { WriteListEntity(o, "demo_lamp_pulse", {}); });
    // The rail and its prop take the ids after the camera tour's.
    WriteTrajectory(out, c_prop_rail, tour_id + 3, c_prop_rail_keys, int(std::size(c_prop_rail_keys)));
    // The dragger's track takes the id after the helicopters' waypoint set.
    WriteTrajectory(out, c_dragger_track, tour_id + 6, c_dragger_track_keys, int(std::size(c_dragger_track_keys)));
    WriteSound(out, light_id);
    WriteCameraInfo(out, c_overview_camera, tour_id + 1, c_floor_middle);
    int id = 1;
    for (const t_demo_helper& helper : c_helpers)
        WriteHelper(out, helper, id++);
    WriteCue(out, cue_id);
    // The command-list marker's id follows the sector graph's.
    WriteMarker(out, model_id + 2);
    WriteCameraSequence(out, tour_id + 2);
    WriteRailProp(out, tour_id + 4);
    // The door sequence, the knob's timer, its blink group and the sniper post take the ids after the
    // dragger's track.
    WriteDoorSequence(out, tour_id + 7);
    WriteKnobTimer(out, tour_id + 8);
    WriteSniperPost(out, tour_id + 10);
    WriteYardHelpers(out, yard_id + yard_models);
    const int utility_helpers = WriteUtilityHelpers(out, model_id + c_utility_id_offset + utility_models);
    // The navigation graphs (helper kind 2) between the cue (-1) and the group (3): the floor's
    // sector graph, whose id follows the waypoint set's, then the corridor's sector and the floor's
    // routes, whose ids lie past the yard's (navigation_placements.cpp).
    WriteNavigationGraphs(out, model_id + 1, yard_id + c_navigation_id_offset);
    WriteGroup(out, id++);
    WriteKnobBlink(out, tour_id + 9);
    WriteUtilityGroups(out, model_id + c_utility_id_offset + utility_models + utility_helpers);
    // The waypoint sets (helper kind 5) before the visibility helper (6); the AI's id follows the
    // models', the helicopters' the rail prop's.
    const std::vector<std::array<float, 3>> ai_points = AIWaypoints();
    const t_demo_waypoints ai_waypoints = {"ai_waypoints", ai_points.data(), int(ai_points.size()), 65.0f, 1};
    WriteWaypointSet(out, ai_waypoints, model_id);
    WriteWaypointSet(out, c_ai_helicopters, tour_id + 5);
    WriteVisHelper(out, id);
    out.Line("}");
    WriteEmptyDecals(out);
    if (blend_map > 0)
        WriteTerrainBlendMap(out, blend_map);
    WriteEmptyLightMaps(out);
    if (water_level > -1e9f)
        WriteWater(out, water_level);
    out.String("scene_end");
    result->text = out.Text();
}

void MakeDCTemplate(CRecipeParams& params, t_recipe_result* result)
{
    const std::string name = params.Text("name", "");
    const std::string extension = params.Text("dde_ext", "");
    if (name.empty() || extension.empty()) {
        params.Fail("a template needs a name and a data extension");
        return;
    }
    result->text = "// A data-container template of the demo: containers of the core's own\n"
                   "// factory carrying the " + extension + " extension of engine.dde.\n" +
                   name + "\n{\n    factory CDataContainer\n    dde_ext " + extension + "\n}\n";
}
