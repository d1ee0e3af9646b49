// The demo level's door sequence "door_sequence" (4 s, no camera of its own),
// which the door watch (a custom passive object beside the corridor) plays
// when the player comes into its view. Its controllers: an entity-event
// controller whose key at 0.5 s fires the door's input event "Open" (the
// door's script opens it away from the player), a sound-effect controller
// whose key at 0.2 s plays the alert, an object-path controller that walks
// the soldier "passer" along its transform track from x 28 to x 44 in front of
// the corridor between 0.5 s and 3.5 s, a position controller that raises
// the door watch by 4 over the first second, and a character-sound controller
// whose "Say" key at 0.6 s has the passer speak its greeting, lip-synced.
#include "sequence_text.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

const t_demo_helper c_door_sequence = {"door_sequence", "gameplay", nullptr, {60.0f, 0.0f, -10.0f}, nullptr,
                                       {"", ""}};
const t_sequence_property c_door_sequence_properties[] = {
    {"duration", true, 4.0f}, {"fadeout_time", true, 0.0f},  {"prevent_skip", false, 1.0f},
    {"tmin", true, 0.0f},     {"tmax", true, 100000000.0f}, {"loop_mode", false, 2.0f},
    {"enable_cine_cam", false, 0.0f},
};
constexpr float c_door_event_time = 0.5f;
constexpr const char* c_door_event = "door;Open";
constexpr float c_alert_time = 0.2f;
constexpr const char* c_alert_sound = "FX\\alert.wav";
// The passer's line at 0.6 s: the voice line "DEMO_GREETING" (its lip-sync sentence in
// DATA\LIPSYNC\lipsync.txt), spoken as it walks in view.
constexpr float c_passer_line_time = 0.6f;
constexpr const char* c_passer_line = "DEMO_GREETING";
// The passer's path: its place at the sequence's times.
const struct {
    float time;
    float point[3];
} c_passer_path[] = {{0.5f, {28.0f, 0.0f, 10.0f}}, {2.0f, {36.0f, 0.0f, 10.0f}}, {3.5f, {44.0f, 0.0f, 10.0f}}};
// The door watch's rise: its height at the sequence's times.
const float c_watch_rise[][2] = {{0.0f, 0.0f}, {1.0f, 4.0f}};

t_track EmptyTrack(const char* kind, const char* name) { return {kind, name, {}}; }

t_controller EventController()
{
    return {"animctrl_event",
            "CAnimatableEntityEvent",
            "anim_ctrl_event",
            {{"animatable_param_string", "event", {{c_door_event_time, {KeyTextToken(c_door_event)}}}}},
            nullptr,
            nullptr,
            EBraces::TIGHT};
}

t_controller SoundController()
{
    t_controller sound = {"animctrl_play_sound", "CAnimCtrlPlaySnd", "animctrl_play_snd", {}, nullptr,
                          "CAnimCtrlPlaySndBase", EBraces::TIGHT};
    sound.tracks.push_back({"animatable_param_string", "Sound 0", {{c_alert_time, {KeyTextToken(c_alert_sound)}}}});
    for (const char* name : {"Sound 1", "Sound 2", "Sound 3"})
        sound.tracks.push_back(EmptyTrack("animatable_param_string", name));
    for (const char* name : {"volume0", "volume1", "volume2", "volume3", "pitch0", "pitch1", "pitch2", "pitch3"})
        sound.tracks.push_back(EmptyTrack("animatable_param_float", name));
    return sound;
}

t_controller PasserController()
{
    t_track path = {"animatable_param_tm", "position", {}};
    for (const auto& key : c_passer_path)
        path.keys.push_back({key.time, TranslationTokens(key.point)});
    return {"animctrl_object", "CAnimatableObject", "anim_ctrl_object", {path}, "passer"};
}

t_controller WatchRiseController()
{
    t_controller rise = {"animctrl_pos", "CAnimationCtrlPosition", "anim_ctrl_position", {}, "door_watch", nullptr,
                         EBraces::TIGHT};
    for (const char* name : {"posx", "posy", "posz", "rotx", "roty", "rotz"}) {
        t_track track = EmptyTrack("animatable_param_float", name);
        if (std::string(name) == "posy")
            for (const auto& key : c_watch_rise)
                track.keys.push_back({key[0], {FloatToken(key[1])}});
        rise.tracks.push_back(track);
    }
    return rise;
}

// The passer's line: the voice line of the string table's key, lip-synced through the face the
// controller makes it.
t_controller PasserLineController()
{
    t_controller line = {"animctrl_character_snd", "CAnimCtrlCharacterSnd", "anim_ctrl_character_sound", {}, "passer",
                         nullptr, EBraces::TIGHT};
    line.tracks.push_back({"animatable_param_string", "Say", {{c_passer_line_time, {KeyTextToken(c_passer_line)}}}});
    line.tracks.push_back(EmptyTrack("animatable_param_string", "PlaySound"));
    line.tracks.push_back(EmptyTrack("animatable_param_enum", "playsnd_channel"));
    for (const char* name : {"min_radius", "max_radius", "volume", "say_volume"})
        line.tracks.push_back(EmptyTrack("animatable_param_float", name));
    return line;
}

}  // namespace

void WriteDoorSequence(CSceneText& out, int id)
{
    WriteSequence(out, c_door_sequence, id,
                  std::vector<t_sequence_property>(std::begin(c_door_sequence_properties),
                                                   std::end(c_door_sequence_properties)),
                  {}, {EventController(), SoundController(), PasserController(), WatchRiseController(), PasserLineController()});
}
