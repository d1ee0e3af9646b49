// The model animation container: the graphs a model node's game-object script names through its
// "manim_" globals, the default animation of the "playanim" annotation, the run-time bit that
// holds it back, clones that find the graphs again by name, and the graphs and instances given
// back when the container goes.
#include "model_scene_fixture.h"

#include "anim/manim_kinds.h"
#include "foundation/values/value_pair.h"
#include "geometry/model/model_anim_container.h"
#include "script/compile/global_block.h"
#include "script/object/script_object.h"
#include "support/anim/test_manim_kinds.h"
#include "support/anim/test_manim_server.h"
#include "support/game/idle_game_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace geometry_test {
namespace {

using testing::HasSubstr;

// A game object whose script object holds the given string globals, in order.
class CScriptedGameObject : public CIdleGameObject {
public:
    // Builds a global block from the pairs, hands it to the script object, and adds one integer
    // global at the end. The names are taken as given, so a caller can pass ones without the
    // prefix, with an empty value or in another case.
    explicit CScriptedGameObject(const std::vector<std::pair<std::string, std::string>>& globals)
    {
        auto block = std::make_unique<CGlobalBlock>(nullptr);
        for (const auto& [name, value] : globals) {
            auto variable = std::make_unique<CScriptVariable>(SVT_STRING, name.c_str());
            variable->SetString(value.c_str());
            block->AddVariable(std::move(variable));
        }
        // This global has the prefix but holds a number. It is in the block of each object made
        // here, so the graph counts the tests expect also prove that a global that is not a string
        // is passed over.
        auto number = std::make_unique<CScriptVariable>(SVT_INT, "manim_count");
        number->m_value.i = 3;
        block->AddVariable(std::move(number));
        m_script.SetGlobalBlock(std::move(block));
    }
    // The pointer is into this object, so the script lives only as long as the game object.
    CScriptObject* GetScriptObject() override { return &m_script; }

private:
    CScriptObject m_script;
};

class ModelAnimContainerTest : public ModelSceneTest {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below use the core and the shaders it prepares.
        ModelSceneTest::SetUp();
        RegisterTestMAnimKinds();
        RegisterMAnimGraphKinds(Core());
        m_server = std::make_unique<CTextMAnimServer>(Core());
        m_shaders->SetMAnimServer(m_server.get());
        // Only these two files have text. The tests name DEMO\nothing.manim and DEMO\run.manim to
        // get graphs that are not there.
        m_server->SetText("DEMO\\idle.manim", "manim_test { id \"breathe\" duration 2 }");
        m_server->SetText("DEMO\\wave.manim", "manim_test { id \"hand\" }");
    }
    void TearDown() override
    {
        // The order matters: models go before the game objects they point to, and the shaders let
        // go of the server before it is destroyed. The base's teardown comes last, since m_shaders
        // is still needed here.
        ReleaseModels();
        m_game_objects.clear();
        m_shaders->SetMAnimServer(nullptr);
        m_server.reset();
        ModelSceneTest::TearDown();
    }
    // The crate with a game object of these script globals (none: no game object), and the
    // annotation "playanim" when given.
    CAnimModel* Model(const std::vector<std::pair<std::string, std::string>>* globals, const char* animation = nullptr,
                      const char* node_name = nullptr)
    {
        // OnLoaded is left to the caller, so a test can still change the node's flags, or create a
        // container by hand, before any graph is loaded.
        CAnimModel* node = NewModel();
        node->SetName("statue");
        EXPECT_EQ(node->LoadModel("DEMO\\crate"), 1) << TakeLines();
        if (globals) {
            // The node is given a bare pointer; the fixture owns the game object and keeps it
            // until TearDown.
            m_game_objects.push_back(std::make_unique<CScriptedGameObject>(*globals));
            node->AttachGameObject(m_game_objects.back().get());
        }
        if (animation)
            node->GetAnnotations()->Set(CModelAnimContainer::kPlayAnnotation, animation, node_name);
        return node;
    }
    // Null when the node's sequencer is of another kind. Instances() uses the result unchecked, so
    // it needs a node with a CMetaAnimSequencer.
    CMetaAnimSequencer* Sequencer(CAnimModel* node) { return dynamic_cast<CMetaAnimSequencer*>(node->GetSequencer()); }
    std::vector<CMetaAnimSequencer::t_instance_handle> Instances(CAnimModel* node)
    {
        std::vector<CMetaAnimSequencer::t_instance_handle> list;
        Sequencer(node)->GetInstanceList(list);
        return list;
    }

    std::unique_ptr<CTextMAnimServer> m_server;
    // Held by pointer so that a game object keeps its address when the vector grows; nodes made
    // earlier still point to it.
    std::vector<std::unique_ptr<CScriptedGameObject>> m_game_objects;
};

TEST_F(ModelAnimContainerTest, NonEmptyManimGlobalsBecomeTheGraphsInDefinitionOrder)
{
    // Of these five, "speed" lacks the prefix, "manim_empty" has no value and "manim_missing"
    // names no file. That leaves two, and the upper-case "MANIM_wave" shows that the prefix
    // matches in any case.
    const std::vector<std::pair<std::string, std::string>> globals = {
        {"manim_empty", ""}, {"speed", "DEMO\\wave.manim"}, {"MANIM_wave", "DEMO\\wave.manim"},
        {"manim_missing", "DEMO\\nothing.manim"}, {"manim_idle", "DEMO\\idle.manim"}};
    CAnimModel* node = Model(&globals);
    ASSERT_TRUE(Sequencer(node));
    TakeLines();
    ASSERT_EQ(node->OnLoaded(), 1);
    CModelAnimContainer* container = node->GetAnimContainer();
    ASSERT_TRUE(container);
    ASSERT_EQ(container->GetIds().size(), 2u) << "the empty global and the missing graph are skipped";
    // Wave is first because it is defined first, though idle would lead if sorted by file name.
    // The names come back in upper case.
    EXPECT_STREQ(Sequencer(node)->GetManimName(container->GetIds()[0]), "DEMO\\WAVE.MANIM");
    EXPECT_STREQ(Sequencer(node)->GetManimName(container->GetIds()[1]), "DEMO\\IDLE.MANIM");
    EXPECT_TRUE(Instances(node).empty()) << "no playanim annotation";

    // The empty global stands first here, so the search has to go on past it to find the graph.
    const std::vector<std::pair<std::string, std::string>> one = {{"manim_a", ""}, {"manim_b", "DEMO\\idle.manim"}};
    CAnimModel* single = Model(&one);
    single->OnLoaded();
    ASSERT_TRUE(single->GetAnimContainer());
    EXPECT_EQ(single->GetAnimContainer()->GetIds().size(), 1u);

    // The block still holds the integer manim_count, so neither an empty string nor a number is
    // enough for a container.
    const std::vector<std::pair<std::string, std::string>> none = {{"manim_a", ""}};
    CAnimModel* empty = Model(&none);
    empty->OnLoaded();
    EXPECT_EQ(empty->GetAnimContainer(), nullptr) << "nothing loaded: no container";
    CAnimModel* plain = Model(nullptr);
    plain->OnLoaded();
    EXPECT_EQ(plain->GetAnimContainer(), nullptr) << "no game object";
}

TEST_F(ModelAnimContainerTest, PlayanimStartsItsNodeOrReportsTheUnknownName)
{
    const std::vector<std::pair<std::string, std::string>> globals = {{"manim_idle", "DEMO\\idle.manim"}};
    CAnimModel* node = Model(&globals, "DEMO\\idle.manim", "breathe");
    node->OnLoaded();
    ASSERT_EQ(Instances(node).size(), 1u);
    EXPECT_STREQ(Sequencer(node)->GetInstanceRoot(Instances(node)[0])->m_id.GetText(), "breathe");

    // Drops the lines logged so far, so the errors checked next come from the nodes below.
    TakeLines();
    CAnimModel* unknown_anim = Model(&globals, "DEMO\\run.manim", "breathe");
    unknown_anim->OnLoaded();
    EXPECT_THAT(TakeErrors(), HasSubstr("\"statue\" : invalid animation ID - \"DEMO\\run.manim\""));
    EXPECT_TRUE(Instances(unknown_anim).empty());

    // The graph is found this time, but its only node is "breathe", so the second name of the
    // annotation fails.
    CAnimModel* unknown_node = Model(&globals, "DEMO\\idle.manim", "yawn");
    unknown_node->OnLoaded();
    EXPECT_THAT(TakeErrors(), HasSubstr("\"statue\" : invalid manim node ID - \"yawn\""));
    EXPECT_TRUE(Instances(unknown_node).empty());

    CAnimModel* held = Model(&globals, "DEMO\\idle.manim", "breathe");
    // Set before OnLoaded, which is where the default animation starts; the other run-time bits
    // are kept.
    held->SetRtFlags(held->GetRtFlags() | CAnimModel::RT_NO_DEFAULT_ANIM);
    held->OnLoaded();
    EXPECT_TRUE(held->GetAnimContainer()) << "the container is made";
    EXPECT_TRUE(Instances(held).empty()) << "without its default animation";
}

TEST_F(ModelAnimContainerTest, AClonesContainerFindsTheGraphsByNameAndTheLastOneGivesThemBack)
{
    const std::vector<std::pair<std::string, std::string>> globals = {{"manim_wave", "DEMO\\wave.manim"},
                                                                      {"manim_idle", "DEMO\\idle.manim"}};
    CAnimModel* node = Model(&globals, "DEMO\\idle.manim", "breathe");
    node->OnLoaded();
    ASSERT_TRUE(node->GetAnimContainer());
    std::unique_ptr<CSceneObject> copy(node->Clone(m_scene.get()));
    auto* clone = dynamic_cast<CAnimModel*>(copy.get());
    ASSERT_TRUE(clone);
    // OnLoaded is not called on the clone: Clone alone has to give it a container.
    ASSERT_TRUE(clone->GetAnimContainer());
    ASSERT_NE(Sequencer(clone), Sequencer(node));
    const auto& ids = clone->GetAnimContainer()->GetIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[0], Sequencer(clone)->FindMetaAnimation("DEMO\\wave.manim"));
    EXPECT_EQ(ids[1], Sequencer(clone)->FindMetaAnimation("DEMO\\idle.manim"));
    EXPECT_NE(ids[0], node->GetAnimContainer()->GetIds()[0]) << "records of the clone's own sequencer";
    // Destroys the clone, so neither clone nor ids may be used after this.
    copy.reset();

    // A container that goes stops the instances of the graphs it loaded last and gives them back;
    // graphs loaded elsewhere too stay with their instances.
    auto extra = CModelAnimContainer::Create(node);
    ASSERT_TRUE(extra);
    // The container made by OnLoaded still holds the same graphs on this sequencer, so the graph
    // and its one running instance stay.
    extra.reset();
    EXPECT_TRUE(Sequencer(node)->FindMetaAnimation("DEMO\\idle.manim"));
    EXPECT_EQ(Instances(node).size(), 1u);
    // Without OnLoaded this node has no container of its own, which makes the one created next the
    // sole holder of the graphs. PlayDefault is therefore called by hand, and the reset takes the
    // instances from one to none.
    CAnimModel* other = Model(&globals, "DEMO\\idle.manim", "breathe");
    auto own = CModelAnimContainer::Create(other);
    ASSERT_TRUE(own);
    own->PlayDefault();
    ASSERT_EQ(Instances(other).size(), 1u);
    own.reset();
    EXPECT_TRUE(Instances(other).empty());
    EXPECT_EQ(Sequencer(other)->FindMetaAnimation("DEMO\\idle.manim"), nullptr);
}

} // namespace
} // namespace geometry_test
