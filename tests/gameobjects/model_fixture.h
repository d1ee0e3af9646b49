// Fixture of the base-model and walker tests: the game-object fixture's core
// given an animation engine over the staged demo folder, a server of graph
// texts (the demo movement graph under its own name, with the test's extra
// nodes, and a small default graph "test_default.manim"), the core
// factories of the linked libraries, and models of the generated soldier.
#pragma once

#include "game_object_fixture.h"

#include "anim/anim_engine.h"
#include "foundation/filesystem/multi_file_system.h"
#include "support/anim/test_manim_server.h"
#include "support/gameobjects/soldier_walker.h"

#include <memory>
#include <string>

namespace gameobjects_test {

class ModelObjectTest : public GameObjectTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // A new soldier model (of the model class) of that name in the scene with a game object of the
    // class bound to it.
    template <typename TObject, typename TModel = CSoldierModel>
    TObject* MakeModel(const std::string& name, const Vec3& position = Vec3())
    {
        auto* placed = Make<TModel>(name);
        EXPECT_EQ(placed->Build(m_skeleton), 1);
        auto object = std::make_unique<TObject>(m_game.get(), placed);
        TObject* made = object.get();
        Adopt(placed, std::move(object), "", position);
        return made;
    }

    CMultiFileSystem m_demo_files{nullptr};
    std::unique_ptr<CAnimEngine> m_anim;
    std::unique_ptr<CTextMAnimServer> m_server;
    std::string m_skeleton;
};

// The nodes the tests add to the movement graph: a lean preparation in the rifle column and a lean.
constexpr const char* kTestIdleNodes = R"(
manim_blender { id "idle_leanprepare_left_ak47" src "stand" 1 src "idle_clip" 1 }
manim_stream { id "idle_lean3_left" stream "idle.anim" }
)";

}  // namespace gameobjects_test
