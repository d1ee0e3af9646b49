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
// mission begins; the output of the sequence's entity on "OnEndReached" runs a
// script block that loads the demo mission when the intro ends or the player
// skips it (Escape). Records and class chains as the scene writes them.
#include "recipes.h"
#include "scene_text.h"
#include "sequence_text.h"

#include <iterator>
#include <string>
#include <vector>

namespace {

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
const t_sequence_property c_sequence_properties[] = {
    {"duration", true, 10.0f}, {"fadeout_time", true, 0.0f},        {"prevent_skip", false, 0.0f},
    {"tmin", true, 0.0f},      {"tmax", true, 100000000.0f},       {"loop_mode", false, 2.0f},
    {"enable_cine_cam", false, 1.0f},
};
constexpr const char* c_selected_camera = "$intro:animated_caminfo";

// The mission the intro leads into, run as the script block of the sequence's output (a block
// without a target runs on the core) when the sequence ends, played out or skipped.
const t_sequence_output c_end_output = {"OnEndReached", "{ game.cfunc.LoadMission(\"demo.scn_txt\"); }"};

void WriteIntroSequence(CSceneText& out, int id)
{
    t_track cameras = {"animatable_param_string", "Camera info", {}};
    const float times[] = {0.0f, c_second_camera_time};
    for (size_t i = 0; i < std::size(c_intro_cameras); ++i)
        cameras.keys.push_back({times[i], {KeyTextToken(c_intro_cameras[i].name)}});
    const t_controller camera_info = {"animatable_camera_info", "CAnimatableCamInfo", "anim_ctrl_caminfo",
                                      {cameras,
                                       {"animatable_param_float", "fovx", {}},
                                       {"animatable_param_float", "fovy", {}}},
                                      nullptr};
    const t_controller selector = {"animctrl_cam_selector", "CAnimatableCameraSelector", "anim_ctrl_cam_selector",
                                   {{"animatable_param_string", "camera_id", {}}}, c_selected_camera};
    WriteSequence(out, c_intro_sequence, id,
                  std::vector<t_sequence_property>(std::begin(c_sequence_properties), std::end(c_sequence_properties)),
                  {c_end_output}, {camera_info, selector});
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
