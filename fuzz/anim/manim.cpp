// Arbitrary bytes read as a .manim graph, as text and as a binarized token
// stream, with every graph kind registered (the tests' node kind standing in
// for the later ones). A read that fails must leave the graph empty; one that
// succeeds is linked against a small skeleton, its nodes bound, and their
// OnTime records and commands fired for a window of time. The text form is
// then loaded by a meta-animation sequencer on a three-bone skeleton (with a
// clip "walk.anim" and the weight map "arms" for stream nodes), its first
// node played and evaluated at a few times: the pose buffer must be back at
// its start after every evaluation and the bone matrices free of NaN. The
// same graph is played again on an upright human skeleton with the look-at
// node's bones, a look-at context steered by the input's last bytes (a point
// within 10 m, the origin, no target) so that the body and head turns run,
// and a facial context with muscle values, an expression, eye targets and a
// sentence of phonemes (some outside 0..40) from the input's bytes. Every
// biped node read is given a role map on the generated soldier's skeleton
// (which it must accept) and on a three-bone one (which it must refuse), and
// its tables drive a post-processing pass with hits and recoil on the
// soldier's bind pose, which must leave every key a number. The choosing
// blenders are asked for their brackets and velocities at values from the
// input, every binding's external weight comes from the input, and a
// directional walk played as the first node is enabled and steered by the
// input (direction, speed, gait also outside 0..5, fixed step, boundary
// flags).
#include "../core/quiet_kernel.h"
#include "anim/anim_engine.h"
#include "anim/biped.h"
#include "anim/manim_buffer.h"
#include "anim/manim_ctx.h"
#include "anim/manim_kinds.h"
#include "anim/manim_node.h"
#include "anim/manim_selector.h"
#include "anim/manim_walkdir.h"
#include "anim/anim_imports.h"
#include "anim/manim_world.h"
#include "anim/meta_sequencer.h"
#include "core/server/engine_core.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/io/bin_lexer.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "foundation/io/text_lexer.h"
#include "support/anim/span_sentence.h"
#include "support/anim/test_manim_kinds.h"
#include "support/anim/test_manim_server.h"
#include "support/memory_file_system.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The core of every graph: the graph kinds registered, an animation engine over an in-memory file
// system and a meta-animation server of texts; the shared pose buffer is kept.
struct t_setup {
    CMemoryFileSystem* memory = new CMemoryFileSystem;
    CMultiFileSystem files{nullptr};
    CAnimEngine* engine = nullptr;
    CTestAnimCore* core = nullptr;
    CTextMAnimServer* server = nullptr;
};

t_setup& Setup()
{
    static t_setup* setup = [] {
        StartQuietKernel();
        RegisterTestMAnimKinds();
        auto* made = new t_setup;
        made->memory->SetFile("DATA\\MODELS\\ANIMATIONS\\walk.anim",
                              "1 ANIM_SEQUENCE \"walk\" { 2 0 30 1 30 2\n"
                              "{ \"arm\" 1 2 0 1 0 0 30 1 10 0 0 0 }\n"
                              "{ \"hand\" 2 1 0 1 0 0 2 0 0 0 1 0 30 0 0 1 1.5 0 } }\n");
        made->memory->SetFile("DATA\\MODELS\\ANIMATIONS\\walk.anim_cfg",
                              "{ l_foot_down 3 \"\" r_foot_down 12 \"\" }\n");
        made->memory->SetFile("DATA\\SKELETONS\\fuzz.skl_def", "skeleton { arms \"arm\" 1 \"hand\" 0.5 }\n");
        made->files.Mount(made->memory);
        made->engine = new CAnimEngine(&made->files);
        made->core = new CTestAnimCore;
        made->core->m_anim = made->engine;
        made->server = new CTextMAnimServer(made->core);
        made->core->m_server = made->server;
        if (!RegisterMAnimGraphKinds(made->core))
            abort();
        // The graphs' shared pose buffer is kept, not made afresh for each input's sequencers.
        CManimBuffer::AddUser();
        return made;
    }();
    return *setup;
}

CEngineCore* Core() { return Setup().core; }

const char kSkeleton[] = "1 SKELETON \"root\" 1 { \"root\" 0 1 0 0 0 0 1 0 0 0 0 1 0 1\n"
                         "{ \"arm\" 1 1 0 0 1 0 1 0 0 0 0 1 0 1 { \"hand\" 2 1 0 0 1 0 1 0 0 0 0 1 0 0 } } } 0\n";

// The human bones of the look-at node, upright: the pelvis frame x up and z forward, thighs down.
const char kHuman[] =
    "1 SKELETON \"Bip01\" 1 { \"Bip01\" 0 1 0 0 0 0 1 0 0 0 0 1 0 2\n"
    "{ \"PivotBIP\" 1 1 0 0 0 0 1 0 0 0 0 1 0 0 }\n"
    "{ \"Bip01 Pelvis\" 2 0 -1 0 0 1 0 0 1 0 0 1 0 3\n"
    " { \"Bip01 Spine\" 3 1 0 0 0.1 0 1 0 0 0 0 1 0 1 { \"Bip01 Spine1\" 4 1 0 0 0.1 0 1 0 0 0 0 1 0 1\n"
    "  { \"Bip01 Spine2\" 5 1 0 0 0.1 0 1 0 0 0 0 1 0 1 { \"Bip01 Spine3\" 6 1 0 0 0.1 0 1 0 0 0 0 1 0 1\n"
    "   { \"Bip01 Neck1\" 7 1 0 0 0.1 0 1 0 0 0 0 1 0 1 { \"Bip01 Head\" 8 1 0 0 0.1 0 1 0 0 0 0 1 0 1\n"
    "    { \"eye_L\" 9 1 0 0 0.1 0 1 0 0 0 0 1 0.05 0 } } } } } } }\n"
    " { \"Bip01 L Thigh\" 10 -1 0 0 0 0 -1 0 0.1 0 0 1 0 1 { \"Bip01 L Calf\" 11 1 0 0 0.45 0 1 0 0 0 0 1 0 0 } }\n"
    " { \"Bip01 R Thigh\" 12 -1 0 0 0 0 -1 0 -0.1 0 0 1 0 1 { \"Bip01 R Calf\" 13 1 0 0 0.45 0 1 0 0 0 0 1 0 0 } } } } 0\n";

// A look-at target from the input's last bytes: a point within 10 m of the origin, the origin, or none.
Vec3 LookAtTarget(const uint8_t* data, size_t size)
{
    if (size < 4)
        return Vec3(1e9f, 0.0f, 0.0f);
    const uint8_t* last = data + size - 4;
    if (last[3] % 8 == 0)
        return Vec3(0.0f, 0.0f, 0.0f);
    if (last[3] % 8 == 1)
        return Vec3(-1e9f, 0.0f, 0.0f);
    return Vec3((last[0] - 128) / 12.8f, (last[1] - 128) / 12.8f, (last[2] - 128) / 12.8f);
}

// A sentence of the input's bytes: each byte a span of 0.05 to 0.3 s with a phoneme from -10 to 53.
CSpanSentence FuzzSentence(const uint8_t* data, size_t size)
{
    std::vector<std::pair<float, int>> spans;
    float end = 0.0f;
    for (size_t i = 0; i < size && i < 64; ++i) {
        end += 0.05f + float(data[i] % 6) * 0.05f;
        spans.emplace_back(end, int(data[i] % 64) - 10);
    }
    return CSpanSentence(std::move(spans));
}

// The facial context driven by the input: values, an expression, eye targets and a sentence.
void SteerFace(CMAnimFacialCtx& c, CLipSyncSentence* sentence, const uint8_t* data, size_t size)
{
    c.SetModelName(size % 3 ? "walk" : "");
    float targets[CMAnimFacialCtx::kMuscles];
    for (int m = 0; m < CMAnimFacialCtx::kMuscles; ++m) {
        const uint8_t byte = size ? data[size_t(m) % size] : 0;
        c.SetMuscleValue(m, float(byte) / 128.0f - 0.5f);
        targets[m] = float(byte % 7) / 6.0f;
    }
    c.now = 0.0f;
    c.SetExpression(targets, size % 4 ? 0.3f : 0.0f);
    const Vec3 eye0(size % 5 ? 1.0f : 0.0f, 0.5f, size % 2 ? 1.0f : -1.0f), eye1(0.0f, 0.0f, 0.0f);
    c.SetEyeTargets(&eye0, size % 2 ? &eye1 : nullptr);
    c.blink_interval = 0.3f;
    c.PlaySentence(sentence, 0.02f, 1.0f);
}

// 1 when every bone matrix is free of NaN.
int MatricesAreNumbers(CMetaAnimSequencer& sequencer)
{
    for (int32_t b = 0; b < sequencer.GetBoneCount(); ++b)
        for (float value : sequencer.GetBones()[b].tm.m)
            if (std::isnan(value))
                return 0;
    return 1;
}

// The generated soldier's bones: name, parent index and model-space position (y up, facing +z).
struct t_soldier_bone {
    const char* name;
    int parent;
    float x, y, z;
};
const t_soldier_bone kSoldier[] = {
    {"Bip01", -1, 0.0f, 0.95f, 0.0f},           {"PivotBIP", 0, 0.0f, 0.0f, 0.0f},
    {"Bip01 Pelvis", 0, 0.0f, 0.95f, 0.0f},     {"Bip01 Spine", 2, 0.0f, 1.0f, 0.0f},
    {"Bip01 Spine1", 3, 0.0f, 1.1f, 0.0f},      {"Bip01 Spine2", 4, 0.0f, 1.2f, 0.0f},
    {"Bip01 Spine3", 5, 0.0f, 1.3f, 0.0f},      {"Bip01 Neck", 6, 0.0f, 1.45f, 0.0f},
    {"Bip01 Neck1", 7, 0.0f, 1.52f, 0.0f},      {"Bip01 Head", 8, 0.0f, 1.58f, 0.0f},
    {"eye_L", 9, -0.035f, 1.66f, 0.1f},         {"eye_R", 9, 0.035f, 1.66f, 0.1f},
    {"Bip01 L Clavicle", 6, -0.05f, 1.42f, 0.0f}, {"Bip01 L UpperArm", 12, -0.3f, 1.42f, 0.0f},
    {"Bip01 L Forearm", 13, -0.55f, 1.42f, 0.0f}, {"Bip01 L Hand", 14, -0.78f, 1.42f, 0.0f},
    {"ref_gun_l", 15, -0.86f, 1.42f, 0.03f},    {"Bip01 R Clavicle", 6, 0.05f, 1.42f, 0.0f},
    {"Bip01 R UpperArm", 17, 0.3f, 1.42f, 0.0f}, {"Bip01 R Forearm", 18, 0.55f, 1.42f, 0.0f},
    {"Bip01 R Hand", 19, 0.78f, 1.42f, 0.0f},   {"ref_gun_r", 20, 0.86f, 1.42f, 0.03f},
    {"Bip01 L Thigh", 3, -0.12f, 0.92f, 0.0f},  {"Bip01 L Calf", 22, -0.12f, 0.5f, 0.02f},
    {"Bip01 L Foot", 23, -0.12f, 0.08f, 0.0f},  {"Bip01 L Toe0", 24, -0.12f, 0.02f, 0.15f},
    {"Bip01 R Thigh", 3, 0.12f, 0.92f, 0.0f},   {"Bip01 R Calf", 26, 0.12f, 0.5f, 0.02f},
    {"Bip01 R Foot", 27, 0.12f, 0.08f, 0.0f},   {"Bip01 R Toe0", 28, 0.12f, 0.02f, 0.15f},
};
constexpr int kSoldierBones = int(sizeof(kSoldier) / sizeof(kSoldier[0]));

CFakeLinkTarget& SoldierSkeleton()
{
    static CFakeLinkTarget* skeleton = [] {
        std::vector<std::string> names;
        std::vector<int> parents;
        for (const t_soldier_bone& bone : kSoldier) {
            names.emplace_back(bone.name);
            parents.push_back(bone.parent);
        }
        return new CFakeLinkTarget(names, parents);
    }();
    return *skeleton;
}

int KeysAreNumbers(const CManimBuffer::t_frame& frame)
{
    for (int32_t b = 0; b < frame.count; ++b) {
        const CMAnimBonePose& pose = frame.poses[b];
        for (float value : {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y,
                            pose.rotation.z, pose.rotation.w})
            if (std::isnan(value))
                return 0;
    }
    return 1;
}

// The role maps, then a post-processing pass driven by the node's tables and the input's bytes.
void RunBiped(CMAnimNodeBiped& biped, const uint8_t* data, size_t size)
{
    CMAnimBipedCtx small_ctx(Core());
    CFakeLinkTarget small({"Bip01", "Bip01 Pelvis", "Bip01 Spine"});
    if (biped.SetCurrent(&small, &small_ctx) || biped.SetCurrent(&small, &small_ctx))
        abort();
    CMAnimBipedCtx ctx(Core());
    if (!biped.SetCurrent(&SoldierSkeleton(), &ctx))
        abort();
    CManimBuffer buffer;
    CManimBuffer::t_frame frame;
    if (!buffer.Init(64) || !buffer.AllocFrame(&frame, kSoldierBones))
        abort();
    for (int b = 0; b < kSoldierBones; ++b) {
        const t_soldier_bone& bone = kSoldier[b];
        const t_soldier_bone* parent = bone.parent >= 0 ? &kSoldier[bone.parent] : nullptr;
        frame.poses[b].position = parent ? Vec3(bone.x - parent->x, bone.y - parent->y, bone.z - parent->z)
                                         : Vec3(bone.x, bone.y, bone.z);
        frame.poses[b].rotation = Quat();
        frame.poses[b].flags = CMAnimBonePose::kValid;
    }
    // A few input bytes choose the context's inputs.
    auto byte = [&](size_t i) { return size ? float(data[i % size]) / 255.0f : 0.5f; };
    ctx.m_flags = size ? data[0] : 0;
    ctx.m_crouch = byte(1);
    ctx.m_tilt = byte(2) - 0.5f;
    ctx.m_move_dir = byte(3) * 7.0f;
    ctx.m_spine_yaw = byte(4) - 0.5f;
    ctx.m_body_twist = byte(5) - 0.5f;
    ctx.m_blend_time = byte(6);
    ctx.m_time = 0.0f;
    ctx.AddImpact(int32_t(size ? data[size - 1] % kSoldierBones : 20), Vec3(0.5f, 1.2f, -0.2f),
                  Vec3(byte(7) - 0.5f, 0.0f, 1.0f), int32_t(size % 5));
    ctx.AddRecoil(int32_t(size % 4), int32_t(size % 3));
    for (float time : {0.0f, 0.1f, 0.3f}) {
        ctx.m_dt = time - ctx.m_time;
        ctx.m_time = time;
        CMAnimNodeBiped::t_pose pose;
        pose.frame = &frame;
        if (!biped.ExtractLeg(BIPED_L_THIGH, frame, &pose.legs[0]) ||
            !biped.ExtractLeg(BIPED_R_THIGH, frame, &pose.legs[1]))
            abort();
        pose.root_offset[0] = byte(8) - 0.5f;
        pose.root_rot[0] = byte(9) * 2.0f - 1.0f;
        pose.root_rot[1] = byte(10) * 2.0f - 0.5f;
        biped.PostProcess(1.0f, ctx, pose, int(time > 0.2f), 0, byte(11));
        biped.TwistForTurn(byte(12) - 0.5f, pose);
        if (!KeysAreNumbers(frame))
            abort();
    }
    biped.SetCurrent(nullptr, nullptr);
}

// The directional walk's owner inputs from the input's first bytes.
void SteerWalk(CMAnimBipWalkDirCtx& c, const uint8_t* data, size_t size)
{
    auto byte = [&](size_t i) { return size ? int(data[i % size]) : 0; };
    c.enabled = 1;
    c.dir_angle = float(byte(0) - 128) / 10.0f;
    c.speed = float(byte(1) % 8);
    c.speed_ref = float(byte(2) % 4);
    c.gait = byte(3) % 12 - 3;
    c.fixed_step = byte(4) % 3 == 0 ? float(byte(5)) / 100.0f : CMAnimBipWalkDirCtx::kNoStep;
    c.dir_flags = uint32_t(byte(6) % 4);
}

// The choosing blenders' queries at values from the input.
void QueryChoosers(CMAnimNode* node, const uint8_t* data, size_t size)
{
    const float value = size ? float(data[size - 1]) / 64.0f - 1.0f : 0.5f;
    if (auto* selector = dynamic_cast<CMAnimBlenderSelector*>(node)) {
        const t_manim_bracket bracket = selector->FindBracket(value);
        if (bracket.i < 0 || bracket.j < bracket.i || !(bracket.t >= 0.0f && bracket.t <= 1.0f))
            abort();
    }
    if (auto* biped = dynamic_cast<CMAnimNodeBlenderBiped*>(node)) {
        biped->GetVelocityAt(value);
        biped->GetMinVelocity();
        biped->GetMaxVelocity();
    }
    if (auto* multi = dynamic_cast<CMAnimNodeBlenderMBiped*>(node))
        multi->FindSource(value);
}

// Loads the text with a sequencer on the skeleton, plays its first node and evaluates it at a few times.
void PlayGraph(const uint8_t* data, size_t size, const char* skeleton, size_t skeleton_size)
{
    t_setup& setup = Setup();
    setup.server->SetText("FUZZ\\g.manim", std::string(reinterpret_cast<const char*>(data), size));
    CMetaAnimSequencer sequencer(setup.core);
    CSourceMem source;
    source.SetData(skeleton, skeleton_size);
    CIStream stream;
    stream.OpenSource("fuzz.mdl", &source, nullptr, 0);
    if (!sequencer.Load(&stream))
        abort();
    CMetaAnimSequencer::t_loaded_manim* loaded = sequencer.LoadMetaAnimation("FUZZ\\g.manim");
    if (!loaded)
        return;
    CMAnimNode* root = loaded->ctx->GetNode(0);
    CMetaAnimSequencer::t_instance_handle instance = root ? sequencer.PlayMetaAnimation(loaded, root, {}) : nullptr;
    if (instance && root->HasRuntimeContext())
        if (auto* look = dynamic_cast<CMAnimHumanCtrlCtx*>(sequencer.FindRuntimeContext(instance, root->m_index))) {
            look->target = LookAtTarget(data, size);
            look->yaw_offset = size % 2 ? 30.0f : 0.0f;
        }
    if (instance && root->HasRuntimeContext())
        if (auto* walk = dynamic_cast<CMAnimBipWalkDirCtx*>(sequencer.FindRuntimeContext(instance, root->m_index)))
            SteerWalk(*walk, data, size);
    for (size_t i = 0; i < loaded->bindings.size(); ++i)
        loaded->bindings[i]->m_weight = size ? float(data[i % size]) / 50.0f - 1.0f : 0.0f;
    CSpanSentence sentence = FuzzSentence(data, size);
    CMAnimFacialCtx* face = nullptr;
    if (instance && root->HasRuntimeContext())
        if ((face = dynamic_cast<CMAnimFacialCtx*>(sequencer.FindRuntimeContext(instance, root->m_index))))
            SteerFace(*face, &sentence, data, size);
    CRecordingEventTarget target;
    CManimBuffer* buffer = CManimBuffer::GetShared();
    const int32_t top = buffer->GetTop();
    for (float time : {0.0f, 0.04f, 0.5f, 1.7f, 0.2f, 40.0f}) {
        sequencer.SetTime(time);
        if (face)
            face->now = time;
        sequencer.AccessMatrixCache(1);
        if (buffer->GetTop() != top || !MatricesAreNumbers(sequencer))
            abort();
        CManimBuffer::t_frame frame;
        if (instance && sequencer.EvaluateInstancePose(instance, &frame)) {
            buffer->PopFrame(frame);
            if (buffer->GetTop() != top)
                abort();
        }
    }
    if (instance)
        sequencer.StopMetaAnimation(instance);
    sequencer.UnloadMetaAnimation(loaded);
}

void ReadGraph(const uint8_t* data, size_t size, int binarized)
{
    CSourceMem source;
    source.SetData(data, size);
    CIStream stream;
    stream.OpenSource("fuzz.manim", &source, nullptr, binarized);
    stream.PushLexer(binarized ? static_cast<CLexer*>(&g_BinLexer) : &g_TextLexer);
    CMAnimCtx ctx(Core());
    const int read = ctx.Init(&stream);
    stream.PopLexer();
    if (!read) {
        if (ctx.GetNodeCount() != 0 || ctx.GetInputCount() != 0)
            abort();
        return;
    }
    CFakeLinkTarget skeleton({"Bip01", "Bip01 L Foot", "Bip01 R Foot"});
    ctx.Link(&skeleton);
    if (!ctx.IsLinked())
        abort();
    CRecordingEventTarget target;
    for (int i = 0; i < ctx.GetNodeCount(); ++i) {
        CMAnimNode* node = ctx.GetNode(i);
        if (node->m_index != i)
            abort();
        CMAnimNodeBinding binding;
        node->BuildBoneMapping(&binding, &skeleton);
        node->GetRuntimeNodes();
        node->FireOnTime(1.3f, 0.1f, &target);
        node->FireCommands(0.1f, 1.3f, &target);
        node->FireCommands(0.5f, 0.5f, &target);
        if (auto* biped = dynamic_cast<CMAnimNodeBiped*>(node))
            RunBiped(*biped, data, size);
        QueryChoosers(node, data, size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadGraph(data, size, 0);
    ReadGraph(data, size, 1);
    PlayGraph(data, size, kSkeleton, sizeof(kSkeleton) - 1);
    PlayGraph(data, size, kHuman, sizeof(kHuman) - 1);
    return 0;
}
