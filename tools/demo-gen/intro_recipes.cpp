// The intro level: a scene file in the text form (scene_text.h) with the demo
// level's floor and pillar, two camera descriptions "cam_intro_a" and
// "cam_intro_b" on either side of the floor that look at its middle, the
// trajectory "intro_path" of four keys that sweeps from the first camera to
// the second, and the sequence "intro" (its entity's duration 10 s) with two
// controllers: a camera-information controller whose "Camera info" track
// names "cam_intro_a" at 0 s and "cam_intro_b" at 8 s, so that its own camera
// "$intro:animated_caminfo" moves from the one to the other, and a camera
// selector naming that camera, which makes it the sequence's cinematics
// camera. The mission script the header names plays the sequence as the
// mission begins. Records and class chains as the scene writes them.
#include "recipes.h"
#include "scene_text.h"

#include "foundation/strings/crc32.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr const char* c_none_layer = "default_layer";
// The point both cameras look at: just above the middle of the floor.
const float c_intro_focus[3] = {0.0f, 5.0f, -60.0f};
const t_demo_helper c_intro_cameras[] = {
    {"cam_intro_a", "cameras", nullptr, {-70.0f, 50.0f, 30.0f}, nullptr, {"", ""}},
    {"cam_intro_b", "cameras", nullptr, {70.0f, 50.0f, 30.0f}, nullptr, {"", ""}},
};
constexpr float c_second_camera_time = 8.0f;

// The trajectory: placed at its first key, its keys relative to it.
const t_demo_helper c_intro_path = {"intro_path", "cameras", nullptr, {-70.0f, 50.0f, 30.0f}, nullptr, {"", ""}};
const float c_intro_path_keys[][3] = {{-70.0f, 50.0f, 30.0f}, {-25.0f, 55.0f, 50.0f}, {25.0f, 55.0f, 50.0f},
                                      {70.0f, 50.0f, 30.0f}};

// The sequence and its entity's property values (the class "animation_sequence" of system.edef).
const t_demo_helper c_intro_sequence = {"intro", "gameplay", nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
constexpr int c_sequence_version = 1;
const char* const c_sequence_classes[] = {"CAnimationSequence", "CHelperObject", "CSceneObject", "CLayerObject",
                                          "CBaseObject", "CSerializableObject", "CFactoryObject"};
struct t_intro_property {
    const char* id;
    bool is_float;
    float value;
};
const t_intro_property c_sequence_properties[] = {
    {"duration", true, 10.0f}, {"fadeout_time", true, 0.0f},        {"prevent_skip", false, 0.0f},
    {"tmin", true, 0.0f},      {"tmax", true, 100000000.0f},       {"loop_mode", false, 2.0f},
    {"enable_cine_cam", false, 1.0f},
};

// The controllers: factory, own record version, class, entity class.
constexpr int c_controller_version = 1;
constexpr int c_controller_base_version = 1;
constexpr int c_track_version = 1;
const char* const c_controller_chain[] = {"CAnimatableBase", "CHelperObject", "CSceneObject", "CLayerObject",
                                          "CBaseObject", "CSerializableObject", "CFactoryObject"};
constexpr const char* c_selected_camera = "$intro:animated_caminfo";

void WriteEntityHead(CSceneText& out, const char* entity_class, int properties)
{
    out.String(entity_class);
    out.Int(c_entity_version);
    out.Int(0);  // outputs
    out.Int(0);  // command lists
    out.Int(properties);
}

// A controller's record up to its tracks: the braces' opening, the versions, its object record
// (unnamed, at the origin) with the empty entity block of its class, no data-extension records
// and the number of tracks.
void WriteControllerHead(CSceneText& out, const char* factory, const char* own_class, const char* entity_class,
                         int tracks)
{
    out.String(factory);
    out.Line("{");
    out.Int(c_controller_version);
    out.Int(c_controller_base_version);
    std::vector<const char*> classes = {own_class};
    classes.insert(classes.end(), std::begin(c_controller_chain), std::end(c_controller_chain));
    const t_demo_helper unnamed = {"", c_none_layer, nullptr, {0.0f, 0.0f, 0.0f}, nullptr, {"", ""}};
    WriteObjectRecord(out, unnamed, 4294967295.0, classes.data(), int(classes.size()), c_content_entity);
    WriteEntityHead(out, entity_class, 0);
    out.Int(0);  // pending events
    out.Int(0);  // no data-extension records
    out.Int(tracks);
}

void WriteEmptyTrack(CSceneText& out, const char* kind, const char* name)
{
    out.String(kind);
    out.String(name);
    out.Int(c_track_version);
    out.Int(0);
}

void WriteCameraInfoController(CSceneText& out)
{
    WriteControllerHead(out, "animatable_camera_info", "CAnimatableCamInfo", "anim_ctrl_caminfo", 3);
    out.String("animatable_param_string");
    out.String("Camera info");
    out.Int(c_track_version);
    out.Int(int(std::size(c_intro_cameras)));
    const float times[] = {0.0f, c_second_camera_time};
    for (size_t i = 0; i < std::size(c_intro_cameras); ++i) {
        out.Number(double(times[i]));
        out.String(c_intro_cameras[i].name);
        out.Int(0);  // key flags
    }
    WriteEmptyTrack(out, "animatable_param_float", "fovx");
    WriteEmptyTrack(out, "animatable_param_float", "fovy");
    out.Line("}");
}

void WriteCameraSelector(CSceneText& out)
{
    WriteControllerHead(out, "animctrl_cam_selector", "CAnimatableCameraSelector", "anim_ctrl_cam_selector", 1);
    WriteEmptyTrack(out, "animatable_param_string", "camera_id");
    out.String(c_selected_camera);
    out.Line("}");
}

void WriteIntroSequence(CSceneText& out, int id)
{
    out.String("anim_sequence");
    out.Line("{");
    out.Int(c_sequence_version);
    WriteObjectRecord(out, c_intro_sequence, id, c_sequence_classes, int(std::size(c_sequence_classes)),
                      c_content_entity);
    std::vector<t_intro_property> properties(std::begin(c_sequence_properties), std::end(c_sequence_properties));
    std::sort(properties.begin(), properties.end(),
              [](const t_intro_property& a, const t_intro_property& b) { return NameCrc(a.id) < NameCrc(b.id); });
    WriteEntityHead(out, "animation_sequence", int(properties.size()));
    for (const t_intro_property& property : properties) {
        out.Int(int32_t(NameCrc(property.id)));
        if (property.is_float)
            out.Float(property.value);
        else
            out.Int(int(property.value));
    }
    out.Int(0);  // pending events
    out.Int(0);  // no data-extension records
    out.Int(2);  // controllers
    WriteCameraInfoController(out);
    WriteCameraSelector(out);
    out.Line("}");
}

}  // namespace

void MakeIntroLevel(CRecipeParams& params, t_recipe_result* result)
{
    const t_level_texts texts = ReadLevelTexts(params, "intro", "MISSIONS\\intro.fsm");
    CSceneText out;
    WriteSceneHeader(out, texts.name, texts.info, texts.script);
    out.String("xref_objects");
    out.Int(2);  // version
    out.Int(0);  // no prefab instances
    out.String("scene_objects");
    out.Line("{");
    // In store order: geometry nodes, then the trajectory, the cameras and the sequence.
    int id = 1;
    for (const char* prop : {"floor", "pillar"})
        WriteDemoModel(out, prop, id++);
    WriteTrajectory(out, c_intro_path, id++, c_intro_path_keys, int(std::size(c_intro_path_keys)));
    for (const t_demo_helper& camera : c_intro_cameras)
        WriteCameraInfo(out, camera, id++, c_intro_focus);
    WriteIntroSequence(out, id);
    out.Line("}");
    out.String("scene_end");
    result->text = out.Text();
}
