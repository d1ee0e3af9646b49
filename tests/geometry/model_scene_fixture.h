// Fixture of the model node tests: the animated-object tests' core with a
// model cache and a bare test scene the model nodes are made in.
#pragma once

#include "anim/anim_object_fixture.h"
#include "geometry/model/anim_model.h"
#include "geometry/model/model_cache.h"
#include "support/scene/test_scene.h"

#include <memory>
#include <vector>

namespace geometry_test {

class ModelSceneTest : public anim_test::AnimObjectTest {
protected:
    void SetUp() override
    {
        AnimObjectTest::SetUp();
        m_cache = std::make_unique<CModelCache>(Core());
        m_shaders->SetModelCache(m_cache.get());
        m_scene = std::make_unique<scene_support::CTestScene>(Core());
    }
    void TearDown() override
    {
        ReleaseModels();
        AnimObjectTest::TearDown();
    }
    // Frees the nodes, the scene and the cache, in that order.
    void ReleaseModels()
    {
        m_nodes.clear();
        m_scene.reset();
        m_shaders->SetModelCache(nullptr);
        m_cache.reset();
    }
    // A new model node of the scene, kept until ReleaseModels.
    CAnimModel* NewModel()
    {
        m_nodes.emplace_back(NewSceneObject<CAnimModel>(m_scene.get()));
        return m_nodes.back().get();
    }

    std::unique_ptr<CModelCache> m_cache;
    std::unique_ptr<scene_support::CTestScene> m_scene;
    std::vector<std::unique_ptr<CAnimModel>> m_nodes;
};

}  // namespace geometry_test
