// The demo level's door sequence for real: the whole engine on the demo level
// with the rules game and a scripted input system (as a player plays it).
// Holding W walks the player toward the corridor until the door watch (a
// custom passive object before it) has it in view: the watch plays the
// sequence "door_sequence". Its sound-effect key starts the alert at 0.2 s,
// its position controller raises the watch, its entity-event key opens the
// corridor's door (a "co_door" through its input event "Open") and its object
// controller walks the soldier "passer" along its transform track, so that a
// frame of the still camera at the end shows the passer and the door
// elsewhere than the frame before the sequence moved them; its character-sound
// key has the passer say its greeting, its face speaking the line's lip-sync
// sentence phoneme after phoneme, its mouth muscles moving toward the
// phonemes' visemes and turning its jaw bone, which drops the chin of its
// skinned figure as the frames draw it. Meanwhile the
// level's knob timer (an entity-system timer) shows and hides the door's knob
// every half second through a visibility group, and the sniper post's laser
// sight sweeps the floor.
#include "demo_fire.h"
#include "support/demo/demo_engine.h"

#include "cinematics/params/anim_param_tm.h"
#include "cinematics/characters/ctrl_object.h"
#include "cinematics/sequence/anim_sequence.h"
#include "anim/anim_imports.h"
#include "anim/manim_world.h"
#include "cinematics/sound/ctrl_character_snd.h"
#include "cinematics/sound/ctrl_play_snd.h"
#include "game/camera/camera.h"
#include "game/client/client_game.h"
#include "game/startup/input_script.h"
#include "game/startup/scripted_input.h"
#include "game/ui/ui_mgr.h"
#include "gameplay/custom_game.h"
#include "gameobjects/agent/agent_facial.h"
#include "gameobjects/fx/sniper_dummy.h"
#include "gameplay/door/custom_door.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/dmesh.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

std::vector<t_script_input> g_script;
CScriptedInput* g_input = nullptr;

CInputSystem* CreateScriptedInput(CClientGame*)
{
    g_input = new CScriptedInput(g_script);
    return g_input;
}

// The controller of the sequence of that class, or null.
template <class T>
T* ControllerOf(CAnimationSequence& sequence)
{
    for (int i = 0; i < sequence.GetControllerCount(); ++i)
        if (auto* controller = dynamic_cast<T*>(sequence.GetController(i)))
            return controller;
    return nullptr;
}

// The mean difference of every channel between two frames over a box of the frame (corners 0-1 from
// the top left, clipped to the frame); 0 for an empty box.
double DifferenceInBox(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, float x0, float y0, float x1,
                       float y1)
{
    const int w = CDemoEngine::kWidth, h = CDemoEngine::kHeight;
    const auto column = [w](float f) { return std::clamp(int(f * float(w)), 0, w); };
    const auto row = [h](float f) { return std::clamp(int(f * float(h)), 0, h); };
    double sum = 0.0;
    int count = 0;
    for (int y = row(std::min(y0, y1)); y < row(std::max(y0, y1)); ++y)
        for (int x = column(std::min(x0, x1)); x < column(std::max(x0, x1)); ++x, ++count) {
            const uint32_t p = a[size_t(y) * w + x], q = b[size_t(y) * w + x];
            for (int shift : {0, 8, 16})
                sum += std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF));
        }
    return count ? sum / (3.0 * count) : 0.0;
}

// The turn in degrees between the rotations of two skin matrices (3x4 rows).
float TurnBetween(const float* a, const float* b)
{
    float trace = 0.0f;  // of a's rotation transposed times b's
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            trace += a[4 * r + c] * b[4 * r + c];
    return std::acos(std::clamp(0.5f * (trace - 1.0f), -1.0f, 1.0f)) * 180.0f / 3.14159265f;
}

// The height of the bind-pose point the skin matrix moves.
float SkinnedHeight(const float* m, const Vec3& p) { return m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7]; }

TEST(DoorSequenceDemo, ThePlayerInTheWatchsViewOpensTheDoorSoundsTheAlertAndWalksThePasser)
{
    // W held for 0.75 s from frame 10 (frames count from the press-fire screen's end).
    std::string error;
    ASSERT_TRUE(ReadInputScript("at 10 key 17 down\n+45 key 17 up\n", &g_script, &error)) << error;
    CClientGame::SetInputSystemCreate(CreateScriptedInput);
    CDemoEngine engine(CORVANE_DEMO_DIR,
                       std::vector<std::string>{"string game_client_factory = \"custom_game_client\";"});
    CClientGame::SetInputSystemCreate(nullptr);
    auto* game = dynamic_cast<CCustomGame*>(engine.Game());
    ASSERT_NE(game, nullptr) << "the engine did not start the rules game";
    ASSERT_NE(g_input, nullptr);
    game->SetFixedTimeStep(1, kFrame);
    static_cast<CUIMgr*>(game->GetUIMgr())->CallGameMenu(1);
    engine.RunFrames(2);
    corvane_test::PressFire(game);
    CSceneObject* knob = engine.Scene()->ObjectForName("door_knob");
    ASSERT_NE(knob, nullptr);
    // The knob's shown and hidden frames, and how often it changed between them.
    int frame = 0, shown = 0, hidden = 0, blinks = 0;
    bool was_hidden = (knob->GetSysFlags() & SCENE_OBJECT_HIDDEN) != 0;
    // The passer's face once the sequence holds it: the sentence it speaks and the phonemes its
    // visemes blend toward, in the order they came.
    CMAnimFacialCtx* face = nullptr;
    const CMAnimNodeFacial* face_node = nullptr;
    CLipSyncSentence* said = nullptr;  // the lip-sync manager's
    std::vector<int> phonemes;
    // The largest move of a muscle from its default toward the visemes of the phonemes being spoken,
    // and the muscle that made it.
    float viseme_move = 0.0f;
    int viseme_muscle = -1;
    // The passer's skinned figure and the head's and the jaw's skin matrices it skins with; its
    // chin, the jaw's lowest corner ahead. Read on the frames that skinned the figure (a model is
    // animated as it is drawn): the largest turn of the jaw from the head while the sentence
    // played, how far that dropped the chin, the largest turn while it did not, and the frames.
    CDMesh* figure = nullptr;
    const t_mesh_bone* head_bone = nullptr;
    const t_mesh_bone* jaw_bone = nullptr;
    Vec3 chin(0.0f, 1e9f, -1e9f);
    int skins = 0, speaking_frames = 0;
    float jaw_turn = 0.0f, chin_drop = 0.0f, silent_turn = 0.0f;
    const auto run_to = [&](int last) {
        while (frame < last) {
            g_input->SetFrame(++frame);
            engine.RunFrames(1);
            const bool now_hidden = (knob->GetSysFlags() & SCENE_OBJECT_HIDDEN) != 0;
            (now_hidden ? hidden : shown) += 1;
            blinks += now_hidden != was_hidden;
            was_hidden = now_hidden;
            if (figure->GetSkinCount() != skins) {
                skins = figure->GetSkinCount();
                const float turn = TurnBetween(head_bone->matrix, jaw_bone->matrix);
                if (face && face->sentence) {
                    ++speaking_frames;
                    if (turn > jaw_turn) {
                        jaw_turn = turn;
                        chin_drop = SkinnedHeight(head_bone->matrix, chin) - SkinnedHeight(jaw_bone->matrix, chin);
                    }
                } else {
                    silent_turn = std::max(silent_turn, turn);
                }
            }
            if (face && face->sentence) {
                said = face->sentence;
                if (phonemes.empty() || phonemes.back() != face->next_phoneme)
                    phonemes.push_back(face->next_phoneme);
                for (int phoneme : {face->prev_phoneme, face->next_phoneme}) {
                    float values[CMAnimNodeFacial::kMuscles];
                    face_node->GetVisemeValues(phoneme, face->sentence_weight, values);
                    for (int m = 0; m < CMAnimNodeFacial::kMuscles; ++m)
                        if (std::fabs(values[m] - face_node->GetMuscleDefault(m)) > viseme_move) {
                            viseme_move = std::fabs(values[m] - face_node->GetMuscleDefault(m));
                            viseme_muscle = m;
                        }
                }
            }
        }
    };
    const auto shot = [&] {
        game->Render(game->GetTime(), kFrame);
        engine.Finish();
        return engine.Pixels();
    };

    CScene* scene = engine.Scene();
    auto* sequence = dynamic_cast<CAnimationSequence*>(scene->ObjectForName("door_sequence"));
    ASSERT_NE(sequence, nullptr) << "the level holds the door sequence";
    CSceneObject* passer = scene->ObjectForName("passer");
    CSceneObject* watch = scene->ObjectForName("door_watch");
    CSceneObject* leaf = scene->ObjectForName("door");
    ASSERT_TRUE(passer && watch && leaf);
    auto* door = dynamic_cast<CCustomDoor*>(leaf->GetBoundGameObject());
    ASSERT_NE(door, nullptr);
    CSceneObject* post = scene->ObjectForName("sniper_post");
    ASSERT_NE(post, nullptr);
    auto* sniper = dynamic_cast<CSniperDummy*>(post->GetBoundGameObject());
    ASSERT_NE(sniper, nullptr) << "the sniper post's dummy";
    auto* path = ControllerOf<CAnimatableObject>(*sequence);
    auto* sound = ControllerOf<CAnimCtrlPlaySnd>(*sequence);
    auto* line = ControllerOf<CAnimCtrlCharacterSnd>(*sequence);
    ASSERT_TRUE(path && sound && line) << "the passer's path, the sound-effect and the passer's line controllers";
    ASSERT_EQ(path->GetTarget(), passer);
    CAnimatableParamTM* track = path->FindPathTrack();
    ASSERT_NE(track, nullptr);
    auto* passer_model = dynamic_cast<CAnimModel*>(passer);
    ASSERT_TRUE(passer_model && passer_model->GetSequencer());
    const int head_index = passer_model->GetSequencer()->FindBoneIndex("Bip01 Head");
    const int jaw_index = passer_model->GetSequencer()->FindBoneIndex("Bip01 Jaw");
    ASSERT_GE(jaw_index, 0) << "the passer's skeleton has no jaw";
    std::vector<CMesh*> meshes;
    passer_model->GetMeshes(&meshes);
    for (CMesh* mesh : meshes)
        if (auto* skinned = dynamic_cast<CDMesh*>(mesh))
            figure = skinned;
    ASSERT_NE(figure, nullptr) << "the passer's skinned figure";
    for (const CDMesh::t_skin_vertex& vertex : figure->GetSkinVertices())
        for (uint32_t i = 0; i < vertex.influence_count; ++i) {
            const CDMesh::t_influence& influence = figure->GetInfluences()[vertex.first_influence + i];
            if (influence.bone_index == head_index)
                head_bone = influence.bone;
            if (influence.bone_index != jaw_index)
                continue;
            jaw_bone = influence.bone;
            if (vertex.position.y < chin.y || (vertex.position.y == chin.y && vertex.position.z > chin.z))
                chin = vertex.position;
        }
    ASSERT_TRUE(head_bone && jaw_bone) << "no vertex of the passer's face follows its head and its jaw";
    skins = figure->GetSkinCount();
    const Vec3 passer_start = passer->GetWorldTM().GetTranslation();
    const float watch_start = watch->GetWorldTM().GetTranslation().y;

    // Standing at its start, the player is out of the watch's reach: nothing plays.
    run_to(8);
    EXPECT_FALSE(sequence->IsPlaying());
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSED);

    // Walking in, it comes into the watch's view: the sequence plays and starts the alert.
    int started = 0;
    while (frame < 80 && !started) {
        run_to(frame + 1);
        started = sequence->IsPlaying() ? frame : 0;
    }
    ASSERT_NE(started, 0) << "the watch never saw the player, at z "
                          << game->GetPlayer()->GetSceneObj()->GetWorldTM().GetTranslation().z;
    EXPECT_GE(started, 20) << "played before the player came near";
    auto* facial = dynamic_cast<CAgentFacialCtrl*>(line->GetFacial());
    ASSERT_NE(facial, nullptr) << "the passer's face";
    face = facial->GetFacialCtx();
    ASSERT_NE(face, nullptr) << "the passer's face did not load";
    face_node = facial->GetFacialNode();
    ASSERT_NE(face_node, nullptr);
    // A third of a second in: past the alert's key (0.2 s), before the door's and the passer's (0.5 s).
    run_to(started + 20);
    const float time_a = sequence->GetPosition();
    ASSERT_LT(time_a, 0.5f) << "the passer set off before the frame before";
    EXPECT_NE(sound->GetChannelEmitter(0), nullptr) << "the alert's key at 0.2 s plays";
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_CLOSED);
    const std::vector<uint32_t> before = shot();
    const float sniper_yaw = sniper->GetYaw();
    float wx = 0.0f, wy = 0.0f;

    // 3 s later: the door came open, the watch stands 4 higher and the passer is where its track
    // puts it at the sequence's time, 16 along x from its start.
    run_to(frame + 180);
    const float time_b = sequence->GetPosition();
    EXPECT_NEAR(time_b - time_a, 3.0f, 0.1f);
    EXPECT_EQ(door->GetState(), CCustomDoor::DS_OPEN);
    EXPECT_NEAR(watch->GetWorldTM().GetTranslation().y - watch_start, 4.0f, 1e-3f);
    Matrix44 expected;
    ASSERT_EQ(track->GetMatrix(sequence->GetTime(), &expected), 1);
    const Vec3 at = passer->GetWorldTM().GetTranslation();
    EXPECT_NEAR(at.x, expected.m[3], 1e-3f);
    EXPECT_NEAR(at.z, expected.m[11], 1e-3f);
    EXPECT_GT(at.x - passer_start.x, 12.0f) << "the passer walked along its track";
    // At 0.6 s the passer said its greeting: its face spoke the lip-sync sentence of the line, its
    // visemes blending from one phoneme to the next in the sentence's order.
    ASSERT_NE(said, nullptr) << "no sentence spoken";
    EXPECT_STREQ(said->GetName(), "DEMO_GREETING");
    std::vector<int> expected_phonemes;
    for (float at : {0.121f, 0.301f, 0.521f}) {
        float until = 0.0f, spare = 0.0f;
        expected_phonemes.push_back(said->GetPhonemeAt(at, &until, &spare));
    }
    ASSERT_GE(phonemes.size(), 3u) << "the visemes never changed";
    EXPECT_EQ(std::vector<int>(phonemes.begin(), phonemes.begin() + 3), expected_phonemes);
    EXPECT_NE(expected_phonemes[0], expected_phonemes[1]);
    // The face's visemes of those phonemes move its mouth muscles away from their rest values.
    EXPECT_GT(viseme_move, 0.1f) << "no viseme muscle took weight while the sentence played";
    EXPECT_GE(viseme_muscle, 2) << "the blink muscles moved, not a mouth muscle";
    // Those muscles turned the jaw on the frames drawn while the line played, and only then: the
    // lower face opened downward, by more than a few degrees.
    ASSERT_GT(speaking_frames, 0) << "the passer was never drawn while it spoke";
    EXPECT_GT(jaw_turn, 3.0f) << "the jaw hardly turned in " << speaking_frames << " frames of the line";
    EXPECT_GT(chin_drop, 0.05f) << "the jaw turned the chin up or aside";
    EXPECT_LT(silent_turn, 0.5f) << "the jaw turned while the passer was silent";
    // All the while the knob timer fired every half second: the knob's visibility group hid it and
    // showed it again, about as long each way.
    // One change every half second, less the first and the last.
    EXPECT_GE(blinks, int(frame * kFrame / 0.5f) - 2) << "the knob timer's blinks in " << frame << " frames";
    EXPECT_GT(hidden, frame / 4);
    EXPECT_GT(shown, frame / 4);
    // The sniper post over the floor chose a point of fire its ray hit and swept its aim about it.
    // The point is chosen at random: the floor, or the top of a crate, a wall or the pillar (30
    // high, the level's tallest), all far below the post at 60.
    EXPECT_EQ(sniper->HasPointOfFire(), 1);
    EXPECT_GT(sniper->GetPointOfFire().y, -0.5f) << "a point of fire below the floor";
    EXPECT_LT(sniper->GetPointOfFire().y, 30.5f) << "a point of fire above the level's geometry";
    EXPECT_NE(sniper->GetYaw(), sniper_yaw) << "the aim stood still";
    const std::vector<uint32_t> after = shot();
    ASSERT_EQ(before.size(), after.size());
    ASSERT_FALSE(before.empty());
    // The frames differ where the passer now stands and where the door's leaf swung from.
    CCamera* camera = game->GetCamera();
    const auto on_screen = [camera](const Vec3& point, float* x, float* y) {
        Vec3 right, up, forward;
        camera->GetAxes(right, up, forward);
        const Vec3 d = Vec3Sub(point, camera->GetPosition());
        const float depth = Vec3Dot(d, forward);
        if (depth <= 0.0f)
            return false;
        *x = 0.5f + 0.5f * Vec3Dot(d, right) / (depth * std::tan(camera->GetFovX() * 3.14159265f / 360.0f));
        *y = 0.5f - 0.5f * Vec3Dot(d, up) / (depth * std::tan(camera->GetFovY() * 3.14159265f / 360.0f));
        return *x > 0.0f && *x < 1.0f && *y > 0.0f && *y < 1.0f;
    };
    ASSERT_TRUE(on_screen(Vec3Add(at, Vec3(0.0f, 10.0f, 0.0f)), &wx, &wy)) << "the passer out of view";
    const float pixel_x = 6.0f / CDemoEngine::kWidth, pixel_y = 6.0f / CDemoEngine::kHeight;
    EXPECT_GT(DifferenceInBox(before, after, wx - pixel_x, wy - pixel_y, wx + pixel_x, wy + pixel_y), 10.0)
        << "the passer's place looks as before";
    // The closed leaf's face (hinged at x 60, 11 wide, 20 high), which swung away.
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
    ASSERT_TRUE(on_screen(Vec3(61.0f, 18.0f, 0.0f), &x0, &y0) && on_screen(Vec3(70.0f, 2.0f, 0.0f), &x1, &y1))
        << "the door out of view";
    EXPECT_GT(DifferenceInBox(before, after, x0, y0, x1, y1), 10.0) << "the door's leaf looks as before";
    g_input = nullptr;
}

}  // namespace
