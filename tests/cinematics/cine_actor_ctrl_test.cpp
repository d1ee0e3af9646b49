// The cinematics actor controller: the graph's node runs on the model's
// sequencer with the normalised cinematics time, a new actor name swaps the
// graph, the actor's or the model's destruction stops it, and a new model or
// animated object takes the cinematics over.
#include "cine_fixture.h"

#include "anim/anim_engine.h"
#include "anim/anim_object.h"
#include "anim/manim_kinds.h"
#include "cinematics/cine/cine_actor.h"
#include "cinematics/controllers/ctrl_cine_actor.h"
#include "cinematics/params/anim_param.h"
#include "core/refobj/ref_obj_server.h"
#include "foundation/filesystem/multi_file_system.h"
#include "foundation/ntuple/ntuple.h"
#include "foundation/strings/crc32.h"
#include "geometry/model/anim_model.h"
#include "mesh/meshes/mesh_sys_mem.h"
#include "scene/subdivision/daabb_subdiv.h"
#include "support/anim/test_manim_kinds.h"
#include "support/anim/test_manim_server.h"

#include <memory>
#include <string>
#include <vector>

namespace cine_test {
namespace {

// The property is called Cinematics in the definitions but fills the member cinematics_id. Its
// keys hold actor names, and the test sets them through the start track.
const char* const kCineActorDefs = R"(anim_ctrl_cineactor
{
    annotations { animation_controller 1 "" animation_controller_ui_description "Cinematics actor" "" }
    properties
    {
        { property_id "Cinematics" "" property_animatable "animatable_param_string" "" property_ui_widget "string" "" property_ntuple "cinematics_id" "" }
    }
}
)";

// A model node whose animated object (one part, a meta-animation sequencer) the test makes.
class CActorTestModel : public CAnimModel {
public:
    CActorTestModel(CScene* scene, CEngineCore* anim_core, CRefObjServer* meshes) : CAnimModel(scene)
    {
        // Adopting the animated object is what gives the model its sequencer. The method is made
        // public below so that a test can later replace the object in a living model.
        AdoptModel(CAnimObject::CreateFromMeshes(anim_core, {new CMeshSysMem(meshes)}, "Body"));
    }
    using CAnimModel::AdoptModel;
};

// The controller joins three things: a key names an actor in the scene, the actor names a graph,
// and the graph runs on the model's sequencer. The fixture supplies two actors, a text server with
// their graphs, and a model placed at x = 5.
class CineActorCtrlTest : public CineTest {
protected:
    void SetUp() override
    {
        CineTest::SetUp();
        ASSERT_TRUE(m_world->Define(kCineActorDefs));
        RegisterTestMAnimKinds();
        m_anim_core.m_anim = &m_engine;
        m_anim_core.m_server = &m_server;
        ASSERT_TRUE(RegisterMAnimGraphKinds(&m_anim_core));
        // The two graphs last 4 and 2 units. The same elapsed time therefore gives different
        // normalised values, and a result tells which graph's duration was used.
        m_server.SetText("DATA\\CINE\\hero.manim", "manim_test { id \"actor_cinematics\" duration 4 }");
        m_server.SetText("DATA\\CINE\\villain.manim", "manim_test { id \"actor_cinematics\" duration 2 }");
        m_world->Scene().m_subdivision = &m_subdivision;
        m_model = std::make_unique<CActorTestModel>(&m_world->Scene(), &m_anim_core, &m_meshes);
        m_model->SetName("hero_model");
        Matrix44 local;
        local.SetTranslationMatrix(Vec3(5.0f, 0.0f, 0.0f));
        m_model->SetLocalTM(local, 0);
        ASSERT_NE(Sequencer(), nullptr);
        m_actors[0] = Actor("hero_cine", "hero.manim");
        m_actors[1] = Actor("villain_cine", "villain.manim");
        m_controller = std::make_unique<CAnimatableCineActor>(&m_world->Scene());
        ASSERT_EQ(m_controller->SetTarget(m_model.get()), 1);
        TakeErrors();
    }
    void TearDown() override
    {
        // The controller goes while its model and actors still exist, so that it can stop the
        // graph on a living sequencer. An actor may already be gone, since one test deletes it
        // itself.
        m_controller.reset();
        for (auto& actor : m_actors) {
            if (actor)
                m_world->Scene().RemoveObject(actor.get());
            actor.reset();
        }
        DropModel();
        // The scene belongs to the base fixture and outlives the subdivision, which is a member
        // here, so its pointer is cleared first. The model has left the subdivision by then.
        m_world->Scene().m_subdivision = nullptr;
        CineTest::TearDown();
    }
    // An actor of that name in the scene naming DATA\CINE\<file>.
    std::unique_ptr<CCinematicsActor> Actor(const char* name, const char* file)
    {
        auto actor = std::make_unique<CCinematicsActor>(&m_world->Scene());
        actor->SetName(name);
        std::string text = WriteRecord(*actor);
        // The last pair of empty strings in the record stands for file and folder, and the 5
        // characters replaced are two quotes, a line break and two quotes. The text form escapes
        // backslashes, so the record holds them doubled and the folder reads back as DATA\CINE\.
        text.replace(text.rfind("\"\"\n\"\""), 5, std::string("\"") + file + "\" \"DATA\\\\CINE\\\\\"");
        EXPECT_EQ(ReadRecord(*actor, text), 1);
        m_world->Scene().AddObject(actor.get());
        return actor;
    }
    void Key(float time, const char* actor)
    {
        CNTuple::t_item item;
        CNTuple value(&item, 1);
        value.SetString(0, actor);
        // The track is looked up through the controller's own constant, so the helper follows if
        // the property is renamed.
        CAnimatableParam* track = m_controller->GetParam(m_controller->FindParam(CAnimatableCineActor::kStartTrack));
        ASSERT_NE(track, nullptr);
        ASSERT_EQ(track->AddKey(time), 1);
        ASSERT_EQ(track->SetKeyValue(time, value), 1);
    }
    // The sequencer is fetched afresh at each call, because a model that adopts another animated
    // object gets another sequencer with it.
    CMetaAnimSequencer* Sequencer() { return dynamic_cast<CMetaAnimSequencer*>(m_model->GetSequencer()); }
    float CinematicsTime()
    {
        // The controller publishes its time on the sequencer as a float keyed by the checksum of
        // its name. The -1 stands for "not there", which a real time cannot be, since it starts at
        // 0.
        const float* value = Sequencer()->FindNamedFloat(Crc32(CAnimatableCineActor::kTimeValue));
        return value ? *value : -1.0f;
    }
    // The model leaves the subdivision and is deleted, as the scene deletes its objects.
    void DropModel()
    {
        if (m_model)
            m_model->UnmapFromSubdivision(m_model.get());
        m_model.reset();
    }
    bool Playing() const { return (m_model->GetRtFlags() & SO_CINEMATICS_PLAYING) != 0; }
    bool Mapped() const { return (m_model->GetRtFlags() & SO_MAPPED) != 0; }

    // The order of these members matters: the engine takes the address of the file system, and the
    // server that of the animation core. Members are destroyed in reverse, so controller, actors
    // and model go before what they run on.
    CMultiFileSystem m_files{nullptr};
    CAnimEngine m_engine{&m_files};
    CTestAnimCore m_anim_core;
    CTextMAnimServer m_server{&m_anim_core};
    CRefObjServer m_meshes;
    CDAABBSubdiv m_subdivision{nullptr};
    std::unique_ptr<CActorTestModel> m_model;
    std::unique_ptr<CCinematicsActor> m_actors[2];
    std::unique_ptr<CAnimatableCineActor> m_controller;
};

TEST_F(CineActorCtrlTest, CinematicsTimeRunsFromTheFirstKeyWithoutUpperClamp)
{
    Key(10.0f, "hero_cine");
    m_controller->pos_offsx = 1.0f;
    m_controller->pos_offsz = 3.0f;
    // A nonzero id shows that playing drops the model's cached light, which would no longer fit
    // once the graph moves it.
    m_model->m_light_cache_id = 7;
    ASSERT_EQ(m_controller->OnActivate(), 1);
    struct t_case {
        float time;
        float low, high;  // the cinematics time lies in [low, high]
    };
    // Time counts from the first key at 10 and is divided by the duration 4. Time 0 is held at 0,
    // time 12 gives just under 0.5, and time 15 just under 1.25, so the value may run past 1.
    const t_case cases[] = {{0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, {12.0f, 0.4999f, 0.49999994f},
                            {15.0f, 1.2499f, 1.24999994f}};
    for (const t_case& c : cases) {
        ASSERT_EQ(m_controller->UpdateAtTime(c.time), 1);
        ASSERT_TRUE(m_controller->IsPlaying()) << c.time;
        const float value = CinematicsTime();
        EXPECT_GE(value, c.low) << c.time;
        EXPECT_LE(value, c.high) << c.time;
        EXPECT_LT(value, c.time > 10.0f ? (c.time - 10.0f) / 4.0f : 0.0001f) << "just under: " << c.time;
    }
    EXPECT_TRUE(Playing());
    EXPECT_EQ(m_model->m_light_cache_id, 0);
    Matrix44 root;
    // The root matrix undoes the model's own placement of x = 5 and applies the offsets 1 and 3,
    // which puts the model at (1, 0, 3). Once stopped, the local placement alone counts and x is 5
    // again.
    ASSERT_EQ(m_model->GetRootTM(&root), 1);
    const Vec3 placed = root.GetTranslation();
    EXPECT_NEAR(placed.x, 1.0f, 1e-5f) << "the local placement undone, the offsets added";
    EXPECT_NEAR(placed.y, 0.0f, 1e-5f);
    EXPECT_NEAR(placed.z, 3.0f, 1e-5f);

    ASSERT_EQ(m_controller->OnStop(), 1);
    EXPECT_FALSE(m_controller->IsPlaying());
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(Mapped());
    ASSERT_EQ(m_model->GetRootTM(&root), 1);
    EXPECT_NEAR(root.GetTranslation().x, 5.0f, 1e-5f) << "the root matrix is the identity again";
}

TEST_F(CineActorCtrlTest, NewActorNameStopsAndUnloadsTheOldGraph)
{
    Key(0.0f, "hero_cine");
    Key(20.0f, "villain_cine");
    ASSERT_EQ(m_controller->OnPlay(), 1);
    ASSERT_EQ(m_controller->UpdateAtTime(1.0f), 1);
    EXPECT_EQ(m_controller->GetActor(), m_actors[0].get());
    EXPECT_NE(Sequencer()->FindMetaAnimation("DATA\\CINE\\hero.manim"), nullptr);
    ASSERT_EQ(m_controller->UpdateAtTime(21.0f), 1);
    EXPECT_EQ(m_controller->GetActor(), m_actors[1].get());
    EXPECT_EQ(Sequencer()->FindMetaAnimation("DATA\\CINE\\hero.manim"), nullptr) << "unloaded";
    EXPECT_NE(Sequencer()->FindMetaAnimation("DATA\\CINE\\villain.manim"), nullptr);
    EXPECT_TRUE(m_controller->IsPlaying());
    std::vector<CMetaAnimSequencer::t_instance_handle> instances;
    Sequencer()->GetInstanceList(instances);
    EXPECT_EQ(instances.size(), 1u) << "the old instance stopped";
    // If time restarted with each actor, the key at 20 would give (21 - 20) / 2 = 0.5 here. The
    // first key on the track stays the origin even after the graph is swapped.
    EXPECT_NEAR(CinematicsTime(), 10.5f, 1e-3f) << "(21 - 0) / 2: the new graph's duration, the first key at 0";
}

TEST_F(CineActorCtrlTest, DestroyedActorOrModelStopsTheCinematics)
{
    Key(0.0f, "hero_cine");
    ASSERT_EQ(m_controller->OnActivate(), 1);
    ASSERT_EQ(m_controller->UpdateAtTime(1.0f), 1);
    ASSERT_TRUE(m_controller->IsPlaying());
    m_world->Scene().RemoveObject(m_actors[0].get());
    // Neither a stop nor an update follows the deletion. The controller has to stop the instance,
    // unload the graph and map the model back by itself.
    m_actors[0].reset();
    EXPECT_FALSE(m_controller->IsPlaying());
    EXPECT_EQ(m_controller->GetLoadedGraph(), nullptr);
    EXPECT_EQ(Sequencer()->FindMetaAnimation("DATA\\CINE\\hero.manim"), nullptr);
    EXPECT_FALSE(Playing());
    EXPECT_TRUE(Mapped()) << "mapped into the subdivision again";

    // The other actor plays; then the model goes while it runs.
    Key(0.0f, "villain_cine");
    ASSERT_EQ(m_controller->UpdateAtTime(2.0f), 1);
    ASSERT_TRUE(m_controller->IsPlaying());
    DropModel();
    EXPECT_FALSE(m_controller->IsPlaying());
    EXPECT_EQ(m_controller->GetLoadedGraph(), nullptr);
    // With the model gone the update has nothing to play on, but it still reports success.
    EXPECT_EQ(m_controller->UpdateAtTime(3.0f), 1);
}

TEST_F(CineActorCtrlTest, ANewModelOrAnimatedObjectTakesTheCinematicsOverFromTheOld)
{
    Key(0.0f, "hero_cine");
    ASSERT_EQ(m_controller->OnActivate(), 1);
    ASSERT_EQ(m_controller->UpdateAtTime(1.0f), 1);
    ASSERT_TRUE(m_controller->IsPlaying());
    CMetaAnimSequencer* first = Sequencer();
    std::vector<CMetaAnimSequencer::t_instance_handle> instances;

    auto other = std::make_unique<CActorTestModel>(&m_world->Scene(), &m_anim_core, &m_meshes);
    other->SetName("double_model");
    auto* second = dynamic_cast<CMetaAnimSequencer*>(other->GetSequencer());
    ASSERT_NE(second, nullptr);
    // The hand-over away from the old model happens inside SetTarget. The checks on the first
    // sequencer come before any further update.
    ASSERT_EQ(m_controller->SetTarget(other.get()), 1);
    first->GetInstanceList(instances);
    EXPECT_TRUE(instances.empty()) << "the old model's instance stopped";
    EXPECT_EQ(first->FindMetaAnimation("DATA\\CINE\\hero.manim"), nullptr) << "and its graph unloaded";
    Matrix44 root;
    ASSERT_EQ(m_model->GetRootTM(&root), 1);
    EXPECT_NEAR(root.GetTranslation().x, 5.0f, 1e-5f) << "its sequencer holds no root matrix of the controller";
    EXPECT_FALSE(Playing());
    ASSERT_EQ(m_controller->UpdateAtTime(2.0f), 1);
    // The same vector is used for several sequencers, so it is emptied to keep earlier handles out
    // of the count.
    instances.clear();
    second->GetInstanceList(instances);
    EXPECT_EQ(instances.size(), 1u) << "the new model plays the actor";
    const float* time = second->FindNamedFloat(Crc32(CAnimatableCineActor::kTimeValue));
    ASSERT_NE(time, nullptr);
    // Two units after the key at 0, divided by the duration 4, give 0.5. The hand-over does not
    // restart the time.
    EXPECT_NEAR(*time, 0.5f, 1e-3f);

    // The model's animated object is replaced: the graph is loaded into the new sequencer.
    other->AdoptModel(CAnimObject::CreateFromMeshes(&m_anim_core, {new CMeshSysMem(&m_meshes)}, "Body"));
    auto* third = dynamic_cast<CMetaAnimSequencer*>(other->GetSequencer());
    ASSERT_NE(third, nullptr);
    // SetTarget is not called again. The update itself must see that the model now has another
    // sequencer and load the graph there, and the time goes on to 3 / 4 = 0.75.
    ASSERT_EQ(m_controller->UpdateAtTime(3.0f), 1);
    EXPECT_TRUE(m_controller->IsPlaying());
    EXPECT_NE(third->FindMetaAnimation("DATA\\CINE\\hero.manim"), nullptr);
    instances.clear();
    third->GetInstanceList(instances);
    EXPECT_EQ(instances.size(), 1u);
    time = third->FindNamedFloat(Crc32(CAnimatableCineActor::kTimeValue));
    ASSERT_NE(time, nullptr);
    EXPECT_NEAR(*time, 0.75f, 1e-3f);
    // The second model is a local and dies before TearDown runs, so the controller aimed at it has
    // to go first. The model then leaves the subdivision before its deletion, as in DropModel.
    m_controller.reset();
    other->UnmapFromSubdivision(other.get());
}

}  // namespace
}  // namespace cine_test
