// Fixture of the active objects' tests: the AI scene's world with a real
// subdivision and a recording particle manager, a small gun model (a tripod
// whose dummy bone carries the turning joint "tripod_kloub" with three
// muzzles along its z axis) that guns, cameras and joints turn, and targets
// on boxes that bullets hit and that keep the damage they are dealt.
#pragma once

#include "../gameobjects/effect_recorders.h"
#include "../gameobjects/material_box.h"
#include "ai_scene_fixture.h"

#include "scene/subdivision/daabb_subdiv.h"
#include "support/gameobjects/soldier_walker.h"

#include <memory>
#include <string>

namespace gameplay_test {

// The gun's skeleton: root, the dummy 1 unit up, the joint on it, the muzzles 2 units ahead of the
// joint (muzzle_0 left, muzzle_1 right, muzzle_2 above).
inline constexpr const char* kGunSkeleton = R"(1
skeleton "Gun"
1
{ "gun_root" 0
 1 0 0 0
 0 1 0 0
 0 0 1 0
1
{ "tripod_kloub_dummy" 1
 1 0 0 0
 0 1 0 1
 0 0 1 0
1
{ "tripod_kloub" 2
 1 0 0 0
 0 1 0 0
 0 0 1 0
3
{ "muzzle_0" 3
 1 0 0 -0.2
 0 1 0 0
 0 0 1 2
0
}
{ "muzzle_1" 4
 1 0 0 0.2
 0 1 0 0
 0 0 1 2
0
}
{ "muzzle_2" 5
 1 0 0 0
 0 1 0 0.2
 0 0 1 2
0
}
}
}
}
0
)";

// A target on a box with its part, keeping the damage events it is posted.
class CBoxTarget : public CPartOwner {
public:
    using CPartOwner::CPartOwner;
    int OnEvent(const CGameObjectEvent& event) override
    {
        if (event.type == OE_DAMAGE)
            m_damage.push_back(event);
        return CPartOwner::OnEvent(event);
    }
    std::vector<CGameObjectEvent> m_damage;
};

class ActiveObjectTest : public AISceneTest {
protected:
    void SetUp() override
    {
        AISceneTest::SetUp();
        m_scene->m_subdivision = &m_daabb;
        m_engine->SetScene(m_scene.get());
        m_particles = std::make_unique<gameobjects_test::CRecordingPSysMgr>(m_scene.get());
        m_scene->m_particles = m_particles.get();
        gameobjects_test::Reseed();
    }
    void TearDown() override
    {
        m_scene->m_particles = nullptr;
        m_engine->SetScene(nullptr);
        AISceneTest::TearDown();
    }
    // A game object of the class with its part on a mapped box of the half size around the
    // position (not started).
    template <typename TObject = CBoxTarget>
    TObject* OnBox(const std::string& name, const Vec3& position, float half = 1.0f, const std::string& script = "")
    {
        TObject* object = MakeObject<TObject, gameobjects_test::CMaterialBox>(name, script, position);
        auto* box = static_cast<gameobjects_test::CMaterialBox*>(object->GetSceneObj());
        box->SetBox(Vec3Sub(position, Vec3(half, half, half)), Vec3Add(position, Vec3(half, half, half)));
        box->EstablishSceneLinks();
        return object;
    }
    // A gun model of that name at the position, without a game object.
    CSoldierModel* GunModel(const std::string& name, const Vec3& position = Vec3())
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(kGunSkeleton), 1);
        placed->SetPosition(position);
        return placed;
    }
    // A game object of the class on a new gun model with the script, started (OnCreate).
    template <typename TObject>
    TObject* Active(const std::string& name, const std::string& script, const Vec3& position = Vec3())
    {
        auto* placed = Make<CSoldierModel>(name);
        EXPECT_EQ(placed->Build(kGunSkeleton), 1);
        auto object = std::make_unique<TObject>(m_game.get(), placed);
        TObject* made = object.get();
        Adopt(placed, std::move(object), script, position);
        EXPECT_EQ(made->OnCreate(m_game.get()), 1);
        return made;
    }

    CDAABBSubdiv m_daabb{nullptr};
    std::unique_ptr<gameobjects_test::CRecordingPSysMgr> m_particles;
};

}  // namespace gameplay_test
