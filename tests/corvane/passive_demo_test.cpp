// The demo level's watch post for real: the whole engine on the demo level,
// where the watch post's scripted entity makes a crate a usable custom
// passive object that watches the rail prop. As the game's frames step the
// prop round its rail, the post reports it approaching and then not; a rules
// game made on the same core picks the post along its camera's view through
// the level's scene, and nothing when the camera looks past it.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "game/camera/camera.h"
#include "game/client/client_game.h"
#include "gameplay/custom_game.h"
#include "gameplay/passive/custom_passive_object.h"
#include "scene/graph/scene.h"
#include "scene/object/scene_object.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr float kFrame = 1.0f / 30.0f;

class WatchPostDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
        CSceneObject* post = s_engine->Scene()->ObjectForName("watch_post");
        ASSERT_NE(post, nullptr);
        m_post = dynamic_cast<CCustomPassiveObject*>(post->GetBoundGameObject());
        ASSERT_NE(m_post, nullptr) << "the entity makes the crate a custom passive object";
    }

    static CDemoEngine* s_engine;
    CCustomPassiveObject* m_post = nullptr;
};

CDemoEngine* WatchPostDemo::s_engine = nullptr;

TEST_F(WatchPostDemo, TheRailPropComesIntoTheWatchPostsConeAndLeavesItAgain)
{
    CSceneObject* rail_prop = s_engine->Scene()->ObjectForName("rail_prop");
    ASSERT_NE(rail_prop, nullptr);
    EXPECT_EQ(m_post->GetWatchedObject(), rail_prop->GetBoundGameObject());
    s_engine->Game()->SetFixedTimeStep(1, kFrame);
    int arrivals = 0, departures = 0;
    CGameObject* before = m_post->GetApproachingObject();
    // Three seconds: more than two laps of the rail, half of each lap in the cone.
    for (int frame = 0; frame < 90; ++frame) {
        s_engine->RunFrames(1);
        CGameObject* now = m_post->GetApproachingObject();
        arrivals += !before && now;
        departures += before && !now;
        if (now) {
            EXPECT_EQ(now, rail_prop->GetBoundGameObject());
        }
        before = now;
    }
    s_engine->Game()->SetFixedTimeStep(0, kFrame);
    EXPECT_GE(arrivals, 2);
    EXPECT_GE(departures, 2);
}

TEST_F(WatchPostDemo, TheUsePickFindsThePostAlongTheCameraRay)
{
    ASSERT_TRUE(m_post->IsUsable());
    CCustomGame rules(s_engine->Core());
    CCamera* camera = rules.GetCamera();
    const Vec3 centre(40.0f, 5.0f, -115.0f);
    camera->SetLookAt(Vec3(5.0f, 5.0f, -115.0f), centre, 0.0f, nullptr);
    EXPECT_EQ(rules.PickUsableObject(100.0f, nullptr), m_post);
    EXPECT_EQ(rules.PickUsableObject(20.0f, nullptr), nullptr) << "short of the post";
    camera->SetLookAt(Vec3(5.0f, 5.0f, -115.0f), Vec3(5.0f, 5.0f, -200.0f), 0.0f, nullptr);
    EXPECT_EQ(rules.PickUsableObject(100.0f, nullptr), nullptr) << "looking past it";
}

}  // namespace
