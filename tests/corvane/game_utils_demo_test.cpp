// The game utilities for real: the whole engine on the demo level with the physics plug-in's
// context and the shader renderer. An explosion beside a soldier and two crates damages the
// soldier, its impulse sets both crates moving, and a muzzle flash there lights the renderer's
// effects for 0.1 to 0.15 s of the game's frames.
#include "support/demo/demo_engine.h"

#include "core/server/engine_core.h"
#include "game/client/client_game.h"
#include "gameobjects/agent/agent.h"
#include "gameobjects/game_utils.h"
#include "gameobjects/object_events.h"
#include "geometry/model/anim_model.h"
#include "quorv/body/quorv_rbody.h"
#include "quorv/sim/quorv_sim_ctx.h"
#include "rbackend/renderer/hlsl_renderer.h"
#include "rbackend/renderfx/render_fx.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// A soldier that keeps the events posted to it.
class CDamageKeeper : public CAgent {
public:
    using CAgent::CAgent;
    int OnEvent(const CGameObjectEvent& event) override
    {
        events.push_back(event);
        return CAgent::OnEvent(event);
    }
    std::vector<CGameObjectEvent> events;
};

class GameUtilsDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_engine = new CDemoEngine(CORVANE_DEMO_DIR); }
    static void TearDownTestSuite()
    {
        delete s_engine;
        s_engine = nullptr;
    }
    static CScene* Scene() { return dynamic_cast<CScene*>(s_engine->Core()->GetScene()); }
    static CQuorvSimCtx* Ctx()
    {
        CPhysSimCtx* base = Scene() ? Scene()->GetPhysSimCtx() : nullptr;
        return base && std::strcmp(base->GetRTTI()->GetName(), "CQuorvSimCtx") == 0
                   ? static_cast<CQuorvSimCtx*>(base)
                   : nullptr;
    }
    static void Frames(int count) { s_engine->RunFrames(count); }
    // The middle of the floor's top.
    static Vec3 FloorMiddle()
    {
        Vec3 lo, hi;
        Ctx()->FindBodyOfObject(Scene()->ObjectForName("floor"), 0)->GetWorldAABB(&lo, &hi);
        return Vec3(0.5f * (lo.x + hi.x), hi.y, 0.5f * (lo.z + hi.z));
    }
    // A driven crate body of half size 0.5 resting at the point.
    static CQuorvRBody* Crate(const Vec3& at)
    {
        auto* body = static_cast<CQuorvRBody*>(Ctx()->CreatePhysObj(PHT_RIGID, 4));
        body->SetMass(1.0f);
        body->SetPrimitiveBox(Vec3(0.5f, 0.5f, 0.5f));
        Matrix44 tm;
        tm.SetIdentity();
        tm.SetTranslation(at);
        body->SetWorldTM(tm);
        return body;
    }

    static CDemoEngine* s_engine;
};

CDemoEngine* GameUtilsDemo::s_engine = nullptr;

TEST_F(GameUtilsDemo, AnExplosionDamagesTheSoldierBesideItAndPushesTheCratesAway)
{
    ASSERT_NE(s_engine->Game(), nullptr) << "the engine did not start";
    ASSERT_NE(Ctx(), nullptr);
    CClientGame* game = s_engine->Game();
    CScene* scene = Scene();
    game->SetFixedTimeStep(1, kFrame);
    Frames(1);
    const Vec3 middle = FloorMiddle();

    // The soldier, 20 units beside the blast (behind it, clear of the level's crates), and the bomb:
    // a helper's game object at the centre.
    auto* model = dynamic_cast<CAnimModel*>(scene->CreateByFactory(CAnimModel::kFactoryName));
    ASSERT_NE(model, nullptr);
    model->SetName("blast_target");
    ASSERT_EQ(model->SetModel("DEMO\\soldier"), 1);
    Matrix44 at;
    at.SetIdentity();
    at.SetTranslation(Vec3Add(middle, Vec3(0, 0, -20)));
    model->SetLocalTM(at, 0);
    ASSERT_EQ(scene->GetObjects()->AddObject(model), 1);
    ASSERT_EQ(model->EstablishSceneLinks(), 1);
    auto soldier = std::make_unique<CDamageKeeper>(game, model);
    model->BindGameObject(soldier.get());
    ASSERT_EQ(game->AddToSimulation(soldier.get()), 1);

    auto* bomb_node = dynamic_cast<CSceneObject*>(scene->CreateByFactory("helper"));
    ASSERT_NE(bomb_node, nullptr);
    bomb_node->SetName("blast_source");
    at.SetTranslation(Vec3Add(middle, Vec3(0, 5, 0)));
    bomb_node->SetLocalTM(at, 0);
    ASSERT_EQ(scene->GetObjects()->AddObject(bomb_node), 1);
    ASSERT_EQ(bomb_node->EstablishSceneLinks(), 1);
    auto bomb = std::make_unique<CGameObject>(game, bomb_node);
    bomb_node->BindGameObject(bomb.get());

    CQuorvRBody* left = Crate(Vec3Add(middle, Vec3(-6, 0.5f, 0)));
    CQuorvRBody* right = Crate(Vec3Add(middle, Vec3(0, 0.5f, 6)));
    const Vec3 left_before = left->worldTM.GetTranslation(), right_before = right->worldTM.GetTranslation();

    Frames(2);  // the new bodies join the physics' queries with a step
    CreateExplosion(bomb.get(), Vec3(0, 0, 0), 10, 40, 100, 20, 5, 1);
    EXPECT_EQ(ExplosionImpulse(scene, Vec3Add(middle, Vec3(0, 0.5f, 0)), 40, 5, 1), 1);
    Frames(10);

    int damaged = 0;
    for (const CGameObjectEvent& event : soldier->events)
        damaged += event.type == OE_DAMAGE;
    EXPECT_EQ(damaged, 1) << "the soldier 20 units from the centre, seen from it";
    // About 5 units a second each (mass 1): 10 frames carry them some 0.8 away from the centre.
    EXPECT_LT(left->worldTM.m[3], left_before.x - 0.2f) << "pushed away along -x";
    EXPECT_NEAR(left->worldTM.m[11], left_before.z, 0.1f);
    EXPECT_GT(right->worldTM.m[11], right_before.z + 0.2f) << "pushed away along +z";
    EXPECT_NEAR(right->worldTM.m[3], right_before.x, 0.1f);

    game->RemoveFromSimulation(soldier.get(), 0);
    model->BindGameObject(nullptr);
    bomb_node->BindGameObject(nullptr);
    soldier.reset();
    bomb.reset();
    for (CSceneObject* placed : {static_cast<CSceneObject*>(model), bomb_node}) {
        placed->UnmapFromSubdivision(placed);
        scene->GetObjects()->RemoveObject(placed);
    }
    delete model;
    delete bomb_node;
    EXPECT_EQ(Ctx()->DestroyPhysObj(left), 1);
    EXPECT_EQ(Ctx()->DestroyPhysObj(right), 1);
    game->SetFixedTimeStep(0, kFrame);
}

TEST_F(GameUtilsDemo, AMuzzleFlashLightsTheRenderersEffectsForATenthOfASecond)
{
    ASSERT_NE(s_engine->Game(), nullptr);
    CHLSL_Renderer* renderer = s_engine->Renderer();
    ASSERT_NE(renderer, nullptr);
    auto* effects = dynamic_cast<CRenderFX*>(renderer->GetRenderFX());
    ASSERT_NE(effects, nullptr);
    CClientGame* game = s_engine->Game();
    game->SetFixedTimeStep(1, kFrame);
    Frames(1);
    const size_t before = effects->GetFlashLights().size();
    ASSERT_EQ(WeaponMuzzleEffect(game, FloorMiddle(), Vec3(1, 0, 0), nullptr), 1);
    ASSERT_EQ(effects->GetFlashLights().size(), before + 1);
    int frames = 0;
    while (frames < 60 && effects->GetFlashLights().size() > before) {
        Frames(1);
        ++frames;
    }
    game->SetFixedTimeStep(0, kFrame);
    EXPECT_GE(frames * kFrame, 0.1f - 1e-4f);
    EXPECT_LE(frames * kFrame, 0.15f + kFrame + 1e-4f);
}

} // namespace
