/*
 * Gives controller tests skeleton models built from text and an animation engine reached through
 * the core. Models are made in the scene and owned by the fixture's list. On the way down they go
 * first, then the core's pointer to the engine, then the engine itself.
 */
#include "model_fixture.h"

#include "anim/anim_engine.h"

namespace cine_test {

// After its name each node has an index, three rows of four numbers with the translation last in
// each row, and its child count. The head's rows end in 0, 1.5 and 0; the root ends in 5 children.
const char* const kBipedRoot = "{ \"Bip01\" 0 1 0 0 0 0 1 0 0 0 0 1 0 5 "
                               "{ \"Bip01 Head\" 1 1 0 0 0 0 1 0 1.5 0 0 1 0 0 } "
                               "{ \"Bip01 R Hand\" 2 1 0 0 0.4 0 1 0 1 0 0 1 0 0 } "
                               "{ \"Bip01 L Hand\" 3 1 0 0 -0.4 0 1 0 1 0 0 1 0 0 } "
                               "{ \"Bip01 L Foot\" 4 1 0 0 -0.2 0 1 0 0 0 0 1 0.1 0 } "
                               "{ \"Bip01 R Foot\" 5 1 0 0 0.2 0 1 0 0 0 0 1 0.1 0 } }";

void CineModelTest::SetUp()
{
    CineTest::SetUp();
    ASSERT_TRUE(DefineShipped());
    m_engine = std::make_unique<CAnimEngine>(m_world->Core().GetFileSystem());
    m_world->Core().m_given_anim = m_engine.get();
    TakeErrors();
}

void CineModelTest::TearDown()
{
    // DropModel erases the entry it finds, so the list shrinks with each pass.
    while (!m_models.empty())
        DropModel(m_models.back().get());
    // The world may be missing if the base set-up stopped early.
    if (m_world)
        m_world->Core().m_given_anim = nullptr;
    m_engine.reset();
    CineTest::TearDown();
}

CAnimModel* CineModelTest::Model(const char* name, const char* root)
{
    m_models.emplace_back(NewSceneObject<cine_support::CBoneModel>(&m_world->Scene()));
    cine_support::CBoneModel* model = m_models.back().get();
    // This compares addresses, not text: models using the shared biped constant are all built as
    // "test_biped", others under their own name.
    EXPECT_EQ(model->Build(root == kBipedRoot ? "test_biped" : name, root), 1) << TakeErrors();
    model->SetName(name);
    m_world->Scene().AddObject(model);
    return model;
}

void CineModelTest::DropModel(CAnimModel* model)
{
    for (auto it = m_models.begin(); it != m_models.end(); ++it) {
        if (it->get() == model) {
            Drop(*it);
            m_models.erase(it);
            return;
        }
    }
}

}  // namespace cine_test
