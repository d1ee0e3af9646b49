// The placements of a demo-engine test case (demo_placements.h).
#include "demo_placements.h"

#include "geometry/model/anim_model.h"
#include "npc/agent/custom_agent.h"
#include "scene/graph/scene.h"
#include "scene/graph/scene_objects.h"

namespace corvane_test {

// The scene object goes into m_placed as well as the scene, so Clear can find and delete it.
CSceneObject* CDemoPlacements::Place(const char* factory, const char* name, const Vec3& at)
{
    CScene* scene = m_engine->Scene();
    auto* placed = dynamic_cast<CSceneObject*>(scene->CreateByFactory(factory));
    EXPECT_NE(placed, nullptr) << factory;
    // EXPECT_NE records the failure but does not leave the function, so null needs its own return.
    if (!placed)
        return nullptr;
    placed->SetName(name);
    Matrix44 tm;
    tm.SetIdentity();
    tm.SetTranslation(at);
    placed->SetLocalTM(tm, 0);
    EXPECT_EQ(scene->GetObjects()->AddObject(placed), 1);
    m_placed.push_back(placed);
    return placed;
}

// When the cast fails the result is null, yet an object that Place did make stays in m_placed for
// Clear.
CAnimModel* CDemoPlacements::PlaceModel(const char* model, const char* name, const Vec3& at)
{
    auto* node = dynamic_cast<CAnimModel*>(Place(CAnimModel::kFactoryName, name, at));
    EXPECT_NE(node, nullptr);
    if (node) {
        EXPECT_EQ(node->SetModel(model), 1) << model;
        EXPECT_EQ(node->EstablishSceneLinks(), 1);
    }
    return node;
}

// Binding and script come before AddToSimulation, which starts the object. Moving the unique_ptr
// into the list leaves the object where it is, so made stays valid.
void CDemoPlacements::Adopt(CSceneObject* node, std::unique_ptr<CGameObject> object, const char* script)
{
    CGameObject* made = object.get();
    node->BindGameObject(made);
    if (script) {
        EXPECT_EQ(made->SetScript(script), 1) << script;
    }
    m_game_objects.push_back(std::move(object));
    EXPECT_EQ(m_engine->Game()->AddToSimulation(made), 1);
}

// Game objects leave the simulation and are unbound before they are destroyed, so no node is left
// pointing at a dead one. The nodes they were built on go last.
void CDemoPlacements::Clear()
{
    CClientGame* game = m_engine->Game();
    for (auto& object : m_game_objects)
        game->RemoveFromSimulation(object.get(), 0);
    for (CSceneObject* placed : m_placed)
        placed->BindGameObject(nullptr);
    m_game_objects.clear();
    for (CSceneObject* placed : m_placed) {
        placed->UnmapFromSubdivision(placed);
        m_engine->Scene()->GetObjects()->RemoveObject(placed);
        delete placed;
    }
    // Emptied lists make a second Clear harmless, such as the destructor's after an explicit call.
    m_placed.clear();
}

// A failed ASSERT returns from this function alone; the calling case runs on unless it checks for
// the failure.
void DisarmTheGuard(CScene* scene)
{
    CSceneObject* node = scene->FindObject("guard");
    ASSERT_NE(node, nullptr) << "the level's guard";
    auto* guard = dynamic_cast<CCustomAgent*>(node->GetBoundGameObject());
    ASSERT_NE(guard, nullptr);
    ASSERT_NE(guard->GetHandKey(0), -1) << "the guard holds its pistol";
    guard->GetCustomObject()->SetSensationMask(CCustomObjectIface::kSenseAll, false);
    guard->ResetAI(guard->GetCurrentTime(), true, true);
    guard->ClearInventory();
}

}  // namespace corvane_test
