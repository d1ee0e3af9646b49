#include "game_object_fixture.h"

#include "scene/object/helper_object.h"

namespace gameobjects_test {

void GameObjectTest::SetUp() { SceneObjectTest::SetUp(); }

void GameObjectTest::TearDown()
{
    DropObjects();
    SceneObjectTest::TearDown();
}

void GameObjectTest::DropObjects()
{
    while (!m_objects.empty()) {
        CGameObject* object = m_objects.back().get();
        if (object->GetSceneObj())
            object->GetSceneObj()->BindGameObject(nullptr);
        m_objects.pop_back();
    }
}

CGameObject* GameObjectTest::MakeObject(const std::string& name, const std::string& script, const Vec3& position)
{
    CHelperObject* helper = Make(name);
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(position);
    helper->SetLocalTM(place, 0);
    auto object = std::make_unique<CGameObject>(m_game.get(), helper);
    helper->BindGameObject(object.get());
    if (!script.empty()) {
        m_scripts.m_text = script;
        EXPECT_EQ(object->SetScript((name + ".script").c_str()), 1);
    }
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

}  // namespace gameobjects_test
