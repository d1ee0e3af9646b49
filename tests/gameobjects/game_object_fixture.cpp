/*
 * Makes, scripts and deletes the game objects of a test. Adopt places the scene object, binds the
 * game object to it, sets the script from the test's text and then moves ownership into m_objects.
 * DropObject goes the other way, unbinding before it deletes, so the scene object never points at
 * a dead one. TearDown does this while the base fixture's scene still stands.
 */
#include "game_object_fixture.h"

#include "scene/object/helper_object.h"

namespace gameobjects_test {

void GameObjectTest::SetUp() { SceneObjectTest::SetUp(); }

void GameObjectTest::TearDown()
{
    DropObjects();
    m_cmd_records.clear();
    SceneObjectTest::TearDown();
}

void GameObjectTest::DropObjects()
{
    while (!m_objects.empty())
        DropObject(m_objects.back().get());
}

void GameObjectTest::DropObject(CGameObject* object)
{
    if (object->GetSceneObj())
        object->GetSceneObj()->BindGameObject(nullptr);
    for (auto at = m_objects.begin(); at != m_objects.end(); ++at) {
        if (at->get() == object) {
            m_objects.erase(at);
            return;
        }
    }
}

CCmdList* GameObjectTest::NewCmdList(const char* container,
                                     const std::vector<std::pair<std::string, std::string>>& commands)
{
    auto* list = new CCmdList(container, "seq");
    for (const auto& [name, params] : commands) {
        auto record = std::make_unique<t_cmd_record>();
        record->name = name.c_str();
        record->params = params.c_str();
        // The list gets the raw pointer, while m_cmd_records keeps the record itself; moving the
        // unique_ptr afterwards leaves the record's address unchanged.
        list->AddCommand(record.get());
        m_cmd_records.push_back(std::move(record));
    }
    return list;
}

void GameObjectTest::Adopt(CSceneObject* placed, std::unique_ptr<CGameObject> object, const std::string& script,
                           const Vec3& position)
{
    Matrix44 place;
    place.SetIdentity();
    place.SetTranslation(position);
    placed->SetLocalTM(place, 0);
    placed->BindGameObject(object.get());
    if (!script.empty()) {
        // Set before SetScript, which reads this text under the name given.
        m_scripts.m_text = script;
        EXPECT_EQ(object->SetScript((std::string(placed->GetName()) + ".script").c_str()), 1);
    }
    m_objects.push_back(std::move(object));
}

}  // namespace gameobjects_test
