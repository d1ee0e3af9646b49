// The motion mixer, bone interfaces and bone controllers on an animated
// object over the generated soldier's skeleton and clips: walk_f then idle
// with a cross-fade, the right hand following the walk, a controller moving
// the hand and outliving its object, and a bone weight table.
#include "anim_keyed_fixture.h"
#include "anim/anim_object.h"
#include "anim/manim_kinds.h"
#include "anim/motion.h"
#include "core/server/core_factory.h"
#include "foundation/io/istream.h"
#include "foundation/io/source_mem.h"
#include "support/anim/test_manim_server.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace anim_test {
namespace {

// Reads a whole file through its stream buffer. A file that can't be opened gives an empty string
// rather than an error, so a missing skeleton shows up later, when the object or the reference
// sequencer reads its block.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A graph adaptor that keeps its last weight and the codes of its events.
class CNotedAdaptor : public CMetaAnimAdaptor {
public:
    using CMetaAnimAdaptor::CMetaAnimAdaptor;
    // The base call passes the weight on to the graph instance; without it the pose would not
    // follow the fades. The copy goes into a variable of the test, so it can still be read after
    // the mixer has deleted the adaptor.
    void SetWeight(float weight) override
    {
        CMetaAnimAdaptor::SetWeight(weight);
        *m_weight = weight;
    }
    void OnMotionEvent(const CMotionMixer::t_motion_event* event) override { m_events->push_back(event->code); }

    // Both pointers are followed without a null check, so they must be set before the adaptor is
    // queued, and their targets must outlive it.
    float* m_weight = nullptr;
    std::vector<int>* m_events = nullptr;
};

// Moves its bone by half a unit along the bone's own y axis and notes the time it was given.
class CLiftController : public CBoneControllerImpl {
public:
    using CBoneControllerImpl::CBoneControllerImpl;
    // Runs while the pose is being built, not when the controller is attached. The recorded time
    // starts at -1, so a controller that was not called can be told from one called at time 0.
    int OnBoneUpdate(float time) override
    {
        m_time = time;
        Translate(0.0f, 0.5f, 0.0f);
        return 1;
    }
    float m_time = -1.0f;
};

// Builds a small engine around the soldier: files, animation engine, core, graph server, then an
// object whose sequencer plays the two-node graph. The tests reach the sequencer and the graph
// through plain pointers that are good only while the object lives.
class MotionSoldierTest : public KernelCoreTest {
protected:
    void SetUp() override
    {
        KernelCoreTest::SetUp();
        ASSERT_TRUE(m_files.Init(CORVANE_DEMO_STAGED "/"));
        m_engine = std::make_unique<CAnimEngine>(&m_files);
        m_core = std::make_unique<CTestAnimCore>();
        // The node kinds, the sequencer factory and the mixer are registered before the object is
        // created. The cast to CMetaAnimSequencer further down relies on the object having the
        // sequencer type registered here.
        ASSERT_TRUE(RegisterMAnimGraphKinds(m_core.get()));
        CEngineCore* core = m_core.get();
        ASSERT_TRUE(RegisterCoreFactory(core, "anim_sequencer", [core] { return new CMetaAnimSequencer(core); }));
        ASSERT_TRUE(RegisterMotionMixer(core));
        m_server = std::make_unique<CTextMAnimServer>(core);
        m_core->m_anim = m_engine.get();
        m_core->m_server = m_server.get();
        // The node ids are what Motion looks up, so a test picks a clip by the name walk_f or
        // idle.
        m_server->SetText("DEMO\\motions.manim", "manim_stream { id \"walk_f\" stream \"walk_f.anim\" }\n"
                                                 "manim_stream { id \"idle\" stream \"idle.anim\" }\n");
        m_skeleton = ReadText(CORVANE_DEMO_STAGED "/DATA/MODELS/DEMO/soldier.skeleton");
        // A model without meshes or parts: the soldier's sequencer block alone.
        const std::string model = "7\n" + m_skeleton + "\n0\n0\n0\n0\n-1.0\n";
        CSourceMem source;
        source.SetData(model.data(), model.size());
        CIStream stream;
        stream.OpenSource("soldier.mdl", &source, nullptr, false);
        m_object = std::make_unique<CAnimObject>(core);
        ASSERT_TRUE(m_object->Init(&stream, 0));
        m_sequencer = dynamic_cast<CMetaAnimSequencer*>(m_object->GetSequencer());
        ASSERT_TRUE(m_sequencer);
        m_graph = m_sequencer->LoadMetaAnimation("DEMO\\motions.manim");
        ASSERT_TRUE(m_graph);
    }
    void TearDown() override
    {
        // Taken down in the reverse order of SetUp: the object and the server were made with the
        // core, and the core holds a bare pointer to the engine, so the engine goes last.
        // Resetting an object that a test has already released does nothing.
        m_object.reset();
        m_server.reset();
        m_core.reset();
        m_engine.reset();
        KernelCoreTest::TearDown();
    }
    // Makes an adaptor for one node of the loaded graph. Once Enqueue accepts it the mixer owns it
    // and deletes it when the motion is removed, so the caller must not delete it.
    CNotedAdaptor* Motion(const char* node, float* weight, std::vector<int>* events)
    {
        auto* adaptor =
            new CNotedAdaptor(m_graph, m_sequencer->FindManimNode(m_graph, node), m_sequencer, nullptr);
        adaptor->m_weight = weight;
        adaptor->m_events = events;
        return adaptor;
    }
    // Compares addresses without following the adaptor pointer, so it may be called with an
    // adaptor the mixer has already deleted; the answer is then null.
    static const CMotionMixer::t_motion* EntryOf(const CMotionMixer& mixer, const CAnimAdaptor* adaptor)
    {
        for (const CMotionMixer::t_motion* entry = mixer.GetQueueHead(); entry; entry = entry->next)
            if (entry->adaptor == adaptor)
                return entry;
        return nullptr;
    }

    // Declared first and therefore destroyed last, since the engine keeps its address.
    CMultiFileSystem m_files{nullptr};
    std::unique_ptr<CAnimEngine> m_engine;
    std::unique_ptr<CTestAnimCore> m_core;
    std::unique_ptr<CTextMAnimServer> m_server;
    std::string m_skeleton;
    std::unique_ptr<CAnimObject> m_object;
    CMetaAnimSequencer* m_sequencer = nullptr;
    CMetaAnimSequencer::t_loaded_manim* m_graph = nullptr;
};

// Gives the largest absolute difference between matching elements, so 0 means equal matrices and
// one bound covers both rotation and translation.
float MaxDifference(const Matrix44& a, const Matrix44& b)
{
    float most = 0.0f;
    for (int i = 0; i < 16; ++i)
        most = std::max(most, std::fabs(a.m[i] - b.m[i]));
    return most;
}

TEST_F(MotionSoldierTest, WalkThenIdleCrossFadeWithBlendFactorsSummingToOne)
{
    CMotionMixer* mixer = m_object->GetMotionMixer();
    ASSERT_TRUE(mixer);
    EXPECT_EQ(m_object->GetMotionMixer(), mixer);
    // The mixer needs its sequencer for ClearQueues at the end, which does nothing without one.
    mixer->SetSequencer(m_sequencer);

    // The hand as a reference sequencer poses it with walk_f alone.
    CMetaAnimSequencer reference(m_core.get());
    ASSERT_TRUE(ReadSequencerBlock(reference, m_skeleton));
    CMetaAnimSequencer::t_loaded_manim* graph = reference.LoadMetaAnimation("DEMO\\motions.manim");
    ASSERT_TRUE(reference.PlayMetaAnimation(graph, reference.FindManimNode(graph, "walk_f"), {}));
    CBoneInterface hand(m_object.get());
    ASSERT_EQ(hand.Bind("Bip01 R Hand"), 1);
    EXPECT_EQ(hand.Bind("Bip01 R Claw"), 0);
    // Bound again after the failed attempt, so the checks below do not depend on what a refused
    // name leaves behind.
    ASSERT_EQ(hand.Bind("Bip01 R Hand"), 1);
    INodeBinding& binding = hand;
    EXPECT_STREQ(binding.GetName(), "Bip01 R Hand");

    float walk_weight = -1.0f, idle_weight = -1.0f;
    std::vector<int> walk_events, idle_events;
    CNotedAdaptor* walk = Motion("walk_f", &walk_weight, &walk_events);
    CMotionMixer::t_motion_params params;
    params.fade_in = params.fade_out = 0.3f;
    // The repeats keep walk_f from running out by itself, so its fade-out comes from the queueing
    // of idle.
    params.repeat_count = 10;
    ASSERT_TRUE(mixer->Enqueue(0, walk, params));

    const float dt = 1.0f / 30.0f;
    float time = 0.0f;
    Matrix44 first;
    int frame = 0, fade_frames = 0;
    CNotedAdaptor* idle = nullptr;
    for (; frame < 40; ++frame) {
        time += dt;
        // The mixer goes first, because it starts the motions and sets their weights, which the
        // pose for this time then uses.
        mixer->Update(time, dt);
        m_sequencer->SetTime(time);
        const CMotionMixer::t_motion* walk_entry = EntryOf(*mixer, walk);
        // The 0.3 s fade-in takes about nine frames, so this branch is running by frame 10. It
        // ends when idle is queued at frame 14, where the time is 15/30 = 0.5 s.
        if (!idle && walk_entry && !(walk_entry->flags & CMotionMixer::t_motion::FADING_IN)) {
            // walk_f at full weight: the hand follows the walk as the reference poses it.
            EXPECT_FLOAT_EQ(walk_weight, 1.0f);
            reference.SetTime(time);
            reference.AccessMatrixCache(1);
            const Matrix44& pose = binding.GetMatrix();
            EXPECT_LT(MaxDifference(pose, reference.FindBone("Bip01 R Hand")->tm), 1e-5f) << frame;
            if (frame == 10)
                first = pose;
            if (frame == 14) {
                EXPECT_GT(MaxDifference(pose, first), 1e-3f);  // it moves with the clip
                Vec3 position;
                Matrix44 placed;
                placed.SetIdentity();
                placed.SetTranslation(Vec3(10, 0, 0));
                ASSERT_EQ(hand.GetBonePosition(placed, &position), 1);
                EXPECT_NEAR(position.x, pose.m[3] + 10.0f, 1e-5f);
                // idle after walk_f's fade-in has ended, with a 0.3 s cross-fade.
                idle = Motion("idle", &idle_weight, &idle_events);
                params.repeat_count = 5;
                ASSERT_TRUE(mixer->Enqueue(0, idle, params));
                // The cut sends its fade-out event from inside Enqueue, before the next update.
                EXPECT_EQ(walk_events, (std::vector<int>{0, 1}));
            }
            continue;
        }
        if (!idle)
            continue;
        const CMotionMixer::t_motion* idle_entry = EntryOf(*mixer, idle);
        ASSERT_TRUE(idle_entry);
        // The blends run linearly in opposite directions, and the weights are their smoothsteps,
        // which also add up to one: blends of 0.25 and 0.75 give 0.15625 + 0.84375 = 1.
        if (walk_entry) {
            ++fade_frames;
            EXPECT_NEAR(walk_entry->blend + idle_entry->blend, 1.0f, 1e-5f) << frame;
            EXPECT_NEAR(walk_weight + idle_weight, 1.0f, 1e-5f) << frame;
            EXPECT_GT(idle_entry->blend, 0.0f);
        }
    }
    // A fade of 0.3 s spans nine steps of 1/30 s, and the last may already remove walk_f, hence at
    // least eight.
    EXPECT_GE(fade_frames, 8);
    EXPECT_EQ(walk_events, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(idle_events, (std::vector<int>{0}));
    EXPECT_FLOAT_EQ(idle_weight, 1.0f);
    EXPECT_EQ(mixer->GetChannel(0).num_queued_anims, 1u);
    std::vector<CMetaAnimSequencer::t_instance_handle> instances;
    m_sequencer->GetInstanceList(instances);
    EXPECT_EQ(instances.size(), 1u);  // walk_f's instance went with its adaptor
    mixer->ClearQueues();
    // Clearing removes the motion at once, so code 2 follows code 0 with no fade-out event between
    // them.
    EXPECT_EQ(idle_events, (std::vector<int>{0, 2}));
    instances.clear();
    m_sequencer->GetInstanceList(instances);
    EXPECT_TRUE(instances.empty());
}

TEST_F(MotionSoldierTest, AControllerMovesItsBoneAndOutlivesItsObject)
{
    CBoneInterface hand(m_object.get());
    ASSERT_EQ(hand.Bind("Bip01 R Hand"), 1);
    m_sequencer->SetTime(0.75f);
    // Kept as a copy, because the controller is about to change the bone's matrix.
    const Matrix44 before = hand.GetMatrix();

    CLiftController lift(m_object.get());
    ASSERT_EQ(lift.Attach("Bip01 R Hand"), 1);
    CBoneControllerImpl second(m_object.get());
    EXPECT_EQ(second.Attach("Bip01 R Hand"), 0);  // the bone has a controller already
    EXPECT_EQ(second.Attach("no such bone"), 0);
    EXPECT_EQ(second.Detach(), 0);
    // The time has not changed since the last read, so without this the cached pose would be
    // returned and the controller would not be called.
    lift.InvalidatePose();
    EXPECT_FALSE(m_sequencer->IsCacheValid());
    const Matrix44 lifted = hand.GetMatrix();
    EXPECT_FLOAT_EQ(lift.m_time, 0.75f);  // the sequencer's time
    // Half a unit along the hand's own y axis.
    for (int row = 0; row < 3; ++row)
        EXPECT_NEAR(lifted.m[4 * row + 3] - before.m[4 * row + 3], 0.5f * before.m[4 * row + 1], 1e-5f) << row;
    Matrix44 out;
    Matrix44 placed;
    placed.SetIdentity();
    ASSERT_EQ(lift.GetBoneMatrix(placed, &out), 1);
    EXPECT_LT(MaxDifference(out, lifted), 1e-6f);

    // The controllers and the bone interface are still alive here. From now on the matrices read
    // as identity, calls with a result return 0, and the others have no effect.
    m_object.reset();
    const Matrix44& bone = lift.GetBone();
    Matrix44 identity;
    identity.SetIdentity();
    EXPECT_EQ(MaxDifference(bone, identity), 0.0f);
    EXPECT_EQ(MaxDifference(lift.GetBoneUpdated(), identity), 0.0f);
    EXPECT_EQ(lift.GetBoneMatrix(placed, &out), 0);
    EXPECT_EQ(lift.Attach("Bip01 R Hand"), 0);
    EXPECT_EQ(lift.Detach(), 0);
    lift.Translate(1, 2, 3);  // nothing to move
    lift.InvalidatePose();
}

TEST_F(MotionSoldierTest, AWeightTableKeepsTheBonesItsMapNames)
{
    CSklWeightMgr::t_weight_map map;
    map.name = "right_arm";
    // The skeleton has the hand but no claw. Build still succeeds: the unknown name is passed
    // over, the hand gets 0.5, and bones the map leaves out get 0.
    map.entries = {{"Bip01 R Hand", 0.5f}, {"Bip01 R Claw", 1.0f}};
    CBoneWeightTable table;
    EXPECT_EQ(table.GetName(), nullptr);
    ASSERT_EQ(table.Build(m_sequencer, &map), 1);
    EXPECT_STREQ(table.GetName(), "right_arm");
    ASSERT_EQ(table.GetCount(), m_sequencer->GetNumNodes());
    const int hand = m_sequencer->FindBoneIndex("Bip01 R Hand");
    for (int i = 0; i < table.GetCount(); ++i)
        EXPECT_FLOAT_EQ(table.GetWeights()[i], i == hand ? 0.5f : 0.0f) << i;
}

} // namespace
} // namespace anim_test
